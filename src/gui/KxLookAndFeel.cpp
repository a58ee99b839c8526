/*
 * Gives the program's JUCE widgets their colours, fonts and artwork. One shared instance is made
 * by the first GetInstance call and serves as JUCE's default look until it is deleted. Its
 * constructor fills JUCE's colour ids, a table of colours under text keys, and sets of drawings
 * with one slot per widget state. The drawing methods turn a widget's flags into a key or a state
 * and fetch from these stores; DrawImageSet replaces a missing state with the normal one. The base
 * colours have to be in place before SetupColours, which derives much of the rest from them.
 */
#include "KxLookAndFeel.h"

#include "CheckedSvg.h"
#include "FontSubstitution.h"
#include "core/SharedHelpers.h"

namespace
{
// Set by GetInstance and cleared by the destructor. No lock guards it, so creating and releasing
// the instance must not happen on two threads at once.
KxLookAndFeel* lookAndFeelInstance = nullptr;

//==============================================================================
// Built-in artwork. Each state is one SVG drawing.
#define KX_SVG_OPEN(w, h) "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" #w "\" height=\"" #h "\" viewBox=\"0 0 " #w " " #h "\">"

// Ends with the closing svg tag, as the tick further down does, so it has to be the last piece of
// any drawing built from it.
constexpr const char* chevron =
    "<path d=\"M9 12 L14.5 17.5 L20 12\" fill=\"none\" stroke=\"#010101\" stroke-width=\"2.5\""
    " stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>";

const juce::String arrowNormal = juce::String (KX_SVG_OPEN (29, 29)) + "<rect width=\"29\" height=\"29\" fill=\"#7a7a7a\"/>" + chevron;
// The yellow frame's stroke is centred on a rectangle from 1 to 28, so its 2 pixel width covers 0
// to 2 and 27 to 29, exactly the outer edge of the image.
const juce::String arrowHover = juce::String (KX_SVG_OPEN (29, 29)) + "<rect width=\"29\" height=\"29\" fill=\"#7a7a7a\"/>"
                                + "<rect x=\"1\" y=\"1\" width=\"27\" height=\"27\" fill=\"none\" stroke=\"#f9e800\" stroke-width=\"2\"/>" + chevron;
const juce::String arrowPushed = juce::String (KX_SVG_OPEN (29, 29)) + "<rect width=\"29\" height=\"29\" fill=\"#f9e800\"/>" + chevron;

constexpr const char* tick = "<path d=\"M4 7.8 L6.5 10.3 L11 5\" fill=\"none\" stroke=\"#060606\" stroke-width=\"1.6\""
                             " stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>";

juce::String RadioOn (const char* disc)
{
    return juce::String (KX_SVG_OPEN (15, 15)) + "<circle cx=\"7.5\" cy=\"7.5\" r=\"7.5\" fill=\"" + disc + "\"/>" + tick;
}

// A radius of 7 plus half the 1 pixel stroke reaches 7.5, so the ring has the same outer size as
// the disc of RadioOn and the button does not seem to grow when chosen.
juce::String RadioOff (const char* ring)
{
    return juce::String (KX_SVG_OPEN (15, 15)) + "<circle cx=\"7.5\" cy=\"7.5\" r=\"7\" fill=\"#060606\" stroke=\"" + ring
           + "\" stroke-width=\"1\"/></svg>";
}

// The border is what remains visible of the outer shape around an inner one that is 1 pixel
// smaller on each side. knobX is the knob's centre, as text because it is pasted into the drawing.
// With radius 6, a centre of 8.5 leaves 2.5 pixels at the left and 22.5 leaves 2.5 at the right.
juce::String Switch (const char* border, const char* inside, const char* knob, const char* knobX)
{
    return juce::String (KX_SVG_OPEN (31, 17)) + "<rect width=\"31\" height=\"17\" rx=\"8.5\" fill=\"" + border + "\"/>"
           + "<rect x=\"1\" y=\"1\" width=\"29\" height=\"15\" rx=\"7.5\" fill=\"" + inside + "\"/>"
           + "<circle cx=\"" + knobX + "\" cy=\"8.5\" r=\"6\" fill=\"" + knob + "\"/></svg>";
}

#undef KX_SVG_OPEN

//==============================================================================
// The close button of document windows: a cross on a square, 29 x 29.
juce::Image CloseButtonImage (juce::Colour face, juce::Colour cross)
{
    // The last argument clears the image to transparent, which keeps the area outside the rounded
    // square see-through.
    juce::Image image (juce::Image::ARGB, 29, 29, true);
    juce::Graphics g (image);
    g.setColour (face);
    g.fillRoundedRectangle (2.0f, 2.0f, 25.0f, 25.0f, 4.0f);
    g.setColour (cross);
    juce::Path path;
    // addLineSegment adds the outline of a thick line, not a bare line, so the cross is filled
    // below and not stroked.
    path.addLineSegment ({ 9.0f, 9.0f, 20.0f, 20.0f }, 2.5f);
    path.addLineSegment ({ 20.0f, 9.0f, 9.0f, 20.0f }, 2.5f);
    g.fillPath (path);
    return image;
}

// Shared by getTooltipBounds and drawTooltip, so that the text is broken into lines the same way
// when it is measured and when it is drawn. Lines are at most 400 wide and balanced in length. The
// colour has no effect on the size.
juce::TextLayout TooltipLayout (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (17.0f), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}
}

