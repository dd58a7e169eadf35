#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <functional>

namespace orv
{
/** Hands MIDI from the MIDI input threads to the message thread.

    Registered with the device manager for every enabled input, it keeps the
    short messages (up to three bytes: controllers, notes, program changes,
    the clock) with their time stamps in a fixed ring; system exclusive is
    dropped. The message thread empties the ring with drain(). A full ring (the
    message thread busy for a long while under a flood) drops what comes next
    instead of waiting or allocating. The audio thread never comes here.

    Which input drives the tempo: all of them (the default), none, or the one
    named, by its device identifier. */
class MidiInbox final : public juce::MidiInputCallback
{
public:
    static constexpr int kCapacity = 4096;
    /** The clock input's setting for "follow no input's clock". */
    static constexpr const char* kNoClockInput = "-";

    struct Entry
    {
        std::array<juce::uint8, 3> bytes {};
        int size = 0;
        double time = 0.0;
        bool fromClockInput = false;
    };

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Message thread: hands each waiting message to the function, oldest first. */
    void drain(const std::function<void(const juce::MidiMessage&, bool fromClockInput)>& handle);

    /** "" follows every input's clock, kNoClockInput none, otherwise the input with this identifier. */
    void setClockInput(const juce::String& identifier);
    juce::String getClockInput() const;

    int dropped() const { return droppedCount.load(); }

private:
    bool isClockInput(juce::MidiInput* source) const;

    std::array<Entry, kCapacity> ring;
    juce::AbstractFifo fifo { kCapacity };
    // More than one input thread may deliver at once; the lock is theirs only
    // (the message thread reads without it, and the audio thread never comes).
    juce::SpinLock writers;
    std::atomic<int> droppedCount { 0 };

    mutable juce::SpinLock clockChoiceLock;
    juce::String clockInput;
};
} // namespace orv
