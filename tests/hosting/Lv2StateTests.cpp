// The LV2 plug-in's saved state as hosts meet it: saved while run() plays
// (LV2 allows it, Ardour does it), saved straight after a port change that
// no run() has seen, and carried into a fresh instance. A save holds what
// plays, never undoes a change, and a restored instance plays the same.

#include "Lv2InstanceFixture.h"

#include <atomic>
#include <random>
#include <thread>

namespace
{
using namespace orv::lv2;
using orv::test::kMaxBlock;
using Lv2State = orv::test::Lv2Instance;

/** A port value written as a host's other thread would: one whole float. */
void setPort(float& port, float value) { __atomic_store(&port, &value, __ATOMIC_RELAXED); }

/** The value a control of this parameter takes for `value`: limited to the
    range and on the parameter's step (switches: 0 below 0.5, else 1). */
float expectedValue(const orv::ParameterSpec& spec, float value)
{
    const float limited = std::clamp(value, spec.start, spec.end);
    if (spec.kind == orv::ParameterKind::Bool)
        return limited >= 0.5f ? 1.0f : 0.0f;
    return spec.start + std::round((limited - spec.start) / spec.interval) * spec.interval;
}

/** Half a step, or float rounding of the range for the finest steps. */
float tolerance(const orv::ParameterSpec& spec) { return std::max(spec.interval * 0.5001f, (spec.end - spec.start) * 1e-6f); }

/** Expects every parameter in `saved` to hold the value its port asks for. */
void expectStateHolds(const orv::test::SavedState& saved, const std::array<float, kNumPorts>& ports, const char* when)
{
    const auto values = saved.values();
    for (int k = 0; k < orv::kNumParameters; ++k)
    {
        const auto& spec = orv::kParameters[k];
        ASSERT_EQ(values.count(spec.id), 1u) << spec.id << " missing " << when;
        EXPECT_NEAR(values.at(spec.id), expectedValue(spec, ports[portOfParameter(k)]), tolerance(spec))
            << spec.id << ", " << when;
    }
}

TEST_F(Lv2State, ASaveWhileRunPlaysNeverUndoesAPortChange)
{
    std::atomic<bool> playing { true };
    std::atomic<int> saves { 0 };
    std::thread saver([&] {
        while (playing.load())
        {
            const auto saved = save(instance);
            EXPECT_FALSE(saved.bytes.empty());
            saves.fetch_add(1);
        }
    });

    // The host's audio thread: a stream of port changes, a cycle after each
    // few, as automation and a user's knob turns arrive.
    std::mt19937 random(25);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int cycle = 0; cycle < 3000 || saves.load() < 200; ++cycle)
    {
        for (int move = 0; move < 2; ++move)
        {
            const int k = static_cast<int>(random() % orv::kNumParameters);
            const auto& spec = orv::kParameters[k];
            setPort(controls[portOfParameter(k)], spec.start + unit(random) * (spec.end - spec.start));
        }
        lilv_instance_run(instance, 64);
        ASSERT_LT(cycle, 200000) << "the saver made only " << saves.load() << " saves";
    }
    playing.store(false);
    saver.join();

    // Every port's last value is what the next save holds, with or without
    // another cycle.
    expectStateHolds(save(instance), controls, "after the last change");
    lilv_instance_run(instance, kMaxBlock);
    expectStateHolds(save(instance), controls, "after one more cycle");
}

// A host's save straight after a port change, before any run() has seen it
// (a pedalboard's preset_save, a validator's set-and-save).
TEST_F(Lv2State, ASaveBeforeAnyRunHoldsTheLatestPortValues)
{
    lilv_instance_run(instance, kMaxBlock);
    controls[orv::parameterIndex("warmth")] = 1234.0f;
    controls[orv::parameterIndex("revFreeze")] = 1.0f;
    controls[orv::parameterIndex("echoHeads")] = 2.0f;
    expectStateHolds(save(instance), controls, "saved before a run");
}

// A host's round trip: every parameter set without a block being played,
// including values between a control's steps, saved, restored into a fresh
// instance (whose ports stay at their defaults: a state-only restore).
// The fresh instance holds and plays what the first one plays.
TEST_F(Lv2State, ARoundTripIntoAFreshInstanceKeepsWhatPlays)
{
    const struct
    {
        const char* id;
        float value;
    } settings[] = {
        { "echoSync", 0.48f },   { "revFreeze", 0.52f }, { "echoHeads", 2.4f },  { "echoDiv", 3.6f },
        { "bloom", 0.1234567f }, { "warmth", 777.0f },   { "outGain", -3.33f }, { "echoTime", 1000.5f },
    };
    for (const auto& setting : settings)
        controls[portOfParameter(orv::parameterIndex(setting.id))] = setting.value;
    const auto first = save(instance);
    expectStateHolds(first, controls, "saved by the first instance");

    std::array<float, kNumPorts> freshPorts = portDefaults;
    LilvInstance* fresh = lilv_plugin_instantiate(plugin, orv::test::kRate, features.data());
    ASSERT_NE(fresh, nullptr);
    connect(fresh, freshPorts);
    lilv_instance_activate(fresh);
    ASSERT_EQ(restore(fresh, first), LV2_STATE_SUCCESS);
    lilv_instance_run(fresh, kMaxBlock);
    lilv_instance_run(instance, kMaxBlock);
    EXPECT_EQ(save(fresh).values(), save(instance).values());
    EXPECT_EQ(save(fresh).values(), first.values());
    lilv_instance_deactivate(fresh);
    lilv_instance_free(fresh);
}

// The released ports, written down once: sessions, presets and pedal
// mappings address them by index and symbol, so neither may ever move.
TEST_F(Lv2State, TheReleasedPortsKeepTheirIndicesAndSymbols)
{
    const char* released[] = {
        "bloom",     "rise",       "linger",      "warmth",  "evolve",    "spread",   "sparkle",  "wind",
        "turbulence", "rotaryMix", "rotarySpeed", "echoMix", "echoTime",  "echoSync", "echoDiv",  "echoSustain",
        "echoHeads", "echoTone",   "revMix",      "revSize", "revDecay",  "revShimmer", "revFreeze", "guitarLvl",
        "mix",       "outGain",    "in_1",        "in_2",    "out_1",     "out_2",    "enabled",  "freewheel",
        "latency",   "control",
    };
    ASSERT_GE(lilv_plugin_get_num_ports(plugin), std::size(released));
    for (uint32_t index = 0; index < std::size(released); ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        ASSERT_NE(port, nullptr) << index;
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), released[index]) << "port " << index;
    }
}
} // namespace