//==============================================================================
void KxLookAndFeel::ImageSet::Load (int state, const char* svg)
{
    const auto length = (int) std::strlen (svg);

    // Built-in images are SVG; the same test as for skin images decides.
    if (IsSvgData (svg, length))
    {
        states[(size_t) state] = CheckedSvg::DrawableFromText (juce::String::fromUTF8 (svg, length));
    }
    else
    {
        states[(size_t) state] = DrawableFromMemory (svg, length);
    }

    // Only the normal drawing sets the size, and DrawImageSet scales every state by it, so a set
    // without a normal drawing is not drawn. Reading states[0] relies on normalState being 0.
    if (state == normalState && states[0] != nullptr)
    {
        // A composite's content area can include empty margins, whereas the drawable bounds follow
        // the shapes themselves. Using the bounds for a composite would stretch artwork that does
        // not reach its edges.
        if (auto* composite = dynamic_cast<juce::DrawableComposite*> (states[0].get()))
            size = composite->getContentArea().toNearestInt();
        else
            size = states[0]->getDrawableBounds().toNearestInt();
    }
}

// Draws one state of a set, stretched to fill the area. A set or state out of range draws nothing;
// the test relies on disabledState being the highest state. A state without its own drawing uses
// the normal one, and a disabled state without one is also darkened.
void KxLookAndFeel::DrawImageSet (juce::Graphics& g, int set, int state, juce::Rectangle<float> area) const
{
    if (set < 0 || set >= (int) imageSets.size() || state < 0 || state > disabledState)
        return;

    const auto& images = imageSets[(size_t) set];
    const juce::Drawable* drawable = images.states[(size_t) state].get();
    // Decided before the fallback below, because afterwards a missing disabled drawing can no
    // longer be told from an existing one.
    const bool overlay = drawable == nullptr && state == disabledState;

    if (drawable == nullptr)
        drawable = images.states[normalState].get();

    if (drawable != nullptr && ! images.size.isEmpty())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto n = images.size.toFloat();
        // Moves the drawing's corner to the origin, scales it, then moves it to the area; in
        // another order the offsets would be scaled too. A 29 x 29 arrow in a 23 x 29 area is
        // scaled by 23/29, about 0.79, across and by 1 down.
        drawable->draw (g, 1.0f, juce::AffineTransform::translation (-n.getX(), -n.getY())
                                     .scaled (area.getWidth() / n.getWidth(), area.getHeight() / n.getHeight())
                                     .translated (area.getX(), area.getY()));
    }

    if (overlay)
    {
        // An alpha of 76 out of 255 darkens by about 30 percent. The area is rounded to whole
        // pixels, so it can differ slightly from the scaled drawing.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
        g.fillRect (area.toNearestInt());
    }
}

