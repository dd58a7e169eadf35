#pragma once

#include "TunerAnalysis.h"
#include "TunerTap.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <optional>
#include <vector>

namespace orv
{
/** The standalone app's tuner, around the processor: switched on and off
    (the output muted meanwhile, unless the player turned that off), with a
    reference pitch for A4 that the app keeps in its settings file. While on,
    the app polls it a few dozen times a second; each poll takes what the
    audio thread copied into the tap and analyses the latest window.
    Message thread only (the tap is shared with the audio thread). */
class Tuner
{
public:
    static constexpr const char* kReferenceKey = "liveTunerReference";
    static constexpr const char* kMuteKey = "liveTunerMutes";
    static constexpr double kLowestReference = 415.0;
    static constexpr double kHighestReference = 466.0;
    static constexpr double kDefaultReference = 440.0;

    static bool isReference(double hz) { return std::isfinite(hz) && hz >= kLowestReference && hz <= kHighestReference; }

    Tuner(juce::PropertySet& settings, TunerTap& tap);

    void setOn(bool on);
    bool isOn() const { return on; }
    void setMutes(bool mutes);
    bool mutes() const { return muting; }
    /** False (and nothing changes) outside 415 to 466 Hz. */
    bool setReference(double hz);
    double reference() const { return referenceA4; }
    void save();

    /** Analyses what came in since the last poll; true when the reading changed. */
    bool poll();
    /** The latest reading, or nothing while no clear pitch is heard. */
    const std::optional<TunerReading>& reading() const { return shown; }
    std::optional<double> frequency() const { return heard; }

private:
    void applyToTap();

    juce::PropertySet& settings;
    TunerTap& tap;
    TunerAnalysis analysis;
    std::vector<float> latest; // the analysis window, oldest first
    std::vector<float> incoming;
    bool on = false;
    bool muting = true;
    double referenceA4 = kDefaultReference;
    std::optional<double> heard;
    std::optional<TunerReading> shown;
};
} // namespace orv
