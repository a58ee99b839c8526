#pragma once

// The host object an engine library receives from GetModule. Its 304 operations are virtual in a
// fixed order and its record fields sit at fixed byte positions: both are the binary contract
// with separately built engines. Slot numbers below are vtable indices under g++ (Itanium ABI);
// the tests pin them. Operations are declared here and defined by the host only: an engine calls
// them through the vtable and never links their bodies.
//
// Texts in either direction are NUL-terminated UTF-8. Flags are bool (0 or 1). Colour components
// passed as four ints count with their low 8 bits only.

#include <atomic>
#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

class KxCore;
class KxModuleControl;
class PrefPage; // a juce::Component subclass implemented by the engine

/** Function run on the message thread by KxHost::CallOnMessageThread; its result is returned. */
using KxMessageThreadFunction = void* (*) (void* userData);

/** Frame callback of an image control; receives the user data given with it. */
using KxImageFrameCallback = int (*) (void* userData);

class KxHost
{
public:
    /** Zeroes the record and sets the creation values; owns a new, empty outgoing MIDI buffer. */
    explicit KxHost (KxCore* ownerCore = nullptr);

    /** Not virtual: slot 0 must stay an ordinary entry. Only the core deletes the host, through
        this concrete type; an engine never does. */
    ~KxHost();

    //==============================================================================
    // Operations, in slot order.

    // Never called. A virtual destructor here would take two vtable entries and shift every slot.
    /*   0 */ virtual void ReservedSlot0();

    // Audio and MIDI of the current sample: audio thread only, inside KxModule::ProcessSample,
    // with the host lock held.
    /*   1 */ virtual void GetAudioInput (int port, double* left, double* right);
    /*   2 */ virtual void SetAudioOutput (int port, double left, double right);
    /*   3 */ virtual juce::MidiBuffer* GetSampleMidi();

    // Panel, about box, undo, MPE, message dialog, zoom and toolbar.
    /*   4 */ virtual void SetInitialSize (int width, int height);
    /*   5 */ virtual void SetPanelSkin (const char* skinName);
    // Message thread only, like the message dialogs; ignored elsewhere.
    /*   6 */ virtual void ShowAboutBox();
    // No effect.
    /*   7 */ virtual void ReservedSlot7 (double ignored);
    /*   8 */ virtual bool AddModuleUndoData (const char* key, const char* actionName, const void* beforeData,
                                              int beforeSize, const void* afterData, int afterSize);
    /*   9 */ virtual bool AddModuleUndoValue (const char* key, const char* actionName, double before,
                                               double after);
    // dimension 0..2, or 3 to reset the channel. Safe on the audio thread.
    /*  10 */ virtual void SetMPEValue (int dimension, int channel, double value, double altValue, bool mark);
    /*  11 */ virtual void ShowModuleMessage (int iconKind, const char* title, const char* message);
    /*  12 */ virtual void ZoomToControl (int controlId, double scale);
    /*  13 */ virtual void AddControlToToolbar (int controlId);

    // Product name, engine timers (any thread; ticks arrive on the message thread), queries and
    // file choosers (message thread only; false elsewhere).
    /*  14 */ virtual const char* GetProductName();
    /*  15 */ virtual void StartTimer (int id, int milliseconds);
    /*  16 */ virtual void StopTimer (int id);
    /*  17 */ virtual bool IsTimerRunning (int id);
    // Selectors: 2 undo/redo in progress (1/0); 3 writes logText as a run-log line, returns 0;
    // 4 writes the product's user data folder into folderBuffer (>= 2048 bytes), returns 1;
    // 6 is 1 in the standalone application; others 0. The ignored arguments are ints on purpose:
    // a floating type among them would move logText and folderBuffer to other registers.
    /*  18 */ virtual int QueryHost (int selector, int ignored2, int ignored3, int ignored4, int ignored5,
                                     int ignored6, int ignored7, const char* logText, int ignored9,
                                     int ignored10, char* folderBuffer);
    // result receives the chosen path, at most 2047 bytes and a NUL; the caller gives >= 2048.
    /*  19 */ virtual bool BrowseForFileToOpen (const char* title, const char* initial, const char* patterns,
                                                char* result);
    /*  20 */ virtual bool BrowseForFileToSave (const char* title, const char* initial, const char* patterns,
                                                char* result);

