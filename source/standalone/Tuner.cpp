/*
 * Turns captured input into a note reading and keeps the reference pitch and mute choice in the
 * settings. Each poll drains the tap into a sliding window, analyses it and compares the reading
 * with the previous one. Polling does nothing until the tuner is on and the tap has a sample rate.
 */
#include "Tuner.h"

namespace orv
{
Tuner::Tuner(juce::PropertySet& settingsToUse, TunerTap& tapToUse) : settings(settingsToUse), tap(tapToUse)
{
    const double saved = settings.getDoubleValue(kReferenceKey, kDefaultReference);
    referenceA4 = isReference(saved) ? saved : kDefaultReference;
    muting = settings.getBoolValue(kMuteKey, true);
    incoming.resize(TunerTap::kCapacity);
    applyToTap();
}

void Tuner::save()
{
    settings.setValue(kReferenceKey, referenceA4);
    settings.setValue(kMuteKey, muting);
}

void Tuner::setOn(bool shouldBeOn)
{
    if (on == shouldBeOn)
        return;
    on = shouldBeOn;
    // A reading from before is stale; so is anything left in the ring.
    tap.discard();
    std::fill(latest.begin(), latest.end(), 0.0f);
    heard.reset();
    shown.reset();
    applyToTap();
}

void Tuner::setMutes(bool shouldMute)
{
    muting = shouldMute;
    applyToTap();
    save();
}

bool Tuner::setReference(double hz)
{
    if (! isReference(hz))
        return false;
    referenceA4 = hz;
    // The last frequency is named again without new audio: going from 440 to 442 Hz lowers the
    // cents by about 7.9.
    if (heard)
        shown = TunerReading::of(*heard, referenceA4);
    save();
    return true;
}

void Tuner::applyToTap()
{
    tap.setListening(on);
    // The mute choice survives switching off, but the output is silenced only while the tuner is
    // on.
    tap.setMuting(on && muting);
}

bool Tuner::poll()
{
    if (! on)
        return false;
    const double rate = tap.getSampleRate();
    if (rate <= 0.0)
        return false;
    if (! juce::exactlyEqual(rate, analysis.sampleRate()))
    {
        analysis.prepare(rate);
        latest.assign(static_cast<size_t>(analysis.windowLength()), 0.0f);
    }

    const int got = tap.read(incoming.data(), static_cast<int>(incoming.size()));
    if (got == 0)
        return false;
    // Slide the window on by what came in.
    const auto n = static_cast<int>(latest.size());
    // At 48 kHz the window is 3072 samples: 960 new ones keep 2112 old, while 5000 keep none and
    // only the last 3072 are used.
    const int keep = std::max(0, n - got);
    std::copy(latest.end() - keep, latest.end(), latest.begin());
    const int fresh = std::min(got, n);
    std::copy(incoming.begin() + (got - fresh), incoming.begin() + got, latest.begin() + keep);

    const auto before = shown;
    heard = analysis.analyse(latest.data());
    shown.reset();
    if (heard)
        shown = TunerReading::of(*heard, referenceA4);
    const bool same = before.has_value() == shown.has_value()
                      && (! shown || (before->note == shown->note && std::abs(before->cents - shown->cents) < 0.05));
    return ! same;
}
} // namespace orv
