#include "SnapAnnouncer.h"

#include <cmath>

namespace orv
{
SnapAnnouncer::SnapAnnouncer(const ParameterObjects& toWatch)
    : parameters(toWatch)
{
    for (auto* parameter : parameters)
        parameter->addListener(this);
    // Made off the message thread, the first async update learns it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    else
        triggerAsyncUpdate();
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
    if (std::abs(parameter->getValue() - newValue) <= kSnapTolerance)
        return;
    // Relaxed: the ID is compared, never used to reach other data; a stale
    // read (the message thread just changed) only skips one follow-up.
    if (juce::Thread::getCurrentThreadId() != messageThread.load(std::memory_order_relaxed))
        return;
    pending[static_cast<size_t>(index)].store(true);
    triggerAsyncUpdate();
}

void SnapAnnouncer::handleAsyncUpdate()
{
    messageThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    for (int k = 0; k < kNumParameters; ++k)
        if (pending[static_cast<size_t>(k)].exchange(false))
        {
            auto* parameter = parameters[static_cast<size_t>(k)];
            parameter->sendValueChangedMessageToListeners(parameter->getValue());
        }
}
} // namespace orv
