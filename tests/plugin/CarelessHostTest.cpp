// A careless host: call orders, block sizes, buffers and values that break
// the host's side of the VST 2.4 contract, sent through the bare ABI of the
// built plug-in. None may crash it, and each gets what a user of such a host
// expects: long calls processed as if cut into the prepared blocks, the last
// valid block size, silence while switched off, finite values in range.

#include "plugin/RawHost.h"
#include "support/WaitUntil.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace kalto::test;

// ---------------------------------------------------------------------------
// Host sequences that must come out exactly as a careful host's would: the
// same tone, processed in calls cut at the same points into pieces no longer
// than the block size the plug-in was prepared for, into separate buffers.

struct Call
{
    int opcode;
    VstIntPtr value;
    float opt;
};

Call rate (float hz)
{
    return { op::setSampleRate, 0, hz };
}
Call block (VstIntPtr n)
{
    return { op::setBlockSize, n, 0.0f };
}
const Call switchOn { op::mainsChanged, 1, 0.0f };
const Call switchOff { op::mainsChanged, 0, 0.0f };

struct Sequence
{
    const char* name;
    std::vector<Call> setup;
    Layout layout;
    int callFrames;    // frames in each of the host's process calls
    int preparedBlock; // the block size the careful host announces
};

const Sequence sequences[] {
    { "long calls, separate buffers", { rate (44100), block (64), switchOn }, Layout::separate, 4096, 64 },
    { "long calls, one buffer for both outputs",
      { rate (44100), block (64), switchOn },
      Layout::sharedOutputs,
      4096,
      64 },
    { "long calls in place", { rate (44100), block (64), switchOn }, Layout::inPlace, 4096, 64 },
    { "long calls of an odd length", { rate (44100), block (64), switchOn }, Layout::sharedOutputs, 1000, 64 },
    { "block size 0 announced", { rate (44100), block (256), block (0), switchOn }, Layout::sharedOutputs, 256, 256 },
    { "block size -1 announced", { rate (44100), block (256), block (-1), switchOn }, Layout::sharedOutputs, 256, 256 },
    { "lowest block size announced",
      { rate (44100), block (256), block (std::numeric_limits<int>::min()), switchOn },
      Layout::sharedOutputs,
      256,
      256 },
    { "smaller block size announced while on",
      { rate (44100), block (256), switchOn, block (64) },
      Layout::sharedOutputs,
      256,
      256 },
    { "block size announced while on, then off and on",
      { rate (44100), block (256), switchOn, block (64), switchOff, switchOn },
      Layout::sharedOutputs,
      256,
      64 },
    { "switched on twice", { rate (44100), block (256), switchOn, switchOn }, Layout::sharedOutputs, 256, 256 },
    // Whatever the host announces, it is played in pieces of at most 512.
    { "long calls of the long block announced",
      { rate (44100), block (65536), switchOn },
      Layout::separate,
      65536,
      512 },
    { "calls of 700 announced", { rate (44100), block (700), switchOn }, Layout::separate, 700, 512 },
    { "a longer block announced while on, then off and on",
      { rate (44100), block (256), switchOn, block (8192), switchOff, switchOn },
      Layout::separate,
      8192,
      512 },
    { "never switched on", { rate (44100), block (256) }, Layout::sharedOutputs, 256, 256 },
    { "switched off before it was ever on", { rate (44100), block (256), switchOff }, Layout::sharedOutputs, 256, 256 },
};

// Each row its own test, named by its row: a row that crashes takes no other with it.
void PrintTo (const Sequence& s, std::ostream* out)
{
    *out << s.name;
}

template <typename Row>
std::string rowName (const ::testing::TestParamInfo<Row>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    return name;
}

class CarelessSequence : public ::testing::TestWithParam<Sequence>
{};