    // Text input dialog, message-thread calls, drop file types and presets. A tag comes back to the
    // engine with the answer (TextEntered, QuestionAnswered).
    /*  21 */ virtual void ShowModuleTextInput (const char* tag, int iconKind, const char* title,
                                                const char* prompt, const char* initialText);
    // Runs function(userData) on the message thread, waits and returns its result. Called inside
    // ProcessSample it returns null instead: the audio thread holds the host lock it would wait on.
    // It returns null too, without running the function, from a thread that holds a control
    // while the message thread waits for that control's deletion.
    /*  22 */ virtual void* CallOnMessageThread (KxMessageThreadFunction function, void* userData);
    /*  23 */ virtual void AppendModuleString (const char* text);
    /*  24 */ virtual bool HasPresetCategory (const char* categoryName);
    /*  25 */ virtual bool SaveUserPreset (const char* name, const char* category);

    // Operations on any control by id. An unknown id does nothing (or returns false).
    /*  26 */ virtual void SetControlValue (int id, double value, bool notifyHost);
    /*  27 */ virtual bool AddChildControl (int parentId, int childId);
    /*  28 */ virtual bool RemoveChildControl (int parentId, int childId);
    // No effect.
    /*  29 */ virtual void ReservedSlot29();
    /*  30 */ virtual void SetControlZOrder (int id, int index);
    /*  31 */ virtual void SetControlTransparency (int id, double transparency);
    /*  32 */ virtual void SetControlSkin (int id, const char* skinName);
    /*  33 */ virtual void SetControlEnabled (int id, bool enabled);
    /*  34 */ virtual void SetControlVisible (int id, bool visible);
    /*  35 */ virtual void SetControlPosition (int id, int x, int y);
    /*  36 */ virtual void SetControlSize (int id, int width, int height);
    /*  37 */ virtual void SetControlInterceptsMouse (int id, bool enabled);
    /*  38 */ virtual void DeleteControl (int id);
    /*  39 */ virtual void SetControlAutomationIndex (int id, int index);
    /*  40 */ virtual void DisableControlUndo (int id);
    /*  41 */ virtual void SetControlMouseWhenDisabled (int id, bool enabled);
    /*  42 */ virtual void BringControlToFront (int id, bool takeFocus);
    /*  43 */ virtual void SendControlToBack (int id);

    // Knob.
    /*  44 */ virtual int CreateKnob (KxModuleControl* mc, double min, double max, double def);
    /*  45 */ virtual void SetKnobRotaryRange (int id, float startAngle, float endAngle);
    /*  46 */ virtual void SetKnobSensitivity (int id, double sensitivity);
    /*  47 */ virtual void SetKnobRange (int id, double min, double max, double def, bool panLike, int steps);
    /*  48 */ virtual void SetKnobDialRing (int id, const char* skinName);
    /*  49 */ virtual void SetKnobShowsOwnValue (int id, bool flag);
    /*  50 */ virtual void SetKnobDisplayValue (int id, double value);
    /*  51 */ virtual void SetKnobSkew (int id, double skew, bool symmetric);
    /*  52 */ virtual void SetKnobSkewFromMidpoint (int id, double value);
    /*  53 */ virtual double KnobValueToProportion (int id, double value);
    /*  54 */ virtual double GetKnobProportion (int id);
    /*  55 */ virtual double KnobProportionToValue (int id, double proportion);
    /*  56 */ virtual void SetKnobLayerRotation (int id, bool rotateBack, bool rotateTop,
                                                 bool rotateToppermost);
    /*  57 */ virtual void SetKnobLinearSteps (int id, bool flag);

    // Button.
    /*  58 */ virtual int CreateButton (KxModuleControl* mc);
    /*  59 */ virtual void SetButtonOverlay (int id, const char* imageName);
    /*  60 */ virtual void SetButtonStateImage (int id, const char* imageName, int state);
    /*  61 */ virtual void SetButtonAutoRepeat (int id, bool on);
    /*  62 */ virtual void SetButtonShowContent (int id, bool on);
    // rect: four int32 x, y, width, height.
    /*  63 */ virtual void SetButtonContentArea (int id, const int* rect);
    /*  64 */ virtual void SetButtonFont (int id, const char* typeface, int height, bool bold, bool italic);
    /*  65 */ virtual void SetButtonText (int id, const char* text);
    /*  66 */ virtual void SetButtonTextJustification (int id, int code);
    /*  67 */ virtual void SetButtonDragPress (int id, bool on);
    // argb: a 0xAARRGGBB word (also for the keyboard and curve colours).
    /*  68 */ virtual void SetButtonTextColour (int id, juce::uint32 argb);
    /*  69 */ virtual void SetButtonStateTextColour (int id, juce::uint32 argb, int index);
    /*  70 */ virtual bool DragFileFromButton (int id, const char* filePath);

