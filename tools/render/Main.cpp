// orvanta-render: runs a WAV file through the Orvanta processor offline, the
// same processor object that the standalone application hosts.

#include "Interrupt.h"
#include "Progress.h"
#include "RenderArgs.h"
#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
int failWith(const std::string& message)
{
    std::fprintf(stderr, "orvanta-render: %s\n", message.c_str());
    return 2;
}
} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = orv::render::parseArguments(arguments);
    if (! parsed.ok())
        return failWith(parsed.error);

    using Mode = orv::render::RenderOptions::Mode;
    if (parsed.options.mode == Mode::help)
    {
        std::fputs(orv::render::usageText().c_str(), stdout);
        return 0;
    }

    // The processor's parameter state starts a timer when it is built, and
    // JUCE timers need a message manager to exist (its callbacks are never
    // dispatched here: the state is flushed explicitly when it is saved).
    juce::ScopedJuceInitialiser_GUI juceLifetime;

    if (parsed.options.mode == Mode::listParams)
    {
        std::fputs(orv::render::listParameters().c_str(), stdout);
        return 0;
    }

    const auto error = orv::render::render(parsed.options, orv::render::Progress::stderrIsTerminal());
    if (error.empty())
        return 0;
    failWith(error);
    // Stopped by a signal: the exit status a shell reports for one.
    const int signalNumber = orv::render::interruption::requested();
    return signalNumber != 0 ? 128 + signalNumber : 2;
}
