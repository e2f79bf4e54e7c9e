// The built plug-in, loaded with dlopen and driven through the bare VST 2.4
// ABI by a host callback of our own: what any host sees, with no framework
// code of ours on the host side.

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include "tests/support/WaitUntil.h"
#include "tools/kalto-host/Vst24Numbers.h"

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
namespace op = kalto::vst24::op;
namespace pin = kalto::vst24::pin;
namespace host = kalto::vst24::hostOp;

using EntryPoint = AEffect* (*) (audioMasterCallback);

// Holds what the host callback saw during one test, so a test can inspect the plug-in's traffic to
// the host and set how the host answers the version query.
struct HostRecord
{
    // Counts every event in each processEvents call, whatever its type, so it can exceed the size
    // of midi.
    int midiEventsReceived = 0;
    // Only events of kVstMidiType are stored here, with deltaFrames kept relative to the block
    // they came in.
    std::vector<std::array<int, 4>> midi; // delta frames, status, data 1, data 2
    int processEventsCalls = 0;
    // 2400 is the VST 2.4 version number a host reports; a test may set another value before the
    // plug-in is created.
    VstIntPtr versionAnswer = 2400;
};

// The callback gets no context pointer, so it reaches the current test's record through this
// global; SetUp sets it and TearDown clears it. While it is null, the callback records nothing and
// still answers the version query with 2400.
HostRecord* record = nullptr;

VstIntPtr VSTCALLBACK hostCallback (AEffect*, int opcode, int, VstIntPtr, void* ptr, float)
{
    if (opcode == host::version)
        return record != nullptr ? record->versionAnswer : 2400;

    // The event list is read only while the callback runs, so its contents are copied out here.
    if (opcode == host::processEvents && record != nullptr && ptr != nullptr)
    {
        ++record->processEventsCalls;
        const auto* events = static_cast<VstEvents*> (ptr);
        record->midiEventsReceived += events->numEvents;
        for (int i = 0; i < events->numEvents; ++i)
        {
            const auto* e = reinterpret_cast<const VstMidiEvent*> (events->events[i]);
            // Events of other types are counted above but not stored.
            if (e->type == kVstMidiType)
                record->midi.push_back (
                    { e->deltaFrames, (unsigned char) e->midiData[0], e->midiData[1], e->midiData[2] });
        }
    }
    return 0;
}

