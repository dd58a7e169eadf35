// orvanta_lv2_offline_host: a small offline LV2 host built on lilv, the
// reference LV2 host library, with no JUCE code in it. The plug-in tests use
// it to run the built LV2 bundle outside JUCE's own hosting code.
//
//   orvanta_lv2_offline_host --list URI
//       prints the plug-in's name, version, author and class, and every port
//       as lilv reads it from the bundle: index, symbol, kind, direction,
//       name, range, default, unit, properties and scale points
//   orvanta_lv2_offline_host --presets URI
//       prints every preset (pset:Preset) the LV2 path holds for the plug-in,
//       as lilv reads it: its URI and label, then each port value it sets
//   orvanta_lv2_offline_host --render URI IN.wav OUT.wav [--block N]
//                            [--max-block N] [--tempo BPM] [--set ID=VALUE]...
//                            [--via-state | --via-plugin-state] [--after ID=VALUE]...
//                            [--preset PRESET_URI]
//       processes IN.wav in blocks of N samples (512 by default) and writes
//       OUT.wav as 32-bit float. The host offers buf-size's maxBlockLength
//       (N unless --max-block says otherwise). Each --set writes the control
//       port of that symbol before the first block; --tempo sends a
//       time:Position with that tempo with the first block. With --via-state
//       the settings go to a first instance, whose saved session (port values
//       and the plug-in's own state, written out as Turtle and read back) is
//       restored into a second instance that renders the file;
//       --via-plugin-state restores only the plug-in's own state and leaves
//       the second instance's ports at their defaults. Each --after then
//       writes a port of the second instance, after the restore.
//       --preset then applies the preset with that URI, as a host's preset
//       menu does (lilv_state_restore setting the control ports).

#include "Lv2UridTable.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>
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
int fail(const std::string& message)
{
    std::fprintf(stderr, "orvanta_lv2_offline_host: %s\n", message.c_str());
    return 1;
}

using orv::hosting::UridTable;

using Settings = std::vector<std::pair<std::string, float>>;

struct Options
{
    enum class Mode { list, presets, render } mode = Mode::list;
    enum class Restore { none, session, pluginOnly } restore = Restore::none;
    std::string uri, input, output, preset;
    int blockSize = 512;
    int maxBlock = 0; // 0: the block size
    double tempo = 0.0; // 0: no time:Position
    Settings settings, after;
};

bool parseSetting(const std::string& flag, const std::string& setting, Settings& into, std::string& error)
{
    const auto equals = setting.find('=');
    if (equals == std::string::npos)
    {
        error = flag + " expects ID=VALUE, got " + setting;
        return false;
    }
    // strtof reads "nan" and "inf" too: a host may write anything to a port.
    into.emplace_back(setting.substr(0, equals), std::strtof(setting.c_str() + equals + 1, nullptr));
    return true;
}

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
        error = "usage: --list URI | --render URI IN.wav OUT.wav [--block N] [--max-block N] [--tempo BPM] "
                "[--set ID=VALUE]... [--via-state | --via-plugin-state] [--after ID=VALUE]... [--preset PRESET_URI]"
                " | --presets URI";
        return false;
    }
    options.mode = Options::Mode::render;
    options.uri = args[1];
    options.input = args[2];
    options.output = args[3];
    for (size_t i = 4; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--via-state")
            options.restore = Options::Restore::session;
        else if (args[i] == "--via-plugin-state")
            options.restore = Options::Restore::pluginOnly;
        else if (args[i] == "--preset" && hasValue)
            options.preset = args[++i];
        else if (args[i] == "--block" && hasValue)
            options.blockSize = std::atoi(args[++i].c_str());
        else if (args[i] == "--max-block" && hasValue)
            options.maxBlock = std::atoi(args[++i].c_str());
        else if (args[i] == "--tempo" && hasValue)
            options.tempo = std::atof(args[++i].c_str());
        else if ((args[i] == "--set" || args[i] == "--after") && hasValue)
        {
            const auto& flag = args[i];
            if (! parseSetting(flag, args[++i], flag == "--set" ? options.settings : options.after, error))
                return false;
        }
        else
        {
            error = "unknown argument " + args[i];
            return false;
        }
    }
    if (options.maxBlock == 0)
        options.maxBlock = options.blockSize;
    if (options.blockSize < 1 || options.blockSize > 65536 || options.maxBlock < 1 || options.maxBlock > 65536)
    {
        error = "--block and --max-block accept 1 to 65536";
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
    LV2_URID atomFloat;
    bool failed = false;
};

void printPresetValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
{
    auto& printed = *static_cast<PrintedPreset*>(data);
    if (type == printed.atomFloat && size == sizeof(float))
        std::printf("value %s %.9g\n", symbol, static_cast<double>(*static_cast<const float*>(value)));
    else
    {
        std::fprintf(stderr, "orvanta_lv2_offline_host: the value for %s is not a float\n", symbol);
        printed.failed = true;
    }
}

