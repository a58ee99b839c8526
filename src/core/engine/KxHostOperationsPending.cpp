// Host operations that have no implementation of their own yet. Each does nothing and returns
// what the operation gives for an unknown control id: 0, 0.0, false, a null pointer or an empty
// var. An engine therefore runs against a host without controls or services. The groups follow the
// modules that will own them.

#include "KxHost.h"

//==============================================================================
// Host services that wait for the about box and the toolbar's engine items.
void KxHost::ShowAboutBox() {}
void KxHost::AddControlToToolbar (int) {}

//==============================================================================
// Keyboard.
int KxHost::CreateKeyboard (KxModuleControl*, int) { return 0; }
void KxHost::SetKeyboardColours (int, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32, juce::uint32) {}
void KxHost::SetKeyboardKeySizes (int, float, float, float) {}
void KxHost::SetKeyboardRange (int, int, int) {}
void KxHost::SetKeyboardScrollButtonsVisible (int, bool) {}
void KxHost::SetKeyboardScrollButtonWidth (int, int) {}
void KxHost::SetKeyboardVelocity (int, float, bool) {}
void KxHost::SetKeyboardMidiChannel (int, int) {}
bool KxHost::IsKeyboardNoteOn (int, int, int) { return false; }
void KxHost::KeyboardNoteOn (int, int, int, float) {}
void KxHost::KeyboardNoteOff (int, int, int, float) {}
void KxHost::KeyboardAllNotesOff (int, int) {}
void KxHost::SetKeyboardNoteText (int, int, const char*) {}
void KxHost::ClearKeyboardNoteText (int, int) {}
void KxHost::ClearKeyboardNoteTexts (int) {}
void KxHost::SetKeyboardKeyPressForNote (int, int, int) {}
void KxHost::RemoveKeyboardKeyPressForNote (int, int) {}
void KxHost::SetKeyboardKeyPressBaseOctave (int, int) {}
void KxHost::SetKeyboardShowKeyPresses (int, bool) {}
void KxHost::SetKeyboardOctaveForMiddleC (int, int) {}
int KxHost::GetKeyboardOctaveForMiddleC (int) { return 0; }
void KxHost::SetKeyboardOrientation (int, int) {}
void KxHost::SendMidiToKeyboard (int, const juce::MidiBuffer*) {}

//==============================================================================
// Sound.
int KxHost::CreateSound (KxModuleControl*) { return 0; }
bool KxHost::LoadSoundData (int, const void*, int) { return false; }
bool KxHost::LoadSoundFile (int, const char*) { return false; }
bool KxHost::LoadSoundResource (int, const char*) { return false; }
bool KxHost::LoadSoundSamples (int, const float*, const float*, int, int) { return false; }
const char* KxHost::GetSoundMetadata (int, const char*) { return nullptr; }
int KxHost::RenderSound (int, int, float*, float*) { return 0; }
int KxHost::GetSoundLength (int) { return 0; }
double KxHost::GetSoundSampleRate (int) { return 0.0; }
void KxHost::SetSoundResampling (int, bool) {}
bool KxHost::IsSoundStereo (int) { return false; }
int KxHost::GetSoundPosition (int) { return 0; }
bool KxHost::SetSoundPosition (int, int) { return false; }
bool KxHost::IsSoundLooping (int) { return false; }
void KxHost::SetSoundLooping (int, bool) {}
bool KxHost::IsSoundPlaying (int) { return false; }
void KxHost::PlaySound (int, bool) {}
void KxHost::StopSound (int) {}
void KxHost::SetSoundOutputRate (int, double) {}

//==============================================================================
// Sound view.
int KxHost::CreateSoundView (KxModuleControl*, bool, int) { return 0; }
void KxHost::SetSoundViewColours (int, int, int, int, int, int, int, int, int, int, int, int, int) {}
void KxHost::SetSoundViewPlayedColour (int, int, int, int, int) {}
void KxHost::SetSoundViewWaveColour (int, int, int, int, int) {}
void KxHost::SetSoundViewBackgroundColour (int, int, int, int, int) {}
void KxHost::SetSoundViewFourthColour (int, int, int, int, int) {}

//==============================================================================
// Canvas.
int KxHost::CreateCanvas (KxModuleControl*, int, int) { return 0; }
void KxHost::SetCanvasDoubleResolution (int, bool) {}
void KxHost::RepaintCanvas (int) {}
void KxHost::RepaintCanvasArea (int, int, int, int, int) {}

//==============================================================================
// Jacks.
void KxHost::AddJackToMultiJack (int, int) {}
int KxHost::CreateMultiJack (KxModuleControl*, int) { return 0; }

//==============================================================================