class VstAbi : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW resolves every symbol at load time, so a broken build fails here, once for the
        // whole suite, rather than at the first call; the dlerror text explains why.
        library = dlopen (KALTO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
    }

    // Only the pointer is dropped; the library is not passed to dlclose, so the process keeps the
    // plug-in loaded.
    static void TearDownTestSuite()
    {
        // The plug-in's framework keeps singletons alive for the process; it is
        // never unloaded by hosts either.
        library = nullptr;
    }

    // The record must point at this fixture before the entry point runs, because the plug-in may
    // call the host while it is being created and opened.
    void SetUp() override
    {
        record = &hostRecord;
        effect = open ("VSTPluginMain");
        ASSERT_NE (effect, nullptr);
    }

    void TearDown() override
    {
        if (effect != nullptr)
        {
            // Each instance gets exactly one close, and only when creation succeeded, so a failed
            // SetUp leaves nothing to close.
            dispatch (op::close);
            effect = nullptr;
        }
        record = nullptr;
    }

    // Returns null when the library lacks the named symbol; the tests call the result directly, so
    // they expect the symbol to exist.
    static EntryPoint entry (const char* name) { return reinterpret_cast<EntryPoint> (dlsym (library, name)); }

    // Creates an instance through the given entry point and sends the open opcode. It returns null
    // when the symbol is missing or the plug-in declines the host.
    AEffect* open (const char* entryName)
    {
        auto main = entry (entryName);
        if (main == nullptr)
            return nullptr;
        AEffect* e = main (hostCallback);
        if (e != nullptr)
            e->dispatcher (e, op::open, 0, 0, nullptr, 0.0f);
        return e;
    }

    // Requires an open effect; every helper that talks to the plug-in goes through here.
    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    // The buffer starts zeroed, so a plug-in that writes nothing gives an empty string, and the
    // result stops at the first null byte.
    std::string text (int opcode, int index = 0)
    {
        std::array<char, 256> buffer {};
        dispatch (opcode, index, 0, buffer.data());
        return buffer.data();
    }

    // The sample rate and block size are set before mainsChanged with value 1 turns processing on,
    // which is the order hosts use.
    void startProcessing (float rate, int block)
    {
        dispatch (op::setSampleRate, 0, 0, nullptr, rate);
        dispatch (op::setBlockSize, 0, block);
        dispatch (op::mainsChanged, 0, 1);
    }

    // Processes the next stereo block of a steady 440 Hz tone and returns the outputs.
    std::array<std::vector<float>, 2> processTone (int n)
    {
        const auto start = samplesPlayed;
        // The counter advances before the loop, so the next call continues the sine where this
        // block ended and the tone has no jump at block edges.
        samplesPlayed += n;
        std::array<std::vector<float>, 2> in, out;
        for (int ch = 0; ch < 2; ++ch)
        {
            in[(size_t) ch].resize ((size_t) n);
            // Outputs start at 123.0, a value the plug-in would not produce, so an output it
            // leaves unwritten shows up in the comparisons.
            out[(size_t) ch].assign ((size_t) n, 123.0f);
            for (int i = 0; i < n; ++i)
                in[(size_t) ch][(size_t) i] =
                    0.5f * (float) std::sin (6.283185307179586 * 440.0 * (double) (start + i) / 44100.0 + ch);
        }
        float* ins[2] = { in[0].data(), in[1].data() };
        float* outs[2] = { out[0].data(), out[1].data() };
        effect->processReplacing (effect, ins, outs, n);
        // The input is kept so that tests can compare the output of the last block against it, as
        // the bypass test does.
        lastInput = in;
        return out;
    }

    static VstSpeakerArrangement arrangement (int type, int channels)
    {
        VstSpeakerArrangement a {};
        a.type = type;
        a.numChannels = channels;
        for (int i = 0; i < channels; ++i)
            a.speakers[i].type = channels == 1 ? kSpeakerM : (i == 0 ? kSpeakerL : kSpeakerR);
        return a;
    }

    // Shared by every test in the suite and set once in SetUpTestSuite; each test gets its own
    // effect and record.
    static inline void* library = nullptr;
    HostRecord hostRecord;
    AEffect* effect = nullptr;
    std::array<std::vector<float>, 2> lastInput;
    long samplesPlayed = 0;
};

TEST_F (VstAbi, BothEntryPointsGiveThePlugIn)
{
    // The second instance comes from the other entry point and is not the fixture's, so TearDown
    // does not close it and the test closes it itself.
    AEffect* second = open ("main_macho");
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, effect);
    EXPECT_EQ (second->uniqueID, effect->uniqueID);
    second->dispatcher (second, op::close, 0, 0, nullptr, 0.0f);
}

TEST_F (VstAbi, HostWithoutVstVersionGetsNoPlugIn)
{
    // With the version answer at 0, the entry point must refuse to create an instance at all.
    hostRecord.versionAnswer = 0;
    EXPECT_EQ (entry ("VSTPluginMain") (hostCallback), nullptr);
}

TEST_F (VstAbi, EffectFieldsCarryTheIdentity)
{
    EXPECT_EQ (effect->magic, kEffectMagic);
    // CCONST packs the four characters into the 32-bit unique ID that hosts use to recognise the
    // plug-in.
    EXPECT_EQ (effect->uniqueID, CCONST ('K', 'A', 'V', 'Y'));
    EXPECT_EQ (effect->version, 100);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->numPrograms, 1);
    EXPECT_EQ (effect->numParams, 26);
    EXPECT_EQ (effect->initialDelay, 0);
    EXPECT_TRUE (effect->flags & effFlagsHasEditor);
    EXPECT_TRUE (effect->flags & effFlagsCanReplacing);
    EXPECT_TRUE (effect->flags & effFlagsProgramChunks);
    EXPECT_FALSE (effect->flags & effFlagsCanDoubleReplacing);
    EXPECT_FALSE (effect->flags & effFlagsIsSynth);
}