    // Slider.
    // style: 0 horizontal, 1 vertical.
    /*  71 */ virtual int CreateSlider (KxModuleControl* mc, juce::uint8 style, double min, double max,
                                        double def, int steps);
    /*  72 */ virtual void SetSliderSkew (int id, double skew, bool symmetric);
    /*  73 */ virtual void SetSliderSkewFromMidpoint (int id, double value);
    /*  74 */ virtual void SetSliderRange (int id, double min, double max, double def, int steps);
    /*  75 */ virtual void SetSliderSensitivity (int id, double factor);
    /*  76 */ virtual void SetSliderHandleSize (int id, int width, int height);
    /*  77 */ virtual void SetSliderTrackWidth (int id, int pixels);
    /*  78 */ virtual void SetSliderRelativeDrag (int id, bool flag);
    /*  79 */ virtual void SetSliderTrackStartInset (int id, int pixels);
    /*  80 */ virtual void SetSliderTrackEndInset (int id, int pixels);
    /*  81 */ virtual double SliderValueToProportion (int id, double value);
    /*  82 */ virtual double GetSliderProportion (int id);
    /*  83 */ virtual double SliderProportionToValue (int id, double proportion);
    /*  84 */ virtual void SetSliderHandleOffsets (int id, int offsetAtMin, int offsetAtMax);
    /*  85 */ virtual void SetSliderTravelMargins (int id, int topMargin, int bottomMargin);
    /*  86 */ virtual void SetSliderHitPathEnabled (int id, bool flag);
    /*  87 */ virtual void SetSliderHitPathInsets (int id, int left, int right, int top, int bottom);

    // Switch.
    /*  88 */ virtual int CreateSwitch (KxModuleControl* mc, int initialPosition);
    /*  89 */ virtual int GetSwitchPositionCount (int id);
    /*  90 */ virtual void SetSwitchSensitivity (int id, double factor);
    /*  91 */ virtual void SetSwitchDefaultPosition (int id, int position);

    // Label. Colour components are ints of which only the low 8 bits count; the host masks
    // each with & 0xFF, so a caller passing bytes lands in the same registers.
    /*  92 */ virtual int CreateLabel (KxModuleControl* mc, const char* text);
    /*  93 */ virtual void SetLabelText (int id, const char* text);
    /*  94 */ virtual void SetLabelTextColour (int id, int r, int g, int b, int a);
    /*  95 */ virtual void SetLabelBackgroundColour (int id, int r, int g, int b, int a);
    /*  96 */ virtual void SetLabelOutlineColour (int id, int r, int g, int b, int a);
    /*  97 */ virtual void SetLabelEditBackgroundColour (int id, int r, int g, int b, int a);
    /*  98 */ virtual void SetLabelFont (int id, const char* fontName, int height, bool bold, bool italic);
    /*  99 */ virtual void SetLabelJustification (int id, int justificationFlags);
    /* 100 */ virtual void SetLabelHoverTextColour (int id, int r, int g, int b, int a);
    /* 101 */ virtual void SetLabelHoverEnabled (int id, bool on);
    /* 102 */ virtual void SetLabelNumericMode (int id, bool on);
    /* 103 */ virtual void SetLabelNumberRange (int id, int min, int max);
    /* 104 */ virtual void SetLabelNumberStep (int id, int step);
    /* 105 */ virtual void SetLabelWheelEnabled (int id, bool on);
    /* 106 */ virtual void SetLabelEditTextColour (int id, int r, int g, int b, int a);
    /* 107 */ virtual void SetLabelEditOutlineColour (int id, int r, int g, int b, int a);
    /* 108 */ virtual void SetLabelBorderSize (int id, int pixels);
    /* 109 */ virtual void SetLabelEditable (int id, bool editOnSingleClick, bool editOnDoubleClick);
    /* 110 */ virtual void SetLabelMultiLine (int id, bool on);
    /* 111 */ virtual void SetLabelFontHorizontalScale (int id, double scale);
    /* 112 */ virtual void SetLabelFontKerning (int id, float factor);
    /* 113 */ virtual void SetLabelLineSpacing (int id, float spacing);
    /* 114 */ virtual void SetLabelMaxLines (int id, int n);

    // LED.
    /* 115 */ virtual int CreateLED (KxModuleControl* mc);
    /* 116 */ virtual void FlashLED (int id, int milliseconds);
    /* 117 */ virtual void BlinkLED (int id, int periodMs, int onTimeMs);
    /* 118 */ virtual void StopLEDBlink (int id);

    // Analog VU meter.
    /* 119 */ virtual int CreateAnalogVUMeter (KxModuleControl* mc);

