#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

/** The program's one look and feel, installed as JUCE's default so that every component of the
    process (editor, dialogs, toolbar, preference pages, menus, tables, tooltips) draws through it.
    It owns the palette, the fonts and the built-in images of combo boxes, radio buttons and the
    on/off switch; whatever it does not draw itself is LookAndFeel_V4's.

    Message thread only: created, drawn with and deleted there; it holds no lock. */
class KxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Colour ids of the program's own, read through findColour by dialogs and windows. */
    enum ColourIds
    {
        dialogBackgroundColourId = 0x5000000,
        titleBarColourId = 0x5000001,
        titleTextColourId = 0x5000002,
        extraColour3Id = 0x5000003,
        extraColour4Id = 0x5000004,
        inactiveTitleBarColourId = 0x5000005
    };

    /** The eight base colours of the palette. */
    static constexpr juce::uint32 baseColours[8] = { 0xffd3d3d3, 0xffa6a6a6, 0xff666666, 0xff7a7a7a,
                                                     0xff282828, 0xfffee600, 0xff896aa8, 0xff010101 };

    /** Image states, as skins number them. */
    enum ImageState { normalState = 0, hoverState = 1, pushedState = 2, disabledState = 3 };

    /** The built-in image sets. */
    enum ImageSetIndex { comboArrowSet = 0, radioOnSet = 1, radioOffSet = 2, switchOnSet = 3, switchOffSet = 4 };

    /** The process-wide instance; the first call creates it and makes it JUCE's default. */
    static KxLookAndFeel* GetInstance();
    /** The instance, or null when none exists. */
    static KxLookAndFeel* GetInstanceIfExists() noexcept;
    /** Deletes the instance when there is one; components fall back to JUCE's own. */
    static void ReleaseInstance();

    KxLookAndFeel();
    ~KxLookAndFeel() override;

    /** Sets the colours, the colour table and images 1 to 4. The constructor calls it. */
    virtual void SetupColours();

    /** A colour of the named-colour table; transparent black for a key it does not hold. */
    juce::Colour GetTableColour (const juce::String& key) const;

    /** Draws one state of a built-in image set into the area. A state without an image of its
        own shows the normal image; a missing disabled image gets a dark overlay on top. */
    void DrawImageSet (juce::Graphics& g, int set, int state, juce::Rectangle<float> area) const;
    /** The natural size of a set's images. */
    juce::Rectangle<int> GetImageSetSize (int set) const;

    const juce::Font& GetMenuFont() const noexcept { return menuFont; }

    /** Every typeface of the process comes from here: a family this machine lacks is drawn
        with the one the system substitutes for it. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    //==============================================================================
    int getDefaultScrollbarWidth() override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    int getTabButtonSpaceAroundImage() override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    bool isProgressBarOpaque (juce::ProgressBar&) override;
    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar, bool isMouseOver,
                                          bool isMouseDragging) override;

private:
    /** The images of one built-in set, one drawing per state. */
    struct ImageSet
    {
        std::array<std::unique_ptr<juce::Drawable>, 4> states;
        juce::Rectangle<int> size;

        void Load (int state, const char* svg);
    };

    std::array<ImageSet, 5> imageSets;
    juce::HashMap<juce::String, juce::Colour> colourTable;
    juce::Font menuFont, comboBoxFont;
    juce::String sansSerifFamily;
    std::array<juce::Colour, 8> base;

    JUCE_DECLARE_NON_COPYABLE (KxLookAndFeel)
};
