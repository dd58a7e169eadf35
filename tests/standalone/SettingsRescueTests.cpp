#include "LiveFixture.h"
#include "standalone/SettingsRescue.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::String nested(int depth, const std::string& tag)
{
    // Built as a std::string: JUCE's strings grow by exact sizes, which for
    // a text this long takes minutes.
    std::string text;
    text.reserve(static_cast<size_t>(depth) * (2 * tag.size() + 5));
    for (int k = 0; k < depth; ++k)
        text += "<" + tag + ">";
    for (int k = 0; k < depth; ++k)
        text += "</" + tag + ">";
    return juce::String(text);
}

/** A settings file as the app writes one, with a tempo and a binding. */
juce::String goodSettings(const juce::String& extra = {})
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="liveTempo" val="96.0"/>
  <VALUE name="liveMidiMap">
    <MIDIMAP>
      <BIND kind="cc" channel="1" number="64" target="revFreeze" mode="momentary"/>
    </MIDIMAP>
  </VALUE>
)" + extra + "</PROPERTIES>\n";
}

/** A damaged settings file: how to make it, and a word of what the app says is wrong. */
struct DamagedFile
{
    const char* what;
    std::function<void(const juce::File&)> make;
    const char* problem; // a word of the message that says what is wrong
};

void writeText(const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE(file.replaceWithText(text, false, false, "\n"));
}

std::vector<DamagedFile> damagedFiles()
{
    return {
        { "nested 100,000 deep in a value",
          [](const juce::File& f) { writeText(f, goodSettings("<VALUE name=\"x\">" + nested(100000, "a") + "</VALUE>")); }, "nested" },
        { "nested 30,000 deep from the root", [](const juce::File& f) { writeText(f, nested(30000, "PROPERTIES")); }, "nested" },
        { "nested 5,000 deep inside a value's text, parsed again when read",
          [](const juce::File& f) {
              juce::XmlElement root("PROPERTIES");
              auto* value = root.createNewChildElement("VALUE");
              value->setAttribute("name", "liveMidiMap");
              value->setAttribute("val", nested(5000, "MIDIMAP"));
              writeText(f, root.toString());
          },
          "nested" },
        { "huge", [](const juce::File& f) {
              writeText(f, goodSettings("<VALUE name=\"x\" val=\"" + juce::String::repeatedString("0", 2 * 1024 * 1024) + "\"/>"));
          }, "MB" },
        { "truncated", [](const juce::File& f) { writeText(f, goodSettings().substring(0, goodSettings().length() / 2)); }, "cut short" },
        { "another program's XML", [](const juce::File& f) { writeText(f, "<html><body/></html>"); }, "cut short" },
        { "empty", [](const juce::File& f) { writeText(f, {}); }, "cut short" },
        { "binary", [](const juce::File& f) {
              juce::MemoryBlock block;
              juce::Random random(26);
              for (int k = 0; k < 4096; ++k)
              {
                  const auto byte = static_cast<juce::uint8>(random.nextInt(256));
                  block.append(&byte, 1);
              }
              ASSERT_TRUE(f.replaceWithData(block.getData(), block.getSize()));
          }, "not text" },
        { "text with invalid UTF-8", [](const juce::File& f) {
              const auto text = goodSettings().toStdString() + "<VALUE name=\"y\" val=\"\xC3\x28\"/>";
              ASSERT_TRUE(f.replaceWithData(text.data(), text.size()));
          }, "not text" },
        // An overlong form of '<': whole sequences, yet not strict UTF-8,
        // the same rule a saved state is read by.
        { "text with an overlong UTF-8 form", [](const juce::File& f) {
              const auto text = goodSettings().toStdString() + "<VALUE name=\"y\" val=\"\xC0\xBC\"/>";
              ASSERT_TRUE(f.replaceWithData(text.data(), text.size()));
          }, "not text" },
        { "a folder in its place", [](const juce::File& f) {
              ASSERT_TRUE(f.createDirectory());
              ASSERT_TRUE(f.getChildFile("inside.txt").replaceWithText("kept"));
          }, "folder" },
    };
}

