#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Parameters.h"

#include <array>
#include <memory>
#include <vector>

namespace orv
{
/** The JUCE parameter object for one row of the table: a float with the
    row's range, step and skew, a switch (SwitchParameter), the division's
    choice or an integer. */
std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParameterSpec& spec);

/** Parameter objects in table order, owned elsewhere: what an editor's
    controls attach to (EditorPanel), whoever owns them. */
using ParameterObjects = std::array<juce::RangedAudioParameter*, kNumParameters>;

/** A set of parameter objects made from the table that belongs to no
    processor: the model of a UI that runs apart from the instance that plays
    (the LV2 UI), which mirrors the host's values in it and hears its
    editor's changes from it.

    Such parameters have no index (listeners hear -1), so changes are handed
    on with the row: onChange(row, raw value) for every change made through
    the parameters, unless it came in through setFromHost. Message thread. */
class DetachedParameters final
{
public:
    DetachedParameters();
    ~DetachedParameters();

    const ParameterObjects& objects() const noexcept { return objects_; }

    /** Sets row `row` to a raw value the host reports, moving the editor's
        control without calling onChange. */
    void setFromHost(int row, float raw);

    std::function<void(int row, float raw)> onChange;

private:
    struct RowListener;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> owned;
    std::vector<std::unique_ptr<RowListener>> listeners;
    ParameterObjects objects_ {};
    bool applyingHostValue = false;
};
} // namespace orv
