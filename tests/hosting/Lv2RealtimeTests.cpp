// The built LV2 plug-in, loaded in this process through lilv, as a host's
// audio thread drives it: every path from the host into the processor (the
// control ports, hostile values among them, the bypass and free-wheeling
// switches, the transport's time:Position, cycles longer than the stated
// maximum) while the project's allocation hook and a lock counter watch
// run(). Also here: the plug-in refuses a state that is not its own with a
// clear error and keeps playing what it played.

#include "AllocationHook.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <pthread.h>

#include "lv2/Lv2Ports.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
__attribute__((tls_model("initial-exec"))) thread_local bool locksWatched = false;
__attribute__((tls_model("initial-exec"))) thread_local std::size_t locksTaken = 0;
} // namespace

// Every mutex lock of the process passes through here (JUCE's locks and
// std::mutex included); those on a watched thread are counted. glibc's own
// lock is reached under its versioned name, which is not for linking by
// default.
extern "C" int glibcMutexLock(pthread_mutex_t*);
__asm__(".symver glibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (locksWatched)
        ++locksTaken;
    return glibcMutexLock(mutex);
}

namespace
{
using namespace orv::lv2;

constexpr double kRate = 48000.0;
constexpr int32_t kMaxBlock = 256;    // what the host states
constexpr int kLongestCycle = 1024;  // what it then runs, now and then

struct Urids
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris { "" };

    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<Urids*>(handle);
        const auto [it, added] = self.ids.emplace(uri, static_cast<LV2_URID>(self.uris.size()));
        if (added)
            self.uris.emplace_back(uri);
        return it->second;
    }
};

class Lv2Realtime : public ::testing::Test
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
        ASSERT_EQ(lilv_plugin_get_num_ports(plugin), static_cast<uint32_t>(kNumPorts));

        map = { &urids, Urids::map };
        const LV2_URID atomInt = Urids::map(&urids, LV2_ATOM__Int);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, Urids::map(&urids, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                       atomInt, &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        mapFeature = { LV2_URID__map, &map };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        features = { &mapFeature, &optionsFeature, nullptr };
        lv2_atom_forge_init(&forge, &map);
        position = Urids::map(&urids, LV2_TIME__Position);
        bpm = Urids::map(&urids, LV2_TIME__beatsPerMinute);
        speed = Urids::map(&urids, LV2_TIME__speed);

        instance = lilv_plugin_instantiate(plugin, kRate, features.data());
        ASSERT_NE(instance, nullptr);
        std::vector<float> defaults(kNumPorts);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        for (uint32_t port = 0; port < kNumPorts; ++port)
            controls[port] = std::isfinite(defaults[port]) ? defaults[port] : 0.0f;
        for (uint32_t port = 0; port < kInputLeft; ++port)
            lilv_instance_connect_port(instance, port, &controls[port]);
        for (auto port : { kEnabled, kFreewheel, kLatency })
            lilv_instance_connect_port(instance, port, &controls[port]);
        for (int c = 0; c < 2; ++c)
        {
            lilv_instance_connect_port(instance, kInputLeft + static_cast<uint32_t>(c), in[c].data());
            lilv_instance_connect_port(instance, kOutputLeft + static_cast<uint32_t>(c), out[c].data());
        }
        lilv_instance_connect_port(instance, kControl, sequence.data());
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

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    Urids urids;
    LV2_URID_Map map {};
    int32_t maxBlock = kMaxBlock;
    std::array<LV2_Options_Option, 2> options {};
    LV2_Feature mapFeature {}, optionsFeature {};
    std::vector<const LV2_Feature*> features;
    LV2_Atom_Forge forge {};
    LV2_URID position = 0, bpm = 0, speed = 0;

    std::array<float, kNumPorts> controls {};
    std::array<std::vector<float>, 2> in { std::vector<float>(kLongestCycle), std::vector<float>(kLongestCycle) };
    std::array<std::vector<float>, 2> out { std::vector<float>(kLongestCycle), std::vector<float>(kLongestCycle) };
    std::vector<uint64_t> sequence = std::vector<uint64_t>(1024);
};

