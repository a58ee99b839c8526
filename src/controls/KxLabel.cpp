/*
 * Shows a text that the engine sets and the user may edit, as plain text or as a number. SetText
 * changes the widget directly on the GUI thread and queues a job from other threads; a change with
 * notification ends in labelTextChanged, which copies the text into the module's record and tells
 * the engine. A second copy of the text, guarded by a spin lock, is what SaveState reads, so
 * saving does not touch the widget. The font setters all edit one kept font and apply it whole.
 */
#include "KxLabel.h"

#include <cstring>

#include "KxModule.h"
#include "core/KxPrefs.h"
#include "gui/GuiThread.h"
#include "gui/ResourceManager.h"

KxLabel::KxLabel (KxCore* owner)
    : juce::Label(),
      KxComponent (owner, this),
      CNumberEditor (this)
{
    addListener (this);
    ApplyKeptFont();
    setMinimumHorizontalScale (0.0f);
    setColour (juce::Label::textColourId, juce::Colour (0xFF000000));
}

KxLabel::~KxLabel()
{
    // Engine threads may hold the label until it has left the table.
    RetireFromEngineThreads();
    removeListener (this);
}

void KxLabel::UnloadAndDelete()
{
    UnloadSkin();
    Destroy (this);
}

//==============================================================================
void KxLabel::SetText (const juce::String& text, bool silent)
{
    if (! IsGuiThread())
    {
        // The number is read when the job runs: the engine's thread never touches the widget.
        KeepText (text);

        // Without a queue only the kept text changes: SaveState sees the new text, but the widget
        // goes on showing the old one.
        if (auto* queue = ThreadSafeNorvaneComponentManager::GetInstance())
            queue->Enqueue (std::make_unique<TSSetLabelText> (this, text, silent));

        return;
    }

    setText (text, silent ? juce::dontSendNotification : juce::sendNotificationSync);

    // Runs for silent changes too, so in numeric mode the number follows the text whether or not
    // listeners are told.
    if (IsNumericMode())
        SetValueFromText (text);
}

void KxLabel::SetTextFromQueue (const juce::String& text, bool quiet)
{
    SetText (text, quiet);
}

bool KxLabel::CopyTextToBuffer (const juce::String& text, char* buffer, size_t capacity)
{
    if (buffer == nullptr || capacity == 0)
        return false;

    const char* bytes = text.toRawUTF8();
    size_t length = std::strlen (bytes);

    // Example: "abé" is the bytes 61 62 C3 A9. With a capacity of 4 the length is first cut to 3;
    // byte 3 is a continuation byte, so it drops to 2, and "ab" is copied without the broken é.
    if (length > capacity - 1)
    {
        length = capacity - 1;

        // Back off to the start of a sequence, so the engine never sees half a character.
        while (length > 0 && ((unsigned char) bytes[length] & 0xC0) == 0x80)
            --length;
    }

    // The terminator is compared as well, because a buffer holding "abc" matches the text "ab" on
    // its first two bytes and must still count as changed.
    if (std::memcmp (buffer, bytes, length) == 0 && buffer[length] == '\0')
        return false;

    std::memcpy (buffer, bytes, length);
    buffer[length] = '\0';
    return true;
}

void KxLabel::labelTextChanged (juce::Label*)
{
    if (moduleControl == nullptr)
        return;

    // This refers to memory inside the record, so it is usable only while the record exists; the
    // second check of moduleControl protects this argument as well as the call.
    auto& field = moduleControl->kind.labelText;

    // False also when the shortened text equals what the record holds, so an edit beyond the
    // field's capacity is not reported to the engine.
    if (! CopyTextToBuffer (getText(), field, sizeof (field)))
        return;

    const EngineCall call (*this);
    static_cast<KxLabelModuleControl*> (moduleControl)->SetEditedText (field);

    // The engine may delete the label, and its record, from the first call.
    if (moduleControl != nullptr)
        moduleControl->Dispatch (KxModuleOpcode::LabelTextEdited, 0.0, 0, 0, 0, field);
}