TEST_P (CarelessSequence, SoundsAsACarefulHostsWould)
{
    const auto& s = GetParam();
    RawHost careless, careful;
    ASSERT_NE (careless.effect, nullptr);
    ASSERT_NE (careful.effect, nullptr);
    for (const auto& c : s.setup)
        careless.dispatch (c.opcode, 0, c.value, nullptr, c.opt);
    careful.start (44100.0f, s.preparedBlock);

    for (int played = 0; played < 12288; played += s.callFrames)
    {
        const auto heard = careless.process (s.layout, s.callFrames);

        std::vector<std::vector<float>> expected (2);
        for (int done = 0; done < s.callFrames; done += s.preparedBlock)
        {
            const auto piece = careful.process (Layout::separate, std::min (s.preparedBlock, s.callFrames - done));
            for (size_t ch = 0; ch < 2; ++ch)
                expected[ch].insert (expected[ch].end(), piece[ch].begin(), piece[ch].end());
        }
        // Both outputs in one buffer: the second channel is written last.
        if (s.layout == Layout::sharedOutputs)
            expected[0] = expected[1];

        ASSERT_EQ (heard.size(), expected.size());
        for (size_t ch = 0; ch < heard.size(); ++ch)
            ASSERT_EQ (heard[ch], expected[ch]) << "channel " << ch << " in the call from sample " << played;
    }

    EXPECT_TRUE (hasNoteOn (careful.midi));
    EXPECT_EQ (careless.midi, careful.midi);
    EXPECT_EQ (careless.eventsOutsideTheirCall, 0);
}

INSTANTIATE_TEST_SUITE_P (CarelessHost, CarelessSequence, ::testing::ValuesIn (sequences), rowName<Sequence>);

TEST (CarelessHost, SwitchedOffItIsSilentAndSendsNothing)
{
    RawHost host;
    ASSERT_NE (host.effect, nullptr);
    host.start (44100.0f, 256);
    for (int i = 0; i < 40; ++i)
        host.process (Layout::separate, 256);
    ASSERT_TRUE (hasNoteOn (host.midi));

    host.dispatch (op::mainsChanged, 0, 0);
    host.midi.clear();
    for (const auto layout : { Layout::separate, Layout::sharedOutputs, Layout::inPlace, Layout::noSecondOutput })
        for (int i = 0; i < 10; ++i)
            for (const auto& channel : host.process (layout, 256))
                for (float s : channel)
                    ASSERT_EQ (s, 0.0f);
    EXPECT_TRUE (host.midi.empty());

    // Switched on again, it plays again.
    host.dispatch (op::mainsChanged, 0, 1);
    for (int i = 0; i < 40; ++i)
        host.process (Layout::separate, 256);
    EXPECT_TRUE (hasNoteOn (host.midi));
}

