// The factory presets in the forms hosts list (written at build time by
// tools/host_presets.py): each .vstpreset loaded through JUCE's VST3 hosting,
// each LV2 preset as lilv reads and applies it, sounds exactly like its
// presets/ file rendered by orvanta-render --state. Names are checked
// against the README's table, values against the presets/ files.

#include "PluginTestSupport.h"
#include "Subprocess.h"
#include "processor/StateBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>

namespace orv::hosting
{
namespace
{

struct FactoryPreset
{
    juce::File file; // presets/<stem>.orvanta
    juce::String name; // as the README's table lists it
};

/** The factory presets, named by the README's table (| Name | `file` | ...). */
const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> all = []
    {
        std::map<juce::String, juce::String> names;
        const auto readme = juce::File(ORVANTA_README).loadFileAsString();
        const std::regex row(R"(\| ([^|]+) \| `([a-z0-9-]+\.orvanta)` \|)");
        const auto text = readme.toStdString();
        for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it)
            names[juce::String((*it)[2].str())] = juce::String((*it)[1].str());

        std::vector<FactoryPreset> found;
        auto files = juce::File(ORVANTA_PRESET_DIR).findChildFiles(juce::File::findFiles, false, "*.orvanta");
        files.sort();
        for (const auto& file : files)
            found.push_back({ file, names[file.getFileName()] });
        return found;
    }();
    return all;
}

/** The raw values a presets/ file stores, by parameter ID. */
std::map<std::string, float> storedValues(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    std::map<std::string, float> values;
    const auto* bytes = static_cast<const char*>(block.getData());
    const auto xml = block.getSize() > 9 ? juce::parseXML(juce::String::fromUTF8(bytes + 8, static_cast<int>(block.getSize() - 9)))
                                         : nullptr;
    if (xml == nullptr)
        ADD_FAILURE() << file.getFullPathName() << " is not a state block";
    else
        for (auto* child : xml->getChildIterator())
            values[child->getStringAttribute("id").toStdString()] = static_cast<float>(child->getDoubleAttribute("value"));
    return values;
}

/** The chunks of a VST3 preset file by their four-letter IDs, read from its
    chunk list; empty if the file's layout is broken. */
std::map<std::string, juce::MemoryBlock> vstPresetChunks(const juce::MemoryBlock& file, juce::String& classId)
{
    constexpr size_t headerSize = 48;
    const auto* bytes = static_cast<const char*>(file.getData());
    const size_t size = file.getSize();
    auto readInt64 = [&](size_t at) { return static_cast<size_t>(juce::ByteOrder::littleEndianInt64(bytes + at)); };
    if (size < headerSize || std::string(bytes, 4) != "VST3" || juce::ByteOrder::littleEndianInt(bytes + 4) != 1)
        return {};
    classId = juce::String(bytes + 8, 32);
    const size_t list = readInt64(40);
    if (list + 8 > size || std::string(bytes + list, 4) != "List")
        return {};
    const auto count = static_cast<size_t>(juce::ByteOrder::littleEndianInt(bytes + list + 4));
    if (list + 8 + count * 20 != size)
        return {};
    std::map<std::string, juce::MemoryBlock> chunks;
    for (size_t k = 0; k < count; ++k)
    {
        const size_t entry = list + 8 + k * 20;
        const size_t offset = readInt64(entry + 4), length = readInt64(entry + 12);
        if (offset < headerSize || offset + length > list)
            return {};
        chunks[std::string(bytes + entry, 4)] = juce::MemoryBlock(bytes + offset, length);
    }
    return chunks;
}

/** JUCE's hosting's handle on a VST3 instance's preset files. */
void withVst3Client(juce::AudioPluginInstance& instance,
                    const std::function<void(const juce::ExtensionsVisitor::VST3Client&)>& use)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        const std::function<void(const VST3Client&)>& use;
        bool visited = false;
        explicit Visitor(const std::function<void(const VST3Client&)>& u) : use(u) {}
        void visitVST3Client(const VST3Client& client) override
        {
            visited = true;
            use(client);
        }
    } visitor(use);
    instance.getExtensions(visitor);
    EXPECT_TRUE(visitor.visited) << "JUCE's hosting sees no VST3 instance";
}

/** The component's class ID as the built bundle's module information states
    it (JSON with trailing commas, which JUCE's JSON reader refuses). */
juce::String classIdInModuleInfo()
{
    const auto info = juce::File(vst3Bundle()).getChildFile("Contents/Resources/moduleinfo.json").loadFileAsString().toStdString();
    const std::regex component(R"re("CID": "([0-9A-F]{32})",\s*"Category": "Audio Module Class")re");
    std::smatch match;
    return std::regex_search(info, match, component) ? juce::String(match[1].str()) : juce::String();
}

class HostPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GE(factoryPresets().size(), 8u) << ORVANTA_PRESET_DIR;
        inputFile = testFolder().getChildFile("phrase.wav");
        writeWav(inputFile, guitarPhrase(2, kComparedRate, 3.0), kComparedRate);
    }

    juce::AudioBuffer<float> reference(const FactoryPreset& preset) const
    {
        auto audio = renderReference(inputFile, { preset.file.getFileNameWithoutExtension().toStdString(), {} },
                                     kComparedBlock, preset.file);
        // Sound to compare, not silence that would match anything silent.
        EXPECT_GT(audio.getMagnitude(0, audio.getNumSamples()), 0.05f) << preset.file.getFileName();
        return audio;
    }

    static void expectWithin(const juce::AudioBuffer<float>& rendered, const juce::AudioBuffer<float>& expected,
                             float tolerance)
    {
        const auto difference = compare(rendered, expected);
        ASSERT_TRUE(difference.sameShape);
        EXPECT_LE(difference.largest, tolerance) << "channel " << difference.channel << ", sample " << difference.sample;
    }

    juce::File inputFile;
};

TEST_F(HostPresets, EachVst3PresetLoadsThroughJuceAndSoundsLikeItsFile)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, vst3Bundle());
    ASSERT_EQ(types.size(), 1) << vst3Bundle();
    const auto moduleClassId = classIdInModuleInfo();
    EXPECT_EQ(moduleClassId, ORVANTA_VST3_CLASS_ID) << "cmake/PluginMetadata.cmake names another class ID";

    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE(preset.file.getFileName().toStdString());
        const auto file = juce::File(ORVANTA_VST3_PRESETS_DIR).getChildFile(preset.name + ".vstpreset");
        juce::MemoryBlock data;
        ASSERT_TRUE(file.loadFileAsData(data)) << "no " << file.getFullPathName();
        juce::String classId;
        const auto chunks = vstPresetChunks(data, classId);
        ASSERT_EQ(chunks.size(), 1u) << "a header, the component state and the chunk list";
        EXPECT_EQ(classId, moduleClassId);
        juce::MemoryBlock block;
        preset.file.loadFileAsData(block);
        const auto& component = chunks.at("Comp");
        ASSERT_GE(component.getSize(), block.getSize());
        EXPECT_EQ(juce::MemoryBlock(component.getData(), block.getSize()), block)
            << "the component state starts with the state block";

        juce::String error;
        auto instance = format.createInstanceFromDescription(*types[0], kComparedRate, kComparedBlock, error);
        ASSERT_NE(instance, nullptr) << error;
        bool loaded = false;
        juce::MemoryBlock savedAgain;
        withVst3Client(*instance, [&](const auto& client)
        {
            loaded = client.setPreset(data);
            savedAgain = client.getPreset();
        });
        ASSERT_TRUE(loaded);

        // Saved again by the host, the component state comes back byte for
        // byte: the file holds it exactly as the plug-in writes it.
        juce::String savedClassId;
        const auto saved = vstPresetChunks(savedAgain, savedClassId);
        EXPECT_EQ(savedClassId, classId);
        ASSERT_EQ(saved.count("Comp"), 1u);
        EXPECT_EQ(saved.at("Comp"), component);

        instance->prepareToPlay(kComparedRate, kComparedBlock);
        const auto rendered = processInBlocks(*instance, readWav(inputFile), kComparedBlock);
        instance->releaseResources();
        // The same state block reaches the same processor code: nothing may differ.
        expectWithin(rendered, reference(preset), 0.0f);
    }
}

struct Lv2Preset
{
    std::string uri;
    std::map<std::string, float> values; // port symbol to value
};

/** The LV2 presets of the plug-in as lilv reads them, by label. */
std::map<std::string, Lv2Preset> lv2PresetsByLabel(const juce::File& log)
{
    const auto result = runProgram({ ORVANTA_LV2_OFFLINE_HOST, "--presets", lv2Uri() },
                                   log.getFullPathName().toStdString(), 60.0, lv2Environment());
    EXPECT_TRUE(result.finished && result.exitCode == 0) << result.output;

    // preset <uri> "<label>", then value <symbol> <number> lines.
    std::map<std::string, Lv2Preset> listed;
    Lv2Preset* current = nullptr;
    const std::regex presetLine(R"re(preset (\S+) "([^"]*)")re"), valueLine(R"(value (\S+) (\S+))");
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch match;
        if (std::regex_match(line, match, presetLine))
        {
            EXPECT_EQ(listed.count(match[2]), 0u) << "two presets labelled " << match[2];
            current = &listed[match[2]];
            current->uri = match[1];
        }
        else if (std::regex_match(line, match, valueLine) && current != nullptr)
            current->values[match[1]] = std::stof(match[2]);
    }
    return listed;
}

TEST_F(HostPresets, LilvListsEachLv2PresetWithItsNameAndTheFilesValues)
{
    const auto listed = lv2PresetsByLabel(inputFile.getSiblingFile("presets.log"));
    EXPECT_EQ(listed.size(), factoryPresets().size());
    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE(preset.file.getFileName().toStdString());
        const auto it = listed.find(preset.name.toStdString());
        ASSERT_NE(it, listed.end()) << "no preset labelled \"" << preset.name << "\"";
        // Every parameter, by its ID, at the value the file stores.
        EXPECT_EQ(it->second.values, storedValues(preset.file));
        EXPECT_EQ(it->second.values.size(), parameterTable().size());
    }
}

