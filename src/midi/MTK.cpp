/*
 * Builds an on-screen piano keyboard with velocity, bend and mod sliders and shows it in a dialog
 * inside the editor. The keyboard sits in a frame inside a viewport, and a separate scroll bar is
 * kept in step with the view by SyncScrollBar after each move. Show and Hide open and close the
 * dialog and attach or detach the listeners for the editor's messages and keys. The dialog reports
 * its size, moves and closing back here, and its last place is remembered for the next Show. The
 * suspended flag marks times when a modal dialog or the preset drop-down has priority, and
 * IsShowing counts such times as showing.
 */
#include "MTK.h"

#include <cmath>

#include "KxKeyboard.h"
#include "MTKArtwork.h"
#include "MTKDrawing.h"
#include "core/KxCore.h"
#include "core/Platform.h"
#include "core/SharedHelpers.h"
#include "gui/ColorComponent.h"
#include "gui/GuiManager.h"
#include "presets/PresetManager.h"
#include "windows/SafeDialogManager.h"

namespace
{
constexpr int arrowPanelWidth = 19, arrowPanelHeight = 85;
constexpr int boxY = 10, boxHeight = 86;
constexpr int expandedBoxX = 163;
constexpr int initialWidth = 518;
constexpr int maximumWidth = 1530, minimumWidth = 400;

using Picture = MTKArtwork::Picture;

// The pictures numbered 0, 1 and 2 serve as the normal, hovered and pressed states, with a
// transparent overlay that leaves their colours alone. The threshold sets how opaque a pixel must
// be to take a click. With 0 the whole rectangle of the button does.
void SetButtonImages (juce::ImageButton& button, Picture picture, bool keepProportions, float alphaThreshold)
{
    const auto clear = juce::Colours::transparentBlack;
    button.setImages (false, true, keepProportions,
                      MTKArtwork::Draw (picture, 0), 1.0f, clear,
                      MTKArtwork::Draw (picture, 1), 1.0f, clear,
                      MTKArtwork::Draw (picture, 2), 1.0f, clear, alphaThreshold);
}

std::unique_ptr<juce::Label> MakeLabel (const juce::String& name, const juce::String& text, bool bold)
{
    auto label = std::make_unique<juce::Label> (name, TRANS (text));
    label->setFont (juce::Font (12.0f, bold ? juce::Font::bold : juce::Font::plain));
    label->setJustificationType (juce::Justification::topLeft);
    label->setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    // Labels let the mouse through, so they never take a click from what lies beneath them.
    label->setInterceptsMouseClicks (false, false);
    return label;
}
}

//==============================================================================
MTK::MTK (KxCore& owner)
    : core (owner),
      gui (owner.guiManager.get()),
      keyIsDown ([] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); }),
      currentModifiers ([] { return juce::ModifierKeys::getCurrentModifiersRealtime(); }),
      layoutSource ([] (const juce::Array<int>& codes) { return Platform::getLayoutKeyCodes (codes); })
{
    setName ("MTK");
    font = MTKArtwork::MakeFont (20.0f);
    // The rest of the constructor relies on the children made here, and the later steps on one
    // another: SizeKeyboard gives the frame its width before setSize triggers the layout in
    // resized.
    BuildChildren();
    AddControlKeys();
    // One "down" flag for each control key, so AddControlKeys has to fill controlKeys first.
    controlKeyDown.insertMultiple (0, false, controlKeys.size());

    scrollBar->setLookAndFeel (scrollBarLookAndFeel.get());
    resetButton->toFront (false);
    sustainButton->toFront (false);
    SizeKeyboard();
    setSize (initialWidth, controlsArtwork->getHeight());

    Reset();
    // With octave 5 a mapped key of offset 0 plays note 60. It has to be set before the scroll
    // below, which works out its notes from it.
    octave = 5;
    ScrollToMappedKeys();
}

