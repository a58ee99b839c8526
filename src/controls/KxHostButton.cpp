// The engine's button operations. The id is looked up as a button, so they act on toggles too;
// another kind of control counts as no button.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxButton.h"
#include "core/SharedHelpers.h"

using ControlOperations::ChangeControlOfKind;
using ControlOperations::UseControlOfKind;

// The set-up step is empty, so a new button starts with what its construction gives it.
int KxHost::CreateButton (KxModuleControl* mc)
{
    return ControlOperations::CreateControl<KxButton> (core, mc, "CreateButton", [] (KxButton&) {});
}

void KxHost::SetButtonOverlay (int id, const char* imageName)
{
    // The name is turned into a string owned by the change while the caller's pointer is still
    // valid. The text setters below do the same, since the change may run on another thread.
    ChangeControlOfKind<KxButton> (core, id, [name = TextFromOutsideBytes (imageName)] (KxButton& button) { button.SetOverlay (name); });
}

void KxHost::SetButtonStateImage (int id, const char* imageName, int state)
{
    ChangeControlOfKind<KxButton> (core, id, [name = TextFromOutsideBytes (imageName), state] (KxButton& button)
    {
        button.SetStateImage (name, state);
    });
}

void KxHost::SetButtonAutoRepeat (int id, bool on)
{
    ChangeControlOfKind<KxButton> (core, id, [=] (KxButton& button) { button.SetAutoRepeat (on); });
}

void KxHost::SetButtonShowContent (int id, bool on)
{
    ChangeControlOfKind<KxButton> (core, id, [=] (KxButton& button) { button.SetShowContent (on); });
}

// Expects four ints in the order x, y, width, height; the last two are a size, not a right and
// bottom edge. For example, 10, 20, 30, 40 covers x from 10 to 40 and y from 20 to 60. A null
// pointer leaves the area as it was.
void KxHost::SetButtonContentArea (int id, const int* rect)
{
    if (rect == nullptr)
        return;

    // Read before the change is made, so that it captures a rectangle and not a pointer into the
    // caller's array.
    const juce::Rectangle<int> area (rect[0], rect[1], rect[2], rect[3]);
    ChangeControlOfKind<KxButton> (core, id, [=] (KxButton& button) { button.SetContentArea (area); });
}

void KxHost::SetButtonFont (int id, const char* typeface, int height, bool bold, bool italic)
{
    ChangeControlOfKind<KxButton> (core, id, [name = TextFromOutsideBytes (typeface), height, bold, italic] (KxButton& button)
    {
        button.SetFont (name, height, bold, italic);
    });
}

void KxHost::SetButtonText (int id, const char* text)
{
    ChangeControlOfKind<KxButton> (core, id, [t = TextFromOutsideBytes (text)] (KxButton& button) { button.SetText (t); });
}

void KxHost::SetButtonTextJustification (int id, int code)
{
    ChangeControlOfKind<KxButton> (core, id, [=] (KxButton& button) { button.SetTextJustificationCode (code); });
}

void KxHost::SetButtonDragPress (int id, bool on)
{
    ChangeControlOfKind<KxButton> (core, id, [=] (KxButton& button) { button.SetDragPress (on); });
}

void KxHost::SetButtonTextColour (int id, juce::uint32 argb)
{
    ChangeControlOfKind<KxButton> (core, id, [=] (KxButton& button) { button.SetTextColour (argb); });
}

void KxHost::SetButtonStateTextColour (int id, juce::uint32 argb, int index)
{
    ChangeControlOfKind<KxButton> (core, id, [=] (KxButton& button) { button.SetStateTextColour (argb, index); });
}

// The caller needs the result at once, so this call is not carried to the message thread as the
// setters are: from another thread it returns false and starts nothing. The same answer stands for
// an id that is no button and for a null path.
bool KxHost::DragFileFromButton (int id, const char* filePath)
{
    // The button is held in this local until DragFile has returned.
    auto button = UseControlOfKind<KxButton> (core, id);

    if (! button || filePath == nullptr || ! IsGuiThread())
        return false;

    return button->DragFile (TextFromOutsideBytes (filePath));
}
