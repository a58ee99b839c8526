#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "NumberEditor.h"
#include "gui/KxComponent.h"

/** The engine's text control: one line or wrapped lines, an editor on a single or double click,
    a text colour while the mouse is over it, and an integer mode in which typing, vertical drags
    and the wheel change a number. It has no control value: whatever changes its text reaches the
    engine as text, copied into the engine's record and announced there.

    Threads: SetText may be called from any thread (off the message thread it is queued, and the
    number mode reads the text when the queued job runs); everything else belongs to the message
    thread. */
class KxLabel : public juce::Label,
                public KxComponent,
                private juce::Label::Listener,
                public CNumberEditor
{
public:
    explicit KxLabel (KxCore* core);
    ~KxLabel() override;

    /** Shows the text; the engine hears of it unless silent (and only when it differs). In number
        mode the text is then read as the number, and a wrong one is replaced by the value. */
    void SetText (const juce::String& text, bool silent);
    /** A module font of that name at that height, else a system font by name ("Trebuchet" is
        asked for as "Trebuchet MS", "Arial Black" as Arial in the style Black). */
    void SetFont (const juce::String& fontName, int height, bool bold, bool italic);
    void SetMultiLine (bool on);
    bool IsMultiLine() const noexcept { return multiLine; }
    void SetFontKerning (float factor);
    /** 0 or less means 1. */
    void SetFontHorizontalScale (float scale);
    /** Extra space between wrapped lines; 0 keeps fitted lines. */
    void SetLineSpacing (float spacing);
    float GetLineSpacing() const noexcept { return lineSpacing; }
    void SetMaxLines (int lines);

    /** The text colour shown while the mouse is outside, and set at once. */
    void SetNormalColour (juce::Colour colour);
    void SetHoverColour (juce::Colour colour) noexcept { hoverColour = colour; }
    void SetHoverEnabled (bool on);
    bool IsHoverShown() const noexcept { return mouseOver; }
    /** The editable flags; clicks are taken while either is on or the engine wants the mouse. */
    void SetEditableFlags (bool onSingleClick, bool onDoubleClick);

    const juce::Font& GetKeptFont() const noexcept { return font; }

    /** Copies text into an engine text buffer of that capacity: at most capacity - 1 bytes, cut
        before a split UTF-8 sequence, always terminated. False, and nothing written, when the
        buffer holds that text already. */
    static bool CopyTextToBuffer (const juce::String& text, char* buffer, size_t capacity);

    //==============================================================================
    // CNumberEditor.
    void ValueChanged (int newValue) override;
    void SetNumericMode (bool on) override;

    //==============================================================================
    // KxComponent.
    bool HasState() const override;
    void SaveState (juce::ValueTree& tree) override;
    void LoadState (const juce::ValueTree& tree) override;
    bool InterceptsMouseClicks() const override;
    void handleAsyncUpdate() override;
    void UnloadAndDelete() override;
    void SetTextFromQueue (const juce::String& text, bool quiet) override;

    //==============================================================================
    // juce::Label.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

protected:
    void editorShown (juce::TextEditor* editor) override;
    void textWasEdited() override;

private:
    void labelTextChanged (juce::Label*) override;
    /** Keeps the text a host thread saves: the widget belongs to the message thread. */
    void textWasChanged() override;
    void KeepText (const juce::String& text);
    void ApplyKeptFont();

    juce::Font font;
    bool multiLine = false;
    juce::String pendingText;
    juce::SpinLock keptTextLock;
    juce::String keptText;   // the text in force, given or shown last; what a save writes
    bool textPending = false;
    float lineSpacing = 0.0f;
    juce::Colour hoverColour { 0xFF000000 };
    juce::Colour normalColour { 0xFF000000 };
    bool hoverEnabled = false;
    bool mouseOver = false;

    JUCE_DECLARE_NON_COPYABLE (KxLabel)
};