TEST_F (VstAbi, DispatcherAnswersTheFixedQuestions)
{
    EXPECT_EQ (text (op::getEffectName), "Kalto_Vyn");
    EXPECT_EQ (text (op::getProductString), "Kalto_Vyn");
    EXPECT_EQ (text (op::getVendorString), "Kalto Music");
    EXPECT_EQ (dispatch (op::getVendorVersion), 100);
    EXPECT_EQ (dispatch (op::getPlugCategory), 1);
    EXPECT_EQ (dispatch (op::getVstVersion), 2400);
    EXPECT_EQ (dispatch (op::getTailSize), 0);
    // It sends on every channel and takes MIDI on none.
    EXPECT_EQ (dispatch (op::getNumMidiOutputChannels), 16);
    EXPECT_EQ (dispatch (op::getNumMidiInputChannels), 0);
}

TEST_F (VstAbi, CanDoTable)
{
    const std::vector<std::pair<const char*, VstIntPtr>> cases {
        { "receiveVstEvents", -1 },
        { "receiveVstMidiEvent", -1 },
        { "receiveVstMidiEvents", -1 },
        { "sendVstEvents", 1 },
        { "sendVstMidiEvent", 1 },
        { "sendVstMidiEvents", 1 },
        { "receiveVstTimeInfo", 1 },
        { "conformsToWindowRules", 1 },
        { "bypass", 1 },
        { "openCloseAnyThread", -1 },
        { "MPE", 0 },
        { "noSuchCapability", 0 },
    };
    // In the VST convention, 1 means yes, -1 means no and 0 means it does not know, so an unknown
    // query such as noSuchCapability must get 0.
    for (const auto& [query, answer] : cases)
        EXPECT_EQ (dispatch (op::canDo, 0, 0, const_cast<char*> (query)), answer) << query;
}

TEST_F (VstAbi, OneProgramWithAnEmptyNameThatCannotChange)
{
    EXPECT_EQ (dispatch (op::getProgram), 0);
    EXPECT_EQ (text (op::getProgramName), "");
    EXPECT_EQ (text (op::getProgramNameIndexed, 0), "");

    char newName[] = "Renamed";
    // Renaming the program and selecting program 0 must change neither the index nor the empty
    // name.
    dispatch (op::setProgramName, 0, 0, newName);
    dispatch (op::setProgram, 0, 0);
    EXPECT_EQ (dispatch (op::getProgram), 0);
    EXPECT_EQ (text (op::getProgramName), "");
}

TEST_F (VstAbi, StateChunkIsEmptyAndIgnoredOnRestore)
{
    for (int programOnly = 0; programOnly <= 1; ++programOnly)
    {
        // The only requirement here is that the call returns a chunk size of 0, for the bank chunk
        // (index 0) and the program chunk (index 1).
        void* data = reinterpret_cast<void*> (0x1);
        EXPECT_EQ (dispatch (op::getChunk, programOnly, 0, &data), 0) << programOnly;
    }

    std::vector<float> before;
    for (int i = 0; i < effect->numParams; ++i)
        before.push_back (effect->getParameter (effect, i));

    // Whatever chunk bytes the host hands back, the restore must leave every parameter value and
    // the program name unchanged.
    std::array<unsigned char, 64> junk {};
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = (unsigned char) (i * 37u + 11u);
    for (int programOnly = 0; programOnly <= 1; ++programOnly)
        dispatch (op::setChunk, programOnly, (VstIntPtr) junk.size(), junk.data());

    for (int i = 0; i < effect->numParams; ++i)
        EXPECT_EQ (effect->getParameter (effect, i), before[(size_t) i]) << i;
    EXPECT_EQ (text (op::getProgramName), "");
}