MTK::~MTK()
{
    // Closes the dialog and releases held keys while the keyboard and the other children still
    // exist.
    Hide();
    cancelPendingUpdate();
    stopTimer();

    // The look and feel goes before the scroll bar that still refers to it.
    scrollBar->setLookAndFeel (nullptr);

    if (auto* d = dialog.getComponent())
    {
        // Both links to this object are cut before the dialog is deleted, so its destruction can't
        // call back into a half-destroyed MTK.
        d->removeComponentListener (this);
        d->listener = nullptr;
        delete d;
    }

    // The viewport was told not to own the frame, so it lets go of it here before the frame is
    // deleted.
    viewport->setViewedComponent (nullptr, false);
    keyboard.reset();
    keyboardFrame.reset();
}

// The order matters, because later children take their position or size from earlier ones: the
// reset button from the sustain button, the labels from their sliders and the scroll bar from the
// keyboard box.
void MTK::BuildChildren()
{
    controlsPanel = std::make_unique<ColorComponent>();
    controlsPanel->SetColour (0xff282828);
    controlsPanel->setBounds (0, 0, 150, 115);
    addAndMakeVisible (*controlsPanel);

    separator = std::make_unique<ColorComponent>();
    separator->SetColour (0xff000000);
    separator->setBounds (150, 0, 1, 115);
    addAndMakeVisible (*separator);
    separator->toFront (false);

    collapseButton = std::make_unique<juce::ImageButton> ("tabButtonClose");
    SetButtonImages (*collapseButton, Picture::collapseButton, false, 0.4f);
    collapseButton->setBounds (3, 10, 15, 84);
    controlsPanel->addAndMakeVisible (*collapseButton);

    collapsedStrip = std::make_unique<ColorComponent>();
    collapsedStrip->SetColour (0xff282828);
    collapsedStrip->setBounds (0, 0, 18, 115);
    // Added without being made visible. resized takes this strip's visibility as the sign that the
    // controls are collapsed.
    addChildComponent (*collapsedStrip);

    expandButton = std::make_unique<juce::ImageButton> ("tabButtonExpand");
    SetButtonImages (*expandButton, Picture::expandButton, false, 0.4f);
    expandButton->setBounds (3, 10, 15, 84);
    collapsedStrip->addAndMakeVisible (*expandButton);

    const auto artwork = MTKArtwork::Draw (Picture::controlsPanel);
    controlsArtwork = std::make_unique<juce::ImageComponent> ("controlsArtwork");
    controlsArtwork->setImage (artwork, juce::RectanglePlacement::stretchToFit);
    // The picture is drawn with twice the pixels it is shown at, so its bounds are half its size.
    controlsArtwork->setBounds (collapseButton->getWidth() + 2, 0, artwork.getWidth() / 2, artwork.getHeight() / 2);
    controlsPanel->addAndMakeVisible (*controlsArtwork);

    sustainButton = std::make_unique<juce::ImageButton> ("sustainButton");
    SetSustainArtwork (false);
    sustainButton->setButtonText (TRANS ("SUSTAIN"));
    sustainButton->setTooltip (KeyPressToDisplayText (TRANS ("[Tab] Sustain or [Shift]+[Tab] Lock Sustain")));
    sustainButton->setBounds (9, 86, 47, 17);
    controlsArtwork->addAndMakeVisible (*sustainButton);

    resetButton = std::make_unique<juce::ImageButton> ("resetButton");
    SetButtonImages (*resetButton, Picture::resetButton, false, 0.0f);
    resetButton->setButtonText (TRANS ("RESET"));
    resetButton->setBounds (79, sustainButton->getY(), 47, 17);
    controlsArtwork->addAndMakeVisible (*resetButton);

    velocitySlider = std::make_unique<YellowSlider> ("velocitySlider", false);
    velocitySlider->setRange (1.0, 127.0, 1.0);
    velocitySlider->setBounds (10, 12, 114, 16);
    velocityLabel = MakeLabel ("velocityLabel", "VELOCITY:", false);
    velocityLabel->setBounds (15, 29, 60, 35);
    velocityAmountLabel = MakeLabel ("velocityAmountLabel", {}, true);
    velocityAmountLabel->setBounds (velocityLabel->getRight() - 7, velocityLabel->getY(), 50, 30);

    bendSlider = std::make_unique<YellowSlider> ("bendSlider", true);
    // An interval of 0 makes the slider continuous, unlike the velocity slider above, which moves
    // in whole steps.
    bendSlider->setRange (-1.0, 1.0, 0.0);
    bendSlider->setBounds (10, 47, 52, 16);
    bendLabel = MakeLabel ("bendLabel", "BEND - / +", false);
    bendLabel->setBounds (bendSlider->getX() - 3, bendSlider->getBottom(), 60, 48);

    modSlider = std::make_unique<YellowSlider> ("modSlider", false);
    modSlider->setRange (0.0, 1.0, 0.0);
    modSlider->setBounds (bendSlider->getRight() + 10, bendSlider->getY(), 52, 16);
    modLabel = MakeLabel ("modLabel", "MOD [0-9]", false);
    modLabel->setBounds (modSlider->getX() - 3, modSlider->getBottom(), 60, 55);

    for (auto* slider : { velocitySlider.get(), bendSlider.get(), modSlider.get() })
    {
        slider->setSliderStyle (juce::Slider::LinearBar);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider->addListener (this);
        controlsArtwork->addAndMakeVisible (*slider);
    }

    for (auto* label : { velocityLabel.get(), velocityAmountLabel.get(), bendLabel.get(), modLabel.get() })
        controlsArtwork->addAndMakeVisible (*label);

    keyboardBox = std::make_unique<ColorComponent>();
    keyboardBox->SetColour (0xff000000);
    // The width of 375 lasts only until the constructor's setSize. resized then makes it 518 - 163
    // - 10 = 345.
    keyboardBox->setBounds (expandedBoxX, boxY, 375, boxHeight);
    addAndMakeVisible (*keyboardBox);

    const auto arrowArtwork = MTKArtwork::Draw (Picture::arrowPanel);
    leftArrowPanel = std::make_unique<juce::ImageComponent> ("leftArrowPanel");
    rightArrowPanel = std::make_unique<juce::ImageComponent> ("rightArrowPanel");

    for (auto* panel : { leftArrowPanel.get(), rightArrowPanel.get() })
    {
        panel->setImage (arrowArtwork, juce::RectanglePlacement::stretchToFit);
        keyboardBox->addAndMakeVisible (*panel);
    }

    leftArrowPanel->setBounds (0, 0, arrowPanelWidth, arrowPanelHeight);
    rightArrowPanel->setBounds (keyboardBox->getWidth() - arrowPanelWidth, 0, arrowPanelWidth, arrowPanelHeight);

    const struct
    {
        // A reference to the member itself, so the loop below can create each button in its place.
        // Index 0 is the downward button on the left panel, and index 1 the upward one on the
        // right.
        std::unique_ptr<juce::ImageButton>& button;
        const char* name;
        const char* tooltip;
        Picture picture;
        juce::ImageComponent* panel;
        bool top;
    } arrows[] = {
        { octaveButtons[0], "Octave Down", "Octave Down [Z]", Picture::octaveDown, leftArrowPanel.get(), true },
        { stepButtons[0], "Step Down", "Step Down [C]", Picture::stepDown, leftArrowPanel.get(), false },
        { octaveButtons[1], "Octave Up", "Octave Up [X]", Picture::octaveUp, rightArrowPanel.get(), true },
        { stepButtons[1], "Step Up", "Step Up [V]", Picture::stepUp, rightArrowPanel.get(), false },
    };

    for (const auto& a : arrows)
    {
        a.button = std::make_unique<juce::ImageButton> (a.name);
        SetButtonImages (*a.button, a.picture, true, 0.5f);
        a.button->setTooltip (TRANS (a.tooltip));
        // Each panel is 85 high: the upper button covers 1 to 37, and the lower one starts at 85 -
        // 37 = 48 and ends at 84.
        a.button->setBounds (1, a.top ? 1 : a.panel->getHeight() - 37, 17, 36);
        a.panel->addAndMakeVisible (*a.button);
    }

    for (auto* button : { collapseButton.get(), expandButton.get(), sustainButton.get(), resetButton.get(),
                          octaveButtons[0].get(), octaveButtons[1].get(), stepButtons[0].get(), stepButtons[1].get() })
        button->addListener (this);

    viewport = std::make_unique<juce::Viewport> ("mtkViewport");
    // The viewport's own bars stay off, since the scroll bar made below takes their place.
    viewport->setScrollBarsShown (false, false, false, false);
    // The view fills the space between the two arrow panels, here 375 - 2 * 19 = 337.
    viewport->setBounds (arrowPanelWidth, 0, keyboardBox->getWidth() - 2 * arrowPanelWidth, arrowPanelHeight);
    keyboardBox->addAndMakeVisible (*viewport);

    keyboard = std::make_unique<KxKeyboard> (&core, 0);
    SetUpKeyboard();
    keyboardFrame = std::make_unique<SpecialMTKFrame> (*keyboard, font);
    keyboardFrame->addAndMakeVisible (*keyboard);
    // Leaves the top 18 pixels of the frame free above the keys. SizeKeyboard subtracts the same
    // offset from the keyboard's height.
    keyboard->setTopLeftPosition (0, 18);
    viewport->setViewedComponent (keyboardFrame.get(), false);

    scrollBarLookAndFeel = std::make_unique<MTKScrollbarLF>();
    scrollBar = std::make_unique<juce::ScrollBar> (false);
    scrollBar->setAutoHide (false);
    scrollBar->addListener (this);
    // One step is one white key, so SetUpKeyboard must have set the key width before this line.
    scrollBar->setSingleStepSize (keyboard->GetKeyboard().getKeyWidth());
    scrollBar->setBounds (keyboardBox->getX() + arrowPanelWidth, keyboardBox->getBottom() + 2,
                          keyboardBox->getWidth() - 2 * arrowPanelWidth, 10);
    addAndMakeVisible (*scrollBar);
}

