// Writes the fuzzer's seed corpus: a handful of valid saved states (defaults,
// every parameter at its lowest, at its highest, a busy mixed setting) and a
// few hand-written odd ones that reach the restore's corner cases.
// Usage: orvanta_fuzz_corpus <folder>
#include "processor/PluginProcessor.h"
#include "processor/StateBlock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>

namespace
{
juce::MemoryBlock savedWith(float normalised)
{
    OrvantaProcessor processor;
    if (normalised >= 0.0f)
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost(normalised);
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

juce::MemoryBlock mixed()
{
    OrvantaProcessor processor;
    int k = 0;
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(static_cast<float>((k++ * 7) % 11) / 10.0f);
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

juce::MemoryBlock fromText(const char* text)
{
    return orv::stateBlockAround(text);
}
/** Elements nested `depth` deep inside the root: a shape no saved state has. */
juce::MemoryBlock nested(int depth)
{
    juce::String text("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS>");
    for (int k = 0; k < depth; ++k)
        text << "<a>";
    for (int k = 0; k < depth; ++k)
        text << "</a>";
    text << "</PARAMS>";
    return fromText(text.toRawUTF8());
}

/** A block found in the wild that made JUCE's XML reader spin for ever: a
    damaged text with a second, broken declaration inside an element. */
juce::MemoryBlock secondDeclaration()
{
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64(out,
        "VkMyIV8EAAA8P3htbCB2ZXJzaW9uPSIxLjAiIGVuY29kbCB2ZXJzaW9uPSIxLjAiIGVuY29kaW5nPSJVVEYtOCI/PiA8UEFSQU1TPjxQQVJBTSBp"
        "ZD0iYmxvb20iIHZhbHVlPSIwLjYwMDAwMDAyMzg0MTg1NzkiLz48UEFSQU0gaWQ9ImVjaG9EaXYiIHZhbHVlPSIyLjAiLz48UEFSQU0gaWQ9ImVj"
        "aG9IZWFkcyIgdmFsdWU9IjQuMCIvPjxQQVJBTSBpZD0iZWNob01peCIgdmFsdWU9IjAuMzUwMDAwMDIzODQxODU3OSIvPjxQQVJBTSBpZD0iZWNo"
        "b1N1c3RhaW4iaGltbWVyIiB2PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4gYWx1ZVJB"
        "TSBpZD0idHVyYnVsZW5jZSIgdmFsdWU9IjAuNDAwMDAwMDA1OTYwNDY0NSIvPjxQQVJBTSBpZD0id2FybXRoIiB2YWx1ZT0iNDQ5OS4wImx1ZT0i"
        "MC4yNSIvPjwvUEFSQU1TPgA=");
    return out.getMemoryBlock();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    folder.createDirectory();

    const std::pair<const char*, juce::MemoryBlock> seeds[] = {
        { "defaults", savedWith(-1.0f) },
        { "lowest", savedWith(0.0f) },
        { "highest", savedWith(1.0f) },
        { "mixed", mixed() },
        { "odd-entries", fromText("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS>"
                                  "<PARAM id=\"bloom\" value=\"nan\"/><PARAM id=\"warmth\" value=\"1e9\"/>"
                                  "<PARAM id=\"echoHeads\" value=\"-3\"/><PARAM id=\"echoHeads\" value=\"2\"/>"
                                  "<PARAM id=\"unknown\" value=\"1\"/><PARAM id=\"revFreeze\"/>"
                                  "<PARAM id=\"echoSync\" value=\"1\"/><PARAM id=\"echoDiv\" value=\"inf\"/></PARAMS>") },
        { "second-declaration", secondDeclaration() },
        // As deep as fits in the fuzzer's input length; the state tests try far deeper.
        { "deep-nesting", nested(1150) },
        { "other-root", fromText("<STATE><PARAM id=\"mix\" value=\"0.5\" extra=\"x\"><PARAM id=\"wind\" value=\"1\"/></PARAM></STATE>") },
    };
    for (const auto& [name, block] : seeds)
        if (! folder.getChildFile(name).replaceWithData(block.getData(), block.getSize()))
        {
            std::fprintf(stderr, "could not write %s\n", name);
            return 1;
        }
    return 0;
}
