#pragma once

#include "ToolbarItems.h"

/** The application's tempo (item 16): the value as text with two decimals, changed by dragging up
    or down on the text (1 beat per minute per pixel) or by typing after a click. The item keeps a
    display copy and sends a change message when the user changed it; the toolbar copies it into
    the core. Message thread. */
class ToolbarTempoControl : public MyBorderToolbarItem,
                            private juce::Label::Listener,
                            public juce::ChangeBroadcaster
{
public:
    ToolbarTempoControl (int itemId, const juce::String& label);
    ~ToolbarTempoControl() override;

    /** Takes a tempo inside 1..450 and shows it; anything else is ignored. No change message. */
    void SetTempo (float bpm);
    float GetTempo() const noexcept { return tempo; }
    juce::Label& GetLabel() noexcept { return label; }
    bool IsHovered() const noexcept { return hover; }

    static constexpr float minimumTempo = 1.0f, maximumTempo = 450.0f;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>&) override {}

private:
    void labelTextChanged (juce::Label* changed) override;
    void editorShown (juce::Label* shown, juce::TextEditor& editor) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override {}
    void SetCursor (const juce::MouseCursor& cursor);

    SkinImageSet skin;
    float tempo = 120.0f;
    juce::Label label;
    bool hover = false;
    bool moved = false;
    float dragStartTempo = 120.0f;
};
