/*
 * Tints an MPE-capable control while MPE mode and the highlighting are both on, and draws the
 * dimension's letter in a box if the control is assigned. The assignment is copied out under the
 * manager's lock, so the lock is not held while painting.
 */
#include "MPEAssignmentManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "KxModule.h"
#include "core/KxCore.h"
#include "gui/KxComponent.h"

void MPEAssignmentManager::PaintControlOverlay (juce::Graphics& g, const KxComponent& control) const
{
    auto* widget = control.GetComponent();

    if (! IsMPEModeOn() || ! showControls || widget == nullptr || control.moduleControl == nullptr
        || ! control.moduleControl->mpeCapable)
        return;

    MPEAssignment assignment;
    const bool assigned = GetAssignmentForControl (control, assignment);
    const auto bounds = widget->getLocalBounds();

    // Restores the caller's colour on every way out, including the early return for an unassigned
    // control.
    const juce::Graphics::ScopedSaveState state (g);
    g.setColour (juce::Colour (0xff33559du).withAlpha (0.5f));
    g.fillRect (bounds);

    if (! assigned)
        return;

    // A square box of at most 25 pixels in the middle of the control.
    auto box = juce::Rectangle<int> (1, 1, juce::jmax (bounds.getWidth() - 2, 0), juce::jmax (bounds.getHeight() - 2, 0));
    // Trims the longer side equally at both ends: a control of 102 by 42 gives 100 by 40, d is 30,
    // and the box becomes 40 by 40.
    const int d = std::abs (box.getWidth() - box.getHeight()) / 2;
    box = box.getWidth() > box.getHeight() ? box.reduced (d, 0) : box.reduced (0, d);

    if (const int side = juce::jmin (box.getWidth(), box.getHeight()); side > 25)
        box = box.reduced ((side - 25) / 2);

    g.setColour (juce::Colour (0xffffe600u));
    g.fillRect (box);
    g.setColour (juce::Colours::black);
    g.drawRect (box, 1);

    g.drawFittedText (GetDimensionName (assignment.paramType, false), box, juce::Justification::centred, 3, 0.0f);
}