int listPresets(LilvWorld* world, const LilvPlugin* plugin)
{
    UridTable urids;
    PrintedPreset printed { urids.map(LV2_ATOM__Float) };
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
    LilvNode* unit = lilv_new_uri(world, LV2_UNITS__unit);
    LilvNode* designation = lilv_new_uri(world, LV2_CORE__designation);
    auto number = [](const LilvNode* node) -> std::string
    {
        if (node == nullptr)
            return "-";
        char text[32];
        std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(lilv_node_as_float(node)));
        return text;
    };
    // One line a port: index, symbol, kind, direction, then name=, min=,
    // max=, default=, unit=, designation=, props= (sorted) and scale= (quoted, "value:label;...")
    // (value:label pairs, sorted by value).
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const char* kind = lilv_port_is_a(plugin, port, audio)     ? "audio"
                           : lilv_port_is_a(plugin, port, control) ? "control"
                           : lilv_port_is_a(plugin, port, atom)    ? "atom"
                                                                   : "other";
        LilvNode* portName = lilv_port_get_name(plugin, port);
        LilvNode *low = nullptr, *high = nullptr, *standard = nullptr;
        lilv_port_get_range(plugin, port, &standard, &low, &high);
        LilvNodes* units = lilv_port_get_value(plugin, port, unit);
        LilvNodes* designations = lilv_port_get_value(plugin, port, designation);
        LilvNodes* properties = lilv_port_get_properties(plugin, port);
        std::vector<std::pair<float, std::string>> points;
        if (LilvScalePoints* scale = lilv_port_get_scale_points(plugin, port))
        {
            LILV_FOREACH (scale_points, it, scale)
            {
                const LilvScalePoint* point = lilv_scale_points_get(scale, it);
                points.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(point)),
                                    nodeText(lilv_scale_point_get_label(point)));
            }
            lilv_scale_points_free(scale);
        }
        std::sort(points.begin(), points.end());
        std::string scaleText;
        for (const auto& [value, text] : points)
            scaleText += (scaleText.empty() ? "" : ";") + std::to_string(static_cast<int>(value)) + ":" + text;
        std::printf("port %u %s %s %s name=\"%s\" min=%s max=%s default=%s unit=%s designation=%s props=%s scale=%s\n", i,
                    nodeText(lilv_port_get_symbol(plugin, port)).c_str(), kind,
                    lilv_port_is_a(plugin, port, input) ? "input" : "output", nodeText(portName).c_str(),
                    number(low).c_str(), number(high).c_str(), number(standard).c_str(), distinctTexts(units).c_str(),
                    distinctTexts(designations).c_str(), distinctTexts(properties).c_str(),
                    scaleText.empty() ? "-" : ("\"" + scaleText + "\"").c_str());
        for (auto* node : { portName, low, high, standard })
            lilv_node_free(node);
        for (auto* nodes : { units, designations, properties })
            lilv_nodes_free(nodes);
    }
    for (auto* node : { audio, control, atom, input, unit, designation })
        lilv_node_free(node);
    return 0;
}

