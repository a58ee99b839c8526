/*
 * Shows the interface settings of KxPrefs and stores each change when its control is used. The
 * constructor makes the controls, hides those of features the product lacks, fills the theme box
 * and then calls PageShowing to load the stored values. Buttons and the slider are loaded
 * silently, but both combo boxes notify asynchronously, so a new selection made by PageShowing
 * comes back through comboBoxChanged and is stored again. The tooltip delay and MPE mode also go
 * to the GUI manager at once, while OpenGL only brings up a restart notice.
 */
#include "InterfacePrefs.h"

#include "PrefPageParts.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "windows/KxToolbar.h"

using namespace PrefPageParts;

namespace
{
// The page only shows the box; the caller owns it and must keep the listener alive as long, since
// the box holds a plain pointer to it.
std::unique_ptr<juce::ComboBox> MakeBox (juce::Component& page, juce::ComboBox::Listener& listener, const juce::String& name,
                                         juce::Rectangle<int> bounds)
{
    auto box = std::make_unique<juce::ComboBox> (name);
    box->setEditableText (false);
    box->setJustificationType (juce::Justification::centredLeft);
    box->setTextWhenNothingSelected ({});
    box->setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    box->addListener (&listener);
    box->setBounds (bounds);
    page.addAndMakeVisible (*box);
    return box;
}
}

InterfacePrefs::InterfacePrefs (KxCore* owner) : core (owner)
{
    doubleClickLabel = MakeCaption (*this, "doubleClickControlBehavior", "On Control Double-Click:", { 0, 101, 176, 24 });
    editValue = MakeButton<juce::ToggleButton> (*this, *this, "Edit Value", "Edit Value", { 181, 101, 112, 24 }, 2);
    // Edit Value and Center Value form a radio pair, so switching one on switches the other off.
    centerValue = MakeButton<juce::ToggleButton> (*this, *this, "Center Value", "Sets Default Value", { 277, 101, 200, 24 }, 2);
    tooltipDelay = MakeSlider (*this, *this, "Tooltip delay time", { 184, 38, 144, 24 }, 10.0, 2000.0, 10.0, 40,
                               juce::Colour (0xffcdbd23));
    tooltipDelayLabel = MakeCaption (*this, "Tooltip Delay Label", "Tooltip Delay:", { 0, 37, 176, 24 });
    milsText = MakeCaption (*this, "Mils Text", "milliseconds", { 328, 38, 80, 24 }, juce::Justification::centredLeft);
    tooltipsOnChange = MakeButton<juce::ToggleButton> (*this, *this, "Show Tooltips on Change",
                                                       "Show Tooltips When Automating Controls", { 16, 173, 400, 24 });
    mouseWheel = MakeButton<juce::ToggleButton> (*this, *this, "Mouse Wheeel Moves Control Option",
                                                 "Mouse Wheel Adjusts Control Value", { 16, 125, 400, 24 });
    defaultWindowSize = MakeButton<juce::TextButton> (*this, *this, "SetDefaultWindowSize", "Reset To Default Window Size",
                                                      { 16, 8, 200, 24 });
    programChanges = MakeButton<juce::ToggleButton> (*this, *this, "ProgramChangesToPreset",
                                                     "MIDI Program Changes Should Change Current Preset", { 16, 197, 400, 24 });
    askToSave = MakeButton<juce::ToggleButton> (*this, *this, "askToSavePresets", "Ask To Save Modified Presets", { 16, 221, 432, 24 });
    tooltipsOnMouseDown = MakeButton<juce::ToggleButton> (*this, *this, "Show Tooltips On Mouse Down",
                                                          "Show Tooltips When Adjusting Controls With Mouse", { 16, 149, 400, 24 });
    knobLabel = MakeCaption (*this, "Knob Movement Label", "Knob Movement:\n\n", { 48, 67, 128, 24 });
    knobStyle = MakeBox (*this, *this, "Knob Style", { 184, 67, 144, 24 });
    // PageShowing selects by these ids 1 to 3 and comboBoxChanged decodes by position 0 to 2, so
    // ids, order and both methods have to change together.
    knobStyle->addItem (juce::translate ("Vertical Drag"), 1);
    knobStyle->addItem (juce::translate ("Horizontal Drag"), 2);
    knobStyle->addItem (juce::translate ("Rotary Drag"), 3);
    useOpenGL = MakeButton<juce::ToggleButton> (*this, *this, "useOpenGL", "Use OpenGL Hardware Acceleration", { 16, 297, 368, 24 });
    useMPE = MakeButton<juce::ToggleButton> (*this, *this, "useMPE", "Enable MPE mode", { 16, 271, 368, 24 });
    rememberMappings = MakeButton<juce::ToggleButton> (*this, *this, "saveLastMIDIForPlugins",
                                                       "Remember MIDI Mappings For New Plug-in Instances", { 16, 246, 392, 24 });
    themeLabel = MakeCaption (*this, "themelabel", "Theme:", { 224, 8, 60, 24 });
    themeDrop = MakeBox (*this, *this, "themeDrop", { 288, 8, 144, 24 });

    setSize (450, 400);
    const auto& prefs = *KxPrefs::GetInstance();

    if (! prefs.bMPEFeature)
        useMPE->setVisible (false);

    // Without MPE its row is free, so the OpenGL box moves up from y = 297 to 271.
    if (! prefs.bOpenGLFeature)
        useOpenGL->setVisible (false);
    else if (! prefs.bMPEFeature)
        useOpenGL->setTopLeftPosition (16, 271);

    // One theme or none leaves nothing to choose, so label and box are hidden and the box stays
    // empty.
    const auto themes = GetThemeNames();
    const bool showThemes = themes.size() > 1;
    themeLabel->setVisible (showThemes);
    themeDrop->setVisible (showThemes);

    // An id is the index plus one, because 0 means no selection in a ComboBox. An empty name gets
    // no item but still uses up its number: for A, an empty name and B the ids are 1 and 3, which
    // keeps them in step with the search in PageShowing.
    if (showThemes)
        for (int i = 0; i < themes.size(); ++i)
            if (themes[i].isNotEmpty())
                themeDrop->addItem (themes[i], i + 1);

    // Comes after the theme items, as it selects one of them by id.
    PageShowing();
}

