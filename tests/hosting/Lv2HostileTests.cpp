// What a careless or hostile host can hand the LV2 plug-in and its UI:
// atom events whose declared sizes run past their sequence, NULL URIs,
// features without a URI, and sample rates the sections cannot play at.
// Nothing may crash, read outside what it was given, or play a non-finite
// sample; what is refused is refused at instantiate.

#include "Lv2InstanceFixture.h"

#include <lv2/ui/ui.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
using namespace orv::lv2;
using orv::test::kMaxBlock;
using Lv2Hostile = orv::test::Lv2Instance;

/** Two pages, the second unreadable: a sequence placed to end exactly at the
    first page's end makes any read past its declared size a crash, which the
    test sees, where a read past an ordinary buffer goes unnoticed. */
class GuardedBuffer
{
public:
    GuardedBuffer()
    {
        page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        memory = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (memory != MAP_FAILED)
            mprotect(memory + page, page, PROT_NONE);
    }
    ~GuardedBuffer()
    {
        if (memory != MAP_FAILED)
            munmap(memory, 2 * page);
    }
    bool valid() const { return memory != MAP_FAILED; }

    /** Room for `bytes` (a multiple of 8) ending at the guard page. */
    uint8_t* endingAtGuard(size_t bytes) { return memory + page - bytes; }

private:
    size_t page = 0;
    uint8_t* memory = nullptr;
};

/** Builds an atom sequence by hand, byte for byte, so its sizes can lie. */
struct RawSequence
{
    std::vector<uint8_t> bytes;

    template <typename T>
    void put(const T& value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void pad() { bytes.resize((bytes.size() + 7) / 8 * 8, 0); }
};

struct HostileEvent
{
    const char* what;
    // Writes the sequence's events; the sequence's header (its size: the
    // bytes written, less sizeCut) is added around them.
    std::function<void(RawSequence&)> write;
    uint32_t sizeCut = 0; // bytes the sequence's declared size falls short of what was written
};

TEST_F(Lv2Hostile, MalformedEventsInsideTheirSequenceAreSkippedWithoutReadingPastIt)
{
    GuardedBuffer guarded;
    ASSERT_TRUE(guarded.valid());
    const LV2_URID obj = urids.map(LV2_ATOM__Object), dbl = urids.map(LV2_ATOM__Double);
    const LV2_URID pos = position, key = bpm;
    const LV2_URID sequenceType = urids.map(LV2_ATOM__Sequence);

    // Each event: frame time, then the atom header (size, type), then the body.
    const auto eventHeader = [](RawSequence& s, int64_t frame, uint32_t size, uint32_t type) {
        s.put(frame);
        s.put(LV2_Atom { size, type });
    };
    const auto objectBody = [](RawSequence& s, uint32_t otype) { s.put(LV2_Atom_Object_Body { 0, otype }); };
    const HostileEvent cases[] = {
        { "an event whose body claims a megabyte",
          [&](RawSequence& s) {
              eventHeader(s, 10, 1u << 20, obj);
              objectBody(s, pos);
          } },
        { "a Position object too short to hold its type",
          [&](RawSequence& s) {
              eventHeader(s, 10, 4, obj);
              s.put(uint32_t { 0 });
              s.pad();
          } },
        { "a property whose value claims more than its object holds",
          [&](RawSequence& s) {
              eventHeader(s, 10, sizeof(LV2_Atom_Object_Body) + sizeof(LV2_Atom_Property_Body), obj);
              objectBody(s, pos);
              s.put(LV2_Atom_Property_Body { key, 0, { 4096, dbl } });
          } },
        { "a tempo atom too short for a double",
          [&](RawSequence& s) {
              eventHeader(s, 10, sizeof(LV2_Atom_Object_Body) + sizeof(LV2_Atom_Property_Body) + 8, obj);
              objectBody(s, pos);
              s.put(LV2_Atom_Property_Body { key, 0, { 2, dbl } });
              s.put(uint64_t { 0 });
          } },
        { "a sequence whose size ends inside an event's header",
          [&](RawSequence& s) {
              eventHeader(s, 10, sizeof(LV2_Atom_Object_Body), obj);
              objectBody(s, pos);
          },
          12 },
        { "a sequence too short for its own body header",
          [](RawSequence&) {}, 4 },
    };

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kMaxBlock; ++i)
            in[static_cast<size_t>(c)][static_cast<size_t>(i)] = 0.4f * std::sin(0.02f * float(i));
    for (const auto& hostile : cases)
    {
        SCOPED_TRACE(hostile.what);
        RawSequence body;
        hostile.write(body);
        RawSequence whole;
        const auto declared = static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body) + body.bytes.size()) - hostile.sizeCut;
        whole.put(LV2_Atom { declared, sequenceType });
        whole.put(LV2_Atom_Sequence_Body { 0, 0 });
        whole.bytes.insert(whole.bytes.end(), body.bytes.begin(), body.bytes.end());
        // The declared sequence ends exactly at the guard page.
        const size_t span = sizeof(LV2_Atom) + declared;
        uint8_t* at = guarded.endingAtGuard((span + 7) / 8 * 8) + ((span + 7) / 8 * 8 - span);
        std::memcpy(at, whole.bytes.data(), std::min(whole.bytes.size(), span));
        lilv_instance_connect_port(instance, kControl, at);
        for (int cycle = 0; cycle < 4; ++cycle)
        {
            lilv_instance_run(instance, kMaxBlock);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kMaxBlock; ++i)
                    ASSERT_TRUE(std::isfinite(out[static_cast<size_t>(ch)][static_cast<size_t>(i)]));
        }
        lilv_instance_connect_port(instance, kControl, sequence.data());
    }
}

