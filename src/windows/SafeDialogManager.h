#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

#include "SafeBackground.h"

class SafeDialog;

/** The open in-editor dialogs of the process and their modality. While an editor has a modal
    dialog open, a SafeBackground dims that editor (its frame, see SafeDialog::FindFrame) as its
    topmost child and swallows the clicks meant for it; the editor's modal dialogs sit in the
    background, only the newest enabled, and its non-modal dialogs are hidden. Each editor has a
    background of its own, so a dialog in one editor never restacks or moves the dialogs of
    another.

    One per process, alive while any editor root holds a reference. It broadcasts
    "Showing_Modal_Dialog" and "Closing Modal Dialog" as action messages.

    Message thread only. */
class SafeDialogManager : public juce::ActionBroadcaster
{
public:
    static constexpr const char* showingModalMessage = "Showing_Modal_Dialog";
    static constexpr const char* closingModalMessage = "Closing Modal Dialog";

    /** The instance, created on first use. */
    static SafeDialogManager* GetInstance();
    static SafeDialogManager* GetInstanceIfExists() noexcept;
    /** Creates the instance when needed and counts one more user. */
    static void AddRef();
    /** Counts one user less; the last one deletes the instance. */
    static void Release();
    static int GetUseCount() noexcept;

    /** A dialog was shown or clicked: it becomes the newest of its kind. */
    void AddDialog (SafeDialog* dialog);
    /** A dialog closed (or went); nothing for a dialog that is not listed. */
    void RemoveDialog (SafeDialog* dialog);
    /** Closes the modal dialogs of one frame, or of every frame when frame is null, newest last,
        without answers. */
    void CloseAllModalDialogs (juce::Component* frame = nullptr);

    void SetBackgroundAlpha (float alpha);
    float GetBackgroundAlpha() const noexcept { return backgroundAlpha; }
    /** Resizes the frame's background, when it has one, keeping its position. */
    void SetBackgroundSize (juce::Component* frame, int width, int height);

    /** The frame's background, or null when it never needed one. */
    SafeBackground* GetBackground (const juce::Component* frame) const;
    /** Newest first. */
    const juce::Array<SafeDialog*>& GetModalDialogs() const noexcept { return modalDialogs; }
    const juce::Array<SafeDialog*>& GetNonModalDialogs() const noexcept { return nonModalDialogs; }

    /** When false, dialogs are only listed: no background, no restacking. */
    bool backgroundEnabled = true;

    ~SafeDialogManager() override;

private:
    SafeDialogManager() = default;

    void UpdateBackground (juce::Component* frame);
    SafeBackground& GetOrMakeBackground (juce::Component* frame);

    struct FrameBackground
    {
        juce::Component::SafePointer<juce::Component> frame;
        std::unique_ptr<SafeBackground> background;
    };

    juce::Array<SafeDialog*> nonModalDialogs, modalDialogs;
    std::vector<FrameBackground> backgrounds;
    float backgroundAlpha = 0.6f;

    JUCE_DECLARE_NON_COPYABLE (SafeDialogManager)
};