InterfacePrefs::~InterfacePrefs() = default;
void InterfacePrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageColour));
}

// Empty when the core, the GUI manager or the container is missing. A list with names therefore
// proves that all three exist, and PageShowing relies on this when it uses them without a test.
juce::Array<juce::String> InterfacePrefs::GetThemeNames() const
{
    juce::Array<juce::String> names;

    if (core != nullptr && core->guiManager != nullptr)
        if (auto* container = core->guiManager->GetContainer())
            for (const auto& name : container->GetThemeNames())
                names.add (name);

    return names;
}

void InterfacePrefs::PageShowing()
{
    const auto& prefs = *KxPrefs::GetInstance();
    (prefs.DoubleClickToEdit ? editValue : centerValue)->setToggleState (true, juce::dontSendNotification);
    tooltipDelay->setValue (prefs.tooltipDelayMils, juce::dontSendNotification);

    // Each style maps to the item that comboBoxChanged turns back into the same style:
    // RotaryHorizontalDrag selects id 2, which is index 1 and gives RotaryHorizontalDrag again.
    // The late notification therefore stores what was loaded. Another style leaves the box as it
    // is.
    switch (prefs.KnobStyle)
    {
        case juce::Slider::RotaryVerticalDrag: knobStyle->setSelectedId (1, juce::sendNotificationAsync); break;
        case juce::Slider::RotaryHorizontalDrag: knobStyle->setSelectedId (2, juce::sendNotificationAsync); break;
        case juce::Slider::Rotary: knobStyle->setSelectedId (3, juce::sendNotificationAsync); break;
        default: break;
    }

    tooltipsOnChange->setToggleState (prefs.bShowTooltipsWhenAdjustingAControl, juce::dontSendNotification);
    mouseWheel->setToggleState (prefs.bMouseWheelingOverControlsAdjustsValue, juce::dontSendNotification);
    programChanges->setToggleState (prefs.bProgramChangesChangePresets, juce::dontSendNotification);
    askToSave->setToggleState (prefs.bAskToSave, juce::dontSendNotification);
    tooltipsOnMouseDown->setToggleState (prefs.bShowTooltipsOnMouseDown, juce::dontSendNotification);
    useOpenGL->setToggleState (prefs.UseOpenGL, juce::dontSendNotification);
    useMPE->setToggleState (prefs.bMPEMode, juce::dontSendNotification);
    rememberMappings->setToggleState (prefs.bRememberLastPluginControllerInfo, juce::dontSendNotification);
    // Taken anew each time the page is shown; buttonClicked compares the box with it.
    openGLAtLoad = prefs.UseOpenGL;

    // The theme box is hidden with fewer than two themes; hidden, it selects (and writes) nothing.
    const auto themes = GetThemeNames();

    if (themes.size() > 1)
    {
        auto* container = core->guiManager->GetContainer();
        const auto& current = container->GetCurrentTheme();
        const auto& defaultName = container->GetDefaultTheme();
        int id = 0;
        bool currentFound = false;

        // The current theme wins wherever it stands; the default only counts until that is found.
        // With A, B, C, current B and default A, index 0 sets id 1 and index 1 replaces it with 2.
        // With default C, index 2 is passed over because B was found. If neither is listed, id
        // stays 0.
        for (int i = 0; i < themes.size(); ++i)
        {
            if (themes[i] == current)
            {
                id = i + 1;
                currentFound = true;
            }
            else if (! currentFound && defaultName.isNotEmpty() && themes[i] == defaultName)
            {
                id = i + 1;
            }
        }

        // Takes the first item when neither name matched. A changed selection runs
        // comboBoxChanged, so a fallback also becomes the stored active theme.
        themeDrop->setSelectedId (id != 0 ? id : 1, juce::sendNotificationAsync);
    }
}

