// The VST3 plug-in as the Debian package installs it, loaded through JUCE's
// hosting code from the folder the package was extracted into (never from a
// system-wide install). scripts/check-package.sh extracts the package and
// names that folder in ORVANTA_PACKAGE_ROOT; without it the test is skipped.

#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orv::hosting
{
namespace
{
juce::File packageRoot()
{
    const char* root = std::getenv("ORVANTA_PACKAGE_ROOT");
    return root != nullptr && *root != '\0' ? juce::File(root) : juce::File();
}

TEST(PackagedVst3, LoadsFromTheExtractedPackageAndSoundsLikeTheProcessor)
{
    if (packageRoot() == juce::File())
        GTEST_SKIP() << "ORVANTA_PACKAGE_ROOT is not set; scripts/check-package.sh sets it to the extracted package";

    const auto bundle = packageRoot().getChildFile("usr/lib/vst3/Orvanta.vst3");
    ASSERT_TRUE(bundle.isDirectory()) << "the package has no " << bundle.getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    ASSERT_EQ(types.size(), 1) << bundle.getFullPathName();
    const auto& description = *types[0];
    EXPECT_TRUE(juce::File(description.fileOrIdentifier).isAChildOf(packageRoot())) << description.fileOrIdentifier;
    EXPECT_EQ(description.name, "Orvanta");
    EXPECT_EQ(description.manufacturerName, ORVANTA_VENDOR);
    EXPECT_EQ(description.version, ORVANTA_VERSION);
    EXPECT_EQ(description.category, ORVANTA_VST3_CATEGORY);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    juce::String error;
    auto instance = format.createInstanceFromDescription(description, rate, blockSize, error);
    ASSERT_NE(instance, nullptr) << error;

    // The packaged binary is stripped, not rebuilt: it must sound exactly
    // like the processor the build tree's orvanta-render runs.
    const auto input = guitarPhrase(2, rate, 3.0);
    const auto inputFile = testFolder().getChildFile("phrase.wav");
    writeWav(inputFile, input, rate);
    const auto reference = renderReference(inputFile, settingsCases().front(), blockSize);

    instance->prepareToPlay(rate, blockSize);
    const auto output = processInBlocks(*instance, input, blockSize);
    instance->releaseResources();

    const auto difference = compare(output, reference);
    ASSERT_TRUE(difference.sameShape);
    EXPECT_LE(difference.largest, kTolerance) << "channel " << difference.channel << ", sample " << difference.sample;
    EXPECT_GT(output.getMagnitude(0, output.getNumSamples()), 0.05f) << "silence matches trivially";
}
} // namespace
} // namespace orv::hosting