// An unknown set gives an empty rectangle, the same answer as a set whose normal drawing has not
// been loaded.
juce::Rectangle<int> KxLookAndFeel::GetImageSetSize (int set) const
{
    return set >= 0 && set < (int) imageSets.size() ? imageSets[(size_t) set].size : juce::Rectangle<int>();
}

//==============================================================================
KxLookAndFeel* KxLookAndFeel::GetInstance()
{
    // Created on demand and made the default at the same time, so components without a look of
    // their own use it from then on.
    if (lookAndFeelInstance == nullptr)
    {
        lookAndFeelInstance = new KxLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeelInstance);
    }

    return lookAndFeelInstance;
}

KxLookAndFeel* KxLookAndFeel::GetInstanceIfExists() noexcept { return lookAndFeelInstance; }

// The destructor resets the pointer, so a second call deletes null, which does nothing, and a
// later GetInstance makes a new object.
void KxLookAndFeel::ReleaseInstance()
{
    delete lookAndFeelInstance;
}

KxLookAndFeel::KxLookAndFeel()
{
    for (int i = 0; i < 8; ++i)
        base[(size_t) i] = juce::Colour (baseColours[i]);

    // Needs the base colours from the loop above: it copies them into colour ids and table
    // entries, so changing base later would not update those.
    SetupColours();

    // The arrow strings are file-level objects, so the look must not be constructed before this
    // file's static initialisation has run.
    imageSets[comboArrowSet].Load (normalState, arrowNormal.toRawUTF8());
    imageSets[comboArrowSet].Load (hoverState, arrowHover.toRawUTF8());
    imageSets[comboArrowSet].Load (pushedState, arrowPushed.toRawUTF8());

    const bool mac = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0;
    // The macOS menu font differs in both family and size, 17 instead of 15. The combo box font is
    // the same on all platforms.
    menuFont = mac ? juce::Font ("Arial Unicode MS", 17.0f, juce::Font::plain) : juce::Font ("Arial", 15.0f, juce::Font::plain);
    comboBoxFont = juce::Font ("Arial", 14.0f, juce::Font::plain);
}

KxLookAndFeel::~KxLookAndFeel()
{
    // JUCE keeps only a pointer to the default look, which would dangle after the deletion.
    // Passing null makes it return to its built-in look. If another look has become the default
    // meanwhile, it is left in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    if (lookAndFeelInstance == this)
        lookAndFeelInstance = nullptr;

    colourTable.clear();
}

// The keys are plain text, so a name used by a drawing method has to match an entry made in
// SetupColours exactly.
juce::Colour KxLookAndFeel::GetTableColour (const juce::String& key) const
{
    return colourTable[key];
}

juce::Typeface::Ptr KxLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    auto family = font.getTypefaceName();

    // A font without an explicit family carries JUCE's placeholder name for the default sans
    // serif. It is turned into the real family first, so that the substitution below is given an
    // actual font name to look for.
    if (family == juce::Font::getDefaultSansSerifFontName() && sansSerifFamily.isNotEmpty())
        family = sansSerifFamily;

    // Works on a copy, which keeps the requested height and style and changes only the family.
    juce::Font installed (font);
    installed.setTypefaceName (FontSubstitution::InstalledFamilyFor (family));
    return juce::Font::getDefaultTypefaceForFont (installed);
}

