/*
 * Connects display-only controls to mouse input and skins. The constructor attaches a forwarder to
 * the widget, and each mouse event it hears goes on to the control's matching Forward method.
 * FollowVisibility and UnloadAndDelete govern how long the skin stays loaded.
 */
#include "KxDisplayControl.h"

#include "ControlOperations.h"
#include "core/KxPrefs.h"

/** Hears the widget's own mouse events (not its children's) and hands them to the engine. */
class KxDisplayControl::MouseForwarder : public juce::MouseListener
{
public:
    explicit MouseForwarder (KxDisplayControl& c) : control (c) {}

    void mouseMove (const juce::MouseEvent& e) override { control.ForwardMouseMove (e); }
    void mouseDrag (const juce::MouseEvent& e) override { control.ForwardMouseDrag (e); }
    void mouseDown (const juce::MouseEvent& e) override { control.ForwardMouseDown (e); }
    void mouseUp (const juce::MouseEvent& e) override { control.ForwardMouseUp (e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { control.ForwardMouseDoubleClick (e); }
    void mouseExit (const juce::MouseEvent& e) override { control.ForwardMouseExit (e); }

private:
    KxDisplayControl& control;
};

KxDisplayControl::KxDisplayControl (KxCore* core, juce::Component* widget)
    : KxComponent (core, widget), mouseForwarder (std::make_unique<MouseForwarder> (*this))
{
    if (widget != nullptr)
        widget->addMouseListener (mouseForwarder.get(), false);
}

KxDisplayControl::~KxDisplayControl()
{
    // The widget holds a plain pointer to the forwarder, so it has to be detached before the
    // unique_ptr member frees it.
    if (auto* widget = GetComponent())
        widget->removeMouseListener (mouseForwarder.get());
}

juce::Uuid KxDisplayControl::LookupSkinId (const juce::String& skinName) const
{
    return ControlOperations::LookupSkinIdFor (*this, skinName);
}

void KxDisplayControl::UnloadAndDelete()
{
    UnloadSkin();
    Destroy (this);
}

void KxDisplayControl::FollowVisibility (bool visible)
{
    // With the preference off, hiding keeps the skin, so showing again finds HasSkin true and
    // reloads nothing. A control without a remembered skin name stays without a skin.
    if (! visible)
    {
        if (HasSkin() && KxPrefs::GetInstance()->bUnloadSkinsWhenControlsAreHidden)
            UnloadSkin();
    }
    else if (! HasSkin() && GetCurrentSkinName().isNotEmpty())
    {
        SetSkinByName (GetCurrentSkinName());
    }
}
