#include "processor/StateBlock.h"
#include "processor/Utf8.h"

#include <cstring>
#include <string_view>

namespace orv
{
namespace
{
constexpr int kHeaderBytes = kStateHeaderBytes;

bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameStart(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool isNameChar(char c) noexcept
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

/** A forward-only cursor over the text. Every step either consumes at least
    one character or fails, so no input can make it loop. */
struct Cursor
{
    std::string_view rest;

    bool atEnd() const noexcept { return rest.empty(); }

    bool take(std::string_view token) noexcept
    {
        if (rest.substr(0, token.size()) != token)
            return false;
        rest.remove_prefix(token.size());
        return true;
    }

    bool skipSpace() noexcept
    {
        const size_t before = rest.size();
        while (! rest.empty() && isSpace(rest.front()))
            rest.remove_prefix(1);
        return rest.size() != before;
    }

    /** Skips everything up to and including the terminator; false when the
        text ends first. */
    bool skipPast(std::string_view terminator) noexcept
    {
        const auto at = rest.find(terminator);
        if (at == std::string_view::npos)
            return false;
        rest.remove_prefix(at + terminator.size());
        return true;
    }

    /** White space and comments, as many as there are. */
    bool skipSpaceAndComments() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (! take("<!--"))
                return true;
            if (! skipPast("-->"))
                return false;
        }
    }

    bool name(std::string_view& out) noexcept
    {
        if (rest.empty() || ! isNameStart(rest.front()))
            return false;
        size_t n = 1;
        while (n < rest.size() && isNameChar(rest[n]))
            ++n;
        out = rest.substr(0, n);
        rest.remove_prefix(n);
        return true;
    }

    /** A quoted attribute value without markup or entity references (state
        values are numbers and ids are plain names, so nothing JUCE writes
        here is ever escaped). */
    bool quoted(std::string_view& out) noexcept
    {
        if (rest.empty() || (rest.front() != '"' && rest.front() != '\''))
            return false;
        const char quote = rest.front();
        rest.remove_prefix(1);
        const auto close = rest.find(quote);
        if (close == std::string_view::npos)
            return false;
        out = rest.substr(0, close);
        if (out.find_first_of("<&") != std::string_view::npos)
            return false;
        rest.remove_prefix(close + 1);
        return true;
    }
};

/** An element's tag: its name, the two attributes that matter, and whether
    it closed itself ("/>"). Other attributes are read and let go. */
struct Tag
{
    std::string_view name;
    std::optional<std::string_view> id, value;
    bool selfClosing = false;
};

bool readTag(Cursor& in, Tag& tag)
{
    if (! in.take("<") || ! in.name(tag.name))
        return false;
    for (;;)
    {
        const bool spaced = in.skipSpace();
        if (in.take("/>"))
        {
            tag.selfClosing = true;
            return true;
        }
        if (in.take(">"))
            return true;
        std::string_view attribute, text;
        if (! spaced || ! in.name(attribute))
            return false;
        in.skipSpace();
        if (! in.take("="))
            return false;
        in.skipSpace();
        if (! in.quoted(text))
            return false;
        auto* slot = attribute == "id" ? &tag.id : attribute == "value" ? &tag.value : nullptr;
        if (slot != nullptr)
        {
            if (slot->has_value())
                return false; // a doubled attribute is not XML
            *slot = text;
        }
    }
}

bool readClosing(Cursor& in, std::string_view name)
{
    std::string_view closing;
    if (! in.take("</") || ! in.name(closing) || closing != name)
        return false;
    in.skipSpace();
    return in.take(">");
}

juce::String fromUtf8(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

std::optional<std::vector<StateEntry>> readText(std::string_view text)
{
    Cursor in { text };
    in.skipSpace();
    // JUCE writes one declaration; its text holds no markup.
    if (in.take("<?xml"))
    {
        const auto close = in.rest.find("?>");
        if (close == std::string_view::npos || in.rest.substr(0, close).find('<') != std::string_view::npos)
            return std::nullopt;
        in.rest.remove_prefix(close + 2);
    }
    if (! in.skipSpaceAndComments())
        return std::nullopt;

    Tag root;
    if (! readTag(in, root))
        return std::nullopt;

    std::vector<StateEntry> entries;
    if (! root.selfClosing)
    {
        for (;;)
        {
            if (! in.skipSpaceAndComments())
                return std::nullopt;
            if (in.rest.substr(0, 2) == "</")
                break;
            Tag child;
            if (! readTag(in, child))
                return std::nullopt;
            // An entry has no content: at most white space before its end tag.
            if (! child.selfClosing)
            {
                in.skipSpace();
                if (! readClosing(in, child.name))
                    return std::nullopt;
            }
            if (child.id && child.value)
                entries.push_back({ fromUtf8(*child.id), fromUtf8(*child.value) });
        }
        if (! readClosing(in, root.name))
            return std::nullopt;
    }
    if (! in.skipSpaceAndComments() || ! in.atEnd())
        return std::nullopt;
    return entries;
}
} // namespace

std::optional<std::vector<StateEntry>> readStateBlock(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kHeaderBytes)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != kStateMagic)
        return std::nullopt;
    // The text is the stored length or what the block holds, whichever is
    // less, and ends at its first zero byte (the block's own terminator).
    const auto stored = juce::ByteOrder::littleEndianInt(bytes + 4);
    const auto available = static_cast<uint32_t>(sizeInBytes - kHeaderBytes);
    const auto length = static_cast<size_t>(std::min(stored, available));
    if (length < 1)
        return std::nullopt;
    std::string_view text(bytes + kHeaderBytes, length);
    text = text.substr(0, text.find('\0'));
    if (text.size() > static_cast<size_t>(kMaxStateTextBytes) || ! isStrictUtf8(text))
        return std::nullopt;
    return readText(text);
}
} // namespace orv
