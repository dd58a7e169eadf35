#pragma once

#include <cstddef>
#include <string_view>

namespace orv
{
/** The one rule for text read from outside (a saved state, the settings file)
    before JUCE decodes it: every multi-byte sequence is complete, a lead byte
    (C2 to F4: no overlong two-byte forms, nothing past U+10FFFF's lead)
    followed by exactly its number of continuation bytes (10xxxxxx).
    juce::String's decoder steps over a lead byte's expected continuation
    bytes without looking at them, so a text that breaks this rule could hide
    a quote or a '<' from the reader that checked it. */
inline bool isStrictUtf8(std::string_view text) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
            continue;
        const int extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= length)
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((bytes[i + static_cast<size_t>(k)] & 0xc0) != 0x80)
                return false;
        i += static_cast<size_t>(extra);
    }
    return true;
}
} // namespace orv