TEST_F(Lv2Realtime, RunAllocatesNothingAndTakesNoLockWhateverTheHostSends)
{
    ORV_REQUIRE_ALLOCATION_HOOK();
    std::mt19937 random(181);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<uint32_t> pickParameter(0, kInputLeft - 1);
    std::uniform_int_distribution<int> cycleLength(1, kLongestCycle);
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -1.0e9f, 1.0e9f };

    // Warm-up: the first cycles after activation.
    for (int i = 0; i < 4; ++i)
        lilv_instance_run(instance, kMaxBlock);

    for (int round = 0; round < 600; ++round)
    {
        // The host moves a few controls between cycles, now and then to
        // values no control takes, flips the switches and moves the tempo.
        for (int move = 0; move < 3; ++move)
        {
            const uint32_t port = pickParameter(random);
            const auto& spec = orv::kParameters[port];
            controls[port] = round % 23 == 5 ? hostile[static_cast<size_t>(round / 23) % std::size(hostile)]
                                             : spec.start + unit(random) * (spec.end - spec.start);
        }
        if (round % 37 == 11)
            controls[kEnabled] = controls[kEnabled] > 0.5f ? 0.0f : 1.0f;
        if (round % 53 == 7)
            controls[kFreewheel] = controls[kFreewheel] > 0.5f ? 0.0f : 1.0f;
        const int n = cycleLength(random);
        writeSequence(round % 5 == 0 ? static_cast<int>(unit(random) * static_cast<float>(n)) : -1,
                      40.0 + 200.0 * unit(random));
        const float level = round % 50 == 7 ? 8.0f : 0.5f; // now and then far beyond full scale
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                in[c][static_cast<size_t>(i)] = level * std::sin(0.031f * float(round * kLongestCycle + i)) * unit(random);

        std::size_t heapCalls = 0, locks = 0;
        {
            orv::test::ScopedAllocationCounter counter;
            locksTaken = 0;
            locksWatched = true;
            lilv_instance_run(instance, static_cast<uint32_t>(n));
            locksWatched = false;
            locks = locksTaken;
            heapCalls = counter.count();
        }
        ASSERT_EQ(heapCalls, 0u) << "cycle " << round << " of " << n << " frames";
        ASSERT_EQ(locks, 0u) << "cycle " << round << " of " << n << " frames";
        ASSERT_EQ(controls[kLatency], 0.0f);
        const bool bypassed = controls[kEnabled] < 0.5f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float y = out[c][static_cast<size_t>(i)];
                // Bypassed, the input passes as it is; playing, the output is
                // soft-clipped below full scale.
                ASSERT_TRUE(std::isfinite(y) && (bypassed || std::fabs(y) <= 1.0f))
                    << y << " in cycle " << round << ", channel " << c << ", frame " << i;
            }
    }
}

// Bypassed, the plug-in hands the input over untouched (after the one cycle
// that fades between the two).
TEST_F(Lv2Realtime, BypassPassesTheInputThroughUntouched)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kMaxBlock; ++i)
            in[c][static_cast<size_t>(i)] = 0.3f * std::sin(0.05f * float(i + 7 * c));
    lilv_instance_run(instance, kMaxBlock);
    controls[kEnabled] = 0.0f;
    lilv_instance_run(instance, kMaxBlock); // the fade
    lilv_instance_run(instance, kMaxBlock);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kMaxBlock; ++i)
            ASSERT_EQ(out[c][static_cast<size_t>(i)], in[c][static_cast<size_t>(i)]) << "channel " << c << ", frame " << i;
}

// A state that is not Orvanta's (another plug-in's, a damaged file) is
// refused with an error status, and the instance keeps its settings.
TEST_F(Lv2Realtime, ForeignStatesAreRefusedAndChangeNothing)
{
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    ASSERT_NE(state, nullptr);

    struct Stored
    {
        std::vector<uint8_t> bytes;
        uint32_t type = 0;
    } saved;
    const auto store = [](LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto& into = *static_cast<Stored*>(handle);
        into.bytes.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
        into.type = type;
        return LV2_STATE_SUCCESS;
    };
    controls[orv::parameterIndex("bloom")] = 0.123f;
    lilv_instance_run(instance, kMaxBlock);
    ASSERT_EQ(state->save(lilv_instance_get_handle(instance), store, &saved, LV2_STATE_IS_POD, features.data()),
              LV2_STATE_SUCCESS);
    ASSERT_FALSE(saved.bytes.empty());

    struct Offered
    {
        std::vector<uint8_t> bytes;
        uint32_t type;
    };
    const auto retrieve = [](LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
    {
        const auto& offered = *static_cast<const Offered*>(handle);
        *size = offered.bytes.size();
        *type = offered.type;
        *flags = LV2_STATE_IS_POD;
        return offered.bytes.data();
    };
    const std::string text = "<PARAMS><PARAM id=\"bloom\" value=\"0.9\"/></PARAMS>";
    const Offered foreign[] = {
        { saved.bytes, Urids::map(&urids, LV2_ATOM__String) },                         // the right bytes, wrong type
        { std::vector<uint8_t>(text.begin(), text.end()), saved.type },                // no state block header
        { std::vector<uint8_t>(saved.bytes.begin(), saved.bytes.begin() + 12), saved.type }, // cut short
    };
    for (const auto& offered : foreign)
    {
        EXPECT_NE(state->restore(lilv_instance_get_handle(instance), retrieve, const_cast<Offered*>(&offered), 0,
                                 features.data()),
                  LV2_STATE_SUCCESS);
        Stored after;
        state->save(lilv_instance_get_handle(instance), store, &after, LV2_STATE_IS_POD, features.data());
        EXPECT_EQ(after.bytes, saved.bytes) << "a refused state changed the settings";
    }
}
} // namespace
