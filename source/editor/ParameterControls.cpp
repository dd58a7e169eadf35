#include "editor/ParameterControls.h"
#include "editor/Palette.h"

#include <algorithm>
#include <iterator>

namespace orv
{
namespace
{
/** One band: a header strip over a row of equal columns. Most bands count
    their columns over the row inside the editor's margins; the master band
    counts its over the whole editor, so its knobs deliberately do not follow
    the columns above. */
struct Band
{
    int columns;
    bool overWholeEditor;
};

constexpr Band kBands[] = {
    { 7, false }, // landscape
    { 4, false }, // atmosphere and rotary
    { 7, false }, // echo: five knobs, the sync toggle and the division box
    { 5, false }, // space: four knobs and the freeze toggle
    { 7, true },  // master
};

/** A section: its header's text, its band and the band column where its
    own columns start. */
struct Section
{
    ParameterGroup group;
    const char* header;
    int band;
    int firstColumn;
};

// The two long headers separate their parts by two spaces, a middle dot and
// two spaces.
const Section kSections[] = {
    { ParameterGroup::Landscape, "LANDSCAPE  \xc2\xb7  notes become terrain", 0, 0 },
    { ParameterGroup::Atmosphere, "ATMOSPHERE", 1, 0 },
    { ParameterGroup::Rotary, "ROTARY", 1, 2 },
    { ParameterGroup::Echo, "ECHOREC  \xc2\xb7  multi-head drum echo", 2, 0 },
    { ParameterGroup::Space, "SPACE", 3, 0 },
    { ParameterGroup::Master, "MASTER", 4, 0 },
};

constexpr int kHeaderHeight = 18;
constexpr int kRowHeight = 78;
constexpr int kBandGap = 6;
constexpr int kLabelHeight = 14;
constexpr int kKnobMargin = 5;     // on either side of a knob in its column
constexpr int kButtonHeight = 24;  // a toggle or a choice box, centred in its column
constexpr int kButtonMargin = 8;   // narrower than its column by this

const Section& sectionOf(ParameterGroup group)
{
    for (const auto& section : kSections)
        if (section.group == group)
            return section;
    jassertfalse;
    return kSections[0];
}

/** Child order among the controls: knobs, then choice boxes, then toggles. */
int creationRank(ParameterControl control)
{
    return control == ParameterControl::Knob ? 0 : control == ParameterControl::Choice ? 1 : 2;
}
} // namespace

/** One row's control. The attachment is declared last so that it is
    destroyed first, while the component it listens to still exists. */
struct ParameterControls::Control
{
    const ParameterSpec& spec;
    std::unique_ptr<juce::Component> component; // a slider, a toggle or a choice box
    std::unique_ptr<juce::Label> label;         // knobs only
    std::unique_ptr<juce::SliderParameterAttachment> sliderAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> buttonAttachment;
    std::unique_ptr<juce::ComboBoxParameterAttachment> boxAttachment;

    Control(juce::Component& parent, const ParameterRow& row) : spec(row.spec)
    {
        switch (orv::controlFor(spec.kind))
        {
            case ParameterControl::Knob: makeKnob(parent, row.parameter); break;
            case ParameterControl::Toggle: makeToggle(parent, row.parameter); break;
            case ParameterControl::Choice: makeChoice(parent, row.parameter); break;
        }
    }

    void makeKnob(juce::Component& parent, juce::RangedAudioParameter& parameter)
    {
        auto slider = std::make_unique<juce::Slider>();
        slider->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setTextBoxStyle(juce::Slider::TextBoxBelow, false, 64, 15);
        slider->setColour(juce::Slider::rotarySliderFillColourId, palette::accent);
        slider->setColour(juce::Slider::textBoxTextColourId, juce::Colours::white);
        slider->setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        parent.addAndMakeVisible(*slider);

        label = std::make_unique<juce::Label>();
        label->setText(spec.name, juce::dontSendNotification);
        label->setJustificationType(juce::Justification::centred);
        label->setFont(juce::FontOptions(11.5f));
        label->setColour(juce::Label::textColourId, palette::text);
        parent.addAndMakeVisible(*label);

        // The attachment brings the parameter's range, skew, texts and the
        // double-click return to its default, and sets the current value.
        sliderAttachment = std::make_unique<juce::SliderParameterAttachment>(parameter, *slider, nullptr);
        component = std::move(slider);
    }

