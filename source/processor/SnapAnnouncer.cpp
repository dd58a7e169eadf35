#include "SnapAnnouncer.h"

#include <cmath>

namespace orv
{
SnapAnnouncer::SnapAnnouncer(const ParameterObjects& toWatch)
    : parameters(toWatch)
{
    for (auto* parameter : parameters)
        parameter->addListener(this);
}

SnapAnnouncer::~SnapAnnouncer()
{
    cancelPendingUpdate();
    for (auto* parameter : parameters)
        parameter->removeListener(this);
}

void SnapAnnouncer::parameterValueChanged(int index, float newValue)
{
    if (index < 0 || index >= kNumParameters)
        return;
    const auto* parameter = parameters[static_cast<size_t>(index)];
    if (std::abs(parameter->getValue() - newValue) <= kSnapTolerance || ! juce::MessageManager::existsAndIsCurrentThread())
        return;
    pending[static_cast<size_t>(index)].store(true);
    triggerAsyncUpdate();
}

void SnapAnnouncer::handleAsyncUpdate()
{
    for (int k = 0; k < kNumParameters; ++k)
        if (pending[static_cast<size_t>(k)].exchange(false))
        {
            auto* parameter = parameters[static_cast<size_t>(k)];
            parameter->sendValueChangedMessageToListeners(parameter->getValue());
        }
}
} // namespace orv
