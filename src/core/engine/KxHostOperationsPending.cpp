// Host operations that have no implementation of their own yet. Each does nothing and returns
// what the operation gives for an unknown control id: 0, 0.0, false, a null pointer or an empty
// var; true and 1 from the two curve queries whose default is that. An
// engine therefore runs against a host without controls or services. The groups follow the
// modules that will own them.

#include "KxHost.h"

//==============================================================================
// Host services that wait for the about box and the toolbar's engine items.
void KxHost::ShowAboutBox() {}
void KxHost::AddControlToToolbar (int) {}

//==============================================================================

//==============================================================================
// Label.
int KxHost::CreateLabel (KxModuleControl*, const char*) { return 0; }
void KxHost::SetLabelText (int, const char*) {}
void KxHost::SetLabelTextColour (int, int, int, int, int) {}
void KxHost::SetLabelBackgroundColour (int, int, int, int, int) {}
void KxHost::SetLabelOutlineColour (int, int, int, int, int) {}
void KxHost::SetLabelEditBackgroundColour (int, int, int, int, int) {}
void KxHost::SetLabelFont (int, const char*, int, bool, bool) {}
void KxHost::SetLabelJustification (int, int) {}
void KxHost::SetLabelHoverTextColour (int, int, int, int, int) {}
void KxHost::SetLabelHoverEnabled (int, bool) {}
void KxHost::SetLabelNumericMode (int, bool) {}
void KxHost::SetLabelNumberRange (int, int, int) {}
void KxHost::SetLabelNumberStep (int, int) {}
void KxHost::SetLabelWheelEnabled (int, bool) {}
void KxHost::SetLabelEditTextColour (int, int, int, int, int) {}
void KxHost::SetLabelEditOutlineColour (int, int, int, int, int) {}
void KxHost::SetLabelBorderSize (int, int) {}
void KxHost::SetLabelEditable (int, bool, bool) {}
void KxHost::SetLabelMultiLine (int, bool) {}
void KxHost::SetLabelFontHorizontalScale (int, double) {}
void KxHost::SetLabelFontKerning (int, float) {}
void KxHost::SetLabelLineSpacing (int, float) {}
void KxHost::SetLabelMaxLines (int, int) {}

//==============================================================================
// LED.
int KxHost::CreateLED (KxModuleControl*) { return 0; }
void KxHost::FlashLED (int, int) {}
void KxHost::BlinkLED (int, int, int) {}
void KxHost::StopLEDBlink (int) {}

//==============================================================================
// VU meters.
int KxHost::CreateAnalogVUMeter (KxModuleControl*) { return 0; }
int KxHost::CreateVUMeter (KxModuleControl*) { return 0; }

//==============================================================================
// Digital counter.
int KxHost::CreateDigitalCounter (KxModuleControl*, int) { return 0; }
void KxHost::ClearDigitalCounterSegments (int, int) {}
void KxHost::SetDigitalCounterSegments (int, int, int) {}
void KxHost::SetDigitalCounterJustification (int, int) {}

//==============================================================================
// Shapes: ellipse, line, rectangle.
int KxHost::CreateEllipse (KxModuleControl*) { return 0; }
void KxHost::SetEllipseFillColour (int, int, int, int, int) {}
void KxHost::SetEllipseOutlineColour (int, int, int, int, int) {}
void KxHost::SetEllipseOutlineThickness (int, int) {}
int KxHost::CreateLine (KxModuleControl*) { return 0; }
void KxHost::SetLineColour (int, int, int, int, int) {}
void KxHost::SetLineThickness (int, float) {}
void KxHost::SetLineStart (int, int, int) {}
void KxHost::SetLineEnd (int, int, int) {}
void KxHost::SetLinePoints (int, int, int, int, int) {}
void KxHost::SetLineArrow (int, bool) {}
void KxHost::SetLineArrowheadWidth (int, float) {}
void KxHost::SetLineArrowheadLength (int, float) {}
int KxHost::CreateRectangle (KxModuleControl*) { return 0; }
void KxHost::SetRectangleFillColour (int, int, int, int, int) {}
void KxHost::SetRectangleOutlineColour (int, int, int, int, int) {}
void KxHost::SetRectangleOutlineThickness (int, int) {}
void KxHost::SetRectangleCornerSize (int, int) {}

