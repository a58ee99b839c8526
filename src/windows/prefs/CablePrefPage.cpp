/*
 * Edits the cable drawing settings, in the live cable manager when there is one and otherwise in
 * the stored preferences. GetSettings makes that choice and returns a reference, so the handlers
 * write straight into the right place. PageShowing copies the settings into the controls silently,
 * and the click and slider handlers carry changes back. Animation speed and thickness also go
 * through the manager's own setters, after which the cables are repainted.
 */
#include "CablePrefPage.h"

#include <cmath>

#include "PrefPageParts.h"
#include "controls/CableMgr.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"

using namespace PrefPageParts;

CablePrefPage::CablePrefPage (KxCore* owner) : core (owner)
{
    transparentGroup = MakeGroup (*this, "Transparent", "Transparent Cables", { 16, 104, 368, 64 });
    showSignal = MakeButton<juce::ToggleButton> (*this, *this, "Show Signal Animation", "Show Signal Animation", { 16, 176, 176, 24 });
    signalSpeed = MakeSlider (*this, *this, "Signal Animation", { 264, 176, 120, 24 }, 0.1, 1.0, 0.1, 40, juce::Colour (0xffb9b012));
    threeD = MakeButton<juce::ToggleButton> (*this, *this, "3DCables", "3D Cables", { 16, 40, 192, 24 });
    shadows = MakeButton<juce::ToggleButton> (*this, *this, "Draw Shadow", "Draw Shadow", { 224, 40, 192, 24 });
    animate = MakeButton<juce::ToggleButton> (*this, *this, "Animate Cables", "Animate Cables", { 16, 8, 224, 24 });
    // Shares group 1 with the "All But Current Jack" button, so one of the two transparency
    // choices replaces the other.
    allCables = MakeButton<juce::ToggleButton> (*this, *this, "All Cables", "All Cables", { 32, 128, 112, 24 }, 1);
    thicknessLabel = MakeCaption (*this, "Cable Thickness Label", "Cable Thickness:", { 32, 72, 120, 24 });
    thickness = MakeSlider (*this, *this, "Cable Thickness", { 160, 72, 96, 24 }, 0.1, 1.0, 0.1, 30, juce::Colour (0xffd2c817));
    speedLabel = MakeCaption (*this, "Speed Label", "Speed:\n", { 200, 176, 55, 24 });
    moveAway = MakeButton<juce::ToggleButton> (*this, *this, "Move Cables Away", "Move Cables Away", { 224, 8, 160, 24 });
    jackAnimations = MakeButton<juce::ToggleButton> (*this, *this, "Enable Animations", "Enable Animations For Jacks", { 16, 208, 400, 24 });
    allButHover = MakeButton<juce::ToggleButton> (*this, *this, "All But Hover Jack", "All But Current Jack", { 152, 128, 216, 24 }, 1);

    setSize (450, 370);
    // Fills the controls right away; it needs them all made, so it comes last.
    PageShowing();
}

CablePrefPage::~CablePrefPage() = default;
void CablePrefPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageColour));
}

CableMgr* CablePrefPage::GetCables() const
{
    // Null when there is no core, and callers also allow for a core without a manager.
    return core != nullptr ? GetCableMgr (core) : nullptr;
}

// The reference is looked up on each call, not kept, because the manager may come or go while the
// page exists.
CableSettings& CablePrefPage::GetSettings() const
{
    if (auto* cables = GetCables())
        return cables->GetCableSettings();

    return KxPrefs::GetInstance()->cableSettings;
}

// Sets the signal button and enables the speed controls to match. It writes no setting, so it
// serves both loading and clicking.
void CablePrefPage::ShowAnimated (bool animated)
{
    showSignal->setToggleState (animated, juce::dontSendNotification);
    signalSpeed->setEnabled (animated);
    speedLabel->setEnabled (animated);
}

void CablePrefPage::PageShowing()
{
    // The values below are set without notification, or loading them would run the handlers and
    // write the settings back while they are still being read.
    const auto& settings = GetSettings();
    signalSpeed->setValue (settings.animationSpeed, juce::dontSendNotification);
    thickness->setValue (settings.thickness, juce::dontSendNotification);
    threeD->setToggleState (settings.threeD, juce::dontSendNotification);
    shadows->setToggleState (settings.shadows, juce::dontSendNotification);
    animate->setToggleState (settings.animateCables, juce::dontSendNotification);
    moveAway->setToggleState (settings.movesAway, juce::dontSendNotification);
    jackAnimations->setToggleState (settings.platterAnimations, juce::dontSendNotification);
    (settings.transButCurJack ? allButHover : allCables)->setToggleState (true, juce::dontSendNotification);
    // A speed that is not a number counts as animated.
    ShowAnimated (std::isnan (settings.animationSpeed) || settings.animationSpeed != 0.0);
}

void CablePrefPage::buttonClicked (juce::Button* button)
{
    // Taken from the same source the manager test below uses, so both agree on where a change
    // goes.
    auto& settings = GetSettings();
    auto* cables = GetCables();
    const bool on = button->getToggleState();

    if (button == showSignal.get())
    {
        // Switched-off animation is stored as speed 0, not as a separate flag. With the slider at
        // 0.4, switching off stores 0.0 and switching on again stores 0.4, because the disabled
        // slider keeps its value.
        const double speed = on ? signalSpeed->getValue() : 0.0;

        // A live manager receives the speed through its setter; writing the field directly is for
        // the case without one.
        if (cables != nullptr)
            cables->SetAnimationSpeed (speed, true);
        else
            settings.animationSpeed = speed;

        ShowAnimated (on);
    }
    else if (button == threeD.get())            settings.threeD = on;
    else if (button == shadows.get())           settings.shadows = on;
    else if (button == animate.get())           settings.animateCables = on;
    else if (button == moveAway.get())          settings.movesAway = on;
    else if (button == jackAnimations.get())    settings.platterAnimations = on;
    // Only the button switched on writes: its partner, switched off by the group, does not.
    else if (button == allCables.get() && on)   settings.transButCurJack = false;
    else if (button == allButHover.get() && on) settings.transButCurJack = true;

    // Runs after any click, including that of a radio button going off, which changes nothing but
    // still refreshes the cables.
    if (cables != nullptr)
    {
        cables->UpdateAllCables();
        cables->repaint();
    }
}

void CablePrefPage::sliderValueChanged (juce::Slider* slider)
{
    auto* cables = GetCables();

    if (slider == signalSpeed.get())
    {
        // Only the speed is passed on here. The slider is enabled only while the animation is on,
        // so the signal button needs no update.
        if (cables != nullptr)
            cables->SetAnimationSpeed (slider->getValue(), true);
        else
            GetSettings().animationSpeed = slider->getValue();
    }
    else if (slider == thickness.get())
    {
        // Limits the value before it is stored, whatever the slider delivers: 1.4 would become 1.0
        // and 0 would become 0.1.
        const double value = juce::jlimit (0.1, 1.0, slider->getValue());
        GetSettings().thickness = value;

        // The setting is written in either case; a live manager is told as well, with the same
        // limited value.
        if (cables != nullptr)
            cables->SetCableThickness (value);
    }

    // Covers both sliders; without a manager there are no cables to redraw.
    if (cables != nullptr)
        cables->repaint();
}