//==============================================================================
void KxLabel::ValueChanged (int newValue)
{
    // Sent with notification, so a new number reaches the engine through labelTextChanged, just as
    // typed text does.
    if (IsNumericMode())
        SetText (juce::String (newValue), false);
}

void KxLabel::SetNumericMode (bool on)
{
    // The mode must change first, since InterceptsMouseClicks takes it into account. The qualified
    // name keeps this from calling itself.
    CNumberEditor::SetNumericMode (on);
    ApplyInterceptsMouseClicks();
}

//==============================================================================
void KxLabel::ApplyKeptFont()
{
    setFont (font);
}

void KxLabel::SetFont (const juce::String& fontName, int height, bool bold, bool italic)
{
    if (auto* moduleFont = ResourceManager::FindFont (fontName))
    {
        // Replaces the whole kept font, including any kerning and horizontal scale set before, so
        // those setters have to be called after this one.
        font = *moduleFont;
        font.setHeight ((float) height);

        if (bold)
            font.setBold (true);

        if (italic)
            font.setItalic (true);
    }
    else
    {
        font.setTypefaceName (fontName.equalsIgnoreCase ("Trebuchet") ? juce::String ("Trebuchet MS") : fontName);
        font.setHeight ((float) height);
        font.setBold (bold);
        font.setItalic (italic);
    }

    if (fontName.equalsIgnoreCase ("Arial Black"))
    {
        // Arial Black is asked for as the Black style of Arial. Setting the style name replaces
        // the bold and italic chosen above.
        font.setTypefaceName ("Arial");
        font.setTypefaceStyle ("Black");
    }
    else
    {
        // The kept font lives on between calls, so a Black style from an earlier call has to be
        // cleared. JUCE stores bold and italic in the style name, which is why both are set again
        // afterwards.
        font.setTypefaceStyle ({});
        font.setBold (bold);
        font.setItalic (italic);
    }

    ApplyKeptFont();
}

void KxLabel::SetMultiLine (bool on)
{
    multiLine = on;
    getProperties().set ("multiLine", on ? "on" : "");
}

void KxLabel::SetFontKerning (float factor)
{
    font.setExtraKerningFactor (factor);
    ApplyKeptFont();
    repaint();
}

void KxLabel::SetFontHorizontalScale (float scale)
{
    // A scale that is zero, negative or NaN fails the comparison and becomes 1, the natural width.
    font.setHorizontalScale (scale > 0.0f ? scale : 1.0f);
    ApplyKeptFont();
    repaint();
}

void KxLabel::SetLineSpacing (float spacing)
{
    lineSpacing = spacing;
    // The look and feel draws labels and reads the spacing from here.
    getProperties().set ("lineSpacing", spacing);
}

void KxLabel::SetMaxLines (int lines)
{
    getProperties().set ("maxLines", lines);
    repaint();
}

void KxLabel::SetNormalColour (juce::Colour colour)
{
    // mouseExit restores this colour. If it is set while the mouse is over the label it shows at
    // once, and the hover colour returns only after the mouse has left and come back.
    normalColour = colour;
    setColour (juce::Label::textColourId, colour);
}

void KxLabel::SetHoverEnabled (bool on)
{
    hoverEnabled = on;
    ApplyInterceptsMouseClicks();
}

void KxLabel::SetEditableFlags (bool onSingleClick, bool onDoubleClick)
{
    setEditable (onSingleClick, onDoubleClick, false);
    const bool takesClicks = onSingleClick || onDoubleClick || IsMouseEnabled();
    setInterceptsMouseClicks (takesClicks, takesClicks);
}

//==============================================================================
bool KxLabel::HasState() const
{
    return isEditableOnSingleClick() || isEditableOnDoubleClick() || IsNumericMode();
}