void MTK::SetUpKeyboard()
{
    keyboard->SetColours (0xffffffff, 0xff000000, 0xff000000, 0xff808080, 0xff896aa8, 0xffb6963f, 0xffa188b9,
                          0xff030303, 0xfffedc19, 0xff000000);

    auto& keys = keyboard->GetKeyboard();
    keys.SetCustomFont (font.boldened().withHeight (20.0f - 5.0f), true);
    keys.setKeyWidth (18.0f);
    keys.setBlackNoteWidthProportion (0.833f);
    keys.setBlackNoteLengthProportion (0.64f);
    keys.setScrollButtonsVisible (false);
    // Wheel movement over the keys is directed to mouseWheelMove here, which scrolls the view and
    // updates the scroll bar.
    keys.SetWheelTarget (this);
    keyboard->SetDefaultKeyBindings();
    keys.SetShowKeyLabels (true);
}

//==============================================================================
void MTK::SizeKeyboard()
{
    auto& keys = keyboard->GetKeyboard();

    if (keys.getRangeStart() != 0 || keys.getRangeEnd() != 127)
        keyboard->SetNoteRange (0, 127);

    // 128 notes' worth of white keys.
    const int width = (int) (keys.getKeyWidth() * 7.0f * 10.666667f);
    const int height = leftArrowPanel->getHeight() - keyboard->getY();
    keyboard->setSize (width, height);
    keyboardFrame->setSize (width, leftArrowPanel->getHeight());

    // The limits have to be set before the current range, because the scroll bar confines the
    // current range to them.
    scrollBar->setRangeLimits (0.0, (double) width, juce::dontSendNotification);
    SyncScrollBar();
}

