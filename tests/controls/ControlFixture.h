#pragma once

// An instance without a bound engine binary: the host, its panel, and engine records from the
// recording engine. Controls the engine created are deleted when the test ends, as an engine
// deletes its controls when it shuts down.

#include <gtest/gtest.h>
#include <deque>
#include <functional>

#include "KxHost.h"
#include "core/AutoParameter.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "helpers/RecordingEngine.h"

namespace ControlTest
{
/** Restores the settings a test changes. */
class ScopedPrefs
{
public:
    ScopedPrefs() : saved (*KxPrefs::GetInstance()) {}
    ~ScopedPrefs()
    {
        auto& prefs = *KxPrefs::GetInstance();
        prefs.AddUndoForControls = saved.AddUndoForControls;
        prefs.DoubleClickToEdit = saved.DoubleClickToEdit;
        prefs.bMouseWheelingOverControlsAdjustsValue = saved.bMouseWheelingOverControlsAdjustsValue;
        prefs.bUnloadSkinsWhenControlsAreHidden = saved.bUnloadSkinsWhenControlsAreHidden;
        prefs.bShowTooltipsWhenAdjustingAControl = saved.bShowTooltipsWhenAdjustingAControl;
    }

    KxPrefs* operator->() const { return KxPrefs::GetInstance(); }

private:
    struct Saved
    {
        explicit Saved (const KxPrefs& p)
            : AddUndoForControls (p.AddUndoForControls), DoubleClickToEdit (p.DoubleClickToEdit),
              bMouseWheelingOverControlsAdjustsValue (p.bMouseWheelingOverControlsAdjustsValue),
              bUnloadSkinsWhenControlsAreHidden (p.bUnloadSkinsWhenControlsAreHidden),
              bShowTooltipsWhenAdjustingAControl (p.bShowTooltipsWhenAdjustingAControl) {}

        bool AddUndoForControls, DoubleClickToEdit, bMouseWheelingOverControlsAdjustsValue,
             bUnloadSkinsWhenControlsAreHidden, bShowTooltipsWhenAdjustingAControl;
    } saved;
};

class ControlFixture : public ::testing::Test
{
protected:
    ControlFixture() { core.CreateHost (9); }

    ~ControlFixture() override
    {
        for (auto* control : Panel().CopyControlTable())
            KxComponent::Destroy (control);
    }

    KxContainer& Panel() { return *core.guiManager->GetContainer(); }
    KxHost& Host() { return *core.host; }
    juce::UndoManager& Undo() { return core.guiManager->GetUndoManager(); }

    /** A new engine record; it lives as long as the fixture. */
    RecordingEngine::RecordingControl& Record (const std::string& name = "control", const std::string& shown = {})
    {
        return records.emplace_back (name, shown);
    }

    /** The control with that id as the given kind, or null. */
    template <class Kind>
    Kind* Find (int id)
    {
        return dynamic_cast<Kind*> (Panel().FindControlById (id).get());
    }

    ScopedPrefs prefs;
    std::deque<RecordingEngine::RecordingControl> records;
    KxCore core { nullptr };
};

/** A mouse event on a widget, at a position in its coordinates. */
inline juce::MouseEvent MouseAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                                 juce::Point<float> pressPosition, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, pressPosition, now, clicks,
                             position != pressPosition);
}

/** What the host hears of one control's automation parameter: its gestures and values. */
class HostEar : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostEar (KxComponent& control) : parameter (control.GetAutoParameter())
    {
        if (parameter != nullptr)
            parameter->addListener (this);
    }

    ~HostEar() override
    {
        if (parameter != nullptr)
            parameter->removeListener (this);
    }

    int begun = 0, ended = 0;
    std::vector<float> values;

private:
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter* parameter;
};

/** A value control whose context menu opening the test can see. */
template <class Control>
class MenuCounting : public Control
{
public:
    using Control::Control;
    void OpenContextMenu (juce::Point<int>) override { ++menus; }
    int menus = 0;
};
}
