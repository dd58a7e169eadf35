#pragma once

namespace orv
{
/** The tempi, in beats per minute, everything that takes one accepts: a
    host's play head, a tap, a typed number, a MIDI clock, the render tool's
    option. The echo plays anything slower than the lowest as the lowest;
    above the highest no tempo makes musical sense. Without a tempo from
    anywhere, the default plays. */
constexpr double kMinTempo = 20.0;
constexpr double kMaxTempo = 999.0;
constexpr double kDefaultTempo = 120.0;
} // namespace orv
