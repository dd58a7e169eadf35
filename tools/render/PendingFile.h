#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace orv::render
{
// An output file that appears only when the run succeeds: everything is
// written to a temporary file beside the target and renamed over it at the
// end. If the run fails, the destructor removes the temporary file and the
// target is never created or touched.
class PendingFile
{
public:
    // label names the argument in messages, e.g. "OUTPUT" or "--trace".
    PendingFile(const std::string& path, std::string label);
    ~PendingFile();

    // Creates the temporary file and its stream; returns an error message.
    std::string open();
    juce::OutputStream& stream() { return *output; }
    // Hands the stream's ownership away (to an audio format writer).
    juce::OutputStream* releaseStream() { return output.release(); }
    // Flushes, closes and renames into place; returns an error message.
    std::string commit();

    const juce::File& target() const { return targetFile; }

private:
    std::string cannotWrite() const;

    juce::File targetFile;
    std::string label;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::FileOutputStream> output;
};

// Resolves a command-line path against the current folder.
juce::File fileFromArgument(const std::string& path);
} // namespace orv::render