// Copies the view's position to the scroll bar. It must follow every move of the view that didn't
// come from the bar itself. No notification is sent, so scrollBarMoved doesn't set the view a
// second time.
void MTK::SyncScrollBar()
{
    scrollBar->setCurrentRange ((double) viewport->getViewPositionX(), (double) viewport->getViewWidth(),
                                juce::dontSendNotification);
}

void MTK::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff4d4e4e));
}

void MTK::resized()
{
    // The scroll bar is the last child BuildChildren makes. While it is null, other children used
    // below may not exist yet either.
    if (scrollBar == nullptr)
        return;

    const bool collapsed = collapsedStrip->isVisible();
    // Collapsed, the keyboard box starts right beside the narrow strip at 18. Expanded, it starts
    // at 163, beyond the controls panel.
    const int boxX = collapsed ? collapseButton->getRight() : expandedBoxX;
    separator->setBounds (collapsed ? collapseButton->getRight() : controlsPanel->getWidth(), 0, 1, controlsPanel->getHeight());

    const int boxWidth = getWidth() - boxX - 10;
    keyboardBox->setBounds (boxX, keyboardBox->getY(), boxWidth, keyboardBox->getHeight());
    rightArrowPanel->setTopLeftPosition (boxWidth - arrowPanelWidth, 0);

    // The view keeps its place relative to the whole keyboard.
    const int contentWidth = keyboardFrame->getWidth();
    const int oldViewWidth = viewport->getViewWidth();
    // Must be read before the viewport gets its new bounds. With 1344 pixels of keys, a view of
    // 344 at position 500 is half way along the 1000 hidden pixels, and a view of 444 then moves
    // to 0.5 * 900 = 450. If everything fits, the fraction is 0, which also avoids dividing by
    // zero.
    const double fraction = contentWidth > oldViewWidth
                              ? (double) viewport->getViewPositionX() / (double) (contentWidth - oldViewWidth) : 0.0;
    viewport->setBounds (arrowPanelWidth, 0, boxWidth - 2 * arrowPanelWidth, leftArrowPanel->getHeight());
    const int viewX = juce::roundToInt (fraction * (double) (contentWidth - viewport->getViewWidth()));
    // When the view is wider than the keyboard the difference is negative, and the view stays at
    // 0.
    viewport->setViewPosition (juce::jmax (0, viewX), 0);

    scrollBar->setBounds (boxX + arrowPanelWidth, keyboardBox->getBottom() + 2, boxWidth - 2 * arrowPanelWidth, 10);
    SyncScrollBar();
}

