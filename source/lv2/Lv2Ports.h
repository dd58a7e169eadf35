#pragma once

#include "Parameters.h"

#include <cstdint>

/** The LV2 plug-in's ports, shared by the plug-in and the program that
    writes its Turtle description, so the two can never disagree.

    One control input per parameter first, in table order, with the
    parameter's ID as its symbol: adding a row to the table adds a port, and
    hosts, presets and pedal mappings address a control by that symbol. The
    fixed ports follow. The audio ports are a stereo pair: LV2 ports cannot
    change with a host's layout, and a host with a mono track connects the
    same buffer twice or leaves the right channel silent, both of which the
    processor plays as it does a mono input. */
namespace orv::lv2
{
enum Port : std::uint32_t
{
    kInputLeft = static_cast<std::uint32_t>(kNumParameters),
    kInputRight,
    kOutputLeft,
    kOutputRight,
    kEnabled,   // the host's bypass switch: 0 passes the input through
    kFreewheel, // 1 while the host renders faster than real time
    kLatency,   // output: always 0
    kControl,   // atom sequence: the host's transport (time:Position)
    kNumPorts
};

/** The symbols of the fixed ports, in Port order from kInputLeft. */
inline constexpr const char* kFixedPortSymbols[] = { "in_1",    "in_2",      "out_1",   "out_2",
                                                     "enabled", "freewheel", "latency", "control" };

static_assert(std::size(kFixedPortSymbols) == kNumPorts - kInputLeft, "a symbol for every fixed port");

/** The block length the plug-in prepares for when the host states no
    maximum: a host's longer cycles are processed in pieces of this size. */
inline constexpr std::uint32_t kDefaultMaxBlock = 4096;
} // namespace orv::lv2