void KxLabel::SaveState (juce::ValueTree& tree)
{
    if (! HasState())
        return;

    juce::String text;

    {
        const juce::SpinLock::ScopedLockType sl (keptTextLock);
        text = keptText;
    }

    // The name is the property key, so a text saved under one name is not found after the label is
    // renamed.
    tree.setProperty (GetName(), text, nullptr);
}

void KxLabel::KeepText (const juce::String& text)
{
    const juce::SpinLock::ScopedLockType sl (keptTextLock);
    keptText = text;
}

void KxLabel::textWasChanged()
{
    // JUCE calls this for silent changes too, so the copy that SaveState reads keeps up with every
    // setText that alters the text.
    juce::Label::textWasChanged();
    KeepText (getText());
}

void KxLabel::LoadState (const juce::ValueTree& tree)
{
    if (! HasState())
        return;

    // An invalid tree or a missing property gives an empty text, so loading such a state clears
    // the label.
    pendingText = tree.isValid() ? tree.getProperty (GetName()).toString() : juce::String();
    // Kept at once, so a save that comes before the asynchronous update writes the loaded text and
    // not the old one.
    KeepText (pendingText);
    textPending = true;
    triggerAsyncUpdate();
}

void KxLabel::handleAsyncUpdate()
{
    // The base class uses the same asynchronous callback, so the flag tells whether a loaded text
    // is waiting, and the base is called in either case.
    if (textPending)
    {
        textPending = false;
        SetText (pendingText, true);
    }

    KxComponent::handleAsyncUpdate();
}

bool KxLabel::InterceptsMouseClicks() const
{
    return IsMouseEnabled() || isEditableOnSingleClick() || isEditableOnDoubleClick() || IsNumericMode() || hoverEnabled;
}

//==============================================================================
void KxLabel::editorShown (juce::TextEditor* editor)
{
    if (editor != nullptr)
    {
        if (IsNumericMode())
            editor->setInputRestrictions (maxTypedCharacters, AllowedCharacters());

        editor->setMultiLine (multiLine, multiLine);
        editor->setReturnKeyStartsNewLine (multiLine);
        editor->setJustification (getJustificationType());
        editor->applyFontToAllText (font);
    }

    juce::Label::editorShown (editor);
}

void KxLabel::textWasEdited()
{
    // JUCE calls this before the change listeners, so the number is already up to date when
    // labelTextChanged informs the engine.
    if (IsNumericMode())
        SetValueFromText (getText());
}

void KxLabel::mouseMove (const juce::MouseEvent& e)
{
    if (IsNumericMode() && isEnabled())
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    if (hoverEnabled && ! mouseOver)
    {
        mouseOver = true;
        setColour (juce::Label::textColourId, hoverColour);
        repaint();
    }

    ForwardMouseMove (e);
}

void KxLabel::mouseExit (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (hoverEnabled && mouseOver)
    {
        mouseOver = false;
        setColour (juce::Label::textColourId, normalColour);
        repaint();
    }

    ForwardMouseExit (e);
}

void KxLabel::mouseDown (const juce::MouseEvent& e)
{
    MouseDown (e);
    juce::Label::mouseDown (e);
    ForwardMouseDown (e);
}

void KxLabel::mouseDrag (const juce::MouseEvent& e)
{
    MouseDrag (e);
    juce::Label::mouseDrag (e);
    ForwardMouseDrag (e);
}

void KxLabel::mouseUp (const juce::MouseEvent& e)
{
    MouseUp (e);
    // This call opens the text editor on labels that are editable by a single click, so it must
    // stay.
    juce::Label::mouseUp (e);
    ForwardMouseUp (e);
}

void KxLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::Label::mouseDoubleClick (e);
    ForwardMouseDoubleClick (e);
}

void KxLabel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Not passed on to the parent either way.
    if (KxPrefs::GetInstance()->bMouseWheelingOverControlsAdjustsValue)
        MouseWheel (e, wheel);
}