// The host's UI thread switches the plug-in and announces block sizes while
// its audio thread keeps processing, as no host should.
TEST (CarelessHost, SwitchedAndResizedWhileItProcesses)
{
    RawHost host;
    ASSERT_NE (host.effect, nullptr);
    host.start (44100.0f, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 }, nonFinite { 0 };
    std::thread audio ([&] {
        while (! stop)
        {
            for (const auto& channel : host.process (Layout::sharedOutputs, 1000))
                nonFinite +=
                    (int) std::count_if (channel.begin(), channel.end(), [] (float s) { return ! std::isfinite (s); });
            ++calls;
        }
    });

    // A hundred switches at least, and on until the audio thread has made
    // enough calls among them, however slowly a loaded machine runs it.
    constexpr int enoughCalls = 50;
    const kalto::test::Deadline deadline;
    for (int i = 0; (i < 100 || calls.load() < enoughCalls) && ! deadline.passed(); ++i)
    {
        host.dispatch (op::mainsChanged, 0, i % 2);
        host.dispatch (op::setBlockSize, 0, 32 << (i % 4));
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    stop = true;
    audio.join();

    EXPECT_GE (calls.load(), enoughCalls);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (host.eventsOutsideTheirCall, 0);
}

// A host that repeats its block size from its UI thread while the audio
// thread plays back to back, as in a freewheel render: the size waits for
// the next switch-on, and no call is held off or silenced meanwhile.
TEST (CarelessHost, BlockSizesRepeatedWhileItProcessesSilenceNothing)
{
    for (const int size : { 512, 1 })
    {
        SCOPED_TRACE (testing::Message() << "block size " << size);
        RawHost repeating, quiet;
        ASSERT_NE (repeating.effect, nullptr);
        ASSERT_NE (quiet.effect, nullptr);
        repeating.start (44100.0f, size);
        quiet.start (44100.0f, size);

        std::atomic<bool> stop { false };
        std::atomic<int> repeats { 0 };
        std::thread ui ([&] {
            while (! stop)
            {
                repeating.dispatch (op::setBlockSize, 0, size);
                ++repeats;
            }
        });
        EXPECT_TRUE (kalto::test::waitUntil ([&] { return repeats.load() > 0; }));
        int differing = 0;
        for (int call = 0; call < 24; ++call)
            differing += repeating.process (Layout::separate, 4096) != quiet.process (Layout::separate, 4096);
        stop = true;
        ui.join();

        EXPECT_EQ (differing, 0) << "calls that did not sound as the quiet host's";
        EXPECT_TRUE (hasNoteOn (quiet.midi));
        EXPECT_EQ (repeating.midi, quiet.midi);
    }
}

// The double precision entry is there although the plug-in does not offer
// it, and a host may call it carelessly too.
TEST (CarelessHost, DoublePrecisionCallsAreCutToo)
{
    RawHost host;
    ASSERT_NE (host.effect, nullptr);
    host.start (44100.0f, 64);

    std::vector<double> in (4096, 0.25), out (4096, 123.0);
    double* ins[2] = { in.data(), in.data() };
    double* outs[2] = { out.data(), out.data() };
    for (int i = 0; i < 4; ++i)
        host.effect->processDoubleReplacing (host.effect, ins, outs, (int) out.size());
    for (double s : out)
        ASSERT_TRUE (std::isfinite (s));
}

struct OddCall
{
    const char* name;
    Layout layout;
    int frames;
};

const OddCall oddCalls[] {
    { "no frames", Layout::separate, 0 },
    { "negative frames", Layout::separate, -64 },
    { "lowest frame count", Layout::separate, std::numeric_limits<int>::min() },
    { "no input array", Layout::noInputs, 256 },
    { "no second input", Layout::noSecondInput, 256 },
    { "no output array", Layout::noOutputs, 256 },
    { "no second output", Layout::noSecondOutput, 256 },
};

void PrintTo (const OddCall& c, std::ostream* out)
{
    *out << c.name;
}

class CarelessCall : public ::testing::TestWithParam<OddCall>
{};

TEST_P (CarelessCall, LeavesThePlugInWorking)
{
    const auto& c = GetParam();
    RawHost host;
    ASSERT_NE (host.effect, nullptr);
    host.start (44100.0f, 256);
    for (int i = 0; i < 3; ++i)
        for (const auto& channel : host.process (c.layout, c.frames))
            for (float s : channel)
                ASSERT_TRUE (std::isfinite (s));

    for (int i = 0; i < 40; ++i)
        host.process (Layout::separate, 256);
    EXPECT_TRUE (hasNoteOn (host.midi));
    EXPECT_EQ (host.eventsOutsideTheirCall, 0);
}

INSTANTIATE_TEST_SUITE_P (CarelessHost, CarelessCall, ::testing::ValuesIn (oddCalls), rowName<OddCall>);

TEST (CarelessHost, ParameterValuesAreFiniteAndInRange)
{
    constexpr int confidence = 0, wet = 9, transpose = 19;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int index;
        float value;
        float expected; // NaN: the value before stays
    };
    const std::vector<Case> table {
        { confidence, nan, nan },   { confidence, inf, nan },    { confidence, -inf, nan },
        { confidence, 1.5f, 1.0f }, { confidence, -0.5f, 0.0f }, { confidence, 0.75f, 0.75f },
        { wet, nan, nan },          { wet, -1.0f, 0.0f },        { wet, 1.0e30f, 1.0f },
        { wet, 0.75f, 0.75f },      { transpose, nan, nan },     { transpose, 2.0f, 1.0f },
        { transpose, -3.0f, 0.0f },
    };

    RawHost host;
    ASSERT_NE (host.effect, nullptr);
    for (const auto& c : table)
    {
        host.effect->setParameter (host.effect, c.index, 0.25f);
        const auto before = host.effect->getParameter (host.effect, c.index);
        host.effect->setParameter (host.effect, c.index, c.value);
        const auto expected = std::isnan (c.expected) ? before : c.expected;
        EXPECT_EQ (host.effect->getParameter (host.effect, c.index), expected) << c.index << " set to " << c.value;
    }

    // Values typed into a host's parameter view: a text that reads as no
    // finite number changes nothing, and the rest is clamped to the range.
    constexpr int gain = 1, pitchBendRange = 17;
    struct Text
    {
        int index;
        const char* text;
        float expected; // NaN: the value before stays
    };
    const std::vector<Text> texts {
        { pitchBendRange, "nan", nan },
        { pitchBendRange, "-NaN", nan },
        { pitchBendRange, "inf", nan },
        { pitchBendRange, "-inf", nan },
        { pitchBendRange, "1e999", nan },
        { pitchBendRange, "1e30", 1.0f },
        { pitchBendRange, "-5", 0.0f },
        { pitchBendRange, "1", 0.5f },
        { pitchBendRange, "1.5 semitones", 0.75f },
        { confidence, "nan", nan },
        { confidence, "6", 1.0f },
        { gain, "nan", nan },
        { gain, "0.01", 0.0f },
        { transpose, "nan", nan },
        { transpose, "7", 43.0f / 72.0f },
        { wet, "nan", nan },
        { wet, "on", 1.0f },
    };
    for (const auto& t : texts)
    {
        host.effect->setParameter (host.effect, t.index, 0.25f);
        const auto before = host.effect->getParameter (host.effect, t.index);
        host.dispatch (op::string2Parameter, t.index, 0, const_cast<char*> (t.text));
        const auto expected = std::isnan (t.expected) ? before : t.expected;
        EXPECT_FLOAT_EQ (host.effect->getParameter (host.effect, t.index), expected)
            << t.index << " typed as " << t.text;
    }
}

