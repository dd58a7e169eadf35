#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace orv::render
{
// One output of a run. A regular file (or one yet to be made) is written to
// a temporary file beside it and renamed over it only by commit(), once every
// output is complete; if the run fails or is interrupted, the destructor
// removes the temporary file and the target is never touched. A link is
// followed: the file it points to is the one replaced. A device or a pipe
// (and "-", standard output) cannot be replaced: it is written in place, as a
// stream, while the run goes.
//
// Every write, the flush to disk and the close are checked; the first failure
// is kept with its cause, and failed() stays true from then on.
class OutputFile final : public juce::OutputStream
{
public:
    // label names the argument in messages, e.g. "OUTPUT" or "--trace".
    OutputFile(std::string pathAsTyped, std::string label);
    ~OutputFile() override;

    // Makes the temporary file or opens the stream; returns an error message.
    std::string open();
    bool isStream() const { return stream; }

    bool failed() const { return errorNumber != 0; }
    // "OUTPUT 'x': cannot be written: No space left on device".
    std::string error() const;

    // Rewrites bytes already written (a header), on a temporary file only.
    bool overwrite(int64_t offset, const void* data, size_t size);
    // Writes what is buffered, then flushes to disk and closes a temporary
    // file; returns an error message.
    std::string finish();
    // Renames the finished temporary file over the target.
    std::string commit();

    bool write(const void* data, size_t size) override;
    void flush() override;
    juce::int64 getPosition() override { return written; }
    bool setPosition(juce::int64) override { return false; }

private:
    bool fail(int errorCode);
    bool writeAll(const void* data, size_t size);
    void discard();

    std::string pathAsTyped;
    std::string label;
    std::string target;    // where the file ends up: links followed
    std::string temporary; // empty for a stream
    int descriptor = -1;
    bool ownsDescriptor = false;
    bool stream = false;
    int errorNumber = 0;
    juce::int64 written = 0;
    std::vector<char> buffer;

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
};
} // namespace orv::render