// Each pin is named by its number and active; the two of a stereo
// arrangement are a stereo pair, the one of a mono arrangement is not.
TEST_F (VstAbi, PinsAreNamedByNumberActiveAndPaired)
{
    // Stereo, the default, is checked first; then both sides are set to mono, with the value and
    // the pointer both naming the same arrangement.
    for (const int channels : { 2, 1 })
    {
        if (channels == 1)
        {
            auto mono = arrangement (kSpeakerArrMono, 1);
            ASSERT_EQ (dispatch (op::setSpeakerArrangement, 0, (VstIntPtr) &mono, &mono), 1);
        }
        for (int opcode : { op::getInputProperties, op::getOutputProperties })
        {
            for (int index = 0; index < channels; ++index)
            {
                SCOPED_TRACE (std::to_string (channels) + " channels, pin " + std::to_string (index));
                VstPinProperties properties {};
                EXPECT_EQ (dispatch (opcode, index, 0, &properties), 1);
                EXPECT_STREQ (properties.label, std::to_string (index + 1).c_str());
                EXPECT_TRUE (properties.flags & pin::isActive);
                EXPECT_EQ ((properties.flags & pin::isStereo) != 0, channels == 2);
            }
            VstPinProperties beyond {};
            // An index equal to the channel count is one past the last pin and must be answered
            // with 0.
            EXPECT_EQ (dispatch (opcode, channels, 0, &beyond), 0);
        }
    }
}

TEST_F (VstAbi, ParameterNamesAndDefaultsByIndex)
{
    struct Expected
    {
        const char* name;
        float normalised;
    };
    // Normalised defaults computed in single precision, as the host sees them.
    const std::array<Expected, 26> table { {
        { "confidence", (0.78f - 0.01f) / (5.0f - 0.01f) },
        { "gain", (0.23f - 0.01f) / (0.99f - 0.01f) },
        { "bends", 0.0f },
        { "legato", 0.0f },
        { "convFilter", 1.0f },
        { "Channel2", 1.0f },
        { "Channel2", 0.0f },
        { "Guitar", 1.0f },
        { "Bass", 0.0f },
        { "Wet", 0.0f },
        { "On", 0.0f },
        { "Gain", 0.25f },
        { "Filter", 0.5f },
        { "Comp", 0.0f },
        { "Key", 2.0f / 100.0f },
        { "Mode", 1.0f / 100.0f },
        { "Port", 1.0f / 100.0f },
        { "PitchBendRange", 1.0f },
        { "VelocityLimit", 1.0f },
        { "Transpose", 0.5f },
        { "SynthSound", 2.0f / 6.0f },
        { "Chord0", 0.5f },
        { "Chord1", 0.5f },
        { "Chord2", 0.5f },
        { "Chord3", 0.5f },
        { "Chord4", 0.5f },
    } };

    // Normalised means (value - min) / (max - min) in float. For example, confidence gives 0.77 /
    // 4.99 ≈ 0.1543 and gain gives 0.22 / 0.98 ≈ 0.2245.
    for (int i = 0; i < 26; ++i)
    {
        EXPECT_EQ (text (op::getParamName, i), table[(size_t) i].name) << i;
        EXPECT_FLOAT_EQ (effect->getParameter (effect, i), table[(size_t) i].normalised) << i;
    }
}

TEST_F (VstAbi, HostSetsNormalisedValues)
{
    constexpr int transpose = 19, wet = 9;

    // 0.49 × 72 = 35.28, so the stored value snaps to the nearest step, 35/72, and is displayed as
    // -1.
    effect->setParameter (effect, transpose, 0.49f);
    EXPECT_EQ (text (op::getParamDisplay, transpose), "-1");
    EXPECT_FLOAT_EQ (effect->getParameter (effect, transpose), 35.0f / 72.0f);

    // A Bool keeps what the host stores; on from 0.5 upwards.
    effect->setParameter (effect, wet, 0.5f);
    EXPECT_EQ (text (op::getParamDisplay, wet), "On");
    EXPECT_FLOAT_EQ (effect->getParameter (effect, wet), 0.5f);
    effect->setParameter (effect, wet, 0.4999f);
    EXPECT_EQ (text (op::getParamDisplay, wet), "Off");
}

