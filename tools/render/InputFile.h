#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv::render
{
// The INPUT file, or standard input for "-", read front to back. A regular
// file's size is known before reading; a pipe's is not.
class InputFile
{
public:
    ~InputFile();

    // Returns an error message naming INPUT and the cause.
    std::string open(const std::string& path);
    // Like read(2): bytes read, 0 at the end, -1 on an error or when a signal
    // asked the run to stop.
    int64_t read(void* destination, size_t count);

    bool isRegular() const { return regular; }
    int64_t size() const { return bytes; } // of a regular file

private:
    int descriptor = -1;
    bool ownsDescriptor = false;
    bool regular = false;
    int64_t bytes = 0;
};
} // namespace orv::render