TEST_F(Lv2Hostile, NullUrisAndFeaturesWithoutUrisAnswerNothing)
{
    const LV2_Descriptor* descriptor = lilv_instance_get_descriptor(instance);
    EXPECT_EQ(descriptor->extension_data(nullptr), nullptr);
    EXPECT_EQ(descriptor->extension_data("urn:orvanta:no-such-extension"), nullptr);
    EXPECT_NE(descriptor->extension_data(LV2_STATE__interface), nullptr);

    // A feature list with a URI-less entry first: the rest is still found.
    LV2_Feature nameless { nullptr, nullptr };
    const LV2_Feature* withNameless[] = { &nameless, &mapFeature, &optionsFeature, nullptr };
    LilvInstance* second = lilv_plugin_instantiate(plugin, orv::test::kRate, withNameless);
    ASSERT_NE(second, nullptr);
    lilv_instance_free(second);

    // The UI, from the same library.
    char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_library_uri(plugin)), nullptr);
    void* library = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
    lilv_free(binary);
    ASSERT_NE(library, nullptr) << dlerror();
    auto* uiEntry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)>(dlsym(library, "lv2ui_descriptor"));
    ASSERT_NE(uiEntry, nullptr);
    const LV2UI_Descriptor* ui = uiEntry(0);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->extension_data(nullptr), nullptr);
    EXPECT_NE(ui->extension_data(LV2_UI__idleInterface), nullptr);
    LV2UI_Widget widget = nullptr;
    const auto write = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    const LV2_Feature* uiFeatures[] = { &nameless, &mapFeature, nullptr };
    EXPECT_EQ(ui->instantiate(ui, nullptr, "/nowhere/", write, nullptr, &widget, uiFeatures), nullptr);
    // No ui:parent among the features: refused before any window is made.
    EXPECT_EQ(ui->instantiate(ui, ORVANTA_LV2_URI, "/nowhere/", write, nullptr, &widget, uiFeatures), nullptr);
    dlclose(library);
}

TEST_F(Lv2Hostile, RatesOutsideTheStatedRangeAreRefusedAndRatesAtItsEdgesPlayFiniteSound)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double rate;
        bool accepted;
    } cases[] = {
        { 8000.0, true },   { 44100.0, true }, { 768000.0, true }, { 7999.0, false }, { 768001.0, false },
        { 1.0e-12, false }, { 0.0, false },    { -48000.0, false }, { nan, false },   { inf, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        LilvInstance* at = lilv_plugin_instantiate(plugin, c.rate, features.data());
        ASSERT_EQ(at != nullptr, c.accepted);
        if (at == nullptr)
            continue;
        std::array<float, kNumPorts> ports = portDefaults;
        ports[orv::parameterIndex("revShimmer")] = 1.0f;
        ports[orv::parameterIndex("echoSustain")] = 0.95f;
        connect(at, ports);
        writeSequence(-1, 0.0);
        lilv_instance_activate(at);
        // A plucked A3 and its ringing: enough for every section to sound.
        double peak = 0.0;
        for (int cycle = 0; cycle < 200; ++cycle)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kMaxBlock; ++i)
                {
                    const double t = (cycle * kMaxBlock + i) / c.rate;
                    in[static_cast<size_t>(ch)][static_cast<size_t>(i)] =
                        static_cast<float>(0.5 * std::exp(-3.0 * t) * std::sin(2.0 * M_PI * 220.0 * t));
                }
            lilv_instance_run(at, kMaxBlock);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kMaxBlock; ++i)
                {
                    const float y = out[static_cast<size_t>(ch)][static_cast<size_t>(i)];
                    ASSERT_TRUE(std::isfinite(y)) << "cycle " << cycle << ", frame " << i;
                    peak = std::max(peak, static_cast<double>(std::fabs(y)));
                }
        }
        EXPECT_GT(peak, 0.01) << "the plug-in played nothing at this rate";
        lilv_instance_deactivate(at);
        lilv_instance_free(at);
    }
}
} // namespace