    void makeToggle(juce::Component& parent, juce::RangedAudioParameter& parameter)
    {
        auto button = std::make_unique<juce::ToggleButton>(spec.name);
        button->setColour(juce::ToggleButton::textColourId, palette::text);
        parent.addAndMakeVisible(*button);
        buttonAttachment = std::make_unique<juce::ButtonParameterAttachment>(parameter, *button, nullptr);
        component = std::move(button);
    }

    void makeChoice(juce::Component& parent, juce::RangedAudioParameter& parameter)
    {
        auto box = std::make_unique<juce::ComboBox>(juce::String());
        // Item i (ID i + 1) stands for choice index i.
        box->addItemList(parameter.getAllValueStrings(), 1);
        box->setColour(juce::ComboBox::backgroundColourId, palette::panel);
        parent.addAndMakeVisible(*box);
        boxAttachment = std::make_unique<juce::ComboBoxParameterAttachment>(parameter, *box);
        component = std::move(box);
    }

    void place(juce::Rectangle<int> column)
    {
        if (label == nullptr)
        {
            component->setBounds(column.withSizeKeepingCentre(column.getWidth() - kButtonMargin, kButtonHeight));
            return;
        }
        auto cell = column.reduced(kKnobMargin, 0);
        label->setBounds(cell.removeFromTop(kLabelHeight));
        component->setBounds(cell);
    }
};

ParameterControls::ParameterControls(juce::Component& parent, const std::vector<ParameterRow>& rows)
{
    for (const auto& section : kSections)
    {
        auto header = std::make_unique<juce::Label>();
        header->setText(juce::String::fromUTF8(section.header), juce::dontSendNotification);
        header->setFont(juce::FontOptions(11.0f, juce::Font::bold));
        header->setColour(juce::Label::textColourId, palette::accent);
        parent.addAndMakeVisible(*header);
        headers.push_back(std::move(header));
    }

    // The controls are made in child order and kept in the rows' order.
    std::vector<size_t> order(rows.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&rows](size_t a, size_t b) {
        const auto& x = rows[a].spec;
        const auto& y = rows[b].spec;
        const int rankX = creationRank(orv::controlFor(x.kind)), rankY = creationRank(orv::controlFor(y.kind));
        if (rankX != rankY)
            return rankX < rankY;
        // Knobs by section, then column; the others keep the rows' order.
        return rankX == 0 && (x.group != y.group ? x.group < y.group : x.column < y.column);
    });
    controls.resize(rows.size());
    for (const size_t k : order)
        controls[k] = std::make_unique<Control>(parent, rows[k]);
}

ParameterControls::~ParameterControls() = default;

juce::Component& ParameterControls::controlFor(size_t row) const { return *controls.at(row)->component; }

juce::Label& ParameterControls::headerFor(ParameterGroup group) const
{
    return *headers[static_cast<size_t>(&sectionOf(group) - kSections)];
}

void ParameterControls::layOut(juce::Rectangle<int> area, int editorWidth)
{
    for (int b = 0; b < static_cast<int>(std::size(kBands)); ++b)
    {
        const auto& band = kBands[b];
        if (b > 0)
            area.removeFromTop(kBandGap);
        const auto strip = area.removeFromTop(kHeaderHeight);
        const auto row = area.removeFromTop(kRowHeight);
        const int columnWidth = (band.overWholeEditor ? editorWidth : row.getWidth()) / band.columns;
        const auto columnX = [&](int column) { return row.getX() + column * columnWidth; };

        // A header runs from its section's first column to where the next
        // section of the band starts, or to the strip's end.
        for (size_t s = 0; s < std::size(kSections); ++s)
        {
            const auto& section = kSections[s];
            if (section.band != b)
                continue;
            int right = strip.getRight();
            for (const auto& other : kSections)
                if (other.band == b && other.firstColumn > section.firstColumn)
                    right = std::min(right, columnX(other.firstColumn));
            const int left = columnX(section.firstColumn);
            headers[s]->setBounds(strip.withLeft(left).withRight(std::max(left, right)));
        }

        for (auto& control : controls)
        {
            const auto& section = sectionOf(control->spec.group);
            if (section.band == b)
                control->place({ columnX(section.firstColumn + control->spec.column), row.getY(), columnWidth,
                                 row.getHeight() });
        }
    }
}
} // namespace orv
