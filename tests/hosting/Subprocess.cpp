/*
 * Starts a child program with posix_spawn, feeds it through a pipe and collects its output in a
 * log file. The constructor merges the environment, wires up the descriptors and records the pid;
 * from then on the child's state is learned by polling. running() is the one place that reaps the
 * child and stores its exit status, so waitForExit() and stop() both go through it. runProgram()
 * strings these steps together for a single run with a time limit.
 */
#include "Subprocess.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orv::hosting
{
Subprocess::Subprocess(const std::vector<std::string>& arguments, const std::string& logPath,
                       const std::vector<std::string>& extraEnvironment)
    : logFile(logPath)
{
    if (arguments.empty())
        return;

    // The child's environment: ours, with the extra entries replacing any of
    // the same name.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text(*entry);
        // The name keeps its '=', so an extra "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATH_INFO=y" alone.
        const auto name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& extra : extraEnvironment)
            replaced = replaced || extra.rfind(name, 0) == 0;
        if (! replaced)
            environment.push_back(text);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    // These arrays point into the strings of `arguments` and `environment`, so neither may change
    // before the spawn.
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    int pipeEnds[2];
    // Close-on-exec keeps the child from inheriting the write end, which would stop it from ever
    // seeing end of input; the dup2 onto its standard input clears the flag for that copy.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // Its own process group, so a stop reaches whatever it starts as well.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered by the child's own pid, which is what lets stop() signal
    // -pid.
    posix_spawnattr_setpgroup(&attributes, 0);

    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0)
        pid = child;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    close(pipeEnds[0]);
    input = pipeEnds[1];
}

Subprocess::~Subprocess()
{
    stop();
    closeInput();
}

void Subprocess::write(const std::string& text)
{
    if (input < 0)
        return;
    // A program that has gone away must not take the test down with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const ssize_t written = ::write(input, text.data(), text.size());
    (void) written;
}

void Subprocess::closeInput()
{
    if (input >= 0)
        close(input);
    // Makes a second call do nothing, as when the destructor follows runProgram().
    input = -1;
}

bool Subprocess::running()
{
    if (pid <= 0 || finished)
        return false;
    int waitStatus = 0;
    // A successful wait frees the pid for reuse, so `finished` bars any later wait or signal on
    // it.
    if (waitpid(pid, &waitStatus, WNOHANG) == pid)
    {
        finished = true;
        status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
        return false;
    }
    return true;
}

bool Subprocess::waitForExit(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A program that never started isn't running either, but doesn't count as having ended.
    return pid > 0;
}

void Subprocess::stop()
{
    if (! running())
        return;
    kill(-pid, SIGTERM);
    if (! waitForExit(5.0))
    {
        kill(-pid, SIGKILL);
        waitForExit(5.0);
    }
}

std::string Subprocess::log() const
{
    std::ifstream file(logFile);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

ProcessResult runProgram(const std::vector<std::string>& arguments, const std::string& logPath,
                         double timeoutSeconds, const std::vector<std::string>& extraEnvironment)
{
    Subprocess process(arguments, logPath, extraEnvironment);
    process.closeInput();
    ProcessResult result;
    result.finished = process.waitForExit(timeoutSeconds);
    if (! result.finished)
        process.stop();
    result.exitCode = process.exitCode();
    result.output = process.log();
    if (! process.started())
        result.output = "could not start " + (arguments.empty() ? std::string("(nothing)") : arguments[0]);
    return result;
}
} // namespace orv::hosting
