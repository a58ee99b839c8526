// Maps the VST2 interface headers JUCE expects onto fst's free reimplementation.
//
// Two of fst's records are smaller than the code on both sides of the interface expects:
// - VstSpeakerArrangement::speakers is a flexible array, but JUCE sizes the record as if it
//   held eight speakers (it allocates (n - 8) extra entries on top of sizeof);
// - VstPinProperties ends after shortLabel, but writers fill shortLabel with one byte more
//   than its eight and hosts pass a record with 48 reserved bytes after it.
// Left as is, both overrun their memory. The macros below widen the two records at their end,
// keeping every field offset, and are undone at once so no other code sees them.
//
// fst also does not know the values of the output and input pin flags and defines all three as 0,
// so a plug-in would report unflagged mono pins and a host could never see a stereo pin. fst's
// three constants are renamed out of the way while it is read, and the interface's real values
// take their names.
//
// Likewise fst gives five dispatcher opcodes numbers of its own (100000 and up), where hosts send
// the interface's numbers: renamed while fst is read, they get the real ones below, so a host's
// bypass, tail-size, key and MIDI-channel requests reach the plug-in.
#pragma once

#define FST2VST 1
#define speakers speakers[8]; char velmarSpeakerTail_
#define shortLabel shortLabel[8]; char velmarPinReserved_[40]; char velmarPinTail_
#define kVstPinIsActive velmarFstPinIsActive_
#define kVstPinIsStereo velmarFstPinIsStereo_
#define kVstPinUseSpeaker velmarFstPinUseSpeaker_
#define effSetBypass velmarFstSetBypass_
#define effGetTailSize velmarFstGetTailSize_
#define effKeysRequired velmarFstKeysRequired_
#define effGetNumMidiInputChannels velmarFstGetNumMidiInputChannels_
#define effGetNumMidiOutputChannels velmarFstGetNumMidiOutputChannels_
#include <pluginterfaces/fst/fst.h>
#undef speakers
#undef shortLabel
#undef kVstPinIsActive
#undef kVstPinIsStereo
#undef kVstPinUseSpeaker
#undef effSetBypass
#undef effGetTailSize
#undef effKeysRequired
#undef effGetNumMidiInputChannels
#undef effGetNumMidiOutputChannels

/** VstPinProperties::flags, with the values of the VST 2.4 interface. */
enum VelmarVstPinFlags : int
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

/** The dispatcher opcodes fst numbers wrongly, with the values of the VST 2.4 interface. */
enum VelmarVstEffectOpcodes : int
{
    effSetBypass = 44,
    effGetTailSize = 52,
    effKeysRequired = 57,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79
};

static_assert (sizeof (VstSpeakerProperties) == 112, "fst speaker record changed size");
static_assert (offsetof (VstSpeakerArrangement, speakers) == 8, "fst speaker arrangement layout changed");
static_assert (sizeof (VstSpeakerArrangement) == 8 + 8 * sizeof (VstSpeakerProperties),
               "VstSpeakerArrangement must hold eight speakers");
static_assert (offsetof (VstPinProperties, shortLabel) == 72 && sizeof (VstPinProperties) == 128,
               "VstPinProperties must keep its reserved tail");
