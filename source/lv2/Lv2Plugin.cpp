// Orvanta as an LV2 plug-in: the entry points a host calls, around the same
// OrvantaProcessor the other formats and orvanta-render run. The ports are
// described in Lv2Ports.h (and, for hosts, in the bundle's dsp.ttl, written
// from the same table by tools/lv2ttl).

#include "Lv2Atoms.h"
#include "Lv2ParameterPorts.h"
#include "Lv2PlayHead.h"
#include "Lv2Plugin.h"
#include "Lv2Ports.h"

#include "dsp/SampleRates.h"
#include "processor/StateBlock.h"

// The LV2 utility headers declare loop variables in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#ifndef ORVANTA_LV2_URI
#error "the build names the plug-in's URI in ORVANTA_LV2_URI"
#endif

namespace orv::lv2
{
namespace
{
constexpr size_t kChannels = 2;

/** The URIs the plug-in reads, mapped once when it is instantiated. */
struct Urids
{
    LV2_URID atomBlank, atomObject, atomFloat, atomDouble, atomInt, atomLong, atomChunk;
    LV2_URID timePosition, timeBeatsPerMinute, timeSpeed;
    LV2_URID maxBlockLength, state;

    explicit Urids(const LV2_URID_Map& map)
    {
        auto id = [&](const char* uri) { return map.map(map.handle, uri); };
        atomBlank = id(LV2_ATOM__Blank);
        atomObject = id(LV2_ATOM__Object);
        atomFloat = id(LV2_ATOM__Float);
        atomDouble = id(LV2_ATOM__Double);
        atomInt = id(LV2_ATOM__Int);
        atomLong = id(LV2_ATOM__Long);
        atomChunk = id(LV2_ATOM__Chunk);
        timePosition = id(LV2_TIME__Position);
        timeBeatsPerMinute = id(LV2_TIME__beatsPerMinute);
        timeSpeed = id(LV2_TIME__speed);
        maxBlockLength = id(LV2_BUF_SIZE__maxBlockLength);
        state = id(ORVANTA_LV2_URI "#state");
    }

    /** A number atom's value, or `fallback` when the atom is no number or
        too short to hold one. */
    double number(const LV2_Atom* atom, double fallback) const noexcept
    {
        if (atom == nullptr)
            return fallback;
        float f = 0.0f;
        double d = 0.0;
        int32_t i = 0;
        int64_t l = 0;
        if (atom->type == atomFloat && atoms::readBody(*atom, f))
            return f;
        if (atom->type == atomDouble && atoms::readBody(*atom, d))
            return d;
        if (atom->type == atomInt && atoms::readBody(*atom, i))
            return i;
        if (atom->type == atomLong && atoms::readBody(*atom, l))
            return static_cast<double>(l);
        return fallback;
    }
};

template <typename Feature>
const Feature* findFeature(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr && std::strcmp((*feature)->URI, uri) == 0)
            return static_cast<const Feature*>((*feature)->data);
    return nullptr;
}

/** The longest block the host will run, from its options; kDefaultMaxBlock
    when it states none. */
std::uint32_t maxBlockFromOptions(const LV2_Options_Option* options, const Urids& urids)
{
    for (auto* option = options; option != nullptr && option->key != 0; ++option)
        if (option->key == urids.maxBlockLength && option->type == urids.atomInt && option->value != nullptr)
        {
            const auto value = *static_cast<const int32_t*>(option->value);
            if (value > 0)
                return static_cast<std::uint32_t>(value);
        }
    return kDefaultMaxBlock;
}

/** One running plug-in. The JUCE initialiser comes first, so JUCE is up
    before the processor is made and goes down only after it is gone. */
class Instance
{
public:
    Instance(double rate, const LV2_URID_Map& map, const LV2_Log_Log* log, std::uint32_t longestBlock)
        : urids(map), sampleRate(rate), maxBlock(longestBlock)
    {
        lv2_log_logger_init(&logger, const_cast<LV2_URID_Map*>(&map), const_cast<LV2_Log_Log*>(log));
        processor.setPlayHead(&playHead);
        processor.setPlayConfigDetails(static_cast<int>(kChannels), static_cast<int>(kChannels), sampleRate,
                                       static_cast<int>(maxBlock));
        for (auto& channel : dry)
            channel.assign(maxBlock, 0.0f);
        for (auto& channel : silence)
            channel.assign(maxBlock, 0.0f);
    }

