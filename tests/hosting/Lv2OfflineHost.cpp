// orvanta_lv2_offline_host: a small offline LV2 host built on lilv, the
// reference LV2 host library, with no JUCE code in it. The plug-in tests use
// it to run the built LV2 bundle outside JUCE's own hosting code.
//
//   orvanta_lv2_offline_host --list URI
//       prints the plug-in's name, version, author and class, its ports and
//       the parameters it declares
//   orvanta_lv2_offline_host --presets URI
//       prints every preset (pset:Preset) the LV2 path holds for the plug-in,
//       as lilv reads it: its URI and label, then each port value it sets
//   orvanta_lv2_offline_host --render URI IN.wav OUT.wav [--block N]
//                            [--set ID=VALUE]... [--via-state] [--preset P]
//       processes IN.wav in blocks of N samples (512 by default) and writes
//       OUT.wav as 32-bit float. Each --set sends a patch:Set message with the
//       raw value of the parameter <URI>:<ID> before the first block. With
//       --via-state the values go to a first instance, whose saved state (as
//       Turtle text) is restored into a second instance that renders the file.
//       --preset applies the preset with URI P before the first block, as a
//       host's preset menu does (lilv_state_restore setting the control ports).
//
// The lv2file, lv2proc and lv2apply programs of Debian 12 cannot load a JUCE 8
// LV2 plug-in: JUCE requires the buf-size#boundedBlockLength feature (lv2file
// and lv2proc do not offer it) and an atom control port (lv2apply refuses
// it). This host offers both, as jalv and the DAWs do.

#include "Lv2UridTable.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using orv::hosting::UridTable;

int fail(const std::string& message)
{
    std::fprintf(stderr, "orvanta_lv2_offline_host: %s\n", message.c_str());
    return 1;
}

struct Options
{
    enum class Mode { list, presets, render } mode = Mode::list;
    std::string uri, input, output, preset;
    int blockSize = 512;
    bool viaState = false;
    std::vector<std::pair<std::string, float>> settings;
};

bool parseArguments(int argc, char** argv, Options& options, std::string& error)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && (args[0] == "--list" || args[0] == "--presets"))
    {
        options.mode = args[0] == "--list" ? Options::Mode::list : Options::Mode::presets;
        options.uri = args[1];
        return true;
    }
    if (args.size() < 4 || args[0] != "--render")
    {
        error = "usage: --list URI | --presets URI | --render URI IN.wav OUT.wav [--block N] [--set ID=VALUE]... "
                "[--via-state] [--preset PRESET_URI]";
        return false;
    }
    options.mode = Options::Mode::render;
    options.uri = args[1];
    options.input = args[2];
    options.output = args[3];
    for (size_t i = 4; i < args.size(); ++i)
    {
        if (args[i] == "--via-state")
            options.viaState = true;
        else if (args[i] == "--preset" && i + 1 < args.size())
            options.preset = args[++i];
        else if (args[i] == "--block" && i + 1 < args.size())
            options.blockSize = std::atoi(args[++i].c_str());
        else if (args[i] == "--set" && i + 1 < args.size())
        {
            const auto& setting = args[++i];
            const auto equals = setting.find('=');
            if (equals == std::string::npos)
            {
                error = "--set expects ID=VALUE, got " + setting;
                return false;
            }
            options.settings.emplace_back(setting.substr(0, equals),
                                          std::strtof(setting.c_str() + equals + 1, nullptr));
        }
        else
        {
            error = "unknown argument " + args[i];
            return false;
        }
    }
    if (options.blockSize < 1 || options.blockSize > 65536)
    {
        error = "--block accepts 1 to 65536";
        return false;
    }
    return true;
}

std::string nodeText(const LilvNode* node)
{
    if (node == nullptr)
        return "-";
    const char* text = lilv_node_as_string(node);
    return text != nullptr ? text : "-";
}

// Lists what an LV2 host reads from the bundle's Turtle files.
std::string distinctTexts(const LilvNodes* nodes)
{
    std::vector<std::string> texts;
    if (nodes != nullptr)
        LILV_FOREACH (nodes, it, nodes)
            texts.push_back(nodeText(lilv_nodes_get(nodes, it)));
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::string joined;
    for (const auto& text : texts)
        joined += (joined.empty() ? "" : ",") + text;
    return joined.empty() ? "-" : joined;
}

