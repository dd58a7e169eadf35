#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace orv::render
{
// "-" names standard input as INPUT and standard output as OUTPUT.
constexpr const char* kStandardStream = "-";

// Resolves a command-line path against the current folder.
juce::File fileFromArgument(const std::string& path);

// Follows symbolic links until a path that is not one (it may not exist
// yet): the file a write through the link must reach. Relative paths stay
// relative to the current folder.
std::string followLinks(const std::string& path);

// One file named on the command line, for the check that no two name the
// same file.
struct NamedFile
{
    std::string label; // "INPUT", "OUTPUT", "--trace", ...
    std::string path;  // as typed
    bool isOutput = false;
};

// Returns a one-line error when two of the files are one: the same device
// and inode for files that exist, whatever their spelling or links, and the
// same resolved path for outputs that do not exist yet. Empty otherwise.
std::string findSameFile(const std::vector<NamedFile>& files);
} // namespace orv::render
