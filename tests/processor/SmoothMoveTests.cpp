// Every move is heard as a move, never as a click: a steady guitar-like tone
// plays while a setting jumps (every parameter both ways, the bypass, every
// factory preset to every other, a host's tempo and a tapped one with the
// echo synchronised), and the output just after the jump must not be rougher
// than the steady sound either side (tests/Roughness.h says how that is
// measured). The rows come from the parameter table, so a new parameter is
// judged without a line here.

#include "ProcessorTestUtils.h"
#include "Roughness.h"
#include "TableRows.h"
#include "standalone/TapTempo.h"
#include "standalone/Tempo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <string>

namespace
{
using namespace orv::test;

/** Where a run stands: a factory preset or the quiet background (every
    parameter at its default but wind and sparkle at 0, whose noise would
    hide a small click), with some raw values over it; a tempo; the bypass. */
struct Scene
{
    std::string preset; // a file in presets/, or empty for the quiet background
    std::vector<std::pair<std::string, float>> values;
    double tempo = orv::kDefaultTempo;
    bool bypassed = false;

    std::string key() const
    {
        std::string out = preset + "|" + std::to_string(tempo) + (bypassed ? "|bypassed" : "");
        for (const auto& [id, value] : values)
            out += "|" + id + "=" + std::to_string(value);
        return out;
    }
};

juce::MemoryBlock presetBlock(const std::string& file)
{
    juce::MemoryBlock block;
    juce::File(ORVANTA_PRESET_DIR).getChildFile(file).loadFileAsData(block);
    return block;
}

/** Puts the processor where the scene stands, as a host does between blocks. */
void enter(OrvantaProcessor& processor, orv::LivePlayHead& playHead, const Scene& scene)
{
    if (scene.preset.empty())
    {
        for (int k = 0; k < orv::kNumParameters; ++k)
            setRaw(processor, orv::kParameters[k].id, orv::kParameters[k].defaultValue);
        setRaw(processor, "wind", 0.0f);
        setRaw(processor, "sparkle", 0.0f);
    }
    else
    {
        const auto block = presetBlock(scene.preset);
        ASSERT_GT(block.getSize(), 0u) << scene.preset;
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    }
    for (const auto& [id, value] : scene.values)
        setRaw(processor, id.c_str(), value);
    playHead.setTempo(scene.tempo);
}

/** The steady tone through the processor at `start`; with `jump`, that
    scene is entered at kJumpFrame. */
StereoSignal play(const Scene& start, const Scene* jump = nullptr,
                  const std::function<void(orv::LivePlayHead&)>& atJump = {})
{
    OrvantaProcessor processor;
    orv::LivePlayHead playHead;
    processor.setPlayHead(&playHead);
    enter(processor, playHead, start);
    processor.prepareToPlay(kClickRate, kClickBlock);

    const auto tone = steadyGuitarTone(kClickRate, kClickRunFrames);
    StereoSignal out { std::vector<float>(tone.size()), std::vector<float>(tone.size()) };
    juce::AudioBuffer<float> buffer(2, kClickBlock);
    juce::MidiBuffer midi;
    bool bypassed = start.bypassed;
    for (int at = 0; at < kClickRunFrames; at += kClickBlock)
    {
        if (at == kJumpFrame && jump != nullptr)
        {
            enter(processor, playHead, *jump);
            bypassed = jump->bypassed;
        }
        if (at == kJumpFrame && atJump)
            atJump(playHead);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, tone.data() + at, kClickBlock);
        if (bypassed)
            processor.processBlockBypassed(buffer, midi);
        else
            processor.processBlock(buffer, midi);
        std::copy_n(buffer.getReadPointer(0), kClickBlock, out.left.begin() + at);
        std::copy_n(buffer.getReadPointer(1), kClickBlock, out.right.begin() + at);
    }
    return out;
}

/** Steady runs, each played once and shared by every jump that starts or
    ends there. */
const StereoSignal& steady(const Scene& scene)
{
    static std::map<std::string, StereoSignal> played;
    const auto key = scene.key();
    auto found = played.find(key);
    if (found == played.end())
        found = played.emplace(key, play(scene)).first;
    return found->second;
}

struct Jump
{
    std::string name;
    Scene from, to;
    std::function<void(orv::LivePlayHead&)> atJump {}; // a tap, for instance
};

void expectSmooth(const Jump& jump)
{
    SCOPED_TRACE(jump.name);
    const auto& a = steady(jump.from);
    const auto& b = steady(jump.to);
    const auto c = play(jump.from, &jump.to, jump.atJump);
    const auto verdict = judgeJump(a.left, a.right, b.left, b.right, c.left, c.right);
    // The guard: the tone is heard, so the case did not pass on silence.
    EXPECT_GT(toneInOutput(c.left, c.right), kToneHeard);
    EXPECT_FALSE(verdict.clicks()) << verdict;
    // On record for the notes on moves (docs/moves.md).
    std::cout << "[ move ] " << jump.name << ": " << verdict << "\n";
}