void MTK::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    viewport->setViewPosition ((int) newRangeStart, 0);
}

void MTK::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int step = (int) keyboard->GetKeyboard().getKeyWidth();
    // A negative delta moves the view one white key to the right, and other values move it to the
    // left. The viewport stops at either end, so the scroll bar is set from the position actually
    // reached.
    viewport->setViewPosition (viewport->getViewPositionX() + (wheel.deltaY < 0.0f ? step : -step), 0);
    SyncScrollBar();
}

// Brings the notes reachable from the computer keyboard at the current octave into view, and
// leaves the view alone if they already are.
void MTK::ScrollToMappedKeys()
{
    auto& keys = keyboard->GetKeyboard();
    const auto& offsets = keys.getKeyPressNotes();

    if (offsets.isEmpty())
        return;

    int lowest = 127, highest = 0;

    for (const int offset : offsets)
    {
        // Offsets count from the start of the octave: offset 4 at octave 5 is note 64. Notes
        // beyond the MIDI range are held at its ends, so 132 becomes 127.
        const int note = juce::jlimit (0, 127, offset + octave * 12);
        lowest = juce::jmin (lowest, note);
        highest = juce::jmax (highest, note);
    }

    const auto keysArea = keys.getRectangleForKey (lowest).toNearestInt().getUnion (keys.getRectangleForKey (highest).toNearestInt());
    const int viewX = viewport->getViewPositionX(), viewWidth = viewport->getViewWidth();
    // The space left on each side when the mapped keys are centred in the view.
    const int margin = viewWidth / 2 - keysArea.getWidth() / 2;
    int newX;

    // Take keys spanning 630 to 810 and a view 307 wide, so margin is 153 - 90 = 63. From a view
    // at 700 the new position is 630 - 63 = 567. From a view at 0 it is 810 - 307 + 63 = 566, so
    // both directions end up centred. The limits keep the result within the keyboard.
    if (keysArea.getX() < viewX)
        newX = juce::jmax (0, keysArea.getX() - margin);
    else if (keysArea.getRight() > viewX + viewWidth)
        newX = juce::jmin (keyboardFrame->getWidth() - viewWidth, viewX + (keysArea.getRight() - (viewX + viewWidth)) + margin);
    else
        return;

    viewport->setViewPosition (newX, 0);
    SyncScrollBar();
}

//==============================================================================
bool MTK::IsShowing() const
{
    if (isUpdatePending())
        return true;

    auto* d = dialog.getComponent();
    return d != nullptr && ((d->IsOpen() && d->isVisible()) || suspended);
}

