#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "gui/SkinImageSet.h"

class KxCore;
class KxLED;

/** Whether the instance's preset browser is on screen. Message thread. */
bool IsPresetBrowserShowing (KxCore* core);

/** The base of every toolbar item: a toolbar item that draws its content into an inner area
    inset by a border. Every item here uses border 0 and no look-and-feel background, so the
    content area is the whole item. Return never clicks an item. Message thread, as every item. */
class MyBorderToolbarItem : public juce::ToolbarItemComponent
{
public:
    MyBorderToolbarItem (int itemId, const juce::String& label, bool usedAsButton = true);

    bool keyPressed (const juce::KeyPress&) override { return false; }
    void resized() override;
    void paintButton (juce::Graphics& g, bool mouseOver, bool mouseDown) override;

    juce::Rectangle<int> GetContentArea() const noexcept { return contentArea; }

protected:
    int border = 0;
    juce::Rectangle<int> contentArea;
    bool drawsBackground = false;
};

/** The common part of the push and on/off buttons: a left release inside the item is reported
    as a change message (the toolbar decides what it does), unless the toolbar asked it to let the
    next release pass; the tooltip is the label until the toolbar rewrites it. */
class ClickReportingToolbarItem : public MyBorderToolbarItem,
                                  public juce::ChangeBroadcaster
{
public:
    ClickReportingToolbarItem (int itemId, const juce::String& label);

    void mouseUp (const juce::MouseEvent& e) override;
    void contentAreaChanged (const juce::Rectangle<int>&) override {}
    juce::String getTooltip() override { return tooltipText; }

    void SetTooltipText (const juce::String& text) { tooltipText = text; }
    const juce::String& GetTooltipText() const noexcept { return tooltipText; }
    /** The next release does not count as a click: a popup menu closed over the item. */
    void SetSuppressNextClick (bool suppress) noexcept { suppressNextClick = suppress; }
    bool IsSuppressingNextClick() const noexcept { return suppressNextClick; }
    /** 0 normal, 1 hover, 2 pushed, 3 disabled: the state paintButtonArea draws. */
    int GetDrawState (bool mouseOver, bool mouseDown) const;

private:
    juce::String tooltipText;
    bool suppressNextClick = false;
};

/** A push button of the toolbar with built-in drawings chosen by item id. */
class CustomToolbarButton : public ClickReportingToolbarItem
{
public:
    CustomToolbarButton (int itemId, const juce::String& label);

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;

    /** Item 13: its normal drawing becomes the highlighted quality drawing, or the plain one. */
    void SetQualityHighlighted (bool highlighted);
    bool IsQualityHighlighted() const noexcept { return qualityHighlighted; }
    SkinImageSet& GetSkin() noexcept { return skin; }

private:
    SkinImageSet skin;
    bool qualityHighlighted = false;
};

/** An on/off button (item 19, Show/Hide Cables). It never changes its on state by itself: the
    toolbar sets it after acting on the click. */
class CustomToolbarToggle : public ClickReportingToolbarItem
{
public:
    CustomToolbarToggle (int itemId, const juce::String& label);

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;

    void SetOn (bool on);
    bool IsOn() const noexcept { return isOn; }

private:
    SkinImageSet offSkin, onSkin;
    bool isOn = false;
};

/** The MIDI Learn item (14) with its MIDI activity LED. */
class MIDIButton : public CustomToolbarButton
{
public:
    MIDIButton (int itemId, KxCore* core, const juce::String& label);
    ~MIDIButton() override;

    /** Lights the LED for that many milliseconds. */
    void FlashLed (int milliseconds);
    KxLED& GetLed() noexcept { return *led; }
    int GetFlashCount() const noexcept { return flashes; }

private:
    std::unique_ptr<KxLED> led;
    int flashes = 0;
};

/** The preset name (item 6), drawn in one of two drawing sets: the modified set while the editor
    holds unsaved changes. A click opens the preset browser through the toolbar, unless the browser
    was open when the press began: then the press only closed it. The toolbar keeps the text, the
    modified flag and the favourite star (a child it owns). */
class ToolbarPresetDisplay : public MyBorderToolbarItem,
                             private juce::Button::Listener,
                             public juce::ChangeBroadcaster
{
public:
    explicit ToolbarPresetDisplay (KxCore* core);
    ~ToolbarPresetDisplay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>&) override {}
    juce::String getTooltip() override { return text; }

    void SetText (const juce::String& newText) { text = newText; }
    const juce::String& GetText() const noexcept { return text; }
    /** What is drawn: the text, or "<Select Preset>" when it is empty. */
    juce::String GetShownText() const;
    void SetModified (bool m) noexcept { modified = m; }
    bool IsModified() const noexcept { return modified; }

    static constexpr int presetItemId = 6;

private:
    void buttonClicked (juce::Button*) override;

    juce::String text;
    SkinImageSet normalSkin, modifiedSkin;
    bool modified = false;
    KxCore* core;
    bool browserWasOpen = false;
};

/** A slot in which the engine places a control of its own (ids 10000 to 10500). It never
    deletes the hosted component: the engine's control table owns it. */
class CustomGenericToolbarItem : public MyBorderToolbarItem
{
public:
    explicit CustomGenericToolbarItem (int itemId);

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
    void contentAreaChanged (const juce::Rectangle<int>&) override;

    void SetComponent (juce::Component* component);
    juce::Component* GetComponent() const noexcept { return hosted.getComponent(); }

private:
    juce::Component::SafePointer<juce::Component> hosted;
};
