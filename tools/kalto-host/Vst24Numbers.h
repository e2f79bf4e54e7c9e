#pragma once

// The numbers of the VST 2.4 binary interface as a host sends and reads them,
// for the project's host and its tests. The plug-in's entry layer names the
// ones it needs in a header of its own, on purpose: the conformance tests
// check the plug-in against this spelling, not against the plug-in's.
//
// Where they come from: the values of Debian's fst enums (fst-dev), which
// number the opcodes in the interface's order, except for setBypass,
// getTailSize and the MIDI channel counts, which fst lists without a number;
// those are the numbers hosts send for them.

namespace kalto::vst24
{
// The plug-in's dispatcher opcodes.
namespace op
{
constexpr int open = 0;
constexpr int close = 1;
constexpr int setProgram = 2;
constexpr int getProgram = 3;
constexpr int setProgramName = 4;
constexpr int getProgramName = 5;
constexpr int getParamDisplay = 7;
constexpr int getParamName = 8;
constexpr int setSampleRate = 10;
constexpr int setBlockSize = 11;
constexpr int mainsChanged = 12;
constexpr int editGetRect = 13;
constexpr int editOpen = 14;
constexpr int editClose = 15;
constexpr int editIdle = 19;
constexpr int getChunk = 23;
constexpr int setChunk = 24;
constexpr int string2Parameter = 27;
constexpr int getProgramNameIndexed = 29;
constexpr int getInputProperties = 33;
constexpr int getOutputProperties = 34;
constexpr int getPlugCategory = 35;
constexpr int setSpeakerArrangement = 42;
constexpr int setBypass = 44;
constexpr int getEffectName = 45;
constexpr int getVendorString = 47;
constexpr int getProductString = 48;
constexpr int getVendorVersion = 49;
constexpr int canDo = 51;
constexpr int getTailSize = 52;
constexpr int getVstVersion = 58;
constexpr int getNumMidiInputChannels = 78;
constexpr int getNumMidiOutputChannels = 79;
} // namespace op

// The host callback's opcodes.
namespace hostOp
{
constexpr int version = 1;
constexpr int processEvents = 8;
constexpr int ioChanged = 13;
} // namespace hostOp

// VstPinProperties::flags.
namespace pin
{
constexpr int isActive = 1;
constexpr int isStereo = 2;
} // namespace pin
} // namespace kalto::vst24
