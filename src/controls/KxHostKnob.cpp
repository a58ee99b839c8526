// The engine's knob operations. Each finds the knob by id (another kind of control counts as no
// knob) and holds it for the call; setters from another thread are carried to the message thread.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxKnob.h"
#include "core/SharedHelpers.h"

using ControlOperations::ChangeControlOfKind;
using ControlOperations::UseControlOfKind;

int KxHost::CreateKnob (KxModuleControl* mc, double min, double max, double def)
{
    return ControlOperations::CreateControl<KxKnob> (core, mc, "CreateKnob", [=] (KxKnob& knob)
    {
        // A new knob is not pan-like and gets a step count of 0. Its default is given to SetRange
        // alone; the fields that SetKnobRange also fills are not touched here.
        knob.SetRange (min, max, def, false, 0);
    });
}

void KxHost::SetKnobRotaryRange (int id, float startAngle, float endAngle)
{
    ChangeControlOfKind<KxKnob> (core, id, [=] (KxKnob& knob) { knob.SetRotaryRange (startAngle, endAngle); });
}

void KxHost::SetKnobSensitivity (int id, double sensitivity)
{
    ChangeControlOfKind<KxKnob> (core, id, [=] (KxKnob& knob) { knob.SetSensitivity (sensitivity); });
}

// Sets the range and also records the default on the knob itself. Both happen in one change, so
// other changes on the message thread do not come between them.
void KxHost::SetKnobRange (int id, double min, double max, double def, bool panLike, int steps)
{
    ChangeControlOfKind<KxKnob> (core, id, [=] (KxKnob& knob)
    {
        knob.SetRange (min, max, def, panLike, steps);
        // Stored as given, with no check against the range: with min 0, max 1 and def 2, the field
        // holds 2. It is written after SetRange, so this is the value that remains.
        knob.defaultValue = def;
        // Marks defaultValue as valid. Since CreateKnob does not set it, a later SetKnobRange is
        // what turns it on from here.
        knob.bHasDefaultValue = true;
    });
}

void KxHost::SetKnobDialRing (int id, const char* skinName)
{
    ChangeControlOfKind<KxKnob> (core, id, [name = TextFromOutsideBytes (skinName)] (KxKnob& knob) { knob.SetDialRing (name); });
}

void KxHost::SetKnobShowsOwnValue (int id, bool flag)
{
    ChangeControlOfKind<KxKnob> (core, id, [=] (KxKnob& knob) { knob.SetShowsOwnValue (flag); });
}

void KxHost::SetKnobDisplayValue (int id, double value)
{
    ChangeControlOfKind<KxKnob> (core, id, [=] (KxKnob& knob) { knob.SetDisplayValue (value); });
}

void KxHost::SetKnobSkew (int id, double skew, bool symmetric)
{
    ChangeControlOfKind<KxKnob> (core, id, [=] (KxKnob& knob) { knob.SetSkew (skew, symmetric); });
}

void KxHost::SetKnobSkewFromMidpoint (int id, double value)
{
    ChangeControlOfKind<KxKnob> (core, id, [=] (KxKnob& knob) { knob.SetSkewFromMidpoint (value); });
}

// The conversions read the knob's copy of its range, so they answer on any thread.
double KxHost::KnobValueToProportion (int id, double value)
{
    // Holding the knob in a local keeps it usable for the whole conversion, even when the caller
    // is not on the message thread.
    auto knob = UseControlOfKind<KxKnob> (core, id);
    return knob ? knob->ValueToProportion (value) : 0.0;
}

// Reads the knob's current position, whereas KnobValueToProportion converts a value from the
// caller. A result of 0.0 may also mean that there is no such knob.
double KxHost::GetKnobProportion (int id)
{
    auto knob = UseControlOfKind<KxKnob> (core, id);
    return knob ? knob->GetNormalizedValue() : 0.0;
}

// A missing knob gives 0.0 even where that lies outside the range the caller has in mind: for a
// range of 20 to 20000 it is no possible value, but for -1 to 1 it looks like a real one.
double KxHost::KnobProportionToValue (int id, double proportion)
{
    auto knob = UseControlOfKind<KxKnob> (core, id);
    return knob ? knob->SkewedProportionToValue (proportion) : 0.0;
}

// The three layers are set together, so a caller who wants to change one must pass the current
// state of the other two as well.
void KxHost::SetKnobLayerRotation (int id, bool rotateBack, bool rotateTop, bool rotateToppermost)
{
    ChangeControlOfKind<KxKnob> (core, id, [=] (KxKnob& knob) { knob.SetLayerRotation (rotateBack, rotateTop, rotateToppermost); });
}

void KxHost::SetKnobLinearSteps (int id, bool flag)
{
    ChangeControlOfKind<KxKnob> (core, id, [=] (KxKnob& knob) { knob.SetLinearSteps (flag); });
}
