#include "JuceTestEnvironment.h"
#include "PluginTestSupport.h"

#include <cstdlib>

// A host's message thread: JUCE's hosting code and the plug-ins it loads
// expect one for the whole run (JuceTestEnvironment).
int main(int argc, char** argv)
{
    // JUCE's LV2 host always searches ~/.lv2; an empty home of our own keeps
    // an installed Orvanta (or anything else the user has) out of the tests,
    // which must see only the bundles of this build.
    const auto home = juce::File(ORVANTA_PLUGIN_TEST_WORK).getChildFile("home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("LV2_PATH", orv::hosting::lv2Folder().getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new orv::test::JuceTestEnvironment);
    return RUN_ALL_TESTS();
}
