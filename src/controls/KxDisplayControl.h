#pragma once

#include <memory>

#include "gui/KxComponent.h"

/** What the display-only controls (LED, meters, digital counter) share: they take their value only
    from the engine, never report one back, keep nothing in presets and add no undo; their skins
    are the engine's skins of their type, let go while hidden when the settings say so. Message
    thread, except where KxComponent says otherwise. */
class KxDisplayControl : public KxComponent
{
public:
    /** The widget's mouse events are passed to the engine once it asks for them. */
    KxDisplayControl (KxCore* core, juce::Component* widget);
    ~KxDisplayControl() override;

    juce::Uuid LookupSkinId (const juce::String& skinName) const override;
    void UnloadAndDelete() override;

protected:
    /** From the widget's visibility change: a hidden control lets its skin go (when the setting
        says so) and takes it again by its remembered name when shown. */
    void FollowVisibility (bool visible);

private:
    class MouseForwarder;
    std::unique_ptr<MouseForwarder> mouseForwarder;
};
