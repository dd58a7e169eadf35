#include "JuceTestEnvironment.h"
#include "PluginTestSupport.h"

#include <cstdlib>
#include <iostream>

#if ORVANTA_HOSTING_WITH_X_SERVER
#include "PrivateXServer.h"
#endif

// A host's message thread: JUCE's hosting code and the plug-ins it loads
// expect one for the whole run (JuceTestEnvironment).
int main(int argc, char** argv)
{
    // The tests must see only the bundles of this build, whatever the machine
    // has installed. JUCE's LV2 host ignores LV2_PATH and always searches
    // ~/.lv2, then the system folders (/usr/lib/lv2, where the package puts
    // Orvanta), keeping the first bundle it finds of each plug-in. A home of
    // our own whose ~/.lv2 holds this build's bundle keeps the user's files
    // out and puts this build's Orvanta first; the LV2 tests also check which
    // binary was loaded. Hosts built on lilv take LV2_PATH as the only place
    // to search.
    const auto home = juce::File(ORVANTA_PLUGIN_TEST_WORK).getChildFile("home");
    const auto userLv2 = home.getChildFile(".lv2");
    userLv2.deleteRecursively();
    userLv2.createDirectory();
    juce::File(orv::hosting::lv2Bundle()).createSymbolicLink(userLv2.getChildFile("Orvanta.lv2"), true);
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("LV2_PATH", orv::hosting::lv2SearchPath().c_str(), 1);

#if ORVANTA_HOSTING_WITH_X_SERVER
    // The tests that show windows: their X server before JUCE's GUI starts.
    home.createDirectory();
    const orv::hosting::PrivateXServer x(home.getChildFile("xvfb.log").getFullPathName().toStdString());
    if (! x.ready())
    {
        std::cerr << x.why() << "\n";
        return 1;
    }
#endif
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new orv::test::JuceTestEnvironment);
    return RUN_ALL_TESTS();
}
