#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/FocusKeeper.h"
#include "gui/KxLookAndFeel.h"

/** What a dialog's creator is asked while the dialog is shown: its size limits during a resize
    drag, whether it may close, and the answers of message dialogs. Every operation has a
    harmless default, so a listener overrides only what it cares about. Message thread. */
class SafeDialogListener
{
public:
    /** Result codes of message dialogs. */
    enum Result { cancel = 0, ok = 1, no = 2, yes = 3 };

    virtual ~SafeDialogListener() = default;

    /** Only width and height count; asked on every resize drag. */
    virtual juce::Rectangle<int> GetSafeDialogMaximumBounds() { return { 0, 0, 32767, 32767 }; }
    /** Only width and height count; asked on every resize drag. The base allows any size down
        to nothing, so a resized dialog is never forced to the maximum. */
    virtual juce::Rectangle<int> GetSafeDialogMinimumBounds() { return {}; }
    virtual bool CanResizeSafeDialogVertically() { return true; }
    virtual bool CanResizeSafeDialogHorizontally() { return true; }
    /** During a resize drag, before the dialog takes its new bounds: the new content area in the
        dialog's parent's coordinates. The listener resizes the content itself. */
    virtual void SafeDialogBoundsChanged (const juce::Rectangle<int>& contentArea) { juce::ignoreUnused (contentArea); }
    /** The close box (or Escape) was pressed: false keeps the dialog open. */
    virtual bool SafeDialogClosing (const juce::String& dialogId) { juce::ignoreUnused (dialogId); return true; }
    /** A message dialog's button was pressed: true closes the dialog. */
    virtual bool SafeDialogResult (const juce::String& dialogId, int result, juce::var userValue)
    {
        juce::ignoreUnused (dialogId, result, userValue);
        return true;
    }
    /** A shown dialog has taken the keyboard focus. */
    virtual void Reserved8() {}
};

/** A titled, movable, optionally resizable window drawn inside the editor's own component tree.
    The content belongs to the creator and is only shown here; the dialog keeps itself inside its
    frame (the editor root it lives in) on drag, resize and zoom. Modal dialogs dim and block the
    editor through SafeDialogManager, with which every dialog registers while it is shown.

    Message thread only. Owners hold it through a Component::SafePointer. */
class SafeDialog : public juce::Component,
                   public juce::Button::Listener,
                   public juce::ComponentListener,
                   public juce::AsyncUpdater
{
public:
    enum ColourIds
    {
        backgroundColourId = KxLookAndFeel::dialogBackgroundColourId,
        titleBarColourId = KxLookAndFeel::titleBarColourId,
        titleTextColourId = KxLookAndFeel::titleTextColourId
    };

    /** Zones under the mouse. */
    enum HitZone { zoneNone = 0, zoneMove = 1, zoneCorner = 2, zoneLeft = 3, zoneRight = 4, zoneBottom = 5 };

    static constexpr int titleBarHeight = 29;
    static constexpr int borderWidth = 6;
    static constexpr int contentInset = 1;
    /** Pixels of a dialog that stay inside its frame however far it is dragged. */
    static constexpr int keepInside = 40;

    SafeDialog (bool isModal, bool followsContent, bool isResizable);
    ~SafeDialog() override;

    /** Shows the dialog with the given bounds (content size plus title bar) in the owner's
        coordinates, as a child of the owner. Owner and content must not be null. */
    void Show (juce::Component* owner, juce::Component* content, const juce::String& title,
               juce::Rectangle<int> bounds, const juce::String& dialogId);
    /** Shows the dialog centred on the owner and keeps it centred while the frame is resized
        (a modal one; a non-modal one is centred once). */
    void ShowCentred (juce::Component* owner, juce::Component* content, const juce::String& title,
                      const juce::String& dialogId);
    /** Hides the dialog and detaches its content; the dialog can be shown again. */
    void Close();
    bool IsOpen() const;
    juce::Rectangle<int> GetContentArea() const;

    bool IsModal() const noexcept { return isModal; }
    bool IsResizable() const noexcept { return isResizable; }
    bool IsCentred() const noexcept { return isCentred; }
    const juce::String& GetDialogId() const noexcept { return dialogId; }
    const juce::String& GetTitle() const noexcept { return title; }
    juce::Component* GetContent() const noexcept { return content.getComponent(); }
    /** The area the dialog stays inside: its editor root, else the owner's top-level component. */
    juce::Component* GetFrame() const noexcept { return frame.getComponent(); }
    juce::Button* GetCloseButton() const noexcept { return closeButton.get(); }

    /** The zone of a point in the dialog's coordinates. */
    int GetHitZone (juce::Point<int> p) const;
    /** The component a dialog shown over owner stays inside. */
    static juce::Component* FindFrame (juce::Component* owner);
    /** (|m00| + |m11|) / 2 of the component's transform; 1 without one. */
    static float GetScaleFactor (const juce::Component& component);

    SafeDialogListener* listener = nullptr;
    /** Set before Show: a dialog larger than its owner is scaled down to fit. */
    bool scaleToFit = false;

    // juce::Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void handleAsyncUpdate() override;

private:
    void UpdatePosition (bool initial);
    void SetCursorForZone();
    void DragResize (int dx, int dy);

    /** Sees every press inside the dialog after JUCE has moved the focus for it, and keeps the
        focus where the press put it when the window, regaining its own focus just after, hands it
        back to the control it had when it lost it. */
    struct PressFocus : public juce::MouseListener
    {
        explicit PressFocus (SafeDialog& owner) : dialog (owner) {}
        void mouseDown (const juce::MouseEvent&) override;

        SafeDialog& dialog;
        FocusKeeper keeper;
    };

    PressFocus pressFocus { *this };
    const bool isModal, isResizable, followsContent;
    juce::String title, dialogId;
    std::unique_ptr<juce::ImageButton> closeButton;
    juce::Component::SafePointer<juce::Component> content, frame, previousFocus;
    bool isCentred = false;
    juce::Point<int> dragStartPosition;
    juce::Rectangle<int> dragStartBounds;
    int hitZone = zoneNone;

    JUCE_DECLARE_NON_COPYABLE (SafeDialog)
};
