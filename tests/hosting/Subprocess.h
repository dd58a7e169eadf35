#pragma once

#include <string>
#include <vector>

namespace orv::hosting
{
/** A program started by a test: its standard output and error go to a log
    file, its standard input is a pipe the test may write to. Environment
    entries ("NAME=value") are added to the test's own environment. The
    destructor stops a program that is still running. */
class Subprocess
{
public:
    Subprocess(const std::vector<std::string>& arguments, const std::string& logPath,
               const std::vector<std::string>& extraEnvironment = {});
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    bool started() const { return pid > 0; }
    void write(const std::string& text);
    void closeInput();

    /** True once the program has ended, waiting at most `seconds`. */
    bool waitForExit(double seconds);
    bool running();

    /** SIGTERM, then SIGKILL if it is still there after a few seconds. */
    void stop();

    /** The exit status, or -1 when a signal ended the program. */
    int exitCode() const { return status; }
    std::string log() const;

private:
    int pid = -1;
    int input = -1;
    int status = -1;
    bool finished = false;
    std::string logFile;
};

struct ProcessResult
{
    bool finished = false; // false: still running when the time ran out (then stopped)
    int exitCode = -1;
    std::string output; // standard output and error, interleaved
};

/** Runs a program to its end, for at most `timeoutSeconds`. */
ProcessResult runProgram(const std::vector<std::string>& arguments, const std::string& logPath,
                         double timeoutSeconds, const std::vector<std::string>& extraEnvironment = {});
} // namespace orv::hosting
