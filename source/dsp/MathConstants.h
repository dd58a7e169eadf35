#pragma once

namespace orv
{
/** π and 2π in single precision, the one place they are written. Oscillator
    phases that pass 2π have it subtracted once. */
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
} // namespace orv
