// The engine's slider operations. Each finds the slider by id (another kind of control counts as
// no slider) and holds it for the call; setters from another thread are carried to the message
// thread.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxSlider.h"

using ControlOperations::ChangeControlOfKind;
using ControlOperations::UseControlOfKind;

int KxHost::CreateSlider (KxModuleControl* mc, juce::uint8 style, double min, double max, double def, int steps)
{
    return ControlOperations::CreateControl<KxSlider> (core, mc, "CreateSlider", [=] (KxSlider& slider)
    {
        // The style is set before the range, and both are set inside the creation step, so the
        // engine needs no further call to get a slider with a working range.
        slider.SetStyle (style);
        slider.SetRange (min, max, def, steps);
    });
}

void KxHost::SetSliderSkew (int id, double skew, bool symmetric)
{
    // The factor and the symmetric flag are replaced together; to change one of them the caller
    // must pass the other again.
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetSkew (skew, symmetric); });
}

void KxHost::SetSliderSkewFromMidpoint (int id, double value)
{
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetSkewFromMidpoint (value); });
}

void KxHost::SetSliderRange (int id, double min, double max, double def, int steps)
{
    // This is the same SetRange call that CreateSlider makes, with all four numbers replaced at
    // once. From another thread, a conversion called straight afterwards still uses the old range
    // unless the carried change has run by then.
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetRange (min, max, def, steps); });
}

void KxHost::SetSliderSensitivity (int id, double factor)
{
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetSensitivity (factor); });
}

void KxHost::SetSliderHandleSize (int id, int width, int height)
{
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetHandleSize (width, height); });
}

void KxHost::SetSliderTrackWidth (int id, int pixels)
{
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetTrackWidth (pixels); });
}

void KxHost::SetSliderRelativeDrag (int id, bool flag)
{
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetRelativeDrag (flag); });
}

void KxHost::SetSliderTrackStartInset (int id, int pixels)
{
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetTrackStartInset (pixels); });
}

void KxHost::SetSliderTrackEndInset (int id, int pixels)
{
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetTrackEndInset (pixels); });
}

// The conversions read the slider's copy of its range, so they answer on any thread.
double KxHost::SliderValueToProportion (int id, double value)
{
    // The result is needed at once, so the slider is looked up and read directly instead of
    // through a carried change. The local variable holds the slider until the return.
    auto slider = UseControlOfKind<KxSlider> (core, id);
    // An id that finds no slider gives 0.0, which is also a possible proportion, so the caller
    // cannot tell the two apart from the result.
    return slider ? slider->ValueToProportion (value) : 0.0;
}

double KxHost::GetSliderProportion (int id)
{
    auto slider = UseControlOfKind<KxSlider> (core, id);
    return slider ? slider->GetNormalizedValue() : 0.0;
}

double KxHost::SliderProportionToValue (int id, double proportion)
{
    auto slider = UseControlOfKind<KxSlider> (core, id);
    // The fallback is 0.0 whatever the slider's range would be: with a range of 20 to 20000 it is
    // not even a value the slider can have.
    return slider ? slider->SkewedProportionToValue (proportion) : 0.0;
}

void KxHost::SetSliderHandleOffsets (int id, int offsetAtMin, int offsetAtMax)
{
    // Both offsets travel in one change, so the slider is never left with a new offset at one end
    // and an old one at the other.
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetHandleOffsets (offsetAtMin, offsetAtMax); });
}

void KxHost::SetSliderTravelMargins (int id, int topMargin, int bottomMargin)
{
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetTravelMargins (topMargin, bottomMargin); });
}

void KxHost::SetSliderHitPathEnabled (int id, bool flag)
{
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetHitPathEnabled (flag); });
}

void KxHost::SetSliderHitPathInsets (int id, int left, int right, int top, int bottom)
{
    // The order is left, right, top, bottom, unlike the top, left, bottom, right of
    // juce::BorderSize; all four are ints, so a mix-up compiles without a warning.
    ChangeControlOfKind<KxSlider> (core, id, [=] (KxSlider& slider) { slider.SetHitPathInsets (left, right, top, bottom); });
}