    // Digital counter.
    /* 120 */ virtual int CreateDigitalCounter (KxModuleControl* mc, int digitCount);
    /* 121 */ virtual void ClearDigitalCounterSegments (int id, int digitIndex);
    /* 122 */ virtual void SetDigitalCounterSegments (int id, int digitIndex, int segmentMask);
    /* 123 */ virtual void SetDigitalCounterJustification (int id, int code);

    // Ellipse.
    /* 124 */ virtual int CreateEllipse (KxModuleControl* mc);
    /* 125 */ virtual void SetEllipseFillColour (int id, int r, int g, int b, int a);
    /* 126 */ virtual void SetEllipseOutlineColour (int id, int r, int g, int b, int a);
    /* 127 */ virtual void SetEllipseOutlineThickness (int id, int thickness);

    // Image.
    /* 128 */ virtual int CreateImage (KxModuleControl* mc, bool animated);
    /* 129 */ virtual void SetImage (int id, const char* imageName);
    /* 130 */ virtual void AddImage (int id, const char* imageName);
    /* 131 */ virtual void AddImageData (int id, const void* data, int byteCount);
    /* 132 */ virtual void ClearImage (int id);
    /* 133 */ virtual int GetImageFrameCount (int id);
    /* 134 */ virtual void SetImageFrame (int id, int frameIndex);
    /* 135 */ virtual int GetImageFrame (int id);
    /* 136 */ virtual void SetImageAnimationSpeed (int id, int intervalMs, float framesPerTick,
                                                   bool restartNow);
    /* 137 */ virtual void SetImageAnimationInterval (int id, int intervalMs, bool restartNow);
    /* 138 */ virtual void SetImageAnimationLoop (int id, bool loop);
    /* 139 */ virtual void SetImageAnimationMode (int id, int mode);
    /* 140 */ virtual void PlayImageAnimation (int id, int mode, bool loop, int intervalMs, int startFrame);
    // *outByteCount receives the size; null outByteCount is not written.
    /* 141 */ virtual const void* GetImageResource (int id, const char* imageName, int* outByteCount);
    /* 142 */ virtual void ReleaseImageResource (int id, const char* imageName);
    /* 143 */ virtual void SetImageQualityPair (int id, const char* imageName, const char* fullQualityName);
    /* 144 */ virtual void AddImageQualityPair (int id, const char* imageName, const char* fullQualityName);
    /* 145 */ virtual void SetImageFilmStrip (int id, bool on, int frameWidth, int frameHeight);
    /* 146 */ virtual void SetImageFrameGrid (int id, int rows, int columns, int frameCount);
    /* 147 */ virtual void StopImageAnimation (int id);
    /* 148 */ virtual void SetImageFrameCallback (int id, KxImageFrameCallback callback, void* userData);
    /* 149 */ virtual void SetImageRotation (int id, float angleRadians);
    // By value: travels packed in one xmm register, not as two floats.
    /* 150 */ virtual void SetImageRotationCentre (int id, juce::Point<float> centre);

    // Keyboard.
    /* 151 */ virtual int CreateKeyboard (KxModuleControl* mc, int orientation);
    /* 152 */ virtual void SetKeyboardColours (int id, juce::uint32 whiteNote, juce::uint32 blackNote,
                                               juce::uint32 keySeparator, juce::uint32 mouseOverOverlay,
                                               juce::uint32 keyDownOverlay, juce::uint32 textLabel,
                                               juce::uint32 blackKeyText, juce::uint32 scrollButtonBackground,
                                               juce::uint32 scrollButtonArrow, juce::uint32 shadow);
    /* 153 */ virtual void SetKeyboardKeySizes (int id, float whiteKeyWidth, float blackKeyWidthRatio,
                                                float blackKeyLengthRatio);
    /* 154 */ virtual void SetKeyboardRange (int id, int lowest, int highest);
    /* 155 */ virtual void SetKeyboardScrollButtonsVisible (int id, bool visible);
    /* 156 */ virtual void SetKeyboardScrollButtonWidth (int id, int pixels);
    /* 157 */ virtual void SetKeyboardVelocity (int id, float velocity, bool fromMousePosition);
    /* 158 */ virtual void SetKeyboardMidiChannel (int id, int channel);
    /* 159 */ virtual bool IsKeyboardNoteOn (int id, int channel, int note);
    /* 160 */ virtual void KeyboardNoteOn (int id, int channel, int note, float velocity);
    /* 161 */ virtual void KeyboardNoteOff (int id, int channel, int note, float velocity);
    /* 162 */ virtual void KeyboardAllNotesOff (int id, int channel);
    /* 163 */ virtual void SetKeyboardNoteText (int id, int note, const char* text);
    /* 164 */ virtual void ClearKeyboardNoteText (int id, int note);
    /* 165 */ virtual void ClearKeyboardNoteTexts (int id);
    /* 166 */ virtual void SetKeyboardKeyPressForNote (int id, int keyCode, int noteOffset);
    /* 167 */ virtual void RemoveKeyboardKeyPressForNote (int id, int noteOffset);
    /* 168 */ virtual void SetKeyboardKeyPressBaseOctave (int id, int octave);
    /* 169 */ virtual void SetKeyboardShowKeyPresses (int id, bool show);
    /* 170 */ virtual void SetKeyboardOctaveForMiddleC (int id, int octave);
    /* 171 */ virtual int GetKeyboardOctaveForMiddleC (int id);