// Notes held when bypass begins, or when the plug-in is switched off and on,
// end in the first call that has frames: a host may drop events in a call of
// none, and the note would then hang.
TEST (CarelessHost, HeldNotesEndInTheFirstCallWithFrames)
{
    const Call bypassOn { op::setBypass, 1, 0.0f };
    const std::vector<std::pair<const char*, std::vector<Call>>> rows {
        { "bypass begins", { bypassOn } },
        { "switched off and on", { switchOff, switchOn } },
    };
    for (const auto& [name, calls] : rows)
    {
        SCOPED_TRACE (name);
        RawHost host;
        ASSERT_NE (host.effect, nullptr);
        host.start (44100.0f, 256);
        for (int i = 0; i < 40 && ! hasNoteOn (host.midi); ++i)
            host.process (Layout::separate, 256);
        ASSERT_TRUE (hasNoteOn (host.midi));
        const auto held =
            std::find_if (host.midi.rbegin(), host.midi.rend(), [] (const Midi& m) { return m.status == 0x90; })->data1;

        host.midi.clear();
        for (const auto& c : calls)
            host.dispatch (c.opcode, 0, c.value, nullptr, c.opt);
        for (int i = 0; i < 3; ++i)
            host.process (Layout::separate, 0);
        EXPECT_TRUE (host.midi.empty()) << "events in a call of no frames";

        host.process (Layout::separate, 256);
        const auto ended = std::any_of (host.midi.begin(), host.midi.end(), [held = held] (const Midi& m) {
            return m.data1 == held && (m.status == 0x80 || (m.status == 0x90 && m.data2 == 0));
        });
        EXPECT_TRUE (ended) << "note " << held << " was not ended";
        EXPECT_EQ (host.eventsOutsideTheirCall, 0);
    }
}

// Calls that a host makes with the pointer of a plug-in it has closed, through
// the functions it took from it before: each finds nothing and touches nothing.
TEST (CarelessHost, CallsAfterTheCloseTouchNothing)
{
    const std::vector<std::pair<const char*, void (*) (AEffect*, const AEffect&)>> rows {
        { "a second close",
          [] (AEffect* e, const AEffect& f) { EXPECT_EQ (f.dispatcher (e, op::close, 0, 0, nullptr, 0.0f), 0); } },
        { "a question",
          [] (AEffect* e, const AEffect& f) {
              char name[64] = {};
              EXPECT_EQ (f.dispatcher (e, op::getParamName, 0, 0, name, 0.0f), 0);
          } },
        { "an editor's idle call",
          [] (AEffect* e, const AEffect& f) { f.dispatcher (e, op::editIdle, 0, 0, nullptr, 0.0f); } },
        { "a process call",
          [] (AEffect* e, const AEffect& f) {
              std::vector<float> in (256, 0.25f), out (256, 123.0f);
              float* ins[2] = { in.data(), in.data() };
              float* outs[2] = { out.data(), out.data() };
              f.processReplacing (e, ins, outs, 256);
              EXPECT_EQ (out[0], 123.0f) << "the outputs are the host's own again";
          } },
        { "a parameter set", [] (AEffect* e, const AEffect& f) { f.setParameter (e, 0, 0.5f); } },
        { "a parameter read", [] (AEffect* e, const AEffect& f) { EXPECT_EQ (f.getParameter (e, 0), 0.0f); } },
    };
    for (const auto& [name, call] : rows)
    {
        SCOPED_TRACE (name);
        RawHost host;
        ASSERT_NE (host.effect, nullptr);
        host.start (44100.0f, 256);
        host.process (Layout::separate, 256);
        AEffect* stale = host.effect;
        const AEffect functions = *stale;
        host.close();
        call (stale, functions);
    }
}