TEST(SettingsRescue, ADamagedFileIsMovedAsideAndTheAppStartsFromItsDefaults)
{
    for (const auto& damaged : damagedFiles())
    {
        SCOPED_TRACE(damaged.what);
        orv::test::LiveFixture fixture;
        fixture.stop();
        const auto& file = fixture.settingsFile;
        file.deleteRecursively();
        damaged.make(file);
        const bool wasFolder = file.isDirectory();
        juce::MemoryBlock before;
        if (! wasFolder)
            file.loadFileAsData(before);

        const auto rescue = orv::rescueSettings(file);
        ASSERT_TRUE(rescue.has_value());
        EXPECT_TRUE(rescue->problem.contains(damaged.problem)) << rescue->problem;

        // Moved aside whole, beside the settings file, under a name that says so.
        ASSERT_TRUE(rescue->moved());
        EXPECT_FALSE(file.exists());
        EXPECT_EQ(rescue->movedTo, file.getSiblingFile("Orvanta.settings.damaged"));
        if (wasFolder)
            EXPECT_EQ(rescue->movedTo.getChildFile("inside.txt").loadFileAsString(), "kept");
        else
        {
            juce::MemoryBlock after;
            ASSERT_TRUE(rescue->movedTo.loadFileAsData(after));
            // Compared as byte strings: JUCE's own comparison hands memcmp
            // a null pointer for the empty file.
            EXPECT_EQ(std::string(static_cast<const char*>(after.getData()), after.getSize()),
                      std::string(static_cast<const char*>(before.getData()), before.getSize()));
        }
        // The message names both files, in plain words.
        const auto message = rescue->message(file);
        EXPECT_TRUE(message.contains(file.getFullPathName()));
        EXPECT_TRUE(message.contains(rescue->movedTo.getFullPathName()));
        EXPECT_TRUE(message.contains("default settings"));

        // The start-up goes on as the app's does: the settings read, the live
        // controls built from them: the defaults, and a fresh file on quitting.
        fixture.start();
        EXPECT_EQ(fixture.live->tempo(), orv::kDefaultTempo);
        EXPECT_TRUE(fixture.live->mapper().bindings().empty());
        fixture.live->setTypedTempo(90.0);
        fixture.stop();
        EXPECT_FALSE(orv::findSettingsProblem(file).has_value());
        fixture.start();
        EXPECT_EQ(fixture.live->tempo(), 90.0);
        fixture.stop();
    }
}

TEST(SettingsRescue, AGoodOrMissingFileIsLeftAlone)
{
    orv::test::LiveFixture fixture;
    fixture.live->setTypedTempo(96.0);
    fixture.stop();
    // What the app itself writes, and what a player may have typed in.
    const auto written = fixture.settingsFile.loadFileAsString();
    for (const auto& text : { written, goodSettings(), goodSettings("<!-- <a><b><c> -->\n<VALUE name=\"n\" val=\"a &gt; b\"/>") })
    {
        writeText(fixture.settingsFile, text);
        const auto before = fixture.settingsFile.loadFileAsString();
        EXPECT_FALSE(orv::rescueSettings(fixture.settingsFile).has_value()) << text;
        EXPECT_EQ(fixture.settingsFile.loadFileAsString(), before);
    }
    fixture.settingsFile.deleteFile();
    EXPECT_FALSE(orv::rescueSettings(fixture.settingsFile).has_value());
    EXPECT_FALSE(fixture.settingsFile.exists());
}

TEST(SettingsRescue, AnEarlierDamagedFileIsKeptToo)
{
    orv::test::LiveFixture fixture;
    fixture.stop();
    const auto& file = fixture.settingsFile;
    for (const auto* text : { "first <", "second <", "third <" })
    {
        writeText(file, text);
        ASSERT_TRUE(orv::rescueSettings(file).has_value());
    }
    const auto folder = file.getParentDirectory();
    EXPECT_EQ(folder.getChildFile("Orvanta.settings.damaged").loadFileAsString(), "first <");
    EXPECT_EQ(folder.getChildFile("Orvanta.settings.damaged-2").loadFileAsString(), "second <");
    EXPECT_EQ(folder.getChildFile("Orvanta.settings.damaged-3").loadFileAsString(), "third <");
}

TEST(SettingsRescue, NestingIsCountedAsTheParserWouldNestIt)
{
    const struct
    {
        const char* xml;
        int depth;
    } cases[] = {
        { "", 0 },
        { "<a/>", 0 },
        { "<a></a>", 1 },
        { "<a><b/><c><d></d></c></a>", 3 },
        { "<?xml version=\"1.0\"?><!DOCTYPE a><a><!-- <b><c> --></a>", 1 },
        { "<a><![CDATA[<b><c><d>]]></a>", 1 },
        { "<a x=\"<b>\" y='/>'><b></b></a>", 2 },
        { "<a><b><c>", 3 },     // cut short: still counted
        { "<a><b x=\"<c><d>", 1 }, // an open quote: the rest is no element
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv::xmlNestingDepth(c.xml, 100), c.depth) << c.xml;
    EXPECT_EQ(orv::xmlNestingDepth(nested(100000, "a").toStdString(), 64), 65) << "stops once past the limit";
}
} // namespace
