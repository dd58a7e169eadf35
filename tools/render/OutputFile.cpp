/*
 * Collects output in a buffer and sends it either to a stream or to a temporary file that later
 * takes the target's place. For a file the order is open(), write(), finish(), then commit();
 * open() decides which kind it is, and the stream flag steers the later calls. Write, sync, close
 * and rename failures go through fail(), whose stored number blocks further writing and keeps
 * commit() from renaming.
 */
#include "OutputFile.h"

#include "Interrupt.h"
#include "Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::render
{
namespace
{
// A render writes megabytes; each write is a system call.
constexpr size_t kWriteBufferBytes = 1 << 18;

// The mask can be read only by setting it, so it is cleared and put straight back. A mask of 022
// gives 0644. This is needed because mkostemp creates its file with mode 0600.
mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
} // namespace

OutputFile::OutputFile(std::string typed, std::string argumentLabel)
    : pathAsTyped(std::move(typed)), label(std::move(argumentLabel))
{
}

OutputFile::~OutputFile() { discard(); }

// Resetting both members makes a second call harmless. After a successful commit() the temporary
// name is already empty, so nothing is unlinked.
void OutputFile::discard()
{
    if (ownsDescriptor && descriptor >= 0)
        close(descriptor);
    descriptor = -1;
    if (! temporary.empty())
        unlink(temporary.c_str());
    temporary.clear();
}

// Keeps the first cause, since later failures are often just its consequences. A zero code becomes
// EIO, because failed() takes zero to mean no error. Returning false lets callers write "return
// fail(errno)".
bool OutputFile::fail(int errorCode)
{
    if (errorNumber == 0)
        errorNumber = errorCode != 0 ? errorCode : EIO;
    return false;
}

std::string OutputFile::error() const
{
    return label + " '" + pathAsTyped + "': cannot be written: " + std::strerror(errorNumber);
}

std::string OutputFile::open()
{
    buffer.reserve(kWriteBufferBytes);
    if (pathAsTyped == kStandardStream)
    {
        descriptor = STDOUT_FILENO;
        stream = true;
        return {};
    }

    struct stat info {};
    const bool exists = stat(pathAsTyped.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        return label + " '" + pathAsTyped + "': is a folder (accepts a file path in an existing, writable folder)";
    if (exists && ! S_ISREG(info.st_mode))
    {
        // A device or a pipe: it has no folder entry worth replacing. Opened
        // by the name given, as /dev/stdout's link leads to no usable path.
        descriptor = ::open(pathAsTyped.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0)
            return (fail(errno), error());
        ownsDescriptor = true;
        stream = true;
        return {};
    }
    target = followLinks(pathAsTyped);
    // A rename needs write permission on the folder, not on the file it replaces, so without this
    // check a read-only target would be overwritten.
    if (exists && access(target.c_str(), W_OK) != 0)
        return (fail(errno), error());

    // Beside the target, so that the final rename stays on one file system.
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "." + name + ".orvanta-XXXXXX";
    // mkostemp replaces the X's inside pattern itself, so pattern holds the real file name
    // afterwards.
    descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
    {
        fail(errno);
        return label + " '" + pathAsTyped + "': cannot be written: " + std::strerror(errorNumber)
               + " (accepts a file path in an existing, writable folder)";
    }
    ownsDescriptor = true;
    temporary = pattern;
    // The replaced file keeps its permissions; a new one gets the usual ones.
    if (fchmod(descriptor, exists ? (info.st_mode & 07777) : newFileMode()) != 0)
        return (fail(errno), error());
    return {};
}

bool OutputFile::writeAll(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto n = ::write(descriptor, bytes, size);
        if (n < 0)
        {
            // A signal that asks to stop ends the run; any other is retried.
            if (errno == EINTR && ! interruption::requested())
                continue;
            return fail(errno);
        }
        // write() may take fewer bytes than asked, so the loop goes on with the rest.
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::write(const void* data, size_t size)
{
    if (failed() || descriptor < 0)
        return false;
    // Counts bytes as they are accepted, buffered ones included, so getPosition() can be ahead of
    // the file.
    written += static_cast<juce::int64>(size);
    // The old contents go out first, to keep the bytes in order. With 200000 bytes held and 100000
    // arriving, the sum passes 262144, so the 200000 are written and the 100000 are then stored. A
    // block larger than the whole buffer skips it.
    if (buffer.size() + size > kWriteBufferBytes)
    {
        if (! writeAll(buffer.data(), buffer.size()))
            return false;
        buffer.clear();
        if (size > kWriteBufferBytes)
            return writeAll(data, size);
    }
    const auto* bytes = static_cast<const char*>(data);
    buffer.insert(buffer.end(), bytes, bytes + size);
    return true;
}

void OutputFile::flush()
{
    if (! failed() && descriptor >= 0 && ! buffer.empty() && writeAll(buffer.data(), buffer.size()))
        buffer.clear();
}

bool OutputFile::overwrite(int64_t offset, const void* data, size_t size)
{
    // The bytes to be replaced may still be in the buffer, and a later flush would put the old
    // ones at the end. pwrite leaves the file offset alone, so appending continues where it was.
    flush();
    if (failed() || stream)
        return false;
    if (pwrite(descriptor, data, size, offset) != static_cast<ssize_t>(size))
        return fail(errno);
    return true;
}

std::string OutputFile::finish()
{
    flush();
    if (! failed() && ! stream)
    {
        // A full disk may show only now: some file systems allocate late.
        if (fsync(descriptor) != 0)
            fail(errno);
        const int closed = close(descriptor);
        // Cleared even when close fails, so that discard() does not close the same number again.
        descriptor = -1;
        if (closed != 0)
            fail(errno);
    }
    return failed() ? error() : std::string();
}

std::string OutputFile::commit()
{
    if (stream)
        return {};
    if (failed() || temporary.empty())
        return error();
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        return (fail(errno), error());
    // The name no longer belongs to this object, so the destructor must not unlink it.
    temporary.clear();
    return {};
}
} // namespace orv::render