void KxLookAndFeel::SetupColours()
{
    using namespace juce;

    setColour (Toolbar::backgroundColourId, Colour (0xff24192f));
    setColour (ListBox::backgroundColourId, base[4]);
    setColour (ListBox::outlineColourId, base[3]);
    setColour (ListBox::textColourId, Colour (0xffa188b9));
    setColour (TreeView::backgroundColourId, Colour (0xff252525));

    sansSerifFamily = "Arial";
    // JUCE is told the family, and the member keeps it as well because getTypefaceForFont reads it
    // there.
    setDefaultSansSerifTypefaceName (sansSerifFamily);

    setColour (TextButton::buttonColourId, base[0]);
    setColour (TextButton::buttonOnColourId, base[6]);
    setColour (TextButton::textColourOffId, base[7]);
    setColour (TextButton::textColourOnId, base[7]);
    setColour (DrawableButton::textColourOnId, base[6]);

    // Colours for button states that the drawing methods look up by name. Several states share a
    // base colour on purpose of lookup: each has its own key, so a drawing method can name the
    // state without knowing the colour.
    const std::pair<const char*, Colour> table[] = {
        { "button-normal", base[3] },
        { "button-disabled", Colour (0xff808080) },
        { "button-hover", base[6] },
        { "button-focused", base[6] },
        { "button-pushed", base[6] },
        { "button-outline-normal", Colour (0xff555555) },
        { "button-outline-hover-pushed", Colour (0xff000000) },
        { "button-outline-focused-normal", Colour (0xff808080) },
        { "button-outline-focused-hover-pushed", Colour (0xff000000) },
        { "button-text-normal", base[7] },
        { "button-text-hover", base[7] },
        { "button-text-pushed", base[7] },
        { "button-text-disabled", Colour (0xff555555) },
        { "radio-not-chosen", base[2] },
        { "radio-not-chosen-inside", base[4] },
        { "radio-chosen-outside", Colour (0xffffffff) },
        { "radio-chosen-inside", Colour (0xff000000) },
    };

    for (const auto& entry : table)
        colourTable.set (entry.first, entry.second);

    setColour (ResizableWindow::backgroundColourId, base[4]);
    setColour (dialogBackgroundColourId, base[4]);
    setColour (titleBarColourId, base[6]);
    setColour (titleTextColourId, base[7]);
    setColour (inactiveTitleBarColourId, Colour (0xff56566b));
    setColour (extraColour3Id, base[3]);
    setColour (extraColour4Id, base[4]);
    setColour (1, base[4]);
    setColour (4, base[7]);
    setColour (DocumentWindow::textColourId, base[7]);

    setColour (AlertWindow::backgroundColourId, base[3]);
    setColour (AlertWindow::textColourId, Colour (0xffffffff));
    setColour (AlertWindow::outlineColourId, base[7]);
    setColour (Label::textColourId, Colour (0xffffffff));

    setColour (TableHeaderComponent::textColourId, base[0]);
    setColour (TableHeaderComponent::backgroundColourId, base[4]);
    setColour (TableHeaderComponent::outlineColourId, Colour (0xff664f7d));
    setColour (TableHeaderComponent::highlightColourId, Colour (0xff898958));

    setColour (PopupMenu::backgroundColourId, Colour (0xff323232));
    setColour (PopupMenu::textColourId, Colour (0xffffffff));
    setColour (PopupMenu::headerTextColourId, Colour (0xffffffff));
    setColour (PopupMenu::highlightedBackgroundColourId, base[6]);
    setColour (PopupMenu::highlightedTextColourId, Colour (0xffffffff));

    setColour (TextEditor::backgroundColourId, base[0]);
    setColour (TextEditor::textColourId, base[7]);
    setColour (TextEditor::highlightColourId, base[6]);
    setColour (TextEditor::highlightedTextColourId, base[7]);
    setColour (TextEditor::outlineColourId, base[2]);
    setColour (TextEditor::focusedOutlineColourId, base[3]);

    setColour (FileBrowserComponent::currentPathBoxTextColourId, base[7]);
    setColour (FileBrowserComponent::currentPathBoxBackgroundColourId, base[0]);
    setColour (FileBrowserComponent::filenameBoxBackgroundColourId, base[0]);
    setColour (FileBrowserComponent::filenameBoxTextColourId, base[7]);

    setColour (ScrollBar::backgroundColourId, base[4]);
    setColour (ScrollBar::thumbColourId, base[3]);
    setColour (Label::textWhenEditingColourId, base[7]);
    setColour (TabbedComponent::backgroundColourId, base[4]);

    setColour (BubbleComponent::backgroundColourId, base[4].withAlpha (0.8f));
    setColour (BubbleComponent::outlineColourId, base[3]);
    setColour (TooltipWindow::textColourId, base[1]);

    // Each drawing string is a temporary that lasts until the end of its statement, so Load has to
    // finish with the text before it returns. The chosen set has no hover or pushed drawing and
    // shows its normal one then.
    imageSets[radioOnSet].Load (normalState, RadioOn ("#fbe400").toRawUTF8());
    imageSets[radioOnSet].Load (disabledState, RadioOn ("#9e8f20").toRawUTF8());
    imageSets[radioOffSet].Load (normalState, RadioOff ("#ffffff").toRawUTF8());
    imageSets[radioOffSet].Load (hoverState, RadioOff ("#fbe400").toRawUTF8());
    // While pressed, an unchosen radio button already shows the chosen drawing, as a preview of
    // what releasing the mouse will do.
    imageSets[radioOffSet].Load (pushedState, RadioOn ("#fbe400").toRawUTF8());
    imageSets[radioOffSet].Load (disabledState, RadioOff ("#808285").toRawUTF8());
    setColour (ProgressBar::backgroundColourId, base[0]);
    setColour (ProgressBar::foregroundColourId, base[6]);

    setColour (ComboBox::backgroundColourId, Colour (0xff323232));
    setColour (ComboBox::textColourId, Colour (0xff000000));
    setColour (ComboBox::outlineColourId, Colour (0xffffffff));
    setColour (ComboBox::buttonColourId, base[3]);
    setColour (ComboBox::arrowColourId, Colour (0xff000000));
    setColour (ComboBox::focusedOutlineColourId, Colour (0xff5a5a5a));

    // The switches have only normal and hover drawings, which is why drawToggleButton asks for no
    // other state.
    imageSets[switchOnSet].Load (normalState, Switch ("#373737", "#c747b2", "#dcdcdc", "22.5").toRawUTF8());
    imageSets[switchOnSet].Load (hoverState, Switch ("#ffd2fe", "#c747b2", "#dcdcdc", "22.5").toRawUTF8());
    imageSets[switchOffSet].Load (normalState, Switch ("#373737", "#24192f", "#79797a", "8.5").toRawUTF8());
    imageSets[switchOffSet].Load (hoverState, Switch ("#ffd2fe", "#24192f", "#79797a", "8.5").toRawUTF8());
}