int listPlugin(LilvWorld* world, const LilvPlugin* plugin)
{
    LilvNode* name = lilv_plugin_get_name(plugin);
    std::printf("plugin %s \"%s\"\n", lilv_node_as_uri(lilv_plugin_get_uri(plugin)), nodeText(name).c_str());
    lilv_node_free(name);

    // What a host shows beside the name: the version (lv2core's minor and
    // micro numbers, and the release name in doap:release), the author and
    // the plug-in class.
    LilvNode* minorVersion = lilv_new_uri(world, LV2_CORE__minorVersion);
    LilvNode* microVersion = lilv_new_uri(world, LV2_CORE__microVersion);
    LilvNode* release = lilv_new_uri(world, "http://usefulinc.com/ns/doap#release");
    LilvNode* revision = lilv_new_uri(world, "http://usefulinc.com/ns/doap#revision");
    LilvNodes* minors = lilv_plugin_get_value(plugin, minorVersion);
    LilvNodes* micros = lilv_plugin_get_value(plugin, microVersion);
    LilvNodes* releases = lilv_plugin_get_value(plugin, release);
    LilvNode* revisionName = releases != nullptr
                                 ? lilv_world_get(world, lilv_nodes_get_first(releases), revision, nullptr)
                                 : nullptr;
    // Every distinct value, comma-separated: two different versions would
    // leave hosts to guess.
    std::printf("version %s %s \"%s\"\n", distinctTexts(minors).c_str(), distinctTexts(micros).c_str(),
                nodeText(revisionName).c_str());
    lilv_node_free(revisionName);
    for (auto* nodes : { minors, micros, releases })
        lilv_nodes_free(nodes);
    for (auto* node : { minorVersion, microVersion, release, revision })
        lilv_node_free(node);
    LilvNode* author = lilv_plugin_get_author_name(plugin);
    std::printf("author \"%s\"\n", nodeText(author).c_str());
    lilv_node_free(author);
    std::printf("class \"%s\"\n", nodeText(lilv_plugin_class_get_label(lilv_plugin_get_class(plugin))).c_str());

    LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const char* kind = lilv_port_is_a(plugin, port, audio)     ? "audio"
                           : lilv_port_is_a(plugin, port, control) ? "control"
                           : lilv_port_is_a(plugin, port, atom)    ? "atom"
                                                                   : "other";
        std::printf("port %u %s %s %s\n", i, nodeText(lilv_port_get_symbol(plugin, port)).c_str(), kind,
                    lilv_port_is_a(plugin, port, input) ? "input" : "output");
    }

    LilvNode* writable = lilv_new_uri(world, LV2_PATCH__writable);
    LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
    LilvNode* minimum = lilv_new_uri(world, LV2_CORE__minimum);
    LilvNode* maximum = lilv_new_uri(world, LV2_CORE__maximum);
    LilvNode* defaultValue = lilv_new_uri(world, LV2_CORE__default);
    LilvNodes* parameters = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), writable, nullptr);
    LILV_FOREACH (nodes, it, parameters)
    {
        const LilvNode* parameter = lilv_nodes_get(parameters, it);
        LilvNode* values[] = { lilv_world_get(world, parameter, label, nullptr),
                               lilv_world_get(world, parameter, minimum, nullptr),
                               lilv_world_get(world, parameter, maximum, nullptr),
                               lilv_world_get(world, parameter, defaultValue, nullptr) };
        std::printf("parameter %s \"%s\" %s %s %s\n", lilv_node_as_uri(parameter), nodeText(values[0]).c_str(),
                    nodeText(values[1]).c_str(), nodeText(values[2]).c_str(), nodeText(values[3]).c_str());
        for (auto* value : values)
            lilv_node_free(value);
    }
    lilv_nodes_free(parameters);
    for (auto* node : { audio, control, atom, input, writable, label, minimum, maximum, defaultValue })
        lilv_node_free(node);
    return 0;
}

// A port value from a preset, as lilv hands it over: an atom whose type
// follows the literal in the Turtle file (a decimal or double is a float).
bool presetValueAsFloat(UridTable& urids, const void* value, uint32_t size, uint32_t type, float& out)
{
    if (type == urids.map(LV2_ATOM__Float) && size == sizeof(float))
        out = *static_cast<const float*>(value);
    else if (type == urids.map(LV2_ATOM__Double) && size == sizeof(double))
        out = static_cast<float>(*static_cast<const double*>(value));
    else if ((type == urids.map(LV2_ATOM__Int) || type == urids.map(LV2_ATOM__Bool)) && size == sizeof(int32_t))
        out = static_cast<float>(*static_cast<const int32_t*>(value));
    else
        return false;
    return true;
}

