#pragma once

#include "Parameters.h"

#include <cstdint>
#include <iterator>

/** The LV2 plug-in's ports, shared by the plug-in, its UI and the program
    that writes its Turtle description, so they can never disagree.

    Port identity is frozen for the plug-in's URI: sessions, presets and pedal
    mappings address ports by index and symbol. The released ports are the
    control inputs of the first kReleasedParameters table rows (ports 0 to
    25, symbol = parameter ID, in table order), then the fixed ports below
    (26 to 33). A parameter added to the table later gets a port appended
    after the last one, never in between, and is declared
    lv2:connectionOptional; the bundle's minor version goes up with it (the
    LV2 versioning rules; see CONTRIBUTING.md).

    The audio ports are a stereo pair: LV2 ports cannot change with a host's
    layout, and a host with a mono track connects the same buffer twice or
    leaves the right channel silent, both of which the processor plays as it
    does a mono input. */
namespace orv::lv2
{
/** The parameters that had ports when the plug-in was first released. */
inline constexpr std::uint32_t kReleasedParameters = 26;
static_assert(kNumParameters >= static_cast<int>(kReleasedParameters), "released parameters are never removed");

enum Port : std::uint32_t
{
    kInputLeft = kReleasedParameters,
    kInputRight,
    kOutputLeft,
    kOutputRight,
    kEnabled,   // the host's bypass switch: 0 passes the input through
    kFreewheel, // 1 while the host renders faster than real time
    kLatency,   // output: always 0
    kControl,   // atom sequence: the host's transport (time:Position)
    kFirstAddedParameterPort,
};

/** Every port: the released ones and one for each parameter added since. */
inline constexpr std::uint32_t kNumPorts =
    kFirstAddedParameterPort + (static_cast<std::uint32_t>(kNumParameters) - kReleasedParameters);

/** The symbols of the fixed ports, in Port order from kInputLeft. */
inline constexpr const char* kFixedPortSymbols[] = { "in_1",    "in_2",      "out_1",   "out_2",
                                                     "enabled", "freewheel", "latency", "control" };

static_assert(std::size(kFixedPortSymbols) == kFirstAddedParameterPort - kInputLeft, "a symbol for every fixed port");

/** The control port of the parameter in table row `row`. */
constexpr std::uint32_t portOfParameter(int row) noexcept
{
    const auto r = static_cast<std::uint32_t>(row);
    return r < kReleasedParameters ? r : kFirstAddedParameterPort + (r - kReleasedParameters);
}

/** The table row whose control port this is, or -1 for a fixed port or an
    index past the last port. */
constexpr int parameterOfPort(std::uint32_t port) noexcept
{
    if (port < kReleasedParameters)
        return static_cast<int>(port);
    if (port >= kFirstAddedParameterPort && port < kNumPorts)
        return static_cast<int>(kReleasedParameters + (port - kFirstAddedParameterPort));
    return -1;
}

/** True for the fixed ports, kInputLeft to kControl. */
constexpr bool isFixedPort(std::uint32_t port) noexcept { return port >= kInputLeft && port < kFirstAddedParameterPort; }

/** The block length the plug-in prepares for when the host states no
    maximum: a host's longer cycles are processed in pieces of this size. */
inline constexpr std::uint32_t kDefaultMaxBlock = 4096;
} // namespace orv::lv2