//==============================================================================
int KxLookAndFeel::getDefaultScrollbarWidth() { return 11; }
juce::Font KxLookAndFeel::getPopupMenuFont() { return menuFont; }
juce::Font KxLookAndFeel::getComboBoxFont (juce::ComboBox&) { return comboBoxFont; }
int KxLookAndFeel::getTabButtonSpaceAroundImage() { return 0; }
// A bar that is not opaque lets JUCE paint what lies behind it first.
bool KxLookAndFeel::isProgressBarOpaque (juce::ProgressBar&) { return false; }

void KxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                  juce::ComboBox& box)
{
    // Filled from the base colours and not from the box's own background colour id, so changing
    // that id on a box does not alter this fill.
    g.fillAll (base[1]);

    // The arrow sits at the right edge, 6 pixels narrower than its image.
    const auto size = GetImageSetSize (comboArrowSet);
    // With the 29 x 29 arrow, the drawing is squeezed to a width of 23. In a 120 x 24 box it
    // starts at x = 120 - 23 = 97 and y = 12 - 14 = -2, so it overhangs top and bottom and the
    // overhang is clipped.
    const juce::Rectangle<int> arrow (width - (size.getWidth() - 6), height / 2 - size.getHeight() / 2,
                                      size.getWidth() - 6, size.getHeight());
    DrawImageSet (g, comboArrowSet, isButtonDown ? pushedState : normalState, arrow.toFloat());

    // Comes last so that the grey veil, at 40 percent, dims the arrow as well as the background.
    if (! box.isEnabled())
        g.fillAll (juce::Colour (0xff3c3c3c).withAlpha (0.4f));
}

juce::PopupMenu::Options KxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    juce::String longest;

    for (int i = 0; i < box.getNumItems(); ++i)
    {
        const auto text = box.getItemText (i);

        // Compares the number of characters, so only one string has to be measured. Of several
        // equally long items the first is kept.
        if (text.length() > longest.length())
            longest = text;
    }

    const int textWidth = (int) std::ceil (label.getFont().getStringWidthFloat (longest));
    // The menu is at least as wide as the box less 2 pixels, or as the longest item if that is
    // wider. A box of 100 with a text of 140.5 gives max(98, 141) = 141. A box without items
    // measures an empty string and keeps its own width.
    return juce::PopupMenu::Options().withTargetComponent (&box).withMinimumWidth (juce::jmax (box.getWidth() - 2, textWidth));
}

void KxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                          bool down)
{
    juce::Colour fill;

    // A button that is on looks pushed at rest and normal while it is held down, the reverse of
    // one that is off. Hovering changes the fill only when the button is off; when it is on, just
    // the outline reacts.
    if (button.getToggleState())
        fill = GetTableColour (down ? "button-normal" : "button-pushed");
    else
        fill = GetTableColour (down ? "button-pushed" : highlighted ? "button-hover" : "button-normal");

    const bool active = down || highlighted;
    juce::Colour outline;

    // The argument true also counts focus held by a child component. At rest a focused button gets
    // the highlight colour as its outline, which sets it apart from its neighbours.
    if (button.hasKeyboardFocus (true))
        outline = GetTableColour (active ? "button-outline-focused-hover-pushed" : "button-focused");
    else
        outline = GetTableColour (active ? "button-outline-hover-pushed" : "button-outline-normal");

    g.setColour (fill);
    g.fillRect (0, 0, button.getWidth(), button.getHeight());
    // Drawn after the fill, which covers the edge pixels too.
    g.setColour (outline);
    g.drawRect (0, 0, button.getWidth(), button.getHeight(), 1);
}

void KxLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // The order sets the priority: disabled wins over pressed, and pressed over hover, since a
    // button held down is normally also under the mouse.
    const char* key = ! button.isEnabled() ? "button-text-disabled"
                      : down               ? "button-text-pushed"
                      : highlighted        ? "button-text-hover"
                                           : "button-text-normal";
    g.setColour (GetTableColour (key));
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred, true);
}

void KxLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // Only buttons carrying this style property become switches. The others go to JUCE's version,
    // which calls drawTickBox for the box, and there the radio buttons get their own artwork.
    if (button.getProperties()["style"].toString() != "custom_checkbox_slider")
    {
        juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
        return;
    }

    // Pressed and hover share one drawing. The switch fills the whole button, so the button's text
    // is not drawn.
    DrawImageSet (g, button.getToggleState() ? switchOnSet : switchOffSet, highlighted || down ? hoverState : normalState,
                  button.getLocalBounds().toFloat());
}

void KxLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                 bool ticked, bool isEnabled, bool highlighted, bool down)
{
    auto* toggle = dynamic_cast<juce::ToggleButton*> (&component);

    // A radio group id of 0 means an ordinary check box, which keeps JUCE's look, as does a
    // component that is not a toggle button.
    if (toggle == nullptr || toggle->getRadioGroupId() == 0)
    {
        juce::LookAndFeel_V4::drawTickBox (g, component, x, y, w, h, ticked, isEnabled, highlighted, down);
        return;
    }

    // The component's own state decides, not the enabled argument.
    const int state = ! component.isEnabled() ? disabledState : down ? pushedState : highlighted ? hoverState : normalState;
    // Position and size are each rounded to whole pixels, for instance a width of 16.4 to 16,
    // which keeps the small drawing from falling between pixels.
    const juce::Rectangle<float> box ((float) juce::roundToInt (x), (float) juce::roundToInt (y), (float) juce::roundToInt (w),
                                      (float) juce::roundToInt (h));
    DrawImageSet (g, ticked ? radioOnSet : radioOffSet, state, box);
}

void KxLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    auto background = editor.findColour (juce::TextEditor::backgroundColourId);

    // Dividing the channels darkens the colour without making it more transparent: a red of 180
    // becomes 100, and alpha stays as it was.
    if (! editor.isEnabled())
        background = juce::Colour ((juce::uint8) (background.getRed() / 1.8), (juce::uint8) (background.getGreen() / 1.8),
                                   (juce::uint8) (background.getBlue() / 1.8), background.getAlpha());

    // A text field placed directly in an alert window gets a line along its bottom edge in the
    // outline colour, on top of the fill.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        g.setColour (background);
        g.fillRect (0, 0, width, height);

        if (width > 0)
        {
            g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
            g.fillRect (0, height - 1, width, 1);
        }
    }
    else
    {
        g.fillAll (background);
    }
}

void KxLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // During editing the label's text is left out, because the editor component on top shows it;
    // drawing both would show the text twice.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        // Scales the colour's own alpha instead of replacing it, so a colour that is already
        // translucent stays so. For a disabled label, 255 becomes 128 and 100 becomes 50.
        const auto withAlpha = [alpha] (juce::Colour c)
        { return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * alpha))); };

        const auto font = getLabelFont (label);
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        // The plain and fitted text branches below take their colour from the graphics context.
        // The attributed text carries its own colour and font and ignores these.
        g.setColour (withAlpha (label.findColour (juce::Label::textColourId)));
        g.setFont (font);

        // A property that is not set converts to 0, which selects one of the branches without
        // special line spacing.
        const auto lineSpacing = (float) label.getProperties()["lineSpacing"];

        // Multi-line text with a line spacing needs an AttributedString, since the fitted text
        // calls cannot set the spacing. Here words wrap and no line limit or squeezing applies.
        if (label.getProperties()["multiLine"].toString() == "on" && lineSpacing != 0.0f)
        {
            juce::AttributedString text;
            text.setText (label.getText());
            text.setFont (font);
            text.setColour (withAlpha (label.findColour (juce::Label::textColourId)));
            text.setJustification (label.getJustificationType());
            text.setWordWrap (juce::AttributedString::byWord);
            text.setLineSpacing (lineSpacing);
            text.draw (g, area.toFloat());
        }
        else if (label.getProperties()["multiLine"].toString() == "on")
        {
            // A missing or zero maxLines becomes 9999, in effect no limit, so that the height of
            // the area decides.
            const int maxLinesProperty = (int) label.getProperties()["maxLines"];
            juce::GlyphArrangement glyphs;
            glyphs.addFittedText (font, label.getText(), (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                                  (float) area.getHeight(), label.getJustificationType(),
                                  maxLinesProperty != 0 ? maxLinesProperty : 9999, 0.0f);
            glyphs.draw (g);
        }
        else
        {
            // As many lines as fit by height: an area 40 high with a font height of 15 gives 2.
            // The minimum of 1 keeps text in a label lower than its font.
            g.drawFittedText (label.getText(), area, label.getJustificationType(),
                              juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
        }

        // Replaces the text colour for the frame drawn at the end.
        g.setColour (withAlpha (label.findColour (juce::Label::outlineColourId)));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    // The top border size serves as the thickness on all four sides, so a label without a top
    // border has no frame.
    g.drawRect (0, 0, label.getWidth(), label.getHeight(), label.getBorderSize().getTop());
}

void KxLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                int titleSpaceX, int titleSpaceW, const juce::Image*, bool drawTitleTextOnLeft)
{
    // These findColour calls ask the look itself, not the window, so colours set on a single
    // window do not affect its title bar. The window's icon is not drawn.
    g.setColour (findColour (window.isActiveWindow() ? titleBarColourId : inactiveTitleBarColourId));
    g.fillRect (0, 0, w, h);
    g.setColour (findColour (titleTextColourId));
    g.drawText (window.getName(), titleSpaceX, 1, titleSpaceW, juce::jmax (h - 2, 0),
                drawTitleTextOnLeft ? juce::Justification::centredLeft : juce::Justification::centred, true);
}

juce::Button* KxLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Windows have a close button only: no minimise or maximise.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    // The caller takes ownership of the button, as JUCE expects from this method.
    auto* button = new juce::ImageButton ("Go Away");
    const auto overlay = juce::Colours::transparentWhite;
    // The first three flags mean: do not resize the button to the image, scale the image with the
    // button, and keep its proportions. The transparent overlays add no tint, so the three states
    // differ only through their images: a highlighted face for hover, and the same face with
    // another cross colour for pressed.
    button->setImages (false, true, true, CloseButtonImage (base[3], base[7]), 1.0f, overlay,
                       CloseButtonImage (base[6], base[7]), 1.0f, overlay, CloseButtonImage (base[6], base[0]), 1.0f, overlay);
    return button;
}