// One running instance with every port connected to a buffer of its own.
class Instance
{
public:
    Instance(LilvWorld* world, const LilvPlugin* pluginToRun, UridTable& urids, double sampleRate, int longestBlock)
        : plugin(pluginToRun), maxBlock(longestBlock)
    {
        map = { &urids, UridTable::mapCallback };
        unmap = { &urids, UridTable::unmapCallback };
        atomInt = urids.map(LV2_ATOM__Int);
        blockLengthOptions[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), atomInt, &minBlock };
        blockLengthOptions[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &maxBlock };
        blockLengthOptions[2] = { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), atomInt, &sequenceBytes };
        blockLengthOptions[3] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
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
        atomFloat = urids.map(LV2_ATOM__Float);
        timePosition = urids.map(LV2_TIME__Position);
        timeBpm = urids.map(LV2_TIME__beatsPerMinute);
        timeSpeed = urids.map(LV2_TIME__speed);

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
                buffers.emplace_back(65536, 0.0f);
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
                symbols[nodeText(lilv_port_get_symbol(plugin, port))] = i;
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

    /** Writes control ports by symbol; false (and the symbol) for one the
        plug-in does not have. */
    bool setPorts(const Settings& settings, std::string& unknown)
    {
        for (const auto& [symbol, value] : settings)
        {
            const auto it = symbols.find(symbol);
            if (it == symbols.end())
            {
                unknown = symbol;
                return false;
            }
            controls[it->second] = value;
        }
        return true;
    }

    /** Sends a rolling transport at this tempo with the next block. */
    void queueTempo(double bpm) { pendingTempo = bpm; }

    // Runs one block: `in` and `out` hold numInputs()/numOutputs() channels
    // of interleaved samples starting at `frame`, `frames` long.
    void run(const std::vector<float>& in, std::vector<float>& out, size_t firstFrame, int frames)
    {
        const size_t inChannels = audioIn.size(), outChannels = audioOut.size();
        for (size_t c = 0; c < inChannels; ++c)
            for (int i = 0; i < frames; ++i)
                audioIn[c][static_cast<size_t>(i)] = in[(firstFrame + static_cast<size_t>(i)) * inChannels + c];

        writeInputSequence();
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

    /** Restores the plug-in's state, and the saved port values unless
        `withPorts` is false. Returns what did not fit: port values for no
        control port of the plug-in, or values that are not floats. */
    std::string restoreState(const LilvState* state, bool withPorts)
    {
        restoreErrors.clear();
        lilv_state_restore(state, instance, withPorts ? &Instance::setPortValue : nullptr, this, 0, features.data());
        return restoreErrors;
    }

private:
    void writeInputSequence()
    {
        if (atomIn.empty())
            return;
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomIn.data()), atomIn.size() * sizeof(uint64_t));
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
        if (pendingTempo > 0.0)
        {
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &objectFrame, 0, timePosition);
            lv2_atom_forge_key(&forge, timeBpm);
            lv2_atom_forge_float(&forge, static_cast<float>(pendingTempo));
            lv2_atom_forge_key(&forge, timeSpeed);
            lv2_atom_forge_float(&forge, 1.0f);
            lv2_atom_forge_pop(&forge, &objectFrame);
            pendingTempo = 0.0;
        }
        lv2_atom_forge_pop(&forge, &sequenceFrame);
    }

    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& host = *static_cast<Instance*>(self);
        const auto it = host.symbols.find(symbol);
        if (it == host.symbols.end())
        {
            *size = 0;
            *type = 0;
            return nullptr;
        }
        *size = sizeof(float);
        *type = host.atomFloat;
        return &host.controls[it->second];
    }

    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<Instance*>(self);
        const auto it = host.symbols.find(symbol);
        if (it != host.symbols.end() && size == sizeof(float) && type == host.atomFloat)
            std::memcpy(&host.controls[it->second], value, sizeof(float));
        else
            host.restoreErrors += std::string(host.restoreErrors.empty() ? "" : "; ") + symbol
                                  + (it == host.symbols.end() ? ": no such control port" : ": not a float");
    }

    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    bool active = false;

    int32_t minBlock = 1, maxBlock;
    int32_t sequenceBytes = 1 << 16;
    LV2_URID atomInt = 0, atomFloat = 0, chunkType = 0, timePosition = 0, timeBpm = 0, timeSpeed = 0;
    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    LV2_Options_Option blockLengthOptions[4] {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<uint64_t> atomIn, atomOut; // 64-bit words keep the atoms aligned
    std::vector<float> controls;
    std::map<std::string, uint32_t> symbols; // control ports by symbol
    LV2_Atom_Forge forge {};
    double pendingTempo = 0.0;
    std::string restoreErrors;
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
    auto player = std::make_unique<Instance>(world, plugin, urids, sampleRate, options.maxBlock);
    if (! player->valid())
        return fail("the plug-in refused to instantiate");
    if (player->numInputs() != static_cast<size_t>(inInfo.channels))
        return fail("the plug-in has " + std::to_string(player->numInputs()) + " audio inputs, the file "
                    + std::to_string(inInfo.channels) + " channels");
    std::string unknown;
    if (! player->setPorts(options.settings, unknown))
        return fail("the plug-in has no control port " + unknown);

    if (options.restore != Options::Restore::none)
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

        player = std::make_unique<Instance>(world, plugin, urids, sampleRate, options.maxBlock);
        if (! player->valid())
            return fail("the plug-in refused to instantiate a second time");
        player->restoreState(restored, options.restore == Options::Restore::session);
        lilv_state_free(restored);
        if (! player->setPorts(options.after, unknown))
            return fail("the plug-in has no control port " + unknown);
    }

    if (! options.preset.empty())
    {
        LilvNode* presetUri = lilv_new_uri(world, options.preset.c_str());
        LilvState* preset = loadPreset(world, urids, presetUri);
        lilv_node_free(presetUri);
        if (preset == nullptr)
            return fail("no preset " + options.preset + " on the LV2 path");
        const auto errors = player->restoreState(preset, true);
        lilv_state_free(preset);
        if (! errors.empty())
            return fail("the preset " + options.preset + " does not fit the plug-in: " + errors);
    }

    player->activate();
    if (options.tempo > 0.0)
        player->queueTempo(options.tempo);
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
