#include "PrivateXServer.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace orv::hosting
{
PrivateXServer::PrivateXServer(const std::string& log)
    : logPath(log),
      // -noreset keeps what clients leave behind (the atom below) when the
      // last of them disconnects.
      server({ ORVANTA_XVFB, "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset" }, log)
{
    constexpr int kTries = 600; // a minute, for a machine busy with other builds
    for (int tries = 0; tries < kTries && display.empty() && server.running(); ++tries)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Xvfb writes the display's number on a line of its own once it
        // accepts clients; its warnings share the log.
        std::ifstream lines(logPath);
        for (std::string line; std::getline(lines, line);)
            if (! line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                display = ":" + line;
    }
    if (display.empty())
        return;
    // JUCE's windows name the window manager's protocols and properties by
    // atoms it looks up without creating them, which exist once a window
    // manager has run; on a bare server they are None, a window's first
    // property fails with BadAtom and Xlib ends the program. They are made
    // here, as a desktop's window manager would have made them.
    if (auto* connection = XOpenDisplay(display.c_str()))
    {
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_MOTIF_WM_HINTS" })
            XInternAtom(connection, name, False);
        XCloseDisplay(connection);
        setenv("DISPLAY", display.c_str(), 1);
    }
    else
        display.clear();
}

std::string PrivateXServer::why() const { return "Xvfb gave no display; its log:\n" + server.log(); }
} // namespace orv::hosting
