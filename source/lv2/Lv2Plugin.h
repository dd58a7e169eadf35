#pragma once

#include "processor/PluginProcessor.h"

namespace orv::lv2
{
/** The processor a DSP instance of this library plays, for a UI in the same
    library that the host gives the instance's handle (instance-access). The
    UI only reads the display state it publishes. */
const OrvantaProcessor* processorOf(void* dspHandle);
} // namespace orv::lv2