TEST_F (VstAbi, ProcessingTurnsAToneIntoMidiAndPiano)
{
    // 40 blocks of 256 samples make 10240 samples, about 0.23 s at 44100 Hz, which is enough for a
    // note to be detected and played.
    startProcessing (44100.0f, 256);
    float loudest = 0.0f;
    for (int block = 0; block < 40; ++block)
        for (const auto& channel : processTone (256))
            for (float s : channel)
                loudest = std::max (loudest, std::abs (s));

    // A4 once, at the first sample of its block, on channel 1; the Piano plays it.
    ASSERT_FALSE (hostRecord.midi.empty());
    const auto first = hostRecord.midi.front();
    // Note 69 is A4, and 0x90 is a note-on on channel 1; a velocity above 0 rules out a note-off
    // written as a note-on.
    EXPECT_EQ (first[0], 0);
    EXPECT_EQ (first[1], 0x90);
    EXPECT_EQ (first[2], 69);
    EXPECT_GT (first[3], 0);
    for (const auto& m : hostRecord.midi)
        EXPECT_EQ (m[0], 0);
    // The loudest sample is taken over both output channels and every block, so the check only
    // shows that something audible came out.
    EXPECT_GT (loudest, 0.01f);
}

TEST_F (VstAbi, HostBypassPassesTheInputThrough)
{
    startProcessing (44100.0f, 256);
    // With bypass on, each output must equal its input sample for sample, and no MIDI may reach
    // the host.
    dispatch (op::setBypass, 0, 1);

    const auto out = processTone (256);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (out[(size_t) ch], lastInput[(size_t) ch]) << ch;
    EXPECT_EQ (hostRecord.midiEventsReceived, 0);

    // Switched back on, the input is no longer what comes out.
    dispatch (op::setBypass, 0, 0);
    const auto after = processTone (256);
    // Only the left channel is compared once bypass is off again.
    EXPECT_NE (after[0], lastInput[0]);
}

// A host's choice of "Raw Guitar" while the plug-in runs, with no editor
// open: the input passes as it came once the plug-in's own message thread
// has loaded the choice, with nothing of the Piano left on top of it.
TEST_F (VstAbi, AnInstrumentTheHostChoosesWhileRunningIsWhatPlays)
{
    constexpr int synthSound = 20;
    constexpr float rawGuitar = 5.0f / 6.0f;
    startProcessing (44100.0f, 256);
    for (int block = 0; block < 20; ++block)
        processTone (256);

    effect->setParameter (effect, synthSound, rawGuitar);
    // Each call plays one more block. waitUntil keeps polling until the output equals the input,
    // and the next 20 blocks must still pass it, showing the choice stays in effect.
    const auto passesTheInput = [this] {
        const auto out = processTone (256);
        return out == lastInput;
    };
    EXPECT_TRUE (kalto::test::waitUntil (passesTheInput));
    for (int block = 0; block < 20; ++block)
        EXPECT_TRUE (passesTheInput()) << block;
}

// The counts the host reads follow the arrangement it asked for.
TEST_F (VstAbi, HostMayAskForMonoOrStereo)
{
    auto mono = arrangement (kSpeakerArrMono, 1);
    auto stereo = arrangement (kSpeakerArrStereo, 2);
    // The numInputs and numOutputs fields in AEffect must change along with the accepted
    // arrangement, in both directions.
    EXPECT_EQ (dispatch (op::setSpeakerArrangement, 0, (VstIntPtr) &mono, &mono), 1);
    EXPECT_EQ (effect->numInputs, 1);
    EXPECT_EQ (effect->numOutputs, 1);
    EXPECT_EQ (dispatch (op::setSpeakerArrangement, 0, (VstIntPtr) &stereo, &stereo), 1);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
}
} // namespace
