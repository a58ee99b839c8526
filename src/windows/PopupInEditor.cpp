/*
 * Puts a popup into the editor that surrounds its anchor.
 */
#include "PopupInEditor.h"

#include "gui/GuiManager.h"

void ShowPopupInEditor (juce::Component& popup, juce::Component& anchor, juce::Point<int> position)
{
    juce::Desktop::getInstance().addGlobalMouseListener (&popup);   // the listener list keeps it once

    juce::Component* host = anchor.findParentComponentOfClass<GuiManager>();

    // The parent search starts above the anchor, so the anchor itself is tested separately.
    if (host == nullptr)
        host = dynamic_cast<GuiManager*> (&anchor);

    if (host == nullptr)
        host = anchor.getTopLevelComponent();

    // In an unscaled host, an anchor at (100, 40) and position (0, 20) give (100, 60).
    const auto topLeft = host->getLocalPoint (&anchor, position);
    popup.setVisible (true);
    host->addAndMakeVisible (popup);
    popup.toFront (false);
    popup.setTopLeftPosition (topLeft);
}