    // Line.
    /* 172 */ virtual int CreateLine (KxModuleControl* mc);
    /* 173 */ virtual void SetLineColour (int id, int r, int g, int b, int a);
    /* 174 */ virtual void SetLineThickness (int id, float thickness);
    /* 175 */ virtual void SetLineStart (int id, int x, int y);
    /* 176 */ virtual void SetLineEnd (int id, int x, int y);
    /* 177 */ virtual void SetLinePoints (int id, int x1, int y1, int x2, int y2);
    /* 178 */ virtual void SetLineArrow (int id, bool on);
    /* 179 */ virtual void SetLineArrowheadWidth (int id, float width);
    /* 180 */ virtual void SetLineArrowheadLength (int id, float length);

    // Rectangle.
    /* 181 */ virtual int CreateRectangle (KxModuleControl* mc);
    /* 182 */ virtual void SetRectangleFillColour (int id, int r, int g, int b, int a);
    /* 183 */ virtual void SetRectangleOutlineColour (int id, int r, int g, int b, int a);
    /* 184 */ virtual void SetRectangleOutlineThickness (int id, int thickness);
    /* 185 */ virtual void SetRectangleCornerSize (int id, int cornerSize);

    // Scroll bar.
    /* 186 */ virtual int CreateScrollbar (KxModuleControl* mc, bool vertical, bool autoHide);
    /* 187 */ virtual void SetScrollbarRangeLimits (int id, int minimum, int maximum);
    /* 188 */ virtual void SetScrollbarThumbSize (int id, int size);
    /* 189 */ virtual void SetScrollbarStepSize (int id, int step);
    /* 190 */ virtual void SetScrollbarPosition (int id, int start);
    /* 191 */ virtual void SetScrollbarThumbColour (int id, int r, int g, int b, int a);
    /* 192 */ virtual void SetScrollbarBackgroundColour (int id, int r, int g, int b, int a);
    /* 193 */ virtual void SetScrollbarThumbCornerSize (int id, double cornerSize);

    // Sound (playback object; safe on any thread, calls per sound serialised by the engine).
    /* 194 */ virtual int CreateSound (KxModuleControl* mc);
    /* 195 */ virtual bool LoadSoundData (int id, const void* data, int byteCount);
    /* 196 */ virtual bool LoadSoundFile (int id, const char* path);
    /* 197 */ virtual bool LoadSoundResource (int id, const char* name);
    /* 198 */ virtual bool LoadSoundSamples (int id, const float* left, const float* right, int count,
                                             int sampleRate);
    /* 199 */ virtual const char* GetSoundMetadata (int id, const char* key);
    /* 200 */ virtual int RenderSound (int id, int count, float* left, float* right);
    /* 201 */ virtual int GetSoundLength (int id);
    /* 202 */ virtual double GetSoundSampleRate (int id);
    /* 203 */ virtual void SetSoundResampling (int id, bool on);
    /* 204 */ virtual bool IsSoundStereo (int id);
    /* 205 */ virtual int GetSoundPosition (int id);
    /* 206 */ virtual bool SetSoundPosition (int id, int position);
    /* 207 */ virtual bool IsSoundLooping (int id);
    /* 208 */ virtual void SetSoundLooping (int id, bool on);
    /* 209 */ virtual bool IsSoundPlaying (int id);
    /* 210 */ virtual void PlaySound (int id, bool deleteWhenStopped);
    /* 211 */ virtual void StopSound (int id);
    /* 212 */ virtual void SetSoundOutputRate (int id, double outputRate);

