#pragma once

// Notification codes the host sends to an engine. The numbers are part of the binary contract.
// Arguments an opcode does not use are passed as 0, 0.0 or null. Unscoped, so a code passes
// straight to the int opcode parameter of Dispatch; write it qualified, KxModuleOpcode::Panic.
enum KxModuleOpcode : int
{
    // KxModuleControl::Dispatch, sent to one control's own object.
    SoundPlayed = 11,           // a sound control or sound view starts playing
    SoundStopped = 12,          // it stops
    ButtonPressed = 13,
    ButtonDragEntered = 14,     // p = KxModuleControl of the button where the drag began
    ButtonDragExited = 15,      // p as for ButtonDragEntered
    ButtonReleased = 16,
    LabelTextEdited = 17,       // p = the text in the control record (after SetEditedText)
    ScrollbarMoved = 18,        // a = new position (also in the control record)

    // KxModule::Dispatch. Only KeyPressed uses the result.
    FileDropped = 22,           // p = full path of the dropped file
    BeginStateLoad = 23,        // b = 1 while a host-provided state or the last preset is restored
    EndStateLoad = 24,
    KeyPressed = 37,            // v = 1.0 when still down with the same modifiers; p = juce::KeyPress*
    KeyboardNoteOn = 39,        // control = the keyboard's; a = note
    KeyboardNoteOff = 40,       // control = the keyboard's; a = note
    KeyboardShowNoteOn = 41,    // a = note, b = velocity 0..127 (the queued velocity x 127, rounded), c = MIDI channel
    KeyboardShowNoteOff = 42,   // as KeyboardShowNoteOn
    Panic = 43,                 // also on every prepare-to-play
    MpeMode = 44,               // v = 1.0 on, 0.0 off; MpeSettingsChanged follows
    MpePitchBendRange = 45,     // v = semitones, 0.0 when pitch bend is not used
    MpeSettingsChanged = 46,
    ThemeChanged = 47,          // p = const juce::String* holding the theme name
    QuestionAnswered = 48,      // v = 1.0 for Yes; p = the tag the engine gave
    PluginPropertiesChanged = 49,
    GetContextMenuItems = 50,   // control's; p = KxContextMenuItems*, filled by the engine
    ContextMenuItemChosen = 51, // control's; b = item index
    TextEntered = 52,           // p = const KxTextEntered*
    EnvelopeChanged = 53,       // envelope's; p = const KxEnvelopeValues*
    EditorResized = 54,         // b = width, c = height
    TransportJumped = 55,       // audio thread
};

// Records passed through p.
struct KxContextMenuItems
{
    const char* const* items; // +0  item texts; shown in order with ids 10000 + index
    int count;                // +8
};

struct KxTextEntered
{
    const char* tag;          // +0  the tag given to ShowModuleTextInput
    const char* enteredText;  // +8
};

struct KxEnvelopeValues
{
    double attack;            // +0
    double decay;             // +8
    double sustain;           // +16
    double release;           // +24
    bool isFinal;             // +32 true once the edit is complete (mouse up, undo, redo)
};

static_assert (sizeof (KxContextMenuItems) == 16 && sizeof (KxTextEntered) == 16, "dispatch records");
static_assert (sizeof (KxEnvelopeValues) == 40, "dispatch records");
