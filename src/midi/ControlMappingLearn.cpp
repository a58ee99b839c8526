#include "ControlMappingManager.h"

#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

namespace
{
bool IsLearnable (const KxComponent& control)
{
    return control.bMappable && control.GetAutomationIndex() >= 0;
}
}

bool ControlMappingManager::SetLearnTarget (KxComponent* control, bool startLearning)
{
    if (control == nullptr || ! IsLearnable (*control))
        return false;

    if (startLearning)
    {
        learnMode = true;
        learnOneShot = true;
    }

    auto* gui = core.guiManager.get();
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;

    if (panel != nullptr && learnTargetId != 0)
        if (auto* previous = panel->FindControlById (learnTargetId).get())
            previous->Repaint ({}, false);

    control->Repaint ({}, false);

    learnTargetName = control->GetName();
    learnTargetId = control->GetControlId();

    if (gui != nullptr)
        gui->repaint();

    return true;
}

void ControlMappingManager::PaintLearnOverlay (juce::Graphics& g, KxComponent& control) const
{
    if (! learnMode || ! IsLearnable (control))
        return;

    const bool isTarget = control.GetName() == learnTargetName;

    if (! isTarget && learnOneShot)
        return;

    juce::Rectangle<int> area;
    juce::Path path;
    const int shape = control.GetHighlightShape (&area, &path);

    if (shape == 2)
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setColour (juce::Colour (isTarget ? 0xff0000ffu : 0xff800080u).withAlpha (0.3f));

    if (shape == 1)
        g.fillPath (path);
    else
        g.fillRect (area);

    if (! isTarget)
        return;

    g.setColour (juce::Colours::white);

    if (shape == 1)
        g.strokePath (path, juce::PathStrokeType (1.0f));
    else
        g.drawRect (area.toFloat(), 1.0f);
}