    // Sound view.
    /* 213 */ virtual int CreateSoundView (KxModuleControl* mc, bool clickable, int resolutionMs);
    // Alpha is 255 for all four.
    /* 214 */ virtual void SetSoundViewColours (int id, int playedR, int playedG, int playedB, int waveR,
                                                int waveG, int waveB, int backgroundR, int backgroundG,
                                                int backgroundB, int fourthR, int fourthG, int fourthB);
    /* 215 */ virtual void SetSoundViewPlayedColour (int id, int r, int g, int b, int a);
    /* 216 */ virtual void SetSoundViewWaveColour (int id, int r, int g, int b, int a);
    /* 217 */ virtual void SetSoundViewBackgroundColour (int id, int r, int g, int b, int a);
    /* 218 */ virtual void SetSoundViewFourthColour (int id, int r, int g, int b, int a);

    // Toggle.
    /* 219 */ virtual int CreateToggle (KxModuleControl* mc, bool initialState, int radioGroupId);
    /* 220 */ virtual void SetToggleOnStateImage (int id, const char* imageName, int state);
    // Index 0..4 after the colour.
    /* 221 */ virtual void SetToggleOnStateTextColour (int id, int r, int g, int b, int a, int index);

    // VU meter.
    /* 222 */ virtual int CreateVUMeter (KxModuleControl* mc);

    // Canvas.
    /* 223 */ virtual int CreateCanvas (KxModuleControl* mc, int width, int height);
    /* 224 */ virtual void SetCanvasDoubleResolution (int id, bool on);
    /* 225 */ virtual void RepaintCanvas (int id);
    /* 226 */ virtual void RepaintCanvasArea (int id, int x, int y, int width, int height);

    // Jacks.
    /* 227 */ virtual int CreateJack (KxModuleControl* mc, int jackType);
    /* 228 */ virtual void AddJackToMultiJack (int jackId, int platterId);
    /* 229 */ virtual int CreateMultiJack (KxModuleControl* mc, int jackType);

    // Keyboard (continued).
    /* 230 */ virtual void SetKeyboardOrientation (int id, int orientation);
    /* 231 */ virtual void SendMidiToKeyboard (int id, const juce::MidiBuffer* buffer);

    // Curve.
    /* 232 */ virtual int CreateCurve (KxModuleControl* mc);
    /* 233 */ virtual void SetCurveRange (int id, float a, float b);
    /* 234 */ virtual void SetCurveStartValue (int id, float value);
    /* 235 */ virtual void SetCurveEndValue (int id, float value);
    /* 236 */ virtual void SetCurveControlPoint1 (int id, float x, float y);
    /* 237 */ virtual void SetCurveControlPoint2 (int id, float x, float y);
    /* 238 */ virtual void SetCurveLineThickness (int id, float thickness);
    /* 239 */ virtual void SetCurveBorderThickness (int id, float thickness);
    /* 240 */ virtual void SetCurveRoundedCorners (int id, bool on);
    /* 241 */ virtual void SetCurveEditable (int id, bool on);
    /* 242 */ virtual void SetCurveHorizontal (int id, bool on);
    // stateIndex 0..3, or 5 for all states (also 244-246).
    /* 243 */ virtual void SetCurveBackgroundColour (int id, juce::uint32 argb, int stateIndex);
    /* 244 */ virtual void SetCurveLineColour (int id, juce::uint32 argb, int stateIndex);
    /* 245 */ virtual void SetCurveBorderColour (int id, juce::uint32 argb, int stateIndex);
    /* 246 */ virtual void SetCurveGuideColour (int id, juce::uint32 argb, int stateIndex);
    /* 247 */ virtual void SetCurveSinglePoint (int id, int singlePoint);
    /* 248 */ virtual void SetCurveLinkMode (int id, int linkMode);
    /* 249 */ virtual bool IsCurveEditable (int id);
    /* 250 */ virtual bool IsCurveEditable2 (int id);
    /* 251 */ virtual int GetCurveLinkMode (int id);
    /* 252 */ virtual int GetCurveSinglePoint (int id);
    // Null outputs are skipped.
    /* 253 */ virtual void GetCurveControlPointPositions (int id, juce::Point<float>* outPoint1,
                                                          juce::Point<float>* outPoint2);
    /* 254 */ virtual void GetCurveEndPointPositions (int id, juce::Point<float>* outStart,
                                                      juce::Point<float>* outEnd);
    /* 255 */ virtual void GetCurveControlPoints (int id, float* outX1, float* outY1, float* outX2,
                                                  float* outY2);
    /* 256 */ virtual juce::Point<float> GetCurvePointAt (int id, float t);
    /* 257 */ virtual juce::Point<float> GetCurvePointAt2 (int id, float t);

