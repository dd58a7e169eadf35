// The LV2 plug-in in lilv moves without a click, as a host moves it: a
// control port jumps between two run() calls (every parameter port both
// ways), the "enabled" port switches the bypass, a host tempo changes with
// the echo synchronised, and a factory preset is loaded over another the way
// a host's preset menu does it (the state restored and the ports set). The
// measure is tests/Roughness.h, the same as the processor's own test.

#include "Lv2InstanceFixture.h"
#include "Roughness.h"

#include "Parameters.h"

#include <fstream>
#include <functional>
#include <iterator>

namespace
{
using namespace orv::lv2;
using namespace orv::test;
using Controls = std::array<float, kNumPorts>;

struct Stereo
{
    std::vector<float> left, right;
};

class Lv2SmoothMoves : public Lv2Instance
{
protected:
    /** The quiet background: every port at its default but wind and sparkle. */
    Controls background() const
    {
        Controls c = portDefaults;
        c[static_cast<size_t>(orv::parameterIndex("wind"))] = 0.0f;
        c[static_cast<size_t>(orv::parameterIndex("sparkle"))] = 0.0f;
        return c;
    }

    /** A fresh instance playing the steady tone from `start`; at kJumpFrame
        `jump` runs (it moves ports, restores a state, sends a tempo). */
    Stereo play(const Controls& start, double tempo, const std::function<void(LilvInstance*, Controls&)>& jump = {},
                double jumpTempo = 0.0)
    {
        Controls ports = start;
        LilvInstance* player = lilv_plugin_instantiate(plugin, kClickRate, features.data());
        EXPECT_NE(player, nullptr);
        if (player == nullptr)
            return {};
        connect(player, ports);
        lilv_instance_activate(player);
        const auto tone = steadyGuitarTone(kClickRate, kClickRunFrames);
        Stereo output { std::vector<float>(tone.size()), std::vector<float>(tone.size()) };
        for (int at = 0; at < kClickRunFrames; at += kClickBlock)
        {
            double sent = at == 0 ? tempo : 0.0;
            if (at == kJumpFrame && jump)
                jump(player, ports);
            if (at == kJumpFrame && jumpTempo > 0.0)
                sent = jumpTempo;
            writeSequence(sent > 0.0 ? 0 : -1, sent);
            for (int c = 0; c < 2; ++c)
                std::copy_n(tone.data() + at, kClickBlock, in[static_cast<size_t>(c)].data());
            lilv_instance_run(player, kClickBlock);
            std::copy_n(out[0].data(), kClickBlock, output.left.begin() + at);
            std::copy_n(out[1].data(), kClickBlock, output.right.begin() + at);
        }
        lilv_instance_deactivate(player);
        lilv_instance_free(player);
        return output;
    }

    void expectSmooth(const std::string& name, const Stereo& a, const Stereo& b, const Stereo& c)
    {
        SCOPED_TRACE(name);
        EXPECT_GT(toneInOutput(c.left, c.right), kToneHeard);
        const auto verdict = judgeJump(a.left, a.right, b.left, b.right, c.left, c.right);
        EXPECT_FALSE(verdict.clicks()) << verdict;
        std::cout << "[ move ] LV2 " << name << ": " << verdict << "\n";
    }

    /** A factory preset as the plug-in's own state, and the port values it holds. */
    SavedState preset(const std::string& file)
    {
        std::ifstream stream(std::string(ORVANTA_PRESET_DIR) + "/" + file, std::ios::binary);
        SavedState state { std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), {}), save(instance).type };
        EXPECT_FALSE(state.bytes.empty()) << file;
        return state;
    }

    static void setPorts(Controls& ports, const SavedState& state)
    {
        for (const auto& [id, value] : state.values())
            if (const int k = orv::parameterIndex(id); k >= 0)
                ports[static_cast<size_t>(k)] = static_cast<float>(value);
    }
};

TEST_F(Lv2SmoothMoves, EveryParameterPortAndTheBypassJumpWithoutAClick)
{
    const Controls quiet = background();
    for (uint32_t port = 0; port < static_cast<uint32_t>(orv::kNumParameters) + 1; ++port)
    {
        // The parameter ports in table order, then the host's bypass.
        const bool bypass = port == static_cast<uint32_t>(orv::kNumParameters);
        const uint32_t index = bypass ? static_cast<uint32_t>(kEnabled) : port;
        const float at = quiet[index];
        const float far = bypass ? 0.0f
                                 : (std::fabs(orv::kParameters[port].start - at) > std::fabs(orv::kParameters[port].end - at)
                                        ? orv::kParameters[port].start
                                        : orv::kParameters[port].end);
        Controls moved = quiet;
        moved[index] = far;
        const std::string name = bypass ? std::string("enabled") : orv::kParameters[port].id;
        const auto a = play(quiet, 120.0);
        const auto b = play(moved, 120.0);
        expectSmooth(name + " to " + std::to_string(far), a, b,
                     play(quiet, 120.0, [&](LilvInstance*, Controls& ports) { ports[index] = far; }));
        expectSmooth(name + " back to " + std::to_string(at), b, a,
                     play(moved, 120.0, [&](LilvInstance*, Controls& ports) { ports[index] = at; }));
    }
}

TEST_F(Lv2SmoothMoves, AHostTempoChangeWithTheEchoSynchronisedGlides)
{
    Controls synced = background();
    synced[static_cast<size_t>(orv::parameterIndex("echoSync"))] = 1.0f;
    expectSmooth("tempo 120 to 90", play(synced, 120.0), play(synced, 90.0), play(synced, 120.0, {}, 90.0));
}

TEST_F(Lv2SmoothMoves, APresetLoadedOverAnotherGlides)
{
    // The two switches that clicked the loudest, and back.
    const std::pair<const char*, const char*> switches[] = {
        { "clean-room.orvanta", "clean-slapback.orvanta" },
        { "long-drum-trails.orvanta", "slow-rotary-chorale.orvanta" },
        { "slow-rotary-chorale.orvanta", "frozen-shimmer-pad.orvanta" },
    };
    for (const auto& [from, to] : switches)
    {
        const auto first = preset(from), second = preset(to);
        Controls a = portDefaults, b = portDefaults;
        setPorts(a, first);
        setPorts(b, second);
        const auto load = [&](LilvInstance* player, Controls& ports) {
            EXPECT_EQ(restore(player, second), LV2_STATE_SUCCESS);
            setPorts(ports, second);
        };
        expectSmooth(std::string(from) + " to " + to, play(a, 120.0), play(b, 120.0), play(a, 120.0, load));
    }
}
} // namespace