// ---------------------------------------------------------------------------
// Arrangements: a host that asks for mono runs the plug-in with channel
// arrays of one entry each, and reads how many from the effect.

namespace arrangement
{
constexpr int set = 42;

VstSpeakerArrangement of (int channels)
{
    VstSpeakerArrangement a {};
    a.type = channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
    a.numChannels = channels;
    for (int i = 0; i < channels; ++i)
        a.speakers[i].type = channels == 1 ? kSpeakerM : (i == 0 ? kSpeakerL : kSpeakerR);
    return a;
}

VstIntPtr ask (RawHost& host, int inputs, int outputs)
{
    auto in = of (inputs), out = of (outputs);
    return host.dispatch (set, 0, reinterpret_cast<VstIntPtr> (&in), &out);
}
} // namespace arrangement

struct ArraysRow
{
    const char* name;
    Arrays arrays;
};

const ArraysRow arraysRows[] {
    { "separate arrays", Arrays::separate },
    { "in place", Arrays::inPlace },
    { "outputs and inputs side by side", Arrays::sideBySide },
};

void PrintTo (const ArraysRow& r, std::ostream* out)
{
    *out << r.name;
}

class MonoArrangement : public ::testing::TestWithParam<ArraysRow>
{};

// Told mono, the host reads one input and one output, and only they are
// read and written: on, switched off, bypassed, and back in stereo.
TEST_P (MonoArrangement, IsWhatTheHostIsToldAndGiven)
{
    const auto arrays = GetParam().arrays;
    RawHost host;
    ASSERT_NE (host.effect, nullptr);
    ASSERT_EQ (arrangement::ask (host, 1, 1), 1);
    EXPECT_EQ (host.effect->numInputs, 1);
    EXPECT_EQ (host.effect->numOutputs, 1);
    EXPECT_EQ (host.ioChangedCalls.load(), 1) << "the host is told that the counts changed";

    const auto inputIntact = [&host] {
        return host.heardInputs.size() == 1 && host.heardInputs[0] == host.sentInputs[0];
    };
    host.start (44100.0f, 256);
    for (int i = 0; i < 40; ++i)
    {
        const auto out = host.processExactly (1, 1, 256, arrays);
        ASSERT_EQ (out.size(), 1u);
        ASSERT_TRUE (std::all_of (out[0].begin(), out[0].end(), [] (float x) { return std::isfinite (x); }));
        if (arrays != Arrays::inPlace)
        {
            ASSERT_TRUE (inputIntact()) << "the input was written in call " << i;
        }
    }
    EXPECT_TRUE (hasNoteOn (host.midi));

    // Bypassed, the input comes out as it went in.
    host.dispatch (op::setBypass, 0, 1);
    host.processExactly (1, 1, 256, arrays);
    auto out = host.processExactly (1, 1, 256, arrays);
    EXPECT_EQ (out[0], host.sentInputs[0]);
    host.dispatch (op::setBypass, 0, 0);

    // Switched off, the one output is silent and the input left alone.
    host.dispatch (op::mainsChanged, 0, 0);
    out = host.processExactly (1, 1, 256, arrays);
    EXPECT_TRUE (std::all_of (out[0].begin(), out[0].end(), [] (float x) { return x == 0.0f; }));
    if (arrays != Arrays::inPlace)
    {
        EXPECT_TRUE (inputIntact()) << "the input was silenced with the output";
    }

    // Stereo again: two of each, and the host is told again.
    ASSERT_EQ (arrangement::ask (host, 2, 2), 1);
    EXPECT_EQ (host.effect->numInputs, 2);
    EXPECT_EQ (host.effect->numOutputs, 2);
    EXPECT_EQ (host.ioChangedCalls.load(), 2);
    host.dispatch (op::mainsChanged, 0, 1);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ (host.processExactly (2, 2, 256, arrays).size(), 2u);
    EXPECT_EQ (host.eventsOutsideTheirCall, 0);
}

INSTANTIATE_TEST_SUITE_P (CarelessHost, MonoArrangement, ::testing::ValuesIn (arraysRows), rowName<ArraysRow>);