// Picked as from a host's preset menu: lilv reads the preset and sets the
// control ports, which the plug-in applies before its first block.
TEST_F(HostPresets, EachLv2PresetAppliedThroughLilvSoundsLikeItsFile)
{
    const auto listed = lv2PresetsByLabel(inputFile.getSiblingFile("presets.log"));
    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE(preset.file.getFileName().toStdString());
        const auto it = listed.find(preset.name.toStdString());
        ASSERT_NE(it, listed.end()) << "no preset labelled \"" << preset.name << "\"";
        const auto outputFile = inputFile.getSiblingFile(preset.file.getFileNameWithoutExtension() + "-lv2.wav");
        const auto result = runProgram({ ORVANTA_LV2_OFFLINE_HOST, "--render", lv2Uri(),
                                         inputFile.getFullPathName().toStdString(),
                                         outputFile.getFullPathName().toStdString(), "--block",
                                         std::to_string(kComparedBlock), "--preset", it->second.uri },
                                       outputFile.withFileExtension(".log").getFullPathName().toStdString(), 120.0,
                                       lv2Environment());
        ASSERT_TRUE(result.finished && result.exitCode == 0) << result.output;
        // Ports and a restored state take the same path into the parameters,
        // so the two sound the same to the bit, long echo feedback and all.
        expectWithin(readWav(outputFile), reference(preset), 0.0f);
    }
}

// A damaged preset file stops the build: the generator names the file and
// the fault, and writes nothing.
TEST(HostPresetGenerator, RefusesADamagedPresetNamingTheFileAndTheFault)
{
    juce::MemoryBlock good;
    ASSERT_TRUE(factoryPresets().front().file.loadFileAsData(good));
    const auto text = juce::String::fromUTF8(static_cast<const char*>(good.getData()) + 8, static_cast<int>(good.getSize() - 9));
    auto withText = [&](const juce::String& changed)
    {
        return orv::stateBlockAround(changed.toStdString());
    };
    const auto firstId = text.fromFirstOccurrenceOf("id=\"", false, false).upToFirstOccurrenceOf("\"", false, false);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        const char* fault; // what the message says
    };
    const Case cases[] = {
        { "truncated", juce::MemoryBlock(good.getData(), 6), "too short" },
        { "cut short", juce::MemoryBlock(good.getData(), good.getSize() - 20), "the header says" },
        { "another magic number", [&] { auto b = good; static_cast<char*>(b.getData())[0] ^= 1; return b; }(), "magic" },
        { "a value that is not a number", withText(text.replaceFirstOccurrenceOf("value=\"", "value=\"nan")), "not a finite number" },
        { "a nested element", withText(text.replace("/><", "><X/></PARAM><", false)), "unexpected text" },
        { "a parameter stored twice",
          withText(text.replace("</PARAMS>", "<PARAM id=\"" + firstId + "\" value=\"0.5\"/></PARAMS>")), "stored twice" },
        { "not UTF-8", [&] { auto b = good; static_cast<char*>(b.getData())[b.getSize() - 12] = '\xff'; return b; }(),
          "not UTF-8" },
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const auto folder = testFolder();
        const auto damaged = folder.getChildFile("damaged.orvanta");
        ASSERT_TRUE(damaged.replaceWithData(test.block.getData(), test.block.getSize()));
        const auto result = runProgram({ ORVANTA_PYTHON, ORVANTA_HOST_PRESETS_TOOL, "--lv2-bundle",
                                         folder.getChildFile("out.lv2").getFullPathName().toStdString(), "--vst3-dir",
                                         folder.getChildFile("vst3").getFullPathName().toStdString(), "--plugin-uri",
                                         lv2Uri(), "--vst3-class-id", ORVANTA_VST3_CLASS_ID, "--state-magic", ORVANTA_STATE_MAGIC,
                                         factoryPresets().front().file.getFullPathName().toStdString(),
                                         damaged.getFullPathName().toStdString() },
                                       folder.getChildFile("tool.log").getFullPathName().toStdString(), 60.0);
        ASSERT_TRUE(result.finished);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.output.find(damaged.getFullPathName().toStdString() + ": "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(test.fault), std::string::npos) << result.output;
        EXPECT_FALSE(folder.getChildFile("out.lv2").exists()) << "written despite the damaged file";
        EXPECT_FALSE(folder.getChildFile("vst3").exists()) << "written despite the damaged file";
    }
}
} // namespace
} // namespace orv::hosting