void MTK::Show()
{
    if (IsShowing() || gui == nullptr)
        return;

    juce::Logger::writeToLog ("Showing MTK");
    // The pointer clears itself when the dialog is deleted, so a dialog destroyed elsewhere is
    // simply made again.
    const bool created = dialog == nullptr;

    if (created)
    {
        dialog = new SafeDialog (false, true, true);
        dialog->listener = this;
        dialog->addComponentListener (this);
    }

    StartListening();
    ShowDialogAt (lastBounds);
    // The remembered place may lie outside the editor if the editor has become smaller since.
    KeepDialogReachable();

    // Only a new dialog scrolls to the mapped keys. One that is shown again keeps the position the
    // user left it at.
    if (created)
        ScrollToMappedKeys();
}

void MTK::ShowDialogAt (juce::Rectangle<int> bounds)
{
    // Empty bounds mean that no place has been remembered yet, so the dialog opens in the centre.
    if (bounds.getWidth() < 1 || bounds.getHeight() < 1)
        dialog->ShowCentred (gui, this, TRANS (title), dialogId);
    else
        dialog->Show (gui, this, TRANS (title), bounds, dialogId);
}

void MTK::KeepDialogReachable()
{
    // The dialog lives in the editor root's own (unzoomed) coordinates, so they are the area.
    auto* d = dialog.getComponent();

    if (d == nullptr)
        return;

    const int ownerWidth = gui->getWidth(), ownerHeight = gui->getHeight();
    int x = d->getX(), y = d->getY();

    // At least keepInside pixels of the dialog must remain within the right and bottom edges. If
    // keepInside were 30, an x of 790 in an editor 800 wide would become 770.
    if (x + SafeDialog::keepInside > ownerWidth)
        x = ownerWidth - SafeDialog::keepInside;

    if (y + SafeDialog::keepInside > ownerHeight)
        y = ownerHeight - SafeDialog::keepInside;

    // Applied last, so these limits win in a very small editor. A strip stays visible at the left
    // edge, and the dialog's top never goes above the editor, where it couldn't be grabbed.
    x = juce::jmax (x, SafeDialog::keepInside - d->getWidth());
    y = juce::jmax (y, 0);
    d->setTopLeftPosition (x, y);
}

void MTK::Hide()
{
    if (! IsShowing())
        return;

    juce::Logger::writeToLog ("Hiding MTK");
    cancelPendingUpdate();

    if (auto* d = dialog.getComponent())
        d->Close();

    // Repeated here although SafeDialogClosing does the same, because there may be no open dialog
    // to close, for instance when only an update was pending.
    StopListening();
    ReleaseKeysInUse();
    // Hidden on purpose: a browser or modal dialog closing later brings nothing back.
    suspended = false;
}

// Each listener is removed before it is added, so a repeated call can't register it twice. It uses
// gui without a check, which Show has already made.
void MTK::StartListening()
{
    gui->removeActionListener (this);
    gui->addActionListener (this);

    if (auto* presets = gui->GetPresetManager())
    {
        presets->removeActionListener (this);
        presets->addActionListener (this);
    }

    gui->removeKeyListener (this);
    gui->addKeyListener (this);
}

// Can be called when nothing is registered, since removing an absent listener has no effect.
// Closing through Hide may come here more than once.
void MTK::StopListening()
{
    if (gui == nullptr)
        return;

    gui->removeActionListener (this);

    if (auto* presets = gui->GetPresetManager())
        presets->removeActionListener (this);

    gui->removeKeyListener (this);
}

void MTK::handleAsyncUpdate()
{
    // The pending flag is already cleared when this runs, so Show doesn't mistake this very
    // request for a window that is showing.
    Show();
    ScrollToMappedKeys();
    repaint();
}

void MTK::ReleaseKeysInUse()
{
    // Once the window stops hearing the keys it would never see these released.
    keyboard->GetKeyboard().resetAnyKeysInUse();
}

int MTK::CountModalDialogsOfEditor() const
{
    // Only this editor's dialogs take the window away: another instance's dialog neither
    // hides it nor keeps its keys.
    int count = 0;

    if (auto* manager = SafeDialogManager::GetInstanceIfExists())
        for (auto* d : manager->GetModalDialogs())
            if (d->GetFrame() == gui)
                ++count;

    return count;
}

