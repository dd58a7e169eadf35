/*
 * Turns rows of the parameter table into JUCE parameter objects and keeps a free-standing set of
 * them. A change to any object in the set reaches its row's listener, which converts the
 * normalised value to raw units and passes it to onChange. Values from setFromHost take the same
 * path, but a flag stops them at the listener.
 */
#include "processor/ParameterObjects.h"

#include "processor/SwitchParameter.h"

namespace orv
{
std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, 1 };
    const juce::String name(spec.name);
    switch (spec.kind)
    {
        case ParameterKind::Bool:
            return std::make_unique<SwitchParameter>(id, name, spec.defaultValue > 0.5f);
        case ParameterKind::Choice:
            // Every Choice row gets the echo division names, whatever its id; its default is an
            // index into them.
            return std::make_unique<juce::AudioParameterChoice>(
                id, name, juce::StringArray(kEchoDivisions, static_cast<int>(std::size(kEchoDivisions))),
                static_cast<int>(spec.defaultValue));
        case ParameterKind::Int:
            return std::make_unique<juce::AudioParameterInt>(id, name, static_cast<int>(spec.start),
                                                             static_cast<int>(spec.end),
                                                             static_cast<int>(spec.defaultValue));
        case ParameterKind::Float:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat>(
        id, name, juce::NormalisableRange<float>(spec.start, spec.end, spec.interval, spec.skew), spec.defaultValue);
}

/** Hears one detached parameter and hands its changes on with its row. */
struct DetachedParameters::RowListener final : juce::AudioProcessorParameter::Listener
{
    RowListener(DetachedParameters& ownerToTell, int rowToReport) : owner(ownerToTell), row(rowToReport) {}

    void parameterValueChanged(int, float normalised) override
    {
        // onChange may be empty, as it is until an owner sets it.
        if (owner.applyingHostValue || ! owner.onChange)
            return;
        const auto& parameter = *owner.objects_[static_cast<size_t>(row)];
        owner.onChange(row, parameter.convertFrom0to1(normalised));
    }

    void parameterGestureChanged(int, bool) override {}

    DetachedParameters& owner;
    const int row;
};

DetachedParameters::DetachedParameters()
{
    for (int k = 0; k < kNumParameters; ++k)
    {
        // Each parameter has its own heap allocation, so the pointers in objects_ stay valid as
        // the vector grows.
        owned.push_back(makeParameter(kParameters[k]));
        objects_[static_cast<size_t>(k)] = owned.back().get();
        listeners.push_back(std::make_unique<RowListener>(*this, k));
        owned.back()->addListener(listeners.back().get());
    }
}

DetachedParameters::~DetachedParameters()
{
    // Members are destroyed in reverse order, listeners before parameters, so each parameter must
    // let go of its listener first.
    for (size_t k = 0; k < owned.size(); ++k)
        owned[k]->removeListener(listeners[k].get());
}

void DetachedParameters::setFromHost(int row, float raw)
{
    if (row < 0 || row >= kNumParameters)
        return;
    auto& parameter = *objects_[static_cast<size_t>(row)];
    // JUCE calls listeners before setValueNotifyingHost returns, so the flag covers exactly this
    // change and resets on leaving.
    const juce::ScopedValueSetter<bool> fromHost(applyingHostValue, true);
    parameter.setValueNotifyingHost(parameter.convertTo0to1(raw));
}
} // namespace orv
