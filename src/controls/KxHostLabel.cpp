// The engine's label operations. Each finds the label by id (another kind of control counts as no
// label) and holds it for the call. The text may be set from any thread; the other setters are
// carried to the message thread.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxLabel.h"
#include "KxShape.h"
#include "core/SharedHelpers.h"

using ControlOperations::ChangeControlOfKind;
using ControlOperations::UseControlOfKind;

namespace
{
// Serves the colours that juce::Label keeps under a colour id. The parts are captured as numbers
// and combined when the change runs.
void SetLabelColour (KxCore* core, int id, int colourId, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.setColour (colourId, ColourFromParts (r, g, b, a)); });
}
}

int KxHost::CreateLabel (KxModuleControl* mc, const char* text)
{
    // The text is converted before creation starts, so the set-up step owns its copy.
    return ControlOperations::CreateControl<KxLabel> (core, mc, "CreateLabel", [initial = TextFromOutsideBytes (text)] (KxLabel& label)
    {
        // Passes true as the second argument, where SetLabelText passes false for later changes.
        label.SetText (initial, true);
        label.ApplyInterceptsMouseClicks();
    });
}

// Calls the label directly on the calling thread, unlike the setters below. Routing it through
// ChangeControlOfKind would alter when the new text takes effect for callers on other threads.
void KxHost::SetLabelText (int id, const char* text)
{
    if (auto label = UseControlOfKind<KxLabel> (core, id))
        label->SetText (TextFromOutsideBytes (text), false);
}

// The normal text colour goes to the label's own SetNormalColour and not to a JUCE colour id, as
// the hover colour does in SetLabelHoverTextColour. Setting textColourId through SetLabelColour
// would bypass that pair.
void KxHost::SetLabelTextColour (int id, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetNormalColour (ColourFromParts (r, g, b, a)); });
}

void KxHost::SetLabelBackgroundColour (int id, int r, int g, int b, int a)
{
    SetLabelColour (core, id, juce::Label::backgroundColourId, r, g, b, a);
}

void KxHost::SetLabelOutlineColour (int id, int r, int g, int b, int a)
{
    SetLabelColour (core, id, juce::Label::outlineColourId, r, g, b, a);
}

// This and the next two setters colour the label while its text is being edited;
// SetLabelBackgroundColour and SetLabelOutlineColour cover the rest of the time.
void KxHost::SetLabelEditBackgroundColour (int id, int r, int g, int b, int a)
{
    SetLabelColour (core, id, juce::Label::backgroundWhenEditingColourId, r, g, b, a);
}

void KxHost::SetLabelEditTextColour (int id, int r, int g, int b, int a)
{
    SetLabelColour (core, id, juce::Label::textWhenEditingColourId, r, g, b, a);
}

void KxHost::SetLabelEditOutlineColour (int id, int r, int g, int b, int a)
{
    SetLabelColour (core, id, juce::Label::outlineWhenEditingColourId, r, g, b, a);
}

void KxHost::SetLabelHoverTextColour (int id, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetHoverColour (ColourFromParts (r, g, b, a)); });
}

void KxHost::SetLabelFont (int id, const char* fontName, int height, bool bold, bool italic)
{
    ChangeControlOfKind<KxLabel> (core, id, [name = TextFromOutsideBytes (fontName), height, bold, italic] (KxLabel& label)
    {
        label.SetFont (name, height, bold, italic);
    });
}

// Takes JUCE's justification flags directly, not the codes used for the digital counter. For
// example, left is 1 and vertically centred is 32, so 33 places the text at the left, centred
// vertically.
void KxHost::SetLabelJustification (int id, int justificationFlags)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.setJustificationType (juce::Justification (justificationFlags)); });
}

void KxHost::SetLabelHoverEnabled (int id, bool on)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetHoverEnabled (on); });
}

void KxHost::SetLabelNumericMode (int id, bool on)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label)
    {
        // The mode is switched before the text is read, so the value is set on a label that is
        // already numeric.
        label.SetNumericMode (on);

        // Takes the starting value from the text already shown, so that the two agree: a label
        // showing 42 has that text handed over as its value. Switching the mode off leaves text
        // and value alone.
        if (on)
            label.SetValueFromText (label.getText());
    });
}

// The limits are passed on as given; this method neither swaps them when min exceeds max nor sets
// the value again.
void KxHost::SetLabelNumberRange (int id, int min, int max)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetRange (min, max); });
}

void KxHost::SetLabelNumberStep (int id, int step)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetStep (step); });
}

void KxHost::SetLabelWheelEnabled (int id, bool on)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetWheelEnabled (on); });
}

void KxHost::SetLabelBorderSize (int id, int pixels)
{
    // A single number makes the border equal on all four sides. With 4, a label of 100 by 20 keeps
    // 92 by 12 for its text.
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.setBorderSize (juce::BorderSize<int> (pixels)); });
}

// Both flags are replaced together; passing false for both turns off editing by either kind of
// click.
void KxHost::SetLabelEditable (int id, bool editOnSingleClick, bool editOnDoubleClick)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetEditableFlags (editOnSingleClick, editOnDoubleClick); });
}

void KxHost::SetLabelMultiLine (int id, bool on)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetMultiLine (on); });
}

void KxHost::SetLabelFontHorizontalScale (int id, double scale)
{
    // The scale arrives as a double and is narrowed to float for the label, so very fine
    // differences are lost.
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetFontHorizontalScale ((float) scale); });
}

void KxHost::SetLabelFontKerning (int id, float factor)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetFontKerning (factor); });
}

void KxHost::SetLabelLineSpacing (int id, float spacing)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetLineSpacing (spacing); });
}

// No lower limit is applied here, so 0 and negative counts reach the label unchanged.
void KxHost::SetLabelMaxLines (int id, int n)
{
    ChangeControlOfKind<KxLabel> (core, id, [=] (KxLabel& label) { label.SetMaxLines (n); });
}
