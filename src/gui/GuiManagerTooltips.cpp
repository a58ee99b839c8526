/*
 * Gives controls their way to the tooltip manager and lets two preferences decide whether a bubble
 * may show. Showing asks the one preference that fits its cause, while hover tracking stops only
 * when both are off. Value editing passes through unasked.
 */
#include "GuiManager.h"

#include "KxToolTip.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"

namespace
{
/** Without a processor instance there are no settings to ask: bubbles always show. */
bool HasProcessorInstance() { return KxpluginAudioProcessor::GetInstanceCount() > 0; }
}

void GuiManager::ShowControlTooltip (KxComponent* control, bool onMouseDown, int n)
{
    if (HasProcessorInstance())
    {
        auto* prefs = KxPrefs::GetInstance();
        const bool allowed = onMouseDown ? prefs->bShowTooltipsOnMouseDown : prefs->bShowTooltipsWhenAdjustingAControl;

        if (! allowed)
            return;
    }

    tooltipManager->ShowTooltip (control, onMouseDown, n != 0);
}

void GuiManager::TrackControlHover (KxComponent* control)
{
    if (HasProcessorInstance())
    {
        auto* prefs = KxPrefs::GetInstance();

        if (! prefs->bShowTooltipsOnMouseDown && ! prefs->bShowTooltipsWhenAdjustingAControl)
            return;
    }

    tooltipManager->TrackHover (control);
}

void GuiManager::EditControlValue (KxComponent* control)
{
    tooltipManager->EditValue (control);
}

void GuiManager::SetTooltipDelay (int ms)
{
    KxPrefs::GetInstance()->tooltipDelayMils = ms;
    tooltipManager->SetHoverDelay (ms);
}

void GuiManager::SetTooltipClock (TooltipClock& clock)
{
    // The delay lives in the manager that is about to be destroyed, so it is read first and handed
    // to the new one.
    const int delay = tooltipManager->GetHoverDelay();
    tooltipManager = std::make_unique<KxToolTipManager> (*this, clock);
    tooltipManager->SetHoverDelay (delay);
}