//==============================================================================
// Image.
int KxHost::CreateImage (KxModuleControl*, bool) { return 0; }
void KxHost::SetImage (int, const char*) {}
void KxHost::AddImage (int, const char*) {}
void KxHost::AddImageData (int, const void*, int) {}
void KxHost::ClearImage (int) {}
int KxHost::GetImageFrameCount (int) { return 0; }
void KxHost::SetImageFrame (int, int) {}
int KxHost::GetImageFrame (int) { return 0; }
void KxHost::SetImageAnimationSpeed (int, int, float, bool) {}
void KxHost::SetImageAnimationInterval (int, int, bool) {}
void KxHost::SetImageAnimationLoop (int, bool) {}
void KxHost::SetImageAnimationMode (int, int) {}
void KxHost::PlayImageAnimation (int, int, bool, int, int) {}
const void* KxHost::GetImageResource (int, const char*, int* outByteCount)
{
    if (outByteCount != nullptr)
        *outByteCount = 0;

    return nullptr;
}
void KxHost::ReleaseImageResource (int, const char*) {}
void KxHost::SetImageQualityPair (int, const char*, const char*) {}
void KxHost::AddImageQualityPair (int, const char*, const char*) {}
void KxHost::SetImageFilmStrip (int, bool, int, int) {}
void KxHost::SetImageFrameGrid (int, int, int, int) {}
void KxHost::StopImageAnimation (int) {}
void KxHost::SetImageFrameCallback (int, KxImageFrameCallback, void*) {}
void KxHost::SetImageRotation (int, float) {}
void KxHost::SetImageRotationCentre (int, juce::Point<float>) {}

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
// Scroll bar.
int KxHost::CreateScrollbar (KxModuleControl*, bool, bool) { return 0; }
void KxHost::SetScrollbarRangeLimits (int, int, int) {}
void KxHost::SetScrollbarThumbSize (int, int) {}
void KxHost::SetScrollbarStepSize (int, int) {}
void KxHost::SetScrollbarPosition (int, int) {}
void KxHost::SetScrollbarThumbColour (int, int, int, int, int) {}
void KxHost::SetScrollbarBackgroundColour (int, int, int, int, int) {}
void KxHost::SetScrollbarThumbCornerSize (int, double) {}

//==============================================================================
// Jacks.
int KxHost::CreateJack (KxModuleControl*, int) { return 0; }
void KxHost::AddJackToMultiJack (int, int) {}
int KxHost::CreateMultiJack (KxModuleControl*, int) { return 0; }

//==============================================================================
// Curve.
int KxHost::CreateCurve (KxModuleControl*) { return 0; }
void KxHost::SetCurveRange (int, float, float) {}
void KxHost::SetCurveStartValue (int, float) {}
void KxHost::SetCurveEndValue (int, float) {}
void KxHost::SetCurveControlPoint1 (int, float, float) {}
void KxHost::SetCurveControlPoint2 (int, float, float) {}
void KxHost::SetCurveLineThickness (int, float) {}
void KxHost::SetCurveBorderThickness (int, float) {}
void KxHost::SetCurveRoundedCorners (int, bool) {}
void KxHost::SetCurveEditable (int, bool) {}
void KxHost::SetCurveHorizontal (int, bool) {}
void KxHost::SetCurveBackgroundColour (int, juce::uint32, int) {}
void KxHost::SetCurveLineColour (int, juce::uint32, int) {}
void KxHost::SetCurveBorderColour (int, juce::uint32, int) {}
void KxHost::SetCurveGuideColour (int, juce::uint32, int) {}
void KxHost::SetCurveSinglePoint (int, int) {}
void KxHost::SetCurveLinkMode (int, int) {}
bool KxHost::IsCurveEditable (int) { return false; }
bool KxHost::IsCurveEditable2 (int) { return true; }
int KxHost::GetCurveLinkMode (int) { return 0; }
int KxHost::GetCurveSinglePoint (int) { return 1; }
void KxHost::GetCurveControlPointPositions (int, juce::Point<float>*, juce::Point<float>*) {}
void KxHost::GetCurveEndPointPositions (int, juce::Point<float>*, juce::Point<float>*) {}
void KxHost::GetCurveControlPoints (int, float*, float*, float*, float*) {}
juce::Point<float> KxHost::GetCurvePointAt (int, float) { return {}; }
juce::Point<float> KxHost::GetCurvePointAt2 (int, float) { return {}; }

//==============================================================================
// ADSR envelope.
int KxHost::CreateADSREnvelope (KxModuleControl*) { return 0; }
void KxHost::SetEnvelopeAttackRange (int, double, double) {}
void KxHost::SetEnvelopeDecayRange (int, double, double) {}
void KxHost::SetEnvelopeSustainRange (int, double, double) {}
void KxHost::SetEnvelopeReleaseRange (int, double, double) {}
void KxHost::SetEnvelopeAttack (int, double) {}
void KxHost::SetEnvelopeDecay (int, double) {}
void KxHost::SetEnvelopeSustain (int, double) {}
void KxHost::SetEnvelopeRelease (int, double) {}
void KxHost::SetEnvelopeHandlesVisible (int, bool) {}
void KxHost::SetEnvelopeLineColour (int, int, int, int, int) {}
void KxHost::SetEnvelopeHandleSkin (int, const char*) {}
void KxHost::SetEnvelopeLineThickness (int, float) {}
void KxHost::SetEnvelopeAttackSkew (int, double) {}
void KxHost::SetEnvelopeDecaySkew (int, double) {}
void KxHost::SetEnvelopeSustainSkew (int, double) {}
void KxHost::SetEnvelopeReleaseSkew (int, double) {}
void KxHost::SetEnvelopeProgress (int, bool, int, double) {}
void KxHost::SetEnvelopeMarkerSkin (int, const char*) {}