    // Popup menu, MIDI output, oversampling, question dialog.
    // -1 when nothing was chosen.
    /* 258 */ virtual int ShowPopupMenu (const char* const* items, int count, int tickedIndex, int controlId);
    // Audio thread, inside ProcessSample; appends at the current sample index. By reference: same
    // ABI as by value for this type.
    /* 259 */ virtual void SendMidiMessage (const juce::MidiMessage& message);
    /* 260 */ virtual void SetOversampling (int factor);
    /* 261 */ virtual void ShowModuleQuestion (const char* tag, const char* title, const char* message);

    // Plug-in properties.
    /* 262 */ virtual bool HasPluginProperty (const char* name);
    /* 263 */ virtual bool RemovePluginProperty (const char* name);
    // By value: the result travels through a hidden pointer, so both sides must agree.
    /* 264 */ virtual juce::var GetPluginProperty (const char* name);
    /* 265 */ virtual int GetPluginPropertySize (const char* name);
    // No size is passed: size the buffer with GetPluginPropertySize immediately before.
    /* 266 */ virtual bool GetPluginPropertyData (const char* name, void* destination);
    /* 267 */ virtual void SetPluginPropertyData (const char* name, const void* data, int size);
    // By reference: same ABI as by value for this type.
    /* 268 */ virtual void SetPluginProperty (const char* name, const juce::var& value);

    // Containers.
    /* 269 */ virtual void AddContainerGroup (int containerId, const char* groupName);
    /* 270 */ virtual int CreateContainer (KxModuleControl* mc);
    /* 271 */ virtual void RemoveContainerGroup (int containerId, const char* groupName);
    /* 272 */ virtual void ShowContainerGroup (int containerId, const char* groupName);
    /* 273 */ virtual void AddControlToContainerGroup (int containerId, int controlId, const char* groupName);
    /* 274 */ virtual void RemoveControlFromContainerGroup (int containerId, int controlId,
                                                            const char* groupName);
    /* 275 */ virtual void AddControlToContainer (int containerId, int controlId);
    /* 276 */ virtual void AddControlToContainer2 (int containerId, int controlId);
    /* 277 */ virtual void ShowAllContainerControls (int containerId);

    // ADSR envelope.
    /* 278 */ virtual int CreateADSREnvelope (KxModuleControl* mc);
    /* 279 */ virtual void SetEnvelopeAttackRange (int id, double min, double max);
    /* 280 */ virtual void SetEnvelopeDecayRange (int id, double min, double max);
    /* 281 */ virtual void SetEnvelopeSustainRange (int id, double min, double max);
    /* 282 */ virtual void SetEnvelopeReleaseRange (int id, double min, double max);
    /* 283 */ virtual void SetEnvelopeAttack (int id, double value);
    /* 284 */ virtual void SetEnvelopeDecay (int id, double value);
    /* 285 */ virtual void SetEnvelopeSustain (int id, double value);
    /* 286 */ virtual void SetEnvelopeRelease (int id, double value);
    /* 287 */ virtual void SetEnvelopeHandlesVisible (int id, bool visible);
    /* 288 */ virtual void SetEnvelopeLineColour (int id, int r, int g, int b, int a);
    /* 289 */ virtual void SetEnvelopeHandleSkin (int id, const char* skinIdText);
    /* 290 */ virtual void SetEnvelopeLineThickness (int id, float thickness);
    /* 291 */ virtual void SetEnvelopeAttackSkew (int id, double k);
    /* 292 */ virtual void SetEnvelopeDecaySkew (int id, double k);
    /* 293 */ virtual void SetEnvelopeSustainSkew (int id, double k);
    /* 294 */ virtual void SetEnvelopeReleaseSkew (int id, double k);
    /* 295 */ virtual void SetEnvelopeProgress (int id, bool visible, int segmentIndex, double fraction);
    /* 296 */ virtual void SetEnvelopeMarkerSkin (int id, const char* skinIdText);

    // Layouts.
    // Declared int, not void: an engine that reads a result must not get a stray register.
    /* 297 */ virtual int CreateLayout (const char* name, int width, int height);
    /* 298 */ virtual void DeleteLayout (const char* name);
    /* 299 */ virtual bool AddControlToLayout (const char* layoutName, int controlId, int x, int y);
    /* 300 */ virtual void SelectLayout (const char* name);

    // Preference pages of the engine.
    /* 301 */ virtual void AddPreferencePage (PrefPage* page);
    /* 302 */ virtual void SetPreferencePagesFirst (bool first);
    /* 303 */ virtual void RemovePreferencePage (PrefPage* page);

    //==============================================================================
    // Host side only; engines never call these.

