#pragma once

#include <juce_events/juce_events.h>

#include "KxComponent.h"

class KxCore;
class KxContainer;

/** A named arrangement of the panel that the engine defines: a panel size and controls, each at a
    position. Applying it hides every control of the panel that no component container holds,
    shows and places its own controls, and resizes the panel (and with it the editor) to its size.

    The panel owns its layouts (KxContainer::AddLayout) and deletes them on the message thread.
    A layout's entries are the message thread's: Apply may be called from any thread and then posts
    the work to itself ("UpdateControls"); everything else is for the message thread. Entries hold
    their controls weakly, so a deleted control is skipped even before it is removed. */
class KxLayout : public juce::ActionBroadcaster,
                 public juce::ActionListener
{
public:
    /** Listens to its own broadcaster until it is deleted. Any thread. */
    KxLayout (KxCore* core, const juce::String& name = {}, int width = 0, int height = 0);
    ~KxLayout() override;

    /** Null, a control already listed (its first position stays) or a control inside a component
        container: nothing. Otherwise the control is appended at (x, y), in panel coordinates. */
    virtual void AddControl (KxComponent* control, int x, int y);
    /** Finds the control through the panel; true and AddControl when found, else false. */
    bool AddControlById (int controlId, int x, int y);
    bool ContainsControl (const KxComponent* control) const;
    /** Removes the first entry of that control. */
    void RemoveControl (const KxComponent* control);
    int GetNumControls() const noexcept { return entries.size(); }

    /** Unless force is set, only the host's selected layout acts. Hides every panel control that
        no component container holds, then places and shows the layout's controls; entries whose
        control has since gone into a container are dropped. */
    void UpdateControls (bool force);
    /** On the message thread: the controls, then the panel and the editor take the layout's size
        (keeping it, not fitted to the screen). Elsewhere: posted to the message thread. */
    void Apply();

    void actionListenerCallback (const juce::String& message) override;

    const juce::String& GetName() const noexcept { return name; }
    int GetWidth() const noexcept { return width; }
    int GetHeight() const noexcept { return height; }

    /** Whether the program's code file name ends with "aaxplugin" (any case): such hosts finish
        their own resizing later, so the selected layout updates its controls once more. */
    static bool NeedsSecondUpdate (const juce::String& programFileName);

private:
    struct Entry
    {
        juce::WeakReference<KxComponent> control;
        int x = 0, y = 0;
    };

    /** The controls, then the panel's content size and size (kept); the panel, or null. */
    KxContainer* ArrangePanel();
    void PostSecondUpdateIfNeeded();

    KxCore* const core;
    const juce::String name;
    const int width, height;
    juce::Array<Entry> entries;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KxLayout)
    JUCE_DECLARE_NON_COPYABLE (KxLayout)
};