// A refused arrangement, or one that changes nothing, leaves the counts and
// tells the host nothing.
TEST (CarelessHost, ArrangementsThatChangeNothingTellNothing)
{
    RawHost host;
    ASSERT_NE (host.effect, nullptr);
    EXPECT_EQ (arrangement::ask (host, 1, 2), 0) << "mono in, stereo out is not offered";
    EXPECT_EQ (arrangement::ask (host, 2, 1), 0) << "stereo in, mono out is not offered";
    EXPECT_EQ (arrangement::ask (host, 2, 2), 1);
    EXPECT_EQ (host.effect->numInputs, 2);
    EXPECT_EQ (host.effect->numOutputs, 2);
    EXPECT_EQ (host.ioChangedCalls.load(), 0);
}

// The host's UI thread flips the arrangement while its audio thread
// processes, bypassed and not, with arrays of two that serve either.
TEST (CarelessHost, ArrangementsChangeWhileItProcesses)
{
    for (const bool bypassed : { true, false })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processing");
        RawHost host;
        ASSERT_NE (host.effect, nullptr);
        host.start (44100.0f, 256);
        host.dispatch (op::setBypass, 0, bypassed ? 1 : 0);

        std::atomic<bool> stop { false };
        std::atomic<int> calls { 0 }, nonFinite { 0 };
        std::thread audio ([&] {
            while (! stop)
            {
                for (const auto& channel : host.process (Layout::separate, 32))
                    nonFinite += (int) std::count_if (channel.begin(), channel.end(),
                                                      [] (float s) { return ! std::isfinite (s); });
                ++calls;
            }
        });

        // The race is lost in a moment only: many short calls among many flips.
        constexpr int enoughCalls = 100000;
        const kalto::test::Deadline deadline;
        for (int i = 0; (i < 10000 || calls.load() < enoughCalls) && ! deadline.passed(); ++i)
            arrangement::ask (host, 1 + i % 2, 1 + i % 2);
        stop = true;
        audio.join();

        EXPECT_GE (calls.load(), enoughCalls);
        EXPECT_EQ (nonFinite.load(), 0);
    }
}

// ---------------------------------------------------------------------------
// What a host hands the dispatcher: a null pointer where one is to be read
// or written gets "cannot", and a string is read only as far as VST 2.4
// lets that call's text run.

struct NullPointerCall
{
    const char* name;
    int opcode;
    int index;
    bool valueToo; // the value is a pointer that this row gives
};

const NullPointerCall nullPointerCalls[] {
    { "a can-do query", 51, 0, false },
    { "the state chunk", 23, 0, false },
    { "the program's state chunk", 23, 1, false },
    { "the editor's rectangle", op::editGetRect, 0, false },
    { "the arrangement, no output", 69, 0, true },
    { "the arrangement, neither", 69, 0, false },
    { "an input pin", 33, 0, false },
    { "an output pin", 34, 0, false },
    { "a program name to set", 4, 0, false },
    { "a parameter's text", op::string2Parameter, 0, false },
    { "the editor's parent window", op::editOpen, 0, false },
};

void PrintTo (const NullPointerCall& c, std::ostream* out)
{
    *out << c.name;
}

class NullPointer : public ::testing::TestWithParam<NullPointerCall>
{};

TEST_P (NullPointer, GetsCannotAndChangesNothing)
{
    const auto& c = GetParam();
    RawHost host;
    ASSERT_NE (host.effect, nullptr);
    const auto before = host.effect->getParameter (host.effect, 0);

    VstSpeakerArrangement* input = nullptr;
    const auto value = c.valueToo ? reinterpret_cast<VstIntPtr> (&input) : 0;
    EXPECT_EQ (host.dispatch (c.opcode, c.index, value, nullptr), 0);
    EXPECT_EQ (host.effect->getParameter (host.effect, 0), before);

    host.start (44100.0f, 256);
    for (int i = 0; i < 40; ++i)
        host.process (Layout::separate, 256);
    EXPECT_TRUE (hasNoteOn (host.midi));
}

INSTANTIATE_TEST_SUITE_P (CarelessHost, NullPointer, ::testing::ValuesIn (nullPointerCalls), rowName<NullPointerCall>);

