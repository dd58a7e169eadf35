/*
 * Copies short MIDI messages into a fixed ring on the input threads and replays them from drain()
 * on the reading thread. Writers take turns under a lock, while the reader relies on the fifo
 * alone.
 */
#include "MidiInbox.h"

namespace orv
{
void MidiInbox::setClockInput(const juce::String& identifier)
{
    const juce::SpinLock::ScopedLockType lock(clockChoiceLock);
    clockInput = identifier;
}

juce::String MidiInbox::getClockInput() const
{
    const juce::SpinLock::ScopedLockType lock(clockChoiceLock);
    return clockInput;
}

bool MidiInbox::isClockInput(juce::MidiInput* source) const
{
    const juce::SpinLock::ScopedLockType lock(clockChoiceLock);
    if (clockInput.isEmpty())
        return true;
    return source != nullptr && source->getIdentifier() == clockInput;
}

void MidiInbox::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    if (size < 1 || size > 3)
        return;

    Entry entry;
    std::copy_n(message.getRawData(), size, entry.bytes.begin());
    entry.size = size;
    entry.time = message.getTimeStamp();
    // Clock, Start, Continue and Stop are single bytes, so longer messages skip the lock and the
    // identifier comparison.
    entry.fromClockInput = size == 1 && isClockInput(source);

    const juce::SpinLock::ScopedLockType lock(writers);
    // Declared after the lock, so the write is published before the next writer gets in.
    const auto scope = fifo.write(1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
    {
        droppedCount.fetch_add(1);
        return;
    }
    ring[static_cast<size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = entry;
}

void MidiInbox::drain(const std::function<void(const juce::MidiMessage&, bool)>& handle)
{
    // The count is taken once: messages arriving meanwhile wait for the next drain(), so a flood
    // cannot keep this loop running.
    for (int waiting = fifo.getNumReady(); waiting > 0; --waiting)
    {
        Entry entry;
        {
            // The inner block ends the read before `handle` runs, which frees the slot however
            // long the handler takes.
            const auto scope = fifo.read(1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
                return;
            entry = ring[static_cast<size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }
        handle(juce::MidiMessage(entry.bytes.data(), entry.size, entry.time), entry.fromClockInput);
    }
}
} // namespace orv