    void connect(std::uint32_t port, void* data) noexcept
    {
        if (const int row = parameterOfPort(port); row >= 0)
        {
            parameters.connect(row, static_cast<const float*>(data));
            return;
        }
        switch (port)
        {
            case kInputLeft: input[0] = static_cast<const float*>(data); break;
            case kInputRight: input[1] = static_cast<const float*>(data); break;
            case kOutputLeft: output[0] = static_cast<float*>(data); break;
            case kOutputRight: output[1] = static_cast<float*>(data); break;
            case kEnabled: enabledPort = static_cast<const float*>(data); break;
            case kFreewheel: freewheelPort = static_cast<const float*>(data); break;
            case kLatency: latencyPort = static_cast<float*>(data); break;
            case kControl: controlPort = static_cast<const LV2_Atom_Sequence*>(data); break;
            default: break;
        }
    }

    /** Starts playing afresh: every section and ramp prepared and cleared. */
    void activate()
    {
        processor.prepareToPlay(sampleRate, static_cast<int>(maxBlock));
    }

    void deactivate() { processor.releaseResources(); }

    const OrvantaProcessor& playing() const noexcept { return processor; }

    void run(std::uint32_t frames) noexcept
    {
        if (latencyPort != nullptr)
            *latencyPort = 0.0f;
        parameters.apply();
        if (freewheelPort != nullptr)
            processor.setNonRealtime(*freewheelPort > 0.5f);

        // The block is cut where the host's transport changes, so that each
        // piece plays at the tempo the host gave for it.
        std::uint32_t done = 0;
        if (controlPort != nullptr)
            atoms::forEachEvent(*controlPort, [&](const LV2_Atom_Event& event) {
                const auto at = static_cast<std::uint32_t>(std::clamp<int64_t>(event.time.frames, done, frames));
                if (readTransport(event.body))
                {
                    play(done, at - done);
                    done = at;
                }
            });
        play(done, frames - done);
    }

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        juce::MemoryBlock block;
        processor.writeState(parameters.latest(), block);
        if (block.getSize() == 0)
            return LV2_STATE_ERR_UNKNOWN;
        return store(handle, urids.state, block.getData(), block.getSize(), urids.atomChunk,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
    {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const void* data = retrieve(handle, urids.state, &size, &type, &flags);
        // A session or preset with port values only leaves the state as it is.
        if (data == nullptr)
            return LV2_STATE_SUCCESS;
        if (type != urids.atomChunk)
        {
            lv2_log_error(&logger, "Orvanta: the saved state is not a chunk of bytes (type %u); nothing restored\n", type);
            return LV2_STATE_ERR_BAD_TYPE;
        }
        if (size > static_cast<size_t>(kMaxStateTextBytes) + 8 || ! readStateBlock(data, static_cast<int>(size)))
        {
            lv2_log_error(&logger, "Orvanta: the saved state (%zu bytes) is not an Orvanta state; nothing restored\n", size);
            return LV2_STATE_ERR_UNKNOWN;
        }
        processor.setStateInformation(data, static_cast<int>(size));
        return LV2_STATE_SUCCESS;
    }

private:
    bool enabled() const noexcept { return enabledPort == nullptr || ! (*enabledPort < 0.5f); }

    /** Takes the tempo and speed from a time:Position object; false for
        anything else. */
    bool readTransport(const LV2_Atom& atom) noexcept
    {
        if (atom.type != urids.atomObject && atom.type != urids.atomBlank)
            return false;
        if (atoms::objectType(atom) != urids.timePosition)
            return false;
        playHead.setTempo(urids.number(atoms::property(atom, urids.timeBeatsPerMinute), 0.0));
        playHead.setSpeed(urids.number(atoms::property(atom, urids.timeSpeed), 1.0));
        return true;
    }

    /** Plays frames [start, start + count) of the ports in pieces no longer
        than the block the processor was prepared for. */
    void play(std::uint32_t start, std::uint32_t count) noexcept
    {
        while (count > 0)
        {
            const std::uint32_t n = std::min(count, maxBlock);
            playPiece(start, n);
            start += n;
            count -= n;
        }
    }

    void playPiece(std::uint32_t start, std::uint32_t n) noexcept
    {
        // The input is copied first: a host may hand the same buffer as input
        // and output.
        std::array<float*, kChannels> out {};
        for (size_t c = 0; c < kChannels; ++c)
        {
            const float* in = input[c] != nullptr ? input[c] : input[0];
            if (in != nullptr)
                std::copy_n(in + start, n, dry[c].data());
            else
                std::fill_n(dry[c].data(), n, 0.0f);
            out[c] = output[c] != nullptr ? output[c] + start : silence[c].data();
        }
        for (size_t c = 0; c < kChannels; ++c)
            std::copy_n(dry[c].data(), n, out[c]);

        // The bypass is the processor's own: it fades to the dry input and
        // back instead of switching.
        juce::AudioBuffer<float> buffer(out.data(), static_cast<int>(kChannels), static_cast<int>(n));
        if (enabled())
            processor.processBlock(buffer, midi);
        else
            processor.processBlockBypassed(buffer, midi);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    OrvantaProcessor processor;
    ParameterPorts parameters { processor };
    PlayHead playHead;
    Urids urids;
    LV2_Log_Logger logger {};
    juce::MidiBuffer midi;
    double sampleRate;
    std::uint32_t maxBlock;

    std::array<const float*, kChannels> input {};
    std::array<float*, kChannels> output {};
    const float* enabledPort = nullptr;
    const float* freewheelPort = nullptr;
    float* latencyPort = nullptr;
    const LV2_Atom_Sequence* controlPort = nullptr;

    std::array<std::vector<float>, kChannels> dry;     // the piece's input
    std::array<std::vector<float>, kChannels> silence; // an output the host left unconnected
};

Instance& self(LV2_Handle handle) { return *static_cast<Instance*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    const auto* map = findFeature<LV2_URID_Map>(features, LV2_URID__map);
    const auto* log = findFeature<LV2_Log_Log>(features, LV2_LOG__log);
    const bool rateSupported = rate >= orv::kLowestSampleRate && rate <= orv::kHighestSampleRate;
    if (map == nullptr || ! rateSupported)
    {
        LV2_Log_Logger logger {};
        lv2_log_logger_init(&logger, const_cast<LV2_URID_Map*>(map), const_cast<LV2_Log_Log*>(log));
        if (map == nullptr)
            lv2_log_error(&logger, "Orvanta: the host offers no urid:map; not instantiated\n");
        else
            lv2_log_error(&logger, "Orvanta: sample rate %g Hz is outside %g to %g Hz; not instantiated\n", rate,
                          orv::kLowestSampleRate, orv::kHighestSampleRate);
        return nullptr;
    }
    const Urids urids(*map);
    const auto longestBlock = maxBlockFromOptions(findFeature<LV2_Options_Option>(features, LV2_OPTIONS__options), urids);
    try
    {
        return new Instance(rate, *map, log, longestBlock);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const*)
{
    return self(handle).save(store, state);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t, const LV2_Feature* const*)
{
    return self(handle).restore(retrieve, state);
}

const void* pluginExtensionData(const char* uri)
{
    static const LV2_State_Interface state { saveState, restoreState };
    if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    return nullptr;
}

const LV2_Descriptor descriptor {
    ORVANTA_LV2_URI,
    instantiate,
    [](LV2_Handle handle, uint32_t port, void* data) { self(handle).connect(port, data); },
    [](LV2_Handle handle) { self(handle).activate(); },
    [](LV2_Handle handle, uint32_t frames) { self(handle).run(frames); },
    [](LV2_Handle handle) { self(handle).deactivate(); },
    [](LV2_Handle handle) { delete &self(handle); },
    pluginExtensionData,
};
} // namespace

const OrvantaProcessor* processorOf(void* dspHandle)
{
    return dspHandle != nullptr ? &self(dspHandle).playing() : nullptr;
}
} // namespace orv::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &orv::lv2::descriptor : nullptr;
}
