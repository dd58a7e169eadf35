#pragma once

#include "Subprocess.h"

#include <string>

namespace orv::hosting
{
/** An X server of the test program's own (Xvfb on a display it picks itself
    with -displayfd), set as DISPLAY for the program while it lives. JUCE
    opens its X connection when its GUI starts, so a program whose tests
    show windows makes one before anything of JUCE's. */
class PrivateXServer
{
public:
    explicit PrivateXServer(const std::string& logPath);

    bool ready() const { return ! display.empty(); }
    /** Why there is no display, with the server's log. */
    std::string why() const;

private:
    std::string logPath;
    Subprocess server;
    std::string display;
};
} // namespace orv::hosting
