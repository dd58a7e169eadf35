#pragma once

namespace orv
{
/** How many voices the landscape holds: what its engine plays and what the
    processor publishes for an editor to draw. Every fixed array of voices is
    sized by this and checked against it. */
constexpr int kVoices = 6;
} // namespace orv
