/*
 * Supplies what the table cells are made of: a drop-down box that is its own look and feel, and a
 * holder that owns and centres one component. JUCE calls the box's drawing and layout overrides
 * through the look and feel set in its constructor, and the mouse handlers steer them through one
 * hover flag. MakeCurveCell puts the holder to use by wrapping a ready styled curve control.
 */
#include "TableCells.h"

#include <cmath>

#include "controls/MyCurveControl.h"

MyComboBox::MyComboBox (const juce::String& componentName, juce::Component* parent, int minColumns, int unused)
    : juce::ComboBox (componentName), popupParent (parent), minPopupColumns (minColumns), unusedNumber (unused)
{
    // The box and its popup read these from the look and feel, which is the box itself.
    juce::LookAndFeel_V4::setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff323232));
    // The base is named because both the box, as a component, and the look and feel have a
    // setColour; an unqualified call would be ambiguous.
    juce::LookAndFeel_V4::setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    juce::LookAndFeel_V4::setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff896aa8));
    juce::LookAndFeel_V4::setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    juce::LookAndFeel_V4::setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xff7a7a7a));
    setLookAndFeel (this);
}

MyComboBox::~MyComboBox()
{
    // An open list draws itself through this object, so it must close first. The look and feel is
    // then detached because that base is destroyed before the ComboBox base, which must not refer
    // to it any longer.
    hidePopup();
    setLookAndFeel (nullptr);
}

juce::String MyComboBox::GetWidestItemText() const
{
    juce::String widest;

    // Length is counted in characters, not pixels: "iiii" wins over "WWW". The strict comparison
    // keeps the first of equally long texts.
    for (int i = 0, n = getNumItems(); i < n; ++i)
        if (const auto text = getItemText (i); text.length() > widest.length())
            widest = text;

    return widest;
}

//==============================================================================
void MyComboBox::mouseEnter (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter (e);
    isMouseOver = true;
    repaint();
}

void MyComboBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);
    isMouseOver = false;
    repaint();
}

void MyComboBox::mouseUp (const juce::MouseEvent& e)
{
    // Cleared before the base class handles the click, so frame and arrow stay away afterwards
    // until the mouse enters again.
    isMouseOver = false;
    juce::ComboBox::mouseUp (e);
    repaint();
}

//==============================================================================
void MyComboBox::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    if (! isMouseOver)
        return;

    g.setColour (juce::Colour (0xffffffff));
    g.drawRect (0, 0, width, height, 1);

    // The arrow points down near the right edge: in a box of 100 x 20, x is 94 and the line runs
    // from y 6 to y 15.
    const float x = (float) (width - arrowWidth + 1);
    const int middle = height / 2;
    g.drawArrow (juce::Line<float> (x, (float) (middle - 4), x, (float) (middle + 5)), 1.0f, 5.0f, 5.0f);
}

juce::Font MyComboBox::getComboBoxFont (juce::ComboBox&)
{
    return comboFont;
}

juce::Label* MyComboBox::createComboBoxTextBox (juce::ComboBox& box)
{
    // Ownership passes to the combo box, which asks for this label and deletes it.
    auto* label = new juce::Label ("comboLabel", {});
    label->setSize (box.getWidth() - arrowWidth, box.getHeight());
    label->setFont (comboFont);
    return label;
}

void MyComboBox::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Taking the smaller value keeps the width from going negative: a box 100 wide gives the label
    // 93, one 5 wide gives it 0.
    label.setBounds (0, 0, box.getWidth() - juce::jmin (box.getWidth(), arrowWidth), box.getHeight());
}

juce::PopupMenu::Options MyComboBox::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Rounded up so that the last pixel column is not lost. With a box 80 wide and a text of
    // 120.4, the minimum below is the larger of 78 and 121.
    const int textWidth = (int) std::ceil (label.getFont().getStringWidthFloat (GetWidestItemText()));
    // The target is the single pixel under the pointer, not the box. The parent is held by a safe
    // pointer, so if it has been deleted the menu gets null and opens as a desktop window.
    const auto mouse = juce::Desktop::getMousePosition();

    return juce::PopupMenu::Options()
        .withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 })
        .withParentComponent (popupParent.getComponent())
        .withMinimumWidth (juce::jmax (box.getWidth() - 2, textWidth))
        .withMinimumNumColumns (minPopupColumns);
}

void MyComboBox::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;

    if (! label.isBeingEdited())
    {
        // The text is drawn only outside editing, since the label's editor shows it otherwise. The
        // outline colour is set last because the rectangle at the end uses the current colour.
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (label.getFont());
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        g.drawFittedText (label.getText(), area, label.getJustificationType(), 1, 1.0f);
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

juce::Font MyComboBox::getPopupMenuFont()
{
    return popupFont;
}

//==============================================================================
CellContainer::CellContainer (juce::Component* held, bool stretch, int minimum)
    : heldComponent (held), stretchToWidth (stretch), minimumWidth (minimum)
{
    if (held != nullptr)
        addAndMakeVisible (held);
}

CellContainer::~CellContainer()
{
    // Deleted while this container is still whole, because a JUCE component removes itself from
    // its parent as it is destroyed.
    heldComponent.reset();
}

void CellContainer::resized()
{
    if (heldComponent == nullptr)
        return;

    // Only the width follows the cell. In a cell 30 wide with a minimum of 40 the component
    // becomes 40 wide, and centring puts it at x -5, overhanging both sides equally.
    if (stretchToWidth)
        heldComponent->setSize (juce::jmax (minimumWidth, getWidth() - 4), heldComponent->getHeight());

    heldComponent->setTopLeftPosition ((getWidth() - heldComponent->getWidth()) / 2,
                                       (getHeight() - heldComponent->getHeight()) / 2);
}

CellContainer* CellContainer::MakeCurveCell (KxCore& core, juce::ChangeListener* listener)
{
    auto* curve = new MyCurveControl (&core);
    curve->SetLevels (0.0f, 0.5f, 1.0f);
    curve->setSize (41, 29);
    curve->SetBackgroundColour (0xff24232f, 5);
    curve->SetBorderColour (0xff373743, 5);
    curve->SetBorderThickness (1.0f);
    curve->SetLineColour (0xffffffff, 5);
    curve->SetLineColour (0xffff0000, 0);
    curve->SetGuideColour (0xffc747b2, 5);

    if (listener != nullptr)
        curve->addChangeListener (listener);

    // The cell owns the curve and the caller gets the cell. Setting its size runs resized(), which
    // puts the 41 x 29 curve at (0, 3) in the 40 x 36 cell; with stretching off, the minimum width
    // has no effect.
    auto* cell = new CellContainer (curve, false, 40);
    cell->setSize (40, 36);
    return cell;
}