void MTK::actionListenerCallback (const juce::String& message)
{
    if (message == SafeDialogManager::showingModalMessage)
    {
        // Recounted instead of simply set to true, because the message may be about a dialog that
        // belongs to another editor.
        suspended = CountModalDialogsOfEditor() > 0;

        if (suspended)
            ReleaseKeysInUse();
    }
    else if (message == SafeDialogManager::closingModalMessage)
    {
        // With two modal dialogs open in this editor, closing one leaves a count of 1, and the
        // keyboard stays suspended until the last has gone.
        suspended = CountModalDialogsOfEditor() != 0;
    }
    else if (message == PresetManager::dropShowingMessage)
    {
        suspended = true;
        ReleaseKeysInUse();

        if (auto* d = dialog.getComponent(); d != nullptr && IsShowing())
            d->Close();
    }
    else if (message == PresetManager::dropHidingMessage)
    {
        suspended = false;

        if (dialog != nullptr && ! IsShowing())
            dialog->Show (gui, this, TRANS (title), lastBounds, dialogId);
    }
}

//==============================================================================
juce::Rectangle<int> MTK::GetSafeDialogMaximumBounds()
{
    // The minimum and maximum share the same height, so the dialog can be resized only in width,
    // from 400 to 1530.
    return { 0, 0, maximumWidth, controlsArtwork->getHeight() };
}

juce::Rectangle<int> MTK::GetSafeDialogMinimumBounds()
{
    return { 0, 0, minimumWidth, controlsArtwork->getHeight() };
}

void MTK::SafeDialogBoundsChanged (const juce::Rectangle<int>& contentArea)
{
    if (contentArea.getWidth() != getWidth() || contentArea.getHeight() != getHeight())
        setSize (contentArea.getWidth(), contentArea.getHeight());
}

bool MTK::SafeDialogClosing (const juce::String&)
{
    StopListening();
    ReleaseKeysInUse();
    SetSustain (false);
    // Has to happen while the dialog is still inside the editor, because RememberDialogBounds
    // ignores a dialog without a parent. Returning true afterwards lets the closing go ahead.
    RememberDialogBounds();
    return true;
}

void MTK::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == dialog.getComponent())
        RememberDialogBounds();
}

void MTK::RememberDialogBounds()
{
    auto* d = dialog.getComponent();

    // A closed dialog has no place in the editor to remember.
    if (d == nullptr || d->getParentComponent() == nullptr || gui == nullptr)
        return;

    juce::Rectangle<int> area (0, 0, d->getWidth(), d->getHeight());

    // A resizable dialog has a border left, right and below, which is taken off to leave the
    // content's size. With a border of 5, a dialog of 528 by 120 gives 518 by 115.
    if (d->IsResizable())
        area = { 0, 0, d->getWidth() - 2 * SafeDialog::borderWidth, d->getHeight() - SafeDialog::borderWidth };

    // Converted to the editor's coordinates, the ones Show uses when it places the dialog again.
    lastBounds = gui->getLocalArea (d, area);
}

//==============================================================================
void MTK::SetMidiOutput (KxMidiMessageListener* output)
{
    // The keyboard holds the only reference to the output, and GetMidiOutput reads it back from
    // there.
    keyboard->SetMidiListener (output);
}

KxMidiMessageListener* MTK::GetMidiOutput() const
{
    return keyboard->GetMidiListener();
}

// Reads the panel's visibility, while resized goes by the collapsed strip's. The two have to be
// switched together, or the layout and this answer disagree.
bool MTK::AreControlsShown() const
{
    return controlsPanel->isVisible();
}

juce::Component& MTK::GetKeyboardBox()
{
    return *keyboardBox;
}

// The sliders are created during construction, so these references can be used for as long as the
// MTK lives.
juce::Slider& MTK::GetVelocitySlider() { return *velocitySlider; }
juce::Slider& MTK::GetBendSlider() { return *bendSlider; }
juce::Slider& MTK::GetModSlider() { return *modSlider; }