// Texts without their terminator, each in a buffer as long as VST 2.4 lets
// that call's text be, on the heap so that a read past it is caught under
// AddressSanitizer: none is taken, and none is read past its buffer.
TEST (CarelessHost, UnterminatedTextsAreReadOnlyAsFarAsTheirCallAllows)
{
    constexpr int confidence = 0, canDo = 51, setProgramName = 4;
    struct Row
    {
        const char* name;
        int opcode;
        size_t length; // what a host's buffer holds for that call's text
        char fill;
    };
    const std::vector<Row> rows {
        // No length is set for a query; no query is longer than a name.
        { "a can-do query", canDo, 64, 'x' },
        { "a program name", setProgramName, 25, 'x' },
        // As long as the parameter texts the plug-in writes for the host.
        { "a parameter's text", op::string2Parameter, 25, '7' },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        RawHost host;
        ASSERT_NE (host.effect, nullptr);
        host.effect->setParameter (host.effect, confidence, 0.25f);
        const auto before = host.effect->getParameter (host.effect, confidence);

        const auto text = std::make_unique<char[]> (r.length);
        std::fill (text.get(), text.get() + r.length, r.fill);
        EXPECT_EQ (host.dispatch (r.opcode, confidence, 0, text.get()), 0);
        EXPECT_EQ (host.effect->getParameter (host.effect, confidence), before);
    }

    // The same texts with their terminator within the buffer are taken.
    RawHost host;
    ASSERT_NE (host.effect, nullptr);
    std::string query = "bypass";
    EXPECT_EQ (host.dispatch (canDo, 0, 0, query.data()), 1);
    std::string typed (24, ' ');
    typed.replace (0, 3, "4.5");
    EXPECT_EQ (host.dispatch (op::string2Parameter, confidence, 0, typed.data()), 1);
    EXPECT_FLOAT_EQ (host.effect->getParameter (host.effect, confidence), (4.5f - 0.01f) / (5.0f - 0.01f));
}

// ---------------------------------------------------------------------------
// The editor in a window of the host's own, on the X display the test runs on.

int reportXError (Display*, XErrorEvent* e)
{
    // Reported, not fatal: Xlib's default handler would end the process.
    std::fprintf (stderr, "X error %d on request %d\n", (int) e->error_code, (int) e->request_code);
    return 0;
}

class HostWindow
{
public:
    HostWindow (Display* d, int width, int height) : display (d)
    {
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height,
                                      0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);
    }

    ~HostWindow()
    {
        XDestroyWindow (display, window);
        XFlush (display);
    }

    void pump()
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
    }

    Display* display;
    Window window;
};