void InterfacePrefs::buttonClicked (juce::Button* button)
{
    auto& prefs = *KxPrefs::GetInstance();
    const bool on = button->getToggleState();

    if (button == editValue.get() || button == centerValue.get())
    {
        // The radio partner switched off by the group does nothing.
        if (on)
            prefs.DoubleClickToEdit = button == editValue.get();
    }
    else if (button == tooltipsOnChange.get())      prefs.bShowTooltipsWhenAdjustingAControl = on;
    else if (button == mouseWheel.get())            prefs.bMouseWheelingOverControlsAdjustsValue = on;
    else if (button == programChanges.get())        prefs.bProgramChangesChangePresets = on;
    else if (button == askToSave.get())             prefs.bAskToSave = on;
    else if (button == tooltipsOnMouseDown.get())   prefs.bShowTooltipsOnMouseDown = on;
    else if (button == rememberMappings.get())      prefs.bRememberLastPluginControllerInfo = on;
    else if (button == defaultWindowSize.get())     ResetWindowSize();
    else if (button == useOpenGL.get())
    {
        prefs.UseOpenGL = on;

        // No notice when the box returns to its loaded state: loaded off, a click to on reports
        // and the next click to off does not.
        if (on != openGLAtLoad)
            ShowRestartNotice (on);
    }
    else if (button == useMPE.get())
    {
        prefs.bMPEMode = on;

        if (core != nullptr && core->guiManager != nullptr)
        {
            core->guiManager->SetMPEMode (on);

            if (on && prefs.bDisplayMPEWarning)
                core->guiManager->ShowMessage ("mpeWarning", "MPE Controller Required!",
                                               "MPE Mode requires an MPE-compatible MIDI controller. Without a proper MPE controller, "
                                                   + prefs.productName + " will only play a single voice.",
                                               2, false, {}, true, "Do Not Show This Again");
        }
    }
}

void InterfacePrefs::ShowRestartNotice (bool on)
{
    if (core == nullptr || core->guiManager == nullptr)
        return;

    const auto& product = KxPrefs::GetInstance()->productName;
    juce::String text = "This change will be made when " + product + " is restarted.";

    // The slowdown warning only concerns switching OpenGL on.
    if (on)
        text << "\n\nWarning: If your computer does not support hardware acceleration, this may actually slow down " << product
             << " or increase CPU usage.";

    core->guiManager->ShowMessage ("restart_norvane", "Restart of " + product + " Required", text, 3, false, {}, false, {});
}

void InterfacePrefs::ResetWindowSize()
{
    auto* root = core != nullptr ? core->guiManager.get() : nullptr;
    auto* container = root != nullptr ? root->GetContainer() : nullptr;

    // A null core or GUI manager ends up here as a null container, so root can be used below
    // without a test.
    if (container == nullptr)
        return;

    const int width = root->GetDefaultWidth();
    // The toolbar needs room on top of the content only while it is visible; a hidden one adds 0.
    const int height = container->contentSize.getHeight() + (root->GetToolbar().isVisible() ? GuiManager::toolbarHeight : 0);

    // An editor is looked for first and only resized; a document window is also centred. With
    // neither, nothing happens.
    if (auto* editor = root->FindParentEditor())
        editor->setSize (width, height);
    else if (auto* window = root->FindParentDocumentWindow())
        window->centreWithSize (width, height);
}

void InterfacePrefs::sliderValueChanged (juce::Slider* slider)
{
    if (slider != tooltipDelay.get())
        return;

    const int ms = (int) slider->getValue();
    KxPrefs::GetInstance()->tooltipDelayMils = ms;

    if (core != nullptr && core->guiManager != nullptr)
        core->guiManager->SetTooltipDelay (ms);
}

void InterfacePrefs::comboBoxChanged (juce::ComboBox* box)
{
    auto& prefs = *KxPrefs::GetInstance();

    if (box == knobStyle.get())
    {
        // No selection gives index -1 and is treated like the first item, vertical drag.
        const int index = box->getSelectedItemIndex();
        prefs.KnobStyle = index <= 0 ? juce::Slider::RotaryVerticalDrag
                        : index == 1 ? juce::Slider::RotaryHorizontalDrag
                                     : juce::Slider::Rotary;
    }
    else if (box == themeDrop.get() && themeDrop->isVisible() && themeDrop->getNumItems() > 0)
    {
        // isVisible is the box's own flag, cleared by the constructor when there are fewer than
        // two themes, so a hidden box does not overwrite the stored theme. The item text is the
        // theme's name, stored as it is.
        prefs.activeTheme = box->getText();
        // The one setting on this page that announces itself here; the others are only written or
        // handed to the GUI manager.
        prefs.NotifyPrefsChanged();
    }
}
