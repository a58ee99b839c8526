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