/** The preset with this URI as a host reads it: the resource (and the files
    its manifest points to) loaded into the world, then read as a state. */
LilvState* loadPreset(LilvWorld* world, UridTable& urids, const LilvNode* preset)
{
    LV2_URID_Map map { &urids, UridTable::mapCallback };
    lilv_world_load_resource(world, preset);
    return lilv_state_new_from_world(world, &map, preset);
}

struct PrintedPreset
{
    UridTable* urids;
    bool failed = false;
};

void printPresetValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
{
    auto& printed = *static_cast<PrintedPreset*>(data);
    float number = 0.0f;
    if (presetValueAsFloat(*printed.urids, value, size, type, number))
        std::printf("value %s %.9g\n", symbol, static_cast<double>(number));
    else
    {
        std::fprintf(stderr, "orvanta_lv2_offline_host: %s holds a value that is not a number\n", symbol);
        printed.failed = true;
    }
}

int listPresets(LilvWorld* world, const LilvPlugin* plugin)
{
    UridTable urids;
    PrintedPreset printed { &urids };
    LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
    LILV_FOREACH (nodes, it, presets)
    {
        const LilvNode* preset = lilv_nodes_get(presets, it);
        LilvState* state = loadPreset(world, urids, preset);
        if (state == nullptr)
        {
            std::fprintf(stderr, "orvanta_lv2_offline_host: lilv cannot read the preset %s\n", lilv_node_as_uri(preset));
            printed.failed = true;
            continue;
        }
        const char* label = lilv_state_get_label(state);
        std::printf("preset %s \"%s\"\n", lilv_node_as_uri(preset), label != nullptr ? label : "");
        lilv_state_emit_port_values(state, printPresetValue, &printed);
        lilv_state_free(state);
    }
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
    return printed.failed ? 1 : 0;
}

