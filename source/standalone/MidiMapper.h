#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace orv
{
/** What a MIDI message can be bound to: a parameter of the table (by its ID)
    or one of the app's own actions. */
namespace LiveActionId
{
inline constexpr const char* tapTempo = "tapTempo";
inline constexpr const char* nextPreset = "nextPreset";
inline constexpr const char* previousPreset = "previousPreset";
inline constexpr const char* tuner = "tuner";
inline constexpr const char* stageView = "stageView";
} // namespace LiveActionId

/** The app's own actions a pedal can be bound to, with the names the player
    sees in the menus and the list of bindings. */
struct LiveAction
{
    const char* id;
    const char* name;
};
inline constexpr LiveAction kLiveActions[] = {
    { LiveActionId::tapTempo, "Tap tempo" },
    { LiveActionId::nextPreset, "Next preset" },
    { LiveActionId::previousPreset, "Previous preset" },
    { LiveActionId::tuner, "Tuner on/off" },
    { LiveActionId::stageView, "Stage view on/off" },
};

/** The part of a MIDI message a binding listens to. Channels are 1 to 16. */
struct MidiSource
{
    enum class Kind
    {
        Controller,
        Note,
        Program,
    };
    Kind kind = Kind::Controller;
    int channel = 1;
    int number = 0;

    bool operator==(const MidiSource& other) const
    {
        return kind == other.kind && channel == other.channel && number == other.number;
    }
    juce::String describe() const;
};

/** A pedal, key or knob bound to a control. A switch either follows the
    pedal (momentary: held is on) or toggles on each press (latching). */
struct MidiBinding
{
    MidiSource source;
    juce::String target;
    bool latching = true;
};

/** What a bound message asks for. */
struct MidiAction
{
    enum class Kind
    {
        SetParameter,    // parameter `index` to normalised `value`
        ToggleParameter, // parameter `index` flips between off and on
        Trigger,         // the app action named `target`
        SelectPreset,    // the preset numbered `index` (an unbound program change)
    };
    Kind kind = Kind::SetParameter;
    int index = -1;
    float value = 0.0f;
    juce::String target;
};

/** The MIDI bindings and MIDI learn, as plain logic: messages in, actions out.

    A continuous control (any parameter that is not a switch) follows a
    controller over its whole range: 0 is the range's start, 127 its end, and
    the parameter's own range (with the table's skew) places the steps in
    between. A switch or an app action follows a controller (64 and above is
    pressed), a note (on is pressed) or a program change (a press). Program
    changes nobody bound select a preset by number.

    Any bytes are accepted: a message too short for its status, data bytes
    with the top bit set, channel-mode controllers (120 and up), system
    messages and unknown statuses are ignored. Not thread-safe: the app calls
    it on the message thread. */
class MidiMapper
{
public:
    struct Result
    {
        std::optional<MidiAction> action;
        std::optional<MidiBinding> learned;
    };

    Result handle(const juce::MidiMessage& message);

    /** The next fitting message binds this target (a parameter ID or an app
        action), replacing whatever that message was bound to before. */
    void learn(const juce::String& target, bool latching);
    void cancelLearn() { learning.reset(); }
    std::optional<juce::String> learningTarget() const;

    const std::vector<MidiBinding>& bindings() const { return list; }
    void remove(int index);
    void clear() { list.clear(); pressed.clear(); }

    /** Whether a target takes switch-like sources (notes, program changes). */
    static bool isSwitchTarget(const juce::String& target);
    static bool isKnownTarget(const juce::String& target);

    /** The bindings as XML for the settings file, and back. An entry is
        skipped unless its channel (1 to 16) and number (0 to 127) are plain
        decimal integers in range and it names a known target its kind of
        message can drive; the others are kept. */
    std::unique_ptr<juce::XmlElement> toXml() const;
    void restore(const juce::XmlElement* xml);

private:
    static std::optional<std::pair<MidiSource, int>> read(const juce::MidiMessage& message);
    void add(MidiBinding binding);

    std::vector<MidiBinding> list;
    std::vector<bool> pressed; // per binding: the controller's last state, for edges
    std::optional<MidiBinding> learning;
};
} // namespace orv
