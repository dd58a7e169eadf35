#pragma once

#include <vector>

namespace orv::pluck
{
// One plucked note of the phrase: MIDI note, onset and length in seconds.
struct PluckedNote
{
    int note;
    double start;
    double length;
};

// The demo phrase: a slow A-minor line of single plucked notes, ending on a
// long E, so the landscape has time to raise and hold its voices.
std::vector<PluckedNote> demoPhrase();

// Renders notes as plucked strings (Karplus-Strong: a noise burst circulating
// in a tuned, gently damped delay loop), mono, peaks near 0.4. Each note stops
// its predecessor with a short damping, as a guitarist's next pluck would.
// Deterministic: the same notes and rate always give the same samples.
std::vector<float> renderPhrase(const std::vector<PluckedNote>& notes, double sampleRate);
} // namespace orv::pluck