TEST (CarelessHostEditor, ClosingThePlugInWhateverTheEditorsState)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: CTest runs this under xvfb-run";
    const SilentDefaultPreset silent;
    ASSERT_TRUE (silent.written);

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XSetErrorHandler (reportXError);
    // A bare X server without a window manager has neither atom; the
    // framework's window asks for them.
    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_STATE", False);

    struct EditorSequence
    {
        const char* name;
        int idleCalls;
        bool hostClosesTheEditor;
    };
    const std::vector<EditorSequence> table {
        { "the host closes the editor first", 1, true },
        { "the editor left open after one idle call", 1, false },
        { "the editor left open after idling a while", 4, false },
        { "the editor left open, never idled", 0, false },
    };

    // Closing with a repaint still queued is what goes wrong, and only in
    // some runs of the race: a few rounds of each. An idle call and a pause
    // after it leave the editor's first repaint queued.
    for (int round = 0; round < 8; ++round)
        for (const auto& s : table)
        {
            SCOPED_TRACE (s.name);
            RawHost host;
            ASSERT_NE (host.effect, nullptr);
            host.start (44100.0f, 256);
            host.process (Layout::separate, 256);

            ERect* rect = nullptr;
            host.dispatch (op::editGetRect, 0, 0, &rect);
            ASSERT_NE (rect, nullptr);
            HostWindow parent (display, rect->right - rect->left, rect->bottom - rect->top);
            ASSERT_EQ (host.dispatch (op::editOpen, 0, 0, reinterpret_cast<void*> (parent.window)), 1);

            for (int i = 0; i < s.idleCalls; ++i)
            {
                host.dispatch (op::editIdle);
                parent.pump();
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
            if (s.hostClosesTheEditor)
                host.dispatch (op::editClose);
            host.close();
            parent.pump();
        }

    XCloseDisplay (display);
}
// A host passes its display's scale factor as hosts do, through a vendor
// call. A factor no display has is refused as if never sent, whether the
// editor is open or not: its window keeps the size of the last usable one.
TEST (CarelessHostEditor, OnlyAUsableScaleFactorIsTaken)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: CTest runs this under xvfb-run";
    const SilentDefaultPreset silent;
    ASSERT_TRUE (silent.written);
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XSetErrorHandler (reportXError);

    constexpr int vendorSpecific = 50;
    const auto code = [] (const char* c) {
        return (VstIntPtr) (int32_t) ((uint32_t) (unsigned char) c[0] << 24 | (uint32_t) (unsigned char) c[1] << 16
                                      | (uint32_t) (unsigned char) c[2] << 8 | (uint32_t) (unsigned char) c[3]);
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        float factor;
        bool taken;
    };
    const std::vector<Row> rows {
        { 2.0f, true },  { 50.0f, false }, { 30.0f, false }, { nan, false },   { inf, false },
        { -inf, false }, { 0.0f, false },  { -2.0f, false }, { 1e30f, false }, { 1.5f, true },
        { 4.0f, true },  { 4.5f, false },  { 0.5f, false },  { 1.0f, true },
    };

    RawHost host;
    ASSERT_NE (host.effect, nullptr);
    const auto setFactor = [&] (float factor) {
        return host.dispatch (vendorSpecific, (int) code ("PreS"), code ("AeCs"), nullptr, factor);
    };
    const auto editorWidth = [&host] {
        ERect* rect = nullptr;
        host.dispatch (op::editGetRect, 0, 0, &rect);
        return rect != nullptr ? rect->right - rect->left : -1;
    };

    // Before the editor opens and while it is open.
    for (const bool open : { false, true })
    {
        SCOPED_TRACE (open ? "editor open" : "editor closed");
        std::unique_ptr<HostWindow> parent;
        if (open)
        {
            parent = std::make_unique<HostWindow> (display, 630, 390);
            ASSERT_EQ (host.dispatch (op::editOpen, 0, 0, reinterpret_cast<void*> (parent->window)), 1);
        }
        float usable = 1.0f;
        for (const auto& r : rows)
        {
            SCOPED_TRACE ("factor " + std::to_string (r.factor));
            EXPECT_EQ (setFactor (r.factor), r.taken ? 1 : 0);
            if (r.taken)
                usable = r.factor;
            for (int i = 0; i < 2; ++i)
            {
                host.dispatch (op::editIdle);
                if (parent != nullptr)
                    parent->pump();
            }
            EXPECT_EQ (editorWidth(), (int) std::lround (630.0f * usable));
        }
        if (open)
            host.dispatch (op::editClose);
    }
    host.close();
    XCloseDisplay (display);
}

// ---------------------------------------------------------------------------
// An X server with no window manager, whose atoms nobody has made yet, and a
// host that keeps Xlib's rule that an X error ends the process: the editor
// opens, draws and closes there without one. Its own suite, for a server
// of its own that nothing has used before.

std::atomic<int> bareServerErrors { 0 };

int countXError (Display* display, XErrorEvent* e)
{
    char text[160] = {};
    XGetErrorText (display, e->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error: %s (request %d, resource 0x%lx)\n", text, (int) e->request_code, e->resourceid);
    ++bareServerErrors;
    return 0;
}

TEST (BareXServer, TheEditorOpensWithoutAnXError)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: CTest runs this under xvfb-run";
    const SilentDefaultPreset silent;
    ASSERT_TRUE (silent.written);
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    ASSERT_EQ (XInternAtom (display, "WM_PROTOCOLS", True), (Atom) None) << "this server is not bare";
    // Counted instead of ending the process, for a failure that says why.
    XSetErrorHandler (countXError);

    for (int round = 0; round < 2; ++round)
    {
        RawHost host;
        ASSERT_NE (host.effect, nullptr);
        host.start (44100.0f, 256);
        ERect* rect = nullptr;
        host.dispatch (op::editGetRect, 0, 0, &rect);
        ASSERT_NE (rect, nullptr);
        HostWindow parent (display, rect->right - rect->left, rect->bottom - rect->top);
        ASSERT_EQ (host.dispatch (op::editOpen, 0, 0, reinterpret_cast<void*> (parent.window)), 1);
        for (int i = 0; i < 4; ++i)
        {
            host.dispatch (op::editIdle);
            host.process (Layout::separate, 256);
            parent.pump();
        }
        host.dispatch (op::editClose);
        host.close();
        parent.pump();
    }
    XSync (display, False);
    EXPECT_EQ (bareServerErrors.load(), 0);
    XCloseDisplay (display);
}
} // namespace
