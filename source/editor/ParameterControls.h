#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Parameters.h"

#include <memory>
#include <vector>

namespace orv
{
/** A parameter row and the parameter object its control attaches to. */
struct ParameterRow
{
    const ParameterSpec& spec;
    juce::RangedAudioParameter& parameter;
};

/** The editor's controls, made from parameter rows: one control per row, by
    its kind (controlFor), with its section's header, placed in its section's
    band at its column. Nothing here names a parameter: a new row of the
    table gets its control and its place by itself.

    The sections sit in bands, one under the other. A band is a header strip
    over a row of equal columns; two sections may share a band (the
    atmosphere and the rotary), each with its header over its own columns.

    Children are added to the parent in a fixed order: the headers (section
    order), the knobs with their labels (by section, then column), the choice
    boxes, then the toggles (table order). Message thread. */
class ParameterControls
{
public:
    ParameterControls(juce::Component& parent, const std::vector<ParameterRow>& rows);
    ~ParameterControls();

    /** Places the headers and controls in `area`, band under band, from its
        top. `editorWidth` is the whole editor's width, over which the master
        band's columns are counted. */
    void layOut(juce::Rectangle<int> area, int editorWidth);

    /** The control made for row `row` (the order the rows were given in). */
    juce::Component& controlFor(size_t row) const;

    /** A section's header label. */
    juce::Label& headerFor(ParameterGroup group) const;

private:
    struct Control;
    std::vector<std::unique_ptr<Control>> controls; // in the rows' order
    std::vector<std::unique_ptr<juce::Label>> headers; // in section order

    JUCE_DECLARE_NON_COPYABLE(ParameterControls)
};
} // namespace orv
