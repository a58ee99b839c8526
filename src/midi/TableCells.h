#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class KxCore;

/** The drop-down list of the mapping and MPE tables: it draws itself flat, shows its frame and
    arrow only while the mouse is over it, and opens its list at the pointer inside a given parent,
    at least as wide as its widest item. It is its own look and feel. Message thread. */
class MyComboBox : public juce::ComboBox,
                   public juce::LookAndFeel_V4
{
public:
    /** The last number is kept for the caller and not used by the box. */
    MyComboBox (const juce::String& componentName, juce::Component* popupParent, int minPopupColumns, int unused);
    ~MyComboBox() override;

    void SetMinPopupColumns (int columns) noexcept { minPopupColumns = columns; }
    int GetMinPopupColumns() const noexcept { return minPopupColumns; }
    bool IsMouseOver() const noexcept { return isMouseOver; }
    /** The number the constructor's creator kept with the box. */
    int GetCallerNumber() const noexcept { return unusedNumber; }
    /** The text of the item that decides the popup's width: among as many items as have a
        non-zero id, the one with the most characters (the first one wins a tie). */
    juce::String GetWidestItemText() const;

    // juce::ComboBox
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // juce::LookAndFeel_V4
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getPopupMenuFont() override;

    static constexpr int arrowWidth = 7;

private:
    juce::Font comboFont { "Arial", 12.0f, juce::Font::plain };
    juce::Font popupFont { "Arial", 13.0f, juce::Font::plain };
    bool isMouseOver = false;
    juce::Component::SafePointer<juce::Component> popupParent;
    int minPopupColumns = 1;
    int unusedNumber = 0;

    JUCE_DECLARE_NON_COPYABLE (MyComboBox)
};

/** Holds one component of a table cell and centres it there, optionally widened to the cell's
    width less 4 pixels (but not below a minimum). Owns and deletes the component. */
class CellContainer : public juce::Component
{
public:
    CellContainer (juce::Component* held, bool stretchToWidth, int minimumWidth);
    ~CellContainer() override;

    juce::Component* GetHeldComponent() const noexcept { return heldComponent.get(); }
    void resized() override;

    //==============================================================================
    // For table models, whose refreshComponentForCell receives the cell's old component.

    /** The component of that kind a holder holds, or null. */
    template <class Kind>
    static Kind* HeldIn (juce::Component* cell)
    {
        auto* holder = dynamic_cast<CellContainer*> (cell);
        return holder != nullptr ? dynamic_cast<Kind*> (holder->GetHeldComponent()) : nullptr;
    }
    /** Deletes a cell's old component for a cell that has none now; null. */
    static juce::Component* NoCell (juce::Component* old)
    {
        delete old;
        return nullptr;
    }
    /** The curve cell of both tables: a curve control (levels 0, 0.5, 1; dark with a red line
        that turns white under the mouse) telling the listener of its edits, in a 40 x 36 holder. */
    static CellContainer* MakeCurveCell (KxCore& core, juce::ChangeListener* listener);

private:
    std::unique_ptr<juce::Component> heldComponent;
    bool stretchToWidth = false;
    int minimumWidth = 0;

    JUCE_DECLARE_NON_COPYABLE (CellContainer)
};
