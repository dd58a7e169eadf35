#pragma once

#include <algorithm>
#include <cmath>

namespace orv
{
/** The once-per-block decision that turns the pitch detector's latest
    estimate into a note for the landscape. A note must be seen in three
    consecutive blocks before it sounds, so a stray analysis (a pick attack,
    a harmonic jump) never raises a voice; from then on it is confirmed again
    in every block for as long as it is heard.

    Its model is tests/models/ListeningModel.h (DecisionModel), held to it by
    ListeningContractTests. */
struct NoteDecision
{
    static constexpr float kMinFrequency = 30.0f;
    static constexpr float kMinEnvelope = 0.004f; // below this the guitar counts as silent
    static constexpr int kLowestNote = 24;
    static constexpr int kHighestNote = 96;
    // A note counts as confirmed from its third consecutive block on.
    static constexpr int kConfirmations = 2;

    int candidateNote = -1;  // the unlimited note of the latest blocks, -1 for none
    int candidateCount = 0;  // blocks that confirmed it after the first

    void reset() noexcept
    {
        candidateNote = -1;
        candidateCount = 0;
    }

    /** The note being heard, once confirmed; -1 otherwise. */
    int confirmedNote() const noexcept { return candidateCount >= kConfirmations ? candidateNote : -1; }

    /** MIDI note nearest to a frequency; halves round away from zero. */
    static int noteForFrequency(float frequency) noexcept
    {
        const float f = std::max(frequency, 1.0e-6f);
        return static_cast<int>(std::round(69.0f + 12.0f * std::log2(f / 440.0f)));
    }

    /** Advances the candidate by one block and returns the note to hand to the
        landscape's noteOn (limited to its range), or -1 when this block
        triggers nothing. The candidate keeps the unlimited note, so two notes
        beyond the range that limit to the same value never add up. */
    int decide(double sampleRate, float period, bool voiced, float inputEnvelope) noexcept
    {
        const float frequency = period > 0.0f ? static_cast<float>(sampleRate) / period : 0.0f;
        const bool hasNote = period > 0.0f && voiced && frequency > kMinFrequency && inputEnvelope > kMinEnvelope;
        if (! hasNote)
        {
            candidateNote = -1;
            candidateCount = 0;
            return -1;
        }

        const int note = noteForFrequency(frequency);
        if (note != candidateNote)
        {
            candidateNote = note;
            candidateCount = 0;
            return -1;
        }

        ++candidateCount;
        return candidateCount >= kConfirmations ? std::clamp(note, kLowestNote, kHighestNote) : -1;
    }
};
} // namespace orv
