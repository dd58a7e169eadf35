#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orv
{
/** The saved state's header: the magic number, then the text's length in
    bytes, both 32-bit little-endian; after the text comes one zero byte.
    The magic is the one JUCE's copyXmlToBinary starts with ("VC2!"), so
    states saved by every earlier version read as they are. The build hands
    the number to the scripts that read states (cmake/PluginMetadata.cmake
    reads it from this line). */
constexpr uint32_t kStateMagic = 0x21324356u;
constexpr int kStateHeaderBytes = 8;

/** The state block around `text` (the header, the text, the zero byte): what
    the processor saves for its XML text, and what tests and tools build
    blocks with. */
inline juce::MemoryBlock stateBlockAround(std::string_view text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(static_cast<int>(kStateMagic));
    out.writeInt(static_cast<int>(text.size()));
    out.write(text.data(), text.size());
    out.writeByte(0);
    out.flush();
    return block;
}

/** One parameter entry of a saved state: its id and its value as written. */
struct StateEntry
{
    juce::String id;
    juce::String value;
};

/** The longest state text read. A saved state of all parameters is under
    2 KB; anything past this bound is not a state this program wrote, and
    refusing it up front keeps a restore cheap whatever a host hands over. */
constexpr int kMaxStateTextBytes = 1 << 16;

/** Reads a saved state block: the header (kStateMagic and the text's length),
    then the XML text.

    The text must have the shape such a block always has: an optional XML
    declaration, one root element, and inside it only flat, empty elements
    (for example <PARAM id="bloom" value="0.6"/>), with comments and white
    space between them. The entries are the elements that carry both an "id"
    and a "value" attribute, in document order; the root's tag is not checked.
    Anything else (nesting, text, a second declaration, a doubled attribute,
    an entity, bytes that are not strict UTF-8, a text over
    kMaxStateTextBytes) refuses the whole block.

    The reader makes one pass over the text with no recursion, so a hostile
    block costs at most time linear in its (bounded) size. JUCE's own XML
    reader is never handed state text: it recurses once per nesting level and
    can loop on a broken declaration inside an element. */
std::optional<std::vector<StateEntry>> readStateBlock(const void* data, int sizeInBytes);
} // namespace orv
