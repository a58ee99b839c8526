/*
 * Gives the drawing controls one route for mouse events into the engine's record. Moves, drags and
 * exits are checked here against the enabled state, while presses, releases and double-clicks are
 * handed on without that check.
 */
#include "KxShape.h"

juce::Colour ColourFromParts (int red, int green, int blue, int alpha) noexcept
{
    // The parts are masked, not limited: 256 becomes 0 and -1 becomes 255.
    return juce::Colour ((juce::uint8) (red & 0xff), (juce::uint8) (green & 0xff), (juce::uint8) (blue & 0xff),
                         (juce::uint8) (alpha & 0xff));
}

KxShape::KxShape (KxCore* core) : KxComponent (core, this)
{
    ApplyInterceptsMouseClicks();
}

KxShape::~KxShape()
{
    // Has to happen while the object is still whole, before the base classes are torn down.
    RetireFromEngineThreads();
}

void KxShape::UnloadAndDelete()
{
    UnloadSkin();
    // Nothing of the object may be used after this call.
    Destroy (this);
}

bool KxShape::IsEnabledWithParents() const
{
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;

    return true;
}

void KxShape::mouseMove (const juce::MouseEvent& e)
{
    if (IsEnabledWithParents())
        ForwardMouseMove (e);
}

void KxShape::mouseDrag (const juce::MouseEvent& e)
{
    if (IsEnabledWithParents())
        ForwardMouseDrag (e);
}

void KxShape::mouseExit (const juce::MouseEvent& e)
{
    if (IsEnabledWithParents())
        ForwardMouseExit (e);
}

void KxShape::mouseDown (const juce::MouseEvent& e)
{
    ForwardMouseDown (e);
}

void KxShape::mouseUp (const juce::MouseEvent& e)
{
    ForwardMouseUp (e);
}

void KxShape::mouseDoubleClick (const juce::MouseEvent& e)
{
    ForwardMouseDoubleClick (e);
}