/** The quiet background's value of a row, and the end of its range farther
    from it (the upper one when both are as far). */
std::pair<float, float> backgroundAndFarEnd(const orv::ParameterSpec& row)
{
    const std::string id = row.id;
    const float background = id == "wind" || id == "sparkle" ? 0.0f : row.defaultValue;
    const float far = std::fabs(row.start - background) > std::fabs(row.end - background) ? row.start : row.end;
    return { background, far };
}

// Sampled (under the sanitizers and qemu), one row of each kind of move:
// the echo's heads crossfading (sync), the reverb's levels gliding (freeze)
// and its lines crossfading (size). The release stage takes every row.
bool sampledParameter(const std::string& id)
{
    return id == "echoSync" || id == "revFreeze" || id == "revSize";
}

TEST(SmoothMoves, EveryParameterJumpsBothWaysWithoutAClick)
{
    int judged = 0;
    for (const auto& row : orv::kParameters)
    {
        const std::string id = row.id;
        if (sampledTables() && ! sampledParameter(id))
            continue;
        const auto [background, far] = backgroundAndFarEnd(row);
        Scene atBackground, atFar;
        atFar.values = { { id, far } };
        expectSmooth({ id + " to the far end", atBackground, atFar });
        expectSmooth({ id + " back from the far end", atFar, atBackground });
        ++judged;
    }
    EXPECT_GT(judged, 0);
}

TEST(SmoothMoves, SynchronisedEchoFollowsDivisionTempoAndTapsWithoutAClick)
{
    Scene synced;
    synced.values = { { "echoSync", 1.0f } };
    Scene dotted = synced;
    dotted.values.push_back({ "echoDiv", 3.0f });
    Scene slower = synced;
    slower.tempo = 90.0;
    // Four taps 0.6 s apart: 100 beats per minute, from the standalone's own tap.
    Scene tapped = synced;
    tapped.tempo = 100.0;
    const auto tap = [](orv::LivePlayHead& playHead) {
        orv::TapTempo taps;
        std::optional<double> tempo;
        for (const double t : { 10.0, 10.6, 11.2, 11.8 })
            tempo = taps.tap(t);
        ASSERT_TRUE(tempo.has_value());
        ASSERT_NEAR(*tempo, 100.0, 1.0e-9);
        playHead.setTempo(*tempo);
    };
    // Sampled, the tap alone: the same path as the others, through the
    // standalone's own tap.
    const Jump jumps[] = {
        { "division 1/4 to 1/4.", synced, dotted },
        { "host tempo 120 to 90", synced, slower },
        { "tapped tempo 120 to 100", synced, tapped, tap },
    };
    for (const auto& jump : jumps)
        if (! sampledTables() || jump.atJump)
            expectSmooth(jump);
}

TEST(SmoothMoves, TheBypassFadesBothWays)
{
    Scene playing, bypassed;
    bypassed.bypassed = true;
    expectSmooth({ "bypass on", playing, bypassed });
    expectSmooth({ "bypass off", bypassed, playing });
}

TEST(SmoothMoves, AStateRestoredBeforeAnythingPlaysStartsExactlyAtItsValues)
{
    // Restored before prepareToPlay or after it, so long as no block has
    // played yet, a preset plays the same bits: nothing glides from the
    // settings that were there before. (That the first block starts at the
    // restored values at all, the stored render sums show: every render
    // restores its settings before it plays.)
    const auto block = presetBlock("frozen-shimmer-pad.orvanta");
    ASSERT_GT(block.getSize(), 0u);
    const auto tone = steadyGuitarTone(kClickRate, static_cast<int>(0.5 * kClickRate));
    auto render = [&](bool restoreFirst) {
        OrvantaProcessor processor;
        if (restoreFirst)
            processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        processor.prepareToPlay(kClickRate, kClickBlock);
        if (! restoreFirst)
            processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        return processStereo(processor, dualMono(tone), kClickBlock);
    };
    const auto before = render(true), after = render(false);
    // The guard: the preset's sound is there to compare.
    EXPECT_GT(*std::max_element(before.left.begin(), before.left.end()), 0.05f);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.right, after.right);
}

TEST(SmoothMoves, EveryFactoryPresetToEveryOtherWithoutAClick)
{
    auto files = juce::File(ORVANTA_PRESET_DIR).findChildFiles(juce::File::findFiles, false, "*.orvanta");
    files.sort();
    ASSERT_GE(files.size(), 2);
    for (const auto& from : files)
        for (const auto& to : files)
        {
            if (from == to)
                continue;
            // Sampled, the switch that clicked the loudest before moves glided.
            const bool loudest = from.getFileName() == "clean-room.orvanta" && to.getFileName() == "clean-slapback.orvanta";
            if (sampledTables() && ! loudest)
                continue;
            Scene a, b;
            a.preset = from.getFileName().toStdString();
            b.preset = to.getFileName().toStdString();
            expectSmooth({ a.preset + " to " + b.preset, a, b });
        }
}
} // namespace
