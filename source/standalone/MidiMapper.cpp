/*
 * Turns MIDI messages into actions through a list of bindings, and creates those bindings by
 * learning or from XML. handle() first has read() reduce a message to a source and a value from 0
 * to 127; a pending learn then takes it, otherwise the source is looked up and its target decides
 * the action. Switches and app actions work on edges, so `pressed` runs parallel to `list` and
 * both must change together. Targets are checked before they enter the list, so handle() can take
 * a target that is no parameter for an app action.
 */
#include "MidiMapper.h"

#include "Parameters.h"

#include <algorithm>

namespace orv
{
namespace
{
// Controllers from 120 up are channel-mode messages (all notes off and the
// like), never a pedal.
constexpr int kFirstModeController = 120;
// The lower half of a controller's range counts as released: 63 is up, 64 is down.
constexpr int kPressedFrom = 64;

// These words are written to the settings by toXml() and matched by kindFromName(), so changing
// one makes saved bindings of that kind unreadable.
const char* kindName(MidiSource::Kind kind)
{
    switch (kind)
    {
        case MidiSource::Kind::Controller: return "cc";
        case MidiSource::Kind::Note: return "note";
        case MidiSource::Kind::Program: return "program";
    }
    return "cc";
}

constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 16;
constexpr int kLastDataValue = 127;

// A number from the settings file, strictly: plain decimal digits only (no
// sign, space, point, exponent or trailing text) and within [low, high].
// Anything else is a damaged entry, not a number to be guessed at.
std::optional<int> readPlainInteger(const juce::String& text, int low, int high)
{
    // Empty text needs its own test, since containsOnly() accepts it. Leading zeros pass: "007"
    // reads as 7.
    if (text.isEmpty() || ! text.containsOnly("0123456789"))
        return std::nullopt;
    int value = 0;
    for (const auto c : text)
    {
        value = value * 10 + static_cast<int>(c - '0');
        // Digits only ever make it larger: past the range is out of it, and
        // stopping here keeps the sum from overflowing.
        if (value > high)
            return std::nullopt;
    }
    if (value < low)
        return std::nullopt;
    return value;
}

// Searches through kindName(), so reading and writing share one set of words. A new kind must be
// added to this list too, or its saved bindings are skipped.
std::optional<MidiSource::Kind> kindFromName(const juce::String& name)
{
    for (auto kind : { MidiSource::Kind::Controller, MidiSource::Kind::Note, MidiSource::Kind::Program })
        if (name == kindName(kind))
            return kind;
    return std::nullopt;
}
} // namespace

juce::String MidiSource::describe() const
{
    switch (kind)
    {
        case Kind::Controller: return "CC " + juce::String(number) + ", channel " + juce::String(channel);
        // The last argument sets the octave number of middle C, so note 60 reads C3.
        case Kind::Note: return "Note " + juce::MidiMessage::getMidiNoteName(number, true, true, 3) + ", channel " + juce::String(channel);
        // Programs are 0 to 127 in the message but shown from 1: number 0 reads "Program 1".
        case Kind::Program: return "Program " + juce::String(number + 1) + ", channel " + juce::String(channel);
    }
    return {};
}

bool MidiMapper::isKnownTarget(const juce::String& target)
{
    return parameterIndex(target.toStdString()) >= 0
           || std::any_of(std::begin(kLiveActions), std::end(kLiveActions), [&](const LiveAction& a) { return target == a.id; });
}

// A target that is not a parameter is a switch if it is an app action; an unknown one is not a
// switch.
bool MidiMapper::isSwitchTarget(const juce::String& target)
{
    const int index = parameterIndex(target.toStdString());
    return index < 0 ? isKnownTarget(target) : kParameters[index].kind == ParameterKind::Bool;
}

void MidiMapper::learn(const juce::String& target, bool latching)
{
    // An unknown target is ignored and leaves a learn already under way as it was. The source
    // stays at its default until handle() fills it in.
    if (isKnownTarget(target))
        learning = MidiBinding { {}, target, latching };
}

std::optional<juce::String> MidiMapper::learningTarget() const
{
    if (learning)
        return learning->target;
    return std::nullopt;
}

void MidiMapper::remove(int index)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
        return;
    list.erase(list.begin() + index);
    // Erased at the same index, or the later bindings would take over their neighbours' pedal
    // states.
    pressed.erase(pressed.begin() + index);
}

// Keeps each source in the list at most once, which lets handle() stop at the first match. A
// replacement keeps its place in the list, while one target may still have several sources.
void MidiMapper::add(MidiBinding binding)
{
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k].source == binding.source)
        {
            list[k] = std::move(binding);
            // The old state belonged to the old binding; cleared, the next press counts as a new
            // one.
            pressed[k] = false;
            return;
        }
    list.push_back(std::move(binding));
    pressed.push_back(false);
}

// The message's source and its value (0 to 127: a controller's value; 127
// for a note on or a program change, 0 for a note off).
std::optional<std::pair<MidiSource, int>> MidiMapper::read(const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    const auto* bytes = message.getRawData();
    if (size < 2 || bytes == nullptr)
        return std::nullopt;
    const int status = bytes[0];
    // The high half of the status byte is the type and the low half the channel from 0: 0xB2 is a
    // controller (0xB0) on channel 3.
    const int type = status & 0xF0;
    const int channel = (status & 0x0F) + 1;
    // A program change has one data byte. Everything else is held to two, which suits the other
    // types accepted below.
    const int needed = type == 0xC0 ? 2 : 3;
    if (size < needed || (bytes[1] & 0x80) != 0 || (needed == 3 && (bytes[2] & 0x80) != 0))
        return std::nullopt;

    switch (type)
    {
        case 0xB0:
            if (bytes[1] >= kFirstModeController)
                return std::nullopt;
            return std::pair { MidiSource { MidiSource::Kind::Controller, channel, bytes[1] }, int(bytes[2]) };
        case 0x90:
            // Any velocity is a press; velocity 0 is a release, as senders use it.
            return std::pair { MidiSource { MidiSource::Kind::Note, channel, bytes[1] }, bytes[2] > 0 ? 127 : 0 };
        case 0x80:
            return std::pair { MidiSource { MidiSource::Kind::Note, channel, bytes[1] }, 0 };
        case 0xC0:
            return std::pair { MidiSource { MidiSource::Kind::Program, channel, bytes[1] }, 127 };
        default:
            return std::nullopt;
    }
}

