/*
 * Collects an output under a temporary name and moves it onto the target only in commit. open must
 * succeed before stream is used, because stream dereferences the pointer that open fills.
 */
#include "PendingFile.h"

namespace orv::render
{
juce::File fileFromArgument(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

PendingFile::PendingFile(const std::string& path, std::string argumentLabel)
    : targetFile(fileFromArgument(path)), label(std::move(argumentLabel))
{
}

PendingFile::~PendingFile()
{
    // Closed first, because some platforms refuse to delete an open file.
    output.reset();
    temporary.reset(); // deletes the temporary file unless it was renamed
}

std::string PendingFile::cannotWrite() const
{
    return label + " '" + targetFile.getFullPathName().toStdString()
           + "': cannot be written (accepts a file path in an existing, writable folder)";
}

std::string PendingFile::open()
{
    if (targetFile.isDirectory() || ! targetFile.getParentDirectory().isDirectory())
        return cannotWrite();
    temporary = std::make_unique<juce::TemporaryFile>(targetFile);
    // A large buffer: a render writes megabytes, and each write is a system call.
    output = std::make_unique<juce::FileOutputStream>(temporary->getFile(), 1 << 18);
    if (output->failedToOpen())
    {
        output.reset();
        temporary->getFile().deleteFile();
        return cannotWrite();
    }
    return {};
}

std::string PendingFile::commit()
{
    // Null after releaseStream: the new owner must have flushed and closed the stream by now,
    // since only the rename is left to do here.
    if (output != nullptr)
    {
        output->flush();
        // Read after the flush, as buffered bytes may fail only then.
        const bool ok = output->getStatus().wasOk();
        output.reset();
        if (! ok)
            return cannotWrite();
    }
    if (temporary == nullptr || ! temporary->overwriteTargetFileWithTemporary())
        return cannotWrite();
    return {};
}
} // namespace orv::render
