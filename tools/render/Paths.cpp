/*
 * Tells whether two command-line arguments lead to one file. findSameFile gives each argument an
 * Identity through identityOf, which asks the system for device and inode and, when that fails,
 * builds a resolved path with the help of followLinks. The identities are then compared pair by
 * pair in list order.
 */
#include "Paths.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::render
{
namespace
{
// Never empty, so it can go straight to realpath: "a.wav" gives ".", "/a.wav" gives "/" and
// "x/a.wav" gives "x".
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What makes a file itself: its device and inode when it exists, otherwise
// the absolute path it would be created at, with the links in its folder
// resolved.
struct Identity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;

    bool operator==(const Identity& other) const
    {
        if (exists != other.exists)
            return false;
        // Inode numbers are unique only within one device, so both must match.
        return exists ? device == other.device && inode == other.inode : resolved == other.resolved;
    }
};

Identity identityOf(const NamedFile& file)
{
    Identity identity;
    struct stat info {};
    // fstat looks behind "-": with standard input redirected from a.wav, INPUT "-" and OUTPUT
    // a.wav get the same device and inode.
    const bool standard = file.path == kStandardStream;
    const int status = standard ? fstat(file.isOutput ? STDOUT_FILENO : STDIN_FILENO, &info)
                                : stat(file.path.c_str(), &info);
    if (status == 0)
    {
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity;
    }
    // stat also fails on a link whose target does not exist yet; following it by hand lets the
    // link and its target compare equal.
    const std::string target = followLinks(file.path);
    char folder[PATH_MAX];
    if (realpath(folderOf(target).c_str(), folder) != nullptr)
        identity.resolved = std::string(folder) + "/" + nameOf(target);
    else
        identity.resolved = fileFromArgument(target).getFullPathName().toStdString();
    return identity;
}
} // namespace

juce::File fileFromArgument(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

std::string followLinks(const std::string& path)
{
    std::string current = path;
    // The kernel gives up after 40 links; so does this.
    for (int hop = 0; hop < 40; ++hop)
    {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || ! S_ISLNK(info.st_mode))
            return current;
        // One byte more than the reported length, so a completely filled buffer means the link
        // grew after lstat.
        std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const auto length = readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size())
            return current;
        const std::string link(target.data(), static_cast<size_t>(length));
        // A relative link counts from the folder that holds it: out/a.wav pointing to b.wav
        // becomes out/b.wav.
        current = link.rfind('/', 0) == 0 || current.find('/') == std::string::npos
                      ? link
                      : folderOf(current) + "/" + link;
    }
    return current;
}

std::string findSameFile(const std::vector<NamedFile>& files)
{
    std::vector<Identity> identities;
    for (const auto& file : files)
        identities.push_back(identityOf(file));
    for (size_t later = 1; later < files.size(); ++later)
        for (size_t earlier = 0; earlier < later; ++earlier)
            if (identities[later] == identities[earlier])
                return files[later].label + " '" + files[later].path + "': is the same file as "
                       + files[earlier].label + " '" + files[earlier].path
                       + "' (each file option accepts a file of its own)";
    return {};
}
} // namespace orv::render