    /** Any thread. A copy of the selected layout's name, taken under the host lock. */
    juce::String GetSelectedLayoutName() const;
    /** Any thread. Under the host lock: false for a name equal to the selected one or longer than
        the buffer allows, else the name is stored and the result is true. */
    bool StoreSelectedLayoutName (const char* utf8Name);

    //==============================================================================
    // Record. Engines read these fields directly at these byte positions.
    KxCore* core;                      // +8
    juce::int64 sampleCounter;         // +16  +1 per ProcessSample call
    bool sampleToggle;                 // +24  inverted per ProcessSample call
    double tempo;                      // +32
    juce::int32 timeSigNumerator;      // +40
    juce::int32 timeSigDenominator;    // +44
    // Written by the host's thread in prepareToPlay, read by the engine and the controls on any
    // thread: an atomic double is a plain double in the record.
    std::atomic<double> sampleRate;    // +48  host rate x total oversampling factor
    juce::int32 reserved56;            // +56  (0 at CreateHost)
    juce::int32 reserved60;            // +60  (1 at CreateHost)
    juce::int32 numInputChannels;      // +64
    juce::int32 numOutputChannels;     // +68
    juce::int32 reserved72;            // +72  (8)
    juce::int32 reserved76;            // +76  (-1)
    double timeInSeconds;              // +80
    double ppqPosition;                // +88
    juce::int64 sampleIndex;           // +96  current sample within the block
    juce::MidiBuffer* outgoingMidi;    // +104 owned
    bool isPlaying;                    // +112
    bool isLoading;                    // +113 while set the processor does not run the engine
    juce::CriticalSection lock;        // +120 held by the processor for the whole audio block
    char lockReserved[48 - sizeof (juce::CriticalSection)]; // the record reserves 48 bytes for it
    juce::String programFilePath;      // +168
    bool reserved176;                  // +176
    double lastBlockPosition;          // +184 start of the previous block, in samples
    juce::int32 lastBlockLength;       // +192
    char selectedLayoutName[1024];     // +196 NUL-terminated

private:
    JUCE_DECLARE_NON_COPYABLE (KxHost)
};

// The record positions are the contract: pin every one. KxHost is not standard-layout (it has
// virtuals), so offsetof draws -Winvalid-offsetof; g++ computes it correctly for this class.
#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert (sizeof (juce::CriticalSection) <= 48, "the host lock must fit its 48 reserved bytes");
static_assert (offsetof (KxHost, core) == 8, "KxHost record");
static_assert (offsetof (KxHost, sampleCounter) == 16, "KxHost record");
static_assert (offsetof (KxHost, sampleToggle) == 24, "KxHost record");
static_assert (offsetof (KxHost, tempo) == 32, "KxHost record");
static_assert (offsetof (KxHost, timeSigNumerator) == 40, "KxHost record");
static_assert (offsetof (KxHost, timeSigDenominator) == 44, "KxHost record");
static_assert (offsetof (KxHost, sampleRate) == 48, "KxHost record");
static_assert (sizeof (std::atomic<double>) == sizeof (double) && std::atomic<double>::is_always_lock_free,
               "the sample rate reads as a plain double");
static_assert (offsetof (KxHost, reserved56) == 56, "KxHost record");
static_assert (offsetof (KxHost, reserved60) == 60, "KxHost record");
static_assert (offsetof (KxHost, numInputChannels) == 64, "KxHost record");
static_assert (offsetof (KxHost, numOutputChannels) == 68, "KxHost record");
static_assert (offsetof (KxHost, reserved72) == 72, "KxHost record");
static_assert (offsetof (KxHost, reserved76) == 76, "KxHost record");
static_assert (offsetof (KxHost, timeInSeconds) == 80, "KxHost record");
static_assert (offsetof (KxHost, ppqPosition) == 88, "KxHost record");
static_assert (offsetof (KxHost, sampleIndex) == 96, "KxHost record");
static_assert (offsetof (KxHost, outgoingMidi) == 104, "KxHost record");
static_assert (offsetof (KxHost, isPlaying) == 112, "KxHost record");
static_assert (offsetof (KxHost, isLoading) == 113, "KxHost record");
static_assert (offsetof (KxHost, lock) == 120, "KxHost record");
static_assert (offsetof (KxHost, programFilePath) == 168, "KxHost record");
static_assert (offsetof (KxHost, reserved176) == 176, "KxHost record");
static_assert (offsetof (KxHost, lastBlockPosition) == 184, "KxHost record");
static_assert (offsetof (KxHost, lastBlockLength) == 192, "KxHost record");
static_assert (offsetof (KxHost, selectedLayoutName) == 196, "KxHost record");
static_assert (sizeof (KxHost) == 1224, "KxHost record");
#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif
