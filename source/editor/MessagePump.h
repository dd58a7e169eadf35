#pragma once

namespace orv
{
/** Delivers what waits on JUCE's Linux message queue on this, the message
    thread (posted messages, async updates, timer ticks, the X connection's
    events), at most `limit` of them, and returns how many it delivered.

    For a message loop that belongs to someone else: the LV2 UI runs on the
    host's UI thread, which calls the UI's idle instead of running JUCE's
    loop, and the tests step the loop by hand. JUCE 8 has no public call for
    this step: runDispatchLoopUntil() exists only with modal loops allowed,
    which a plug-in must not allow, and runDispatchLoop() runs until the
    application quits. So this is the one place that calls JUCE's own Linux
    step, juce::detail::dispatchNextMessageOnSystemQueue, declared here by
    hand; a JUCE that changes it breaks the link, never the behaviour. */
int dispatchPendingMessages(int limit);
} // namespace orv
