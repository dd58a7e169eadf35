#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterTable.h"
#include "render/FixedTempoPlayHead.h"

#include <string>
#include <vector>

namespace orv::hosting
{
// Where the build put what these tests load and run.
inline const char* vst3Bundle() { return ORVANTA_VST3_BUNDLE; }
inline const char* lv2Bundle() { return ORVANTA_LV2_BUNDLE; }
inline const char* lv2Uri() { return ORVANTA_LV2_URI; }
inline const char* lv2Binary() { return ORVANTA_LV2_BUNDLE "/Orvanta.so"; }
/** The LV2 bundle as JUCE's LV2 host knows it: by the folder it found it
    in, the private ~/.lv2 that links to the build's (HostingMain.cpp). */
juce::String hostedLv2Bundle();

/** Steps this, the message thread's, loop (posted messages, timers, a
    hosted UI's idle, X events) for `milliseconds`. */
void pumpMessages(int milliseconds);

/** The folder holding the LV2 bundle. */
juce::File lv2Folder();

/** LV2_PATH for every LV2 host started here: the build's LV2 folder, and a
    folder holding only lv2core's own bundle (from which lilv learns the names
    of the plug-in classes), never a system plug-in folder. */
std::string lv2SearchPath();

/** The environment of every LV2 host a test starts: LV2_PATH set to
    lv2SearchPath(). */
std::vector<std::string> lv2Environment();

/** A fresh folder for the running test's files, under the build tree. */
juce::File testFolder();

using orv::test::Kind;
using orv::test::ParameterRow;
using orv::test::parameterTable;

/** The plug-in's own normalised value for a raw value. */
float normalised(const ParameterRow& entry, float raw);

const ParameterRow& row(const std::string& id);

// Parameter settings in raw units, as orvanta-render's --set takes them.
struct Setting
{
    std::string id;
    float raw;
};

struct SettingsCase
{
    std::string name;
    std::vector<Setting> settings;
    double tempo = 0.0; // host tempo; 0: the host reports none
};

/** A handful of settings that between them move every section. */
const std::vector<SettingsCase>& settingsCases();

/** A few seconds of plucked, decaying notes with a little noise, different
    on each channel, the same every run. */
juce::AudioBuffer<float> guitarPhrase(int channels, double sampleRate, double seconds);

void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);
juce::AudioBuffer<float> readWav(const juce::File& file);

/** Renders `input` with orvanta-render, the in-process processor, in blocks of
    `blockSize`, after loading `state` (a saved state file) when one is given;
    fails the current test (and returns an empty buffer) if the tool fails. */
juce::AudioBuffer<float> renderReference(const juce::File& input, const SettingsCase& settings, int blockSize,
                                         const juce::File& state = {});

/** Runs `input` through a prepared processor in blocks of `blockSize`, as a
    host's audio callback does, and returns what it played. */
juce::AudioBuffer<float> processInBlocks(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                         int blockSize);

struct Difference
{
    float largest = 0.0f;
    int channel = -1, sample = -1; // where the largest difference is
    bool sameShape = true;
};

Difference compare(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** The rate and block size at which the hosted plug-ins play for the
    comparisons with orvanta-render (which is given the same). */
constexpr double kComparedRate = 48000.0;
constexpr int kComparedBlock = 512;

/** The sample-for-sample tolerance between a hosted plug-in and the
    in-process processor: both run the same compiled code on the same
    blocks, so anything beyond float rounding in the hand-over is a fault. */
constexpr float kTolerance = 1.0e-6f;

using FixedTempoPlayHead = orv::render::FixedTempoPlayHead;
} // namespace orv::hosting