MidiMapper::Result MidiMapper::handle(const juce::MidiMessage& message)
{
    // An ignored message gives an empty result and leaves a pending learn waiting.
    const auto input = read(message);
    if (! input)
        return {};
    const MidiSource& source = input->first;
    const int value = input->second;

    if (learning)
    {
        const bool isSwitch = isSwitchTarget(learning->target);
        const bool fits = source.kind == MidiSource::Kind::Controller || isSwitch;
        // For a switch, a note off or a released pedal is the end of a press,
        // not a new one; a knob may be learned anywhere in its travel.
        if (fits && (value >= kPressedFrom || ! isSwitch))
        {
            auto binding = *learning;
            binding.source = source;
            // `binding` is a copy, so the learn can end before the binding is stored and returned.
            // The learning press causes no action, and as add() leaves the state at released,
            // letting go of a switch does nothing either.
            learning.reset();
            add(binding);
            return { std::nullopt, binding };
        }
        return {};
    }

    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.source == source; });
    if (found == list.end())
    {
        if (source.kind == MidiSource::Kind::Program)
            return { MidiAction { MidiAction::Kind::SelectPreset, source.number, 0.0f, {} }, std::nullopt };
        return {};
    }

    const auto k = static_cast<size_t>(found - list.begin());
    const int index = parameterIndex(found->target.toStdString());
    // The whole range is mapped evenly: 0 gives 0.0, 64 about 0.504 and 127 gives 1.0.
    if (! isSwitchTarget(found->target))
        return { MidiAction { MidiAction::Kind::SetParameter, index, static_cast<float>(value) / 127.0f, {} }, std::nullopt };

    const bool down = value >= kPressedFrom;
    // Must be read before the next statement overwrites it. For the values 0, 70, 90, 20 only 70
    // is a press and only 20 a release, so a pedal that sends many steps acts once each way.
    const bool wasDown = pressed[k];
    // A program change has no release: each one is a whole press.
    pressed[k] = source.kind == MidiSource::Kind::Program ? false : down;
    const bool pressedNow = down && ! wasDown;

    // App actions fire on the press alone; the latching flag plays no part.
    if (index < 0)
    {
        if (pressedNow)
            return { MidiAction { MidiAction::Kind::Trigger, -1, 0.0f, found->target }, std::nullopt };
        return {};
    }
    // A program change toggles even when the binding is momentary, as no release would ever come
    // to switch the parameter off.
    if (found->latching || source.kind == MidiSource::Kind::Program)
    {
        if (pressedNow)
            return { MidiAction { MidiAction::Kind::ToggleParameter, index, 0.0f, {} }, std::nullopt };
        return {};
    }
    // A momentary switch reports changes only, so repeated values on the same side of the
    // threshold are silent.
    if (down == wasDown)
        return {};
    return { MidiAction { MidiAction::Kind::SetParameter, index, down ? 1.0f : 0.0f, {} }, std::nullopt };
}

std::unique_ptr<juce::XmlElement> MidiMapper::toXml() const
{
    auto xml = std::make_unique<juce::XmlElement>("MIDIMAP");
    for (const auto& binding : list)
    {
        auto* entry = xml->createNewChildElement("BIND");
        entry->setAttribute("kind", kindName(binding.source.kind));
        entry->setAttribute("channel", binding.source.channel);
        entry->setAttribute("number", binding.source.number);
        entry->setAttribute("target", binding.target);
        entry->setAttribute("mode", binding.latching ? "latching" : "momentary");
    }
    return xml;
}

// The old bindings go first, so null or an element with another tag leaves the list empty. A learn
// under way is not touched.
void MidiMapper::restore(const juce::XmlElement* xml)
{
    clear();
    if (xml == nullptr || ! xml->hasTagName("MIDIMAP"))
        return;
    for (const auto* entry : xml->getChildWithTagNameIterator("BIND"))
    {
        const auto kind = kindFromName(entry->getStringAttribute("kind"));
        const auto channel = readPlainInteger(entry->getStringAttribute("channel"), kFirstChannel, kLastChannel);
        const auto number = readPlainInteger(entry->getStringAttribute("number"), 0, kLastDataValue);
        const auto target = entry->getStringAttribute("target");
        if (! kind || ! channel || ! number || ! isKnownTarget(target))
            continue;
        if (*kind == MidiSource::Kind::Controller && *number >= kFirstModeController)
            continue;
        // Notes and program changes only give 0 or 127 as a value, so they are kept to switches
        // and app actions.
        if (*kind != MidiSource::Kind::Controller && ! isSwitchTarget(target))
            continue;
        // Any mode but "momentary", a missing one included, counts as latching. Going through
        // add() means that of two entries with the same source the later one wins, in the earlier
        // one's place.
        add({ { *kind, *channel, *number }, target, entry->getStringAttribute("mode") != "momentary" });
    }
}
} // namespace orv