juce::Rectangle<int> KxLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    const auto layout = TooltipLayout (tipText, juce::Colours::black);
    // Adds 14 across and 6 down in total. drawTooltip centres the text, so this becomes about 7
    // pixels at each side and 3 above and below.
    const int width = (int) (layout.getWidth() + 14.0f);
    const int height = (int) (layout.getHeight() + 6.0f);
    // The tip opens towards the middle of the parent area. In an area from 0 to 1000 with a tip
    // 100 wide, a mouse at 800 gives x = 800 - 112 = 688, and one at 200 gives x = 224.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (width + 12) : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (height + 6) : screenPos.y + 6;
    // Shifts a tip that would still cross an edge back inside the area.
    return juce::Rectangle<int> (x, y, width, height).constrainedWithin (parentArea);
}

void KxLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // Inset by half a pixel so that the 1 pixel line is centred on the outermost pixels; on the
    // edge itself half of it would be cut off.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0), 5.0f, 1.0f);
    TooltipLayout (text, findColour (juce::TooltipWindow::textColourId)).draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}

void KxLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const int w = button.getWidth(), h = button.getHeight();
    // The selected tab looks the same as one being pressed, and hovering over it changes only its
    // outline.
    const auto fill = GetTableColour (isMouseDown || button.getToggleState() ? "button-pushed"
                                      : isMouseOver                          ? "button-hover"
                                                                             : "button-normal");

    // The outer tabs round only their outer top corner; the rest of the shape lies outside.
    juce::Path shape;
    const int index = button.getIndex();

    // For a tab 80 wide and 24 high, the first shape spans 0 to 85 and the last -5 to 80, both
    // down to 29, so clipping removes the unwanted round corners. A single tab counts as the first
    // and is rounded only at the left.
    if (index == 0)
        shape.addRoundedRectangle (0.0f, 0.0f, (float) (w + 5), (float) (h + 5), 5.0f);
    else if (index == button.getTabbedButtonBar().getNumTabs() - 1)
        shape.addRoundedRectangle (-5.0f, 0.0f, (float) juce::jmax (w + 5, 0), (float) (h + 5), 5.0f);
    else
        shape.addRectangle (0.0f, 0.0f, (float) w, (float) h);

    g.setColour (fill);
    g.fillPath (shape);

    const bool active = isMouseDown || isMouseOver;
    // Only focus on the tab itself counts here, not on a child component.
    const char* outline = button.hasKeyboardFocus (false)
                              ? (active ? "button-outline-focused-hover-pushed" : "button-outline-focused-normal")
                              : (active ? "button-outline-hover-pushed" : "button-outline-normal");
    g.setColour (GetTableColour (outline));
    // The line follows the whole shape, including the parts outside the tab. The first and last
    // tabs therefore show no line at the bottom or on their inner side.
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    g.setColour (GetTableColour ("button-text-normal"));
    // Leaves 4 pixels free at each side and uses a single line. The final 0 asks for JUCE's
    // default limit on squeezing text.
    g.drawFittedText (button.getButtonText(), juce::Rectangle<int> (4, 0, juce::jmax (w - 8, 0), h),
                      juce::Justification::centred, 1, 0.0f);
}

// At a width of 200, a progress of 0.5 fills 99 pixels and 1.0 fills 199. A negative progress,
// which JUCE uses for work of unknown length, shows just the background and the text.
void KxLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                     const juce::String& textToShow)
{
    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRect (0, 0, width, height);
    // A progress of 0 gives a width of -1: nothing.
    if (const int done = (int) (width * progress) - 1; done > 0)
    {
        g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
        g.fillRect (0, 0, done, height);
    }
    // The text comes last and in black, so it stays on top of both the filled and the unfilled
    // part.
    g.setColour (juce::Colours::black);
    g.drawFittedText (textToShow, 0, 0, width, height, juce::Justification::centred, 1, 0.0f);
}

void KxLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int, int, bool, bool isMouseOver, bool isMouseDragging)
{
    // At rest nothing is painted, so the bar shows whatever lies behind it until the mouse is over
    // it or drags it.
    if (isMouseOver || isMouseDragging)
        g.fillAll (base[6]);
}