// One running instance with every port connected to a buffer of its own.
class Instance
{
public:
    Instance(LilvWorld* world, const LilvPlugin* pluginToRun, UridTable& urids, double sampleRate, int blockSize)
        : plugin(pluginToRun), maxBlock(blockSize)
    {
        map = { &urids, UridTable::mapCallback };
        unmap = { &urids, UridTable::unmapCallback };
        atomInt = urids.map(LV2_ATOM__Int);
        blockLengthOptions[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), atomInt, &minBlock };
        blockLengthOptions[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &maxBlock };
        blockLengthOptions[2] = { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atomInt, &maxBlock };
        blockLengthOptions[3] = { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), atomInt, &sequenceBytes };
        blockLengthOptions[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        mapFeature = { LV2_URID__map, &map };
        unmapFeature = { LV2_URID__unmap, &unmap };
        optionsFeature = { LV2_OPTIONS__options, blockLengthOptions };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate(plugin, sampleRate, features.data());
        if (instance == nullptr)
            return;

        lv2_atom_forge_init(&forge, &map);
        chunkType = urids.map(LV2_ATOM__Chunk);
        patchSet = urids.map(LV2_PATCH__Set);
        patchProperty = urids.map(LV2_PATCH__property);
        patchValue = urids.map(LV2_PATCH__value);

        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
        controls.assign(numPorts, 0.0f);
        std::vector<float> defaults(numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool isInput = lilv_port_is_a(plugin, port, input);
            if (lilv_port_is_a(plugin, port, audio))
            {
                auto& buffers = isInput ? audioIn : audioOut;
                buffers.emplace_back(static_cast<size_t>(maxBlock), 0.0f);
                lilv_instance_connect_port(instance, i, buffers.back().data());
            }
            else if (lilv_port_is_a(plugin, port, atom))
            {
                auto& buffer = isInput ? atomIn : atomOut;
                buffer.assign(static_cast<size_t>(sequenceBytes) / sizeof(uint64_t), 0);
                lilv_instance_connect_port(instance, i, buffer.data());
            }
            else if (lilv_port_is_a(plugin, port, control))
            {
                // Every control input starts at its default (the enable
                // switch on, free-wheeling off); outputs are read and ignored.
                controls[i] = isInput && std::isfinite(defaults[i]) ? defaults[i] : 0.0f;
                lilv_instance_connect_port(instance, i, &controls[i]);
            }
        }
        for (auto* node : { audio, control, atom, input })
            lilv_node_free(node);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return instance != nullptr; }
    size_t numInputs() const { return audioIn.size(); }
    size_t numOutputs() const { return audioOut.size(); }

    void activate()
    {
        lilv_instance_activate(instance);
        active = true;
    }

    // Queues patch:Set messages for the next block, values in the
    // parameter's own units.
    void queueSettings(UridTable& urids, const std::string& pluginUri,
                       const std::vector<std::pair<std::string, float>>& settings)
    {
        pending.clear();
        for (const auto& [id, value] : settings)
            pending.emplace_back(urids.map((pluginUri + ":" + id).c_str()), value);
    }

    // Runs one block: `in` and `out` hold numInputs()/numOutputs() channels
    // of interleaved samples starting at `frame`, `frames` long.
    void run(const std::vector<float>& in, std::vector<float>& out, size_t firstFrame, int frames)
    {
        const size_t inChannels = audioIn.size(), outChannels = audioOut.size();
        for (size_t c = 0; c < inChannels; ++c)
            for (int i = 0; i < frames; ++i)
                audioIn[c][static_cast<size_t>(i)] = in[(firstFrame + static_cast<size_t>(i)) * inChannels + c];

        writeInputSequence();
        // The output sequence announces its capacity to the plug-in.
        if (! atomOut.empty())
        {
            auto* outSequence = reinterpret_cast<LV2_Atom_Sequence*>(atomOut.data());
            outSequence->atom.type = chunkType;
            outSequence->atom.size = static_cast<uint32_t>(atomOut.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
        }

        lilv_instance_run(instance, static_cast<uint32_t>(frames));

        for (size_t c = 0; c < outChannels; ++c)
            for (int i = 0; i < frames; ++i)
                out[(firstFrame + static_cast<size_t>(i)) * outChannels + c] = audioOut[c][static_cast<size_t>(i)];
    }

    LilvState* saveState()
    {
        return lilv_state_new_from_instance(plugin, instance, &map, nullptr, nullptr, nullptr, nullptr,
                                            &Instance::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                            features.data());
    }

    void restoreState(const LilvState* state)
    {
        lilv_state_restore(state, instance, nullptr, nullptr, 0, features.data());
    }

    /** Restores a preset as jalv and Ardour do: the plug-in's own state (a
        factory preset has none), then each port value into its control
        port. An empty string when every value found its port, else what did
        not. */
    std::string applyPreset(const LilvState* preset, UridTable& urids)
    {
        presetUrids = &urids;
        presetErrors.clear();
        lilv_state_restore(preset, instance, &Instance::setPortValue, this, 0, features.data());
        return presetErrors;
    }

private:
    void writeInputSequence()
    {
        if (atomIn.empty())
            return;
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomIn.data()), atomIn.size() * sizeof(uint64_t));
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
        for (const auto& [property, value] : pending)
        {
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &objectFrame, 0, patchSet);
            lv2_atom_forge_key(&forge, patchProperty);
            lv2_atom_forge_urid(&forge, property);
            lv2_atom_forge_key(&forge, patchValue);
            lv2_atom_forge_float(&forge, value);
            lv2_atom_forge_pop(&forge, &objectFrame);
        }
        lv2_atom_forge_pop(&forge, &sequenceFrame);
        pending.clear();
    }

    /** The index of the port with this symbol, or -1. */
    int portIndex(const char* symbol) const
    {
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            if (std::strcmp(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), symbol) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }

    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& host = *static_cast<Instance*>(self);
        const int index = host.portIndex(symbol);
        *size = index < 0 ? 0 : sizeof(float);
        *type = index < 0 ? 0 : host.map.map(host.map.handle, LV2_ATOM__Float);
        return index < 0 ? nullptr : &host.controls[static_cast<size_t>(index)];
    }

    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<Instance*>(self);
        const int index = host.portIndex(symbol);
        float number = 0.0f;
        if (index < 0)
            host.presetErrors += std::string(host.presetErrors.empty() ? "" : "; ") + "no port " + symbol;
        else if (! presetValueAsFloat(*host.presetUrids, value, size, type, number))
            host.presetErrors += std::string(host.presetErrors.empty() ? "" : "; ") + symbol + " is not a number";
        else
            host.controls[static_cast<size_t>(index)] = number;
    }

    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    bool active = false;

    int32_t minBlock = 1, maxBlock;
    int32_t sequenceBytes = 1 << 16;
    LV2_URID atomInt = 0, chunkType = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    LV2_Options_Option blockLengthOptions[5] {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<uint64_t> atomIn, atomOut; // 64-bit words keep the atoms aligned
    std::vector<float> controls;
    LV2_Atom_Forge forge {};
    std::vector<std::pair<LV2_URID, float>> pending;
    UridTable* presetUrids = nullptr;
    std::string presetErrors;
};

