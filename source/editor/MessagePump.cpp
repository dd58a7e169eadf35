#include "editor/MessagePump.h"

namespace juce::detail
{
// JUCE's Linux run loop step (juce_Messaging_linux.cpp): dispatches one
// pending message or event and returns false once nothing is pending.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace orv
{
int dispatchPendingMessages(int limit)
{
    int delivered = 0;
    while (delivered < limit && juce::detail::dispatchNextMessageOnSystemQueue(true))
        ++delivered;
    return delivered;
}
} // namespace orv
