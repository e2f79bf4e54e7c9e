#pragma once

// The VST 2.4 numbers the plug-in's entry layer needs beyond fst's: opcodes
// fst gives placeholders of its own (from 100000 up, so a host's request for
// them would never be recognised), and pin flags it defines as 0. These are
// the numbers hosts send and read (fst lists them, unnumbered, in the
// interface's order); the entry layer translates between them and the
// client's. The project's host and its tests spell them apart, so that they
// check the plug-in against an independent spelling.

namespace kaltoVst24
{
// Plug-in opcodes.
constexpr int setBypass = 44;
constexpr int getTailSize = 52;
constexpr int keysRequired = 57;
constexpr int getNumMidiInputChannels = 78;
constexpr int getNumMidiOutputChannels = 79;

// Host opcodes: the plug-in's channel counts changed.
constexpr int hostIOChanged = 13;

// VstPinProperties::flags.
constexpr int pinIsActive = 1;
constexpr int pinIsStereo = 2;
constexpr int pinUseSpeaker = 4;
} // namespace kaltoVst24