int render(LilvWorld* world, const LilvPlugin* plugin, const Options& options)
{
    SF_INFO inInfo {};
    SNDFILE* inFile = sf_open(options.input.c_str(), SFM_READ, &inInfo);
    if (inFile == nullptr)
        return fail("cannot read " + options.input + ": " + sf_strerror(nullptr));
    const size_t frames = static_cast<size_t>(inInfo.frames);
    std::vector<float> input(frames * static_cast<size_t>(inInfo.channels));
    sf_readf_float(inFile, input.data(), inInfo.frames);
    sf_close(inFile);

    UridTable urids;
    const double sampleRate = inInfo.samplerate;
    auto player = std::make_unique<Instance>(world, plugin, urids, sampleRate, options.blockSize);
    if (! player->valid())
        return fail("the plug-in refused to instantiate");
    if (player->numInputs() != static_cast<size_t>(inInfo.channels))
        return fail("the plug-in has " + std::to_string(player->numInputs()) + " audio inputs, the file "
                    + std::to_string(inInfo.channels) + " channels");
    player->queueSettings(urids, options.uri, options.settings);

    if (options.viaState)
    {
        // The settings reach a first instance in one silent block; its saved
        // state, written out as Turtle and read back, configures the
        // instance that renders, as a host restoring a session would.
        player->activate();
        std::vector<float> silence(static_cast<size_t>(options.blockSize) * player->numInputs(), 0.0f);
        std::vector<float> discard(static_cast<size_t>(options.blockSize) * player->numOutputs(), 0.0f);
        player->run(silence, discard, 0, options.blockSize);

        LilvState* saved = player->saveState();
        if (saved == nullptr)
            return fail("the plug-in saved no state");
        LV2_URID_Map map { &urids, UridTable::mapCallback };
        LV2_URID_Unmap unmap { &urids, UridTable::unmapCallback };
        char* text = lilv_state_to_string(world, &map, &unmap, saved, "urn:orvanta:test-state", nullptr);
        lilv_state_free(saved);
        LilvState* restored = text != nullptr ? lilv_state_new_from_string(world, &map, text) : nullptr;
        lilv_free(text);
        if (restored == nullptr)
            return fail("the saved state did not read back");

        player = std::make_unique<Instance>(world, plugin, urids, sampleRate, options.blockSize);
        if (! player->valid())
            return fail("the plug-in refused to instantiate a second time");
        player->restoreState(restored);
        lilv_state_free(restored);
    }

    if (! options.preset.empty())
    {
        LilvNode* presetUri = lilv_new_uri(world, options.preset.c_str());
        LilvState* preset = loadPreset(world, urids, presetUri);
        lilv_node_free(presetUri);
        if (preset == nullptr)
            return fail("no preset " + options.preset + " on the LV2 path");
        const auto errors = player->applyPreset(preset, urids);
        lilv_state_free(preset);
        if (! errors.empty())
            return fail("the preset " + options.preset + " does not fit the plug-in: " + errors);
    }

    player->activate();
    std::vector<float> output(frames * player->numOutputs(), 0.0f);
    for (size_t start = 0; start < frames; start += static_cast<size_t>(options.blockSize))
    {
        const int n = static_cast<int>(std::min(frames - start, static_cast<size_t>(options.blockSize)));
        player->run(input, output, start, n);
    }
    player.reset();

    SF_INFO outInfo {};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = static_cast<int>(output.size() / std::max<size_t>(frames, 1));
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* outFile = sf_open(options.output.c_str(), SFM_WRITE, &outInfo);
    if (outFile == nullptr)
        return fail("cannot write " + options.output + ": " + sf_strerror(nullptr));
    sf_writef_float(outFile, output.data(), static_cast<sf_count_t>(frames));
    sf_close(outFile);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (! parseArguments(argc, argv, options, error))
        return fail(error);

    // LV2_PATH, when set, is the only place searched, as in every lilv host.
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, options.uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);

    int result = 0;
    if (plugin == nullptr)
        result = fail("no plug-in " + options.uri + " on the LV2 path");
    else
        result = options.mode == Options::Mode::list      ? listPlugin(world, plugin)
                 : options.mode == Options::Mode::presets ? listPresets(world, plugin)
                                                          : render(world, plugin, options);
    lilv_world_free(world);
    return result;
}
