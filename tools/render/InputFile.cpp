/*
 * Opens the INPUT path or standard input, works out what kind of file it got, and then hands out
 * raw bytes from that descriptor. open() must succeed before read(), because it sets the
 * descriptor that read() uses and the type and size reported to callers.
 */
#include "InputFile.h"

#include "Interrupt.h"
#include "Paths.h"
#include "WavReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::render
{
InputFile::~InputFile()
{
    if (ownsDescriptor && descriptor >= 0)
        close(descriptor);
}

std::string InputFile::open(const std::string& path)
{
    const std::string named = "INPUT '" + path + "': ";
    if (path == kStandardStream)
    {
        descriptor = STDIN_FILENO;
    }
    else
    {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return named + (errno == ENOENT ? std::string("no such file") : "cannot be read: " + std::string(std::strerror(errno)))
                   + WavReader::acceptedText();
        // Set only for a descriptor opened here, so the destructor leaves standard input open.
        ownsDescriptor = true;
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0)
        return named + "cannot be read: " + std::strerror(errno);
    // Opening a folder read-only succeeds, so it is caught here instead of surfacing as an error
    // from the first read.
    if (S_ISDIR(info.st_mode))
        return named + "is a folder" + WavReader::acceptedText();
    regular = S_ISREG(info.st_mode);
    bytes = regular ? static_cast<int64_t>(info.st_size) : 0;
    return {};
}

int64_t InputFile::read(void* destination, size_t count)
{
    for (;;)
    {
        const auto n = ::read(descriptor, destination, count);
        // A signal that asks to stop ends the run; any other is retried.
        if (n < 0 && errno == EINTR && ! interruption::requested())
            continue;
        return static_cast<int64_t>(n);
    }
}
} // namespace orv::render
