#pragma once

// The built LV2 plug-in in this process through lilv, connected as a host
// connects it: every control port to a float of the fixture's, the audio
// ports to its buffers, the control port to an atom sequence it writes.
// Found only in this build's LV2 folder, never the system's.

#include "Lv2UridTable.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "lv2/Lv2Ports.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace orv::test
{
constexpr double kRate = 48000.0;
constexpr int32_t kMaxBlock = 256;   // what the host states
constexpr int kLongestCycle = 1024;  // what it then runs, now and then

/** One state the plug-in stored through LV2's state interface. */
struct SavedState
{
    std::vector<uint8_t> bytes;
    uint32_t type = 0;

    /** The parameter values the state block holds, by ID (the block's XML
        read with a pattern: these tests link no XML reader). */
    std::map<std::string, double> values() const
    {
        std::map<std::string, double> found;
        const std::string text(bytes.begin(), bytes.end());
        const std::regex entry(R"re(<PARAM id="([A-Za-z]+)" value="([^"]*)"/>)re");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
            found[(*it)[1].str()] = std::stod((*it)[2].str());
        return found;
    }
};

class Lv2Instance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = lilv_world_new();
        LilvNode* path = lilv_new_string(world, ORVANTA_LV2_DIR);
        lilv_world_set_option(world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free(path);
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, ORVANTA_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        ASSERT_NE(plugin, nullptr) << "no " << ORVANTA_LV2_URI << " in " << ORVANTA_LV2_DIR;
        ASSERT_EQ(lilv_plugin_get_num_ports(plugin), static_cast<uint32_t>(lv2::kNumPorts));

        map = { &urids, hosting::UridTable::mapCallback };
        const LV2_URID atomInt = urids.map(LV2_ATOM__Int);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt,
                       &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        mapFeature = { LV2_URID__map, &map };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        features = { &mapFeature, &optionsFeature, nullptr };
        lv2_atom_forge_init(&forge, &map);
        position = urids.map(LV2_TIME__Position);
        bpm = urids.map(LV2_TIME__beatsPerMinute);
        speed = urids.map(LV2_TIME__speed);

        std::vector<float> defaults(lv2::kNumPorts);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        for (uint32_t port = 0; port < lv2::kNumPorts; ++port)
            portDefaults[port] = std::isfinite(defaults[port]) ? defaults[port] : 0.0f;
        controls = portDefaults;

        instance = lilv_plugin_instantiate(plugin, kRate, features.data());
        ASSERT_NE(instance, nullptr);
        connect(instance, controls);
        writeSequence(-1, 0.0);
        lilv_instance_activate(instance);
    }

    void TearDown() override
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }

    /** Connects every port of `to` to these controls and the fixture's
        audio buffers and sequence. */
    void connect(LilvInstance* to, std::array<float, lv2::kNumPorts>& ports)
    {
        using namespace orv::lv2;
        for (uint32_t port = 0; port < kNumPorts; ++port)
            if (! isFixedPort(port) || port == kEnabled || port == kFreewheel || port == kLatency)
                lilv_instance_connect_port(to, port, &ports[port]);
        for (uint32_t c = 0; c < 2; ++c)
        {
            lilv_instance_connect_port(to, kInputLeft + c, in[c].data());
            lilv_instance_connect_port(to, kOutputLeft + c, out[c].data());
        }
        lilv_instance_connect_port(to, kControl, sequence.data());
    }

    /** The control port's events for the next cycle: a time:Position at
        `frame` with this tempo, or none for a negative frame. */
    void writeSequence(int frame, double tempo)
    {
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(sequence.data()), sequence.size() * sizeof(uint64_t));
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
        if (frame >= 0)
        {
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_frame_time(&forge, frame);
            lv2_atom_forge_object(&forge, &objectFrame, 0, position);
            lv2_atom_forge_key(&forge, bpm);
            lv2_atom_forge_double(&forge, tempo);
            lv2_atom_forge_key(&forge, speed);
            lv2_atom_forge_float(&forge, 1.0f);
            lv2_atom_forge_pop(&forge, &objectFrame);
        }
        lv2_atom_forge_pop(&forge, &sequenceFrame);
    }

    static const LV2_State_Interface* stateOf(LilvInstance* of)
    {
        return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(of, LV2_STATE__interface));
    }

    /** What the plug-in stores when the host saves (status in `status`). */
    SavedState save(LilvInstance* of, LV2_State_Status* status = nullptr)
    {
        SavedState saved;
        const auto store = [](LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t type,
                              uint32_t) {
            auto& into = *static_cast<SavedState*>(handle);
            into.bytes.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
            into.type = type;
            return LV2_STATE_SUCCESS;
        };
        const auto result = stateOf(of)->save(lilv_instance_get_handle(of), store, &saved, LV2_STATE_IS_POD,
                                              features.data());
        if (status != nullptr)
            *status = result;
        return saved;
    }

    /** Hands the plug-in a state to restore, as a host does on load. */
    LV2_State_Status restore(LilvInstance* into, const SavedState& offered)
    {
        const auto retrieve = [](LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type,
                                 uint32_t* flags) -> const void* {
            const auto& state = *static_cast<const SavedState*>(handle);
            *size = state.bytes.size();
            *type = state.type;
            *flags = LV2_STATE_IS_POD;
            return state.bytes.data();
        };
        return stateOf(into)->restore(lilv_instance_get_handle(into), retrieve, const_cast<SavedState*>(&offered), 0,
                                      features.data());
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    hosting::UridTable urids;
    LV2_URID_Map map {};
    int32_t maxBlock = kMaxBlock;
    std::array<LV2_Options_Option, 2> options {};
    LV2_Feature mapFeature {}, optionsFeature {};
    std::vector<const LV2_Feature*> features;
    LV2_Atom_Forge forge {};
    LV2_URID position = 0, bpm = 0, speed = 0;

    std::array<float, lv2::kNumPorts> portDefaults {};
    std::array<float, lv2::kNumPorts> controls {};
    std::array<std::vector<float>, 2> in { std::vector<float>(kLongestCycle), std::vector<float>(kLongestCycle) };
    std::array<std::vector<float>, 2> out { std::vector<float>(kLongestCycle), std::vector<float>(kLongestCycle) };
    std::vector<uint64_t> sequence = std::vector<uint64_t>(1024);
};
} // namespace orv::test
