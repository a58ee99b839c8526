/*
 * Keeps one tooltip window per process through a weak pointer and steers each hovered component
 * either to a text tip or to its editor's value bubble.
 */
#include "ModifiedTooltipWindow.h"

#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

namespace
{
std::weak_ptr<ModifiedTooltipWindow>& SharedWindow()
{
    // Weak, so this static never keeps the window alive by itself; the caller of GetShared must
    // hold the result.
    static std::weak_ptr<ModifiedTooltipWindow> window;
    return window;
}
}

std::shared_ptr<ModifiedTooltipWindow> ModifiedTooltipWindow::GetShared()
{
    auto window = SharedWindow().lock();

    if (window == nullptr)
    {
        window = std::shared_ptr<ModifiedTooltipWindow> (new ModifiedTooltipWindow());
        SharedWindow() = window;
    }

    return window;
}

std::shared_ptr<ModifiedTooltipWindow> ModifiedTooltipWindow::GetSharedIfExists()
{
    return SharedWindow().lock();
}

juce::String ModifiedTooltipWindow::getTipFor (juce::Component& component)
{
    if (auto* control = dynamic_cast<KxComponent*> (&component);
        control != nullptr && control->GetCore() != nullptr && control->HasValueTooltip())
    {
        auto* root = control->GetCore()->guiManager.get();

        if (root != nullptr && static_cast<juce::Component*> (root->GetContainer()) != &component)
        {
            root->TrackControlHover (control);
            // An empty tip makes the framework show no text window.
            return {};
        }
    }

    return juce::TooltipWindow::getTipFor (component);
}
