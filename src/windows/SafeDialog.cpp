/*
 * Runs a dialog as a child component that draws its own title bar and close box around a content
 * component. Show, directly or through ShowCentred, finds the frame, sizes the dialog round the
 * content, registers it with SafeDialogManager and leaves the focus to a later handleAsyncUpdate.
 * A mouse press fixes the hit zone and the starting bounds from which drags move or resize.
 * Resizes of the frame, and of a followed content, come back through componentMovedOrResized. The
 * close box and Escape share buttonClicked, where the listener can refuse; Close then undoes what
 * Show set up.
 */
#include "SafeDialog.h"

#include "SafeDialogManager.h"
#include "gui/GuiManager.h"

namespace
{
constexpr int closeBoxSize = 29;

/** The close box's cross, drawn anew for each of its three states. */
juce::Image DrawCloseBox (juce::Colour cross, juce::Colour fill)
{
    juce::Image image (juce::Image::ARGB, closeBoxSize, closeBoxSize, true);
    juce::Graphics g (image);

    // With a clear fill the image keeps the transparent pixels it was created with; otherwise the
    // fill is a 21 pixel square, 4 pixels in from each side.
    if (! fill.isTransparent())
    {
        g.setColour (fill);
        g.fillRect (image.getBounds().reduced (4));
    }

    juce::Path path;
    // The cross runs from 9.5 to 19.5 on both axes, so its centre is 14.5, the middle of the 29
    // pixel box.
    const float a = 9.5f, b = (float) closeBoxSize - 9.5f;
    path.addLineSegment ({ a, a, b, b }, 2.0f);
    path.addLineSegment ({ a, b, b, a }, 2.0f);
    g.setColour (cross);
    g.fillPath (path);
    return image;
}

/** The look and feel's colour for the id, or the fallback where none is set (a bare JUCE look
    and feel knows nothing of the dialog's ids). */
juce::Colour DialogColour (const juce::Component& c, int id, juce::Colour fallback)
{
    // The test comes first because findColour gives black for an id that nobody has set.
    return c.isColourSpecified (id) || c.getLookAndFeel().isColourSpecified (id) ? c.findColour (id) : fallback;
}

// For example, Clamp (5, 10, 3) first rises to 10 and then drops to 3.
int Clamp (int value, int low, int high)
{
    // Upper bound wins when the range is empty, as the title bar must stay reachable.
    return juce::jmin (juce::jmax (value, low), high);
}
}

SafeDialog::SafeDialog (bool modal, bool follows, bool resizable)
    : isModal (modal), isResizable (resizable), followsContent (follows)
{
    closeButton = std::make_unique<juce::ImageButton> ("Go Away");
    const auto clear = juce::Colours::transparentBlack;
    closeButton->setImages (false, false, true,
                            DrawCloseBox (juce::Colours::black, clear), 1.0f, clear,
                            DrawCloseBox (juce::Colour (0xfffee600), juce::Colours::black), 1.0f, clear,
                            DrawCloseBox (juce::Colour (0xff808080), juce::Colours::black), 1.0f, clear);
    // The button is not sized by its images, so it needs the size they were drawn at.
    closeButton->setSize (closeBoxSize, closeBoxSize);
    closeButton->setWantsKeyboardFocus (false);
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);
    // The true flag includes nested children, so presses anywhere in the content reach pressFocus
    // as well. The destructor must take the listener off again.
    addMouseListener (&pressFocus, true);
}

void SafeDialog::PressFocus::mouseDown (const juce::MouseEvent& e)
{
    // A press on something that takes no focus (a caption, a read-only value box, the body) gives
    // the focus to the dialog: JUCE would leave it with the control pressed before, a check box
    // or a combo whose pop-up has closed, and Return would still toggle that check box.
    auto* pressed = e.eventComponent;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (pressed == nullptr || ! dialog.isShowing())
        return;

    // Focus on the pressed component or on one of its ancestors is left alone; anything else
    // counts as left over from an earlier press.
    if (focused == nullptr || (focused != pressed && ! focused->isParentOf (pressed)))
        dialog.grabKeyboardFocus();

    // Asked again because the grab above may have changed the answer.
    if (auto* now = juce::Component::getCurrentlyFocusedComponent())
        keeper.Keep (*now);
}

SafeDialog::~SafeDialog()
{
    removeMouseListener (&pressFocus);
    // Show may have left an update pending, and it must not arrive at a destroyed dialog.
    cancelPendingUpdate();

    // A dialog whose content went first is still listed and may still sit in the background.
    if (IsOpen() || getParentComponent() != nullptr)
        Close();
    else if (auto* manager = SafeDialogManager::GetInstanceIfExists())
        manager->RemoveDialog (this);

    closeButton->removeListener (this);
    closeButton.reset();
}

// Averages the horizontal and vertical scale of the component's own transform, leaving out those
// of its parents. A scale of 1 by 0.5 gives 0.75; the absolute values make a mirrored axis count
// as positive.
float SafeDialog::GetScaleFactor (const juce::Component& component)
{
    if (! component.isTransformed())
        return 1.0f;

    const auto t = component.getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) / 2.0f;
}

// Looks for the GuiManager above the owner first, then at the owner itself, because the parent
// search does not include its starting point. The result is null only for a null owner, since a
// component without a parent is its own top-level component.
juce::Component* SafeDialog::FindFrame (juce::Component* owner)
{
    if (owner == nullptr)
        return nullptr;

    if (auto* root = owner->findParentComponentOfClass<GuiManager>())
        return root;

    if (dynamic_cast<GuiManager*> (owner) != nullptr)
        return owner;

    return owner->getTopLevelComponent();
}

//==============================================================================
void SafeDialog::Show (juce::Component* owner, juce::Component* newContent, const juce::String& newTitle,
                       juce::Rectangle<int> bounds, const juce::String& newDialogId)
{
    jassert (owner != nullptr && newContent != nullptr);

    if (owner == nullptr || newContent == nullptr)
        return;

    // A scale left from an earlier Show would falsify the screen sizes compared further down.
    if (scaleToFit)
        setTransform ({});

    // Read before the dialog or its content can take the focus; Close hands it back.
    previousFocus = juce::Component::getCurrentlyFocusedComponent();
    title = newTitle;

    // A dialog shown again may get another frame, and the old one must not go on reporting its
    // resizes here.
    if (auto* oldFrame = frame.getComponent())
        oldFrame->removeComponentListener (this);

    frame = FindFrame (owner);
    frame->addComponentListener (this);

    setVisible (true);
    owner->addChildComponent (this);
    toFront (false);

    if (followsContent)
        newContent->addComponentListener (this);

    content = newContent;
    newContent->setVisible (true);
    addChildComponent (newContent);
    // Content starts below the title bar; a resizable dialog also shifts it right by the left
    // border.
    newContent->setTopLeftPosition (contentInset + (isResizable ? borderWidth : 0), contentInset + titleBarHeight);

    // Keeps a non-modal dialog above its siblings in the parent.
    if (! isModal)
        setAlwaysOnTop (true);

    dialogId = newDialogId;

    if (followsContent)
    {
        // The caller's size is replaced by the content's; the caller's position stays unless the
        // dialog is centred.
        bounds.setSize (newContent->getWidth(), newContent->getHeight() + titleBarHeight);

        if (isCentred)
            bounds.setPosition (juce::jmax (0, frame->getWidth() / 2 - newContent->getWidth() / 2),
                                juce::jmax (0, frame->getHeight() / 2 - (newContent->getHeight() + titleBarHeight) / 2));
    }

    // The width gains a border on both sides, the height only one at the bottom, because the title
    // bar takes the top. componentMovedOrResized and DragResize use the same sums, so a change
    // here must be made there too.
    bounds.setWidth (bounds.getWidth() + 2 * contentInset + (isResizable ? 2 * borderWidth : 0));
    bounds.setHeight (bounds.getHeight() + 2 * contentInset + (isResizable ? borderWidth : 0));

    // getLocalArea takes every transform between the two into account.
    if (owner != frame.getComponent())
        bounds = frame->getLocalArea (owner, bounds);

    setBounds (bounds);

    if (scaleToFit)
    {
        // Screen bounds are compared because they include the transforms of the parents, so zoom
        // counts equally for both sides.
        const auto ownerArea = owner->getScreenBounds();
        const auto dialogArea = getScreenBounds();

        if (ownerArea.getWidth() > 0 && (dialogArea.getHeight() > ownerArea.getHeight() || dialogArea.getWidth() > ownerArea.getWidth()))
        {
            // The tighter direction decides. An owner of 800 by 600 and a dialog of 1000 by 900
            // give 0.8 and 0.667, so 0.667 is used and the dialog shows at about 667 by 600.
            const float scale = juce::jmin ((float) ownerArea.getHeight() / (float) juce::jmax (1, dialogArea.getHeight()),
                                            (float) ownerArea.getWidth() / (float) juce::jmax (1, dialogArea.getWidth()));

            // An owner of height 0 would give scale 0, a transform that cannot be inverted.
            if (scale > 0.0f)
                setTransform (juce::AffineTransform::scale (scale));

            setTopLeftPosition (getX(), 0);
        }
    }

    SafeDialogManager::GetInstance()->AddDialog (this);
    UpdatePosition (true);
    // The focus and the listener's call wait for the message loop; several Shows in one turn give
    // one update.
    triggerAsyncUpdate();
}

void SafeDialog::ShowCentred (juce::Component* owner, juce::Component* newContent, const juce::String& newTitle,
                              const juce::String& newDialogId)
{
    jassert (owner != nullptr && newContent != nullptr);

    if (owner == nullptr || newContent == nullptr)
        return;

    // Must be set before Show, which reads it for the placement; Close clears it, so a later plain
    // Show uses its given position.
    isCentred = true;
    // In the owner's own (unzoomed) units, which is where the dialog lives.
    int x = owner->getWidth() / 2 - newContent->getWidth() / 2;
    int y = owner->getHeight() / 2 - (titleBarHeight + newContent->getHeight()) / 2;
    x = x < 1 ? 0 : x;
    y = y < 1 ? 0 : y;
    Show (owner, newContent, newTitle, { x, y, newContent->getWidth(), titleBarHeight + newContent->getHeight() }, newDialogId);
}

// Brings the dialog back within reach after Show and after each resize of the frame. A centred
// modal dialog is centred anew every time, a centred non-modal one only at first, so a place the
// user dragged it to survives a resize.
void SafeDialog::UpdatePosition (bool initial)
{
    auto* f = frame.getComponent();

    if (f == nullptr)
        return;

    // The dialog lives in the frame's own coordinates (directly or in the modal background, which
    // covers the frame at its origin), so the frame's local size is the area to stay in.
    const int fw = f->getWidth(), fh = f->getHeight();
    int x = getX(), y = getY();

    if (isCentred && (isModal || initial))
    {
        x = juce::jmax (0, fw / 2 - getWidth() / 2);
        y = juce::jmax (0, fh / 2 - (getHeight() + titleBarHeight) / 2);
    }

    const int m = keepInside + (isResizable ? borderWidth : 0);

    // Leaves m pixels inside the right edge: if m were 40, a frame 800 wide would allow x up to
    // 760.
    if (x + m > fw)
        x = fw - m;

    if (y + keepInside > fh)
        y = fh - keepInside;

    // The effective lower limit is m minus the width, so m pixels of the dialog's right side
    // remain in view.
    if (x + m - getWidth() < 0)
        x = juce::jmax (x, m - getWidth());

    // Comes last so that the top wins: in a frame lower than keepInside the step above gives a
    // negative y, which would hide the title bar.
    if (y < 0)
        y = 0;

    setTopLeftPosition (x, y);
}

void SafeDialog::Close()
{
    // Grabbing the focus needs a component on screen, and the earlier holder may be hidden or
    // deleted by now.
    if (auto* focus = previousFocus.getComponent(); focus != nullptr && focus->isShowing())
        focus->grabKeyboardFocus();

    isCentred = false;

    if (auto* c = content.getComponent())
    {
        // The content is detached, not deleted, and may be passed to Show again.
        if (auto* parent = c->getParentComponent())
            parent->removeChildComponent (c);

        // Mirrors the condition in Show, which listens to the content only when following it.
        if (followsContent)
            c->removeComponentListener (this);
    }

    content = nullptr;

    if (auto* f = frame.getComponent())
        f->removeComponentListener (this);

    if (auto* manager = SafeDialogManager::GetInstanceIfExists())
        manager->RemoveDialog (this);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    // An older modal dialog was disabled while a newer one was open; shown again it starts fresh.
    setEnabled (true);
}

// A content that was deleted, or taken out of its parent by someone else, counts as closed.
bool SafeDialog::IsOpen() const
{
    auto* c = content.getComponent();
    return c != nullptr && c->getParentComponent() != nullptr;
}

juce::Rectangle<int> SafeDialog::GetContentArea() const
{
    if (isResizable)
        return { 0, 0, getWidth() - 2 * borderWidth, getHeight() - borderWidth };

    return getLocalBounds();
}

//==============================================================================
int SafeDialog::GetHitZone (juce::Point<int> p) const
{
    // Tested first and over the full width, so the upper ends of the side borders move the dialog
    // instead of resizing it.
    if (p.y <= titleBarHeight)
        return zoneMove;

    if (! isResizable)
        return zoneNone;

    bool horizontal = true, vertical = true;

    // Without a listener both directions may be resized.
    if (listener != nullptr)
    {
        horizontal = listener->CanResizeSafeDialogHorizontally();
        vertical = listener->CanResizeSafeDialogVertically();
    }

    const int w = getWidth(), h = getHeight();

    // Must precede the edge tests, which a point in the corner would also pass. With only one
    // direction allowed, the corner falls through to the edge of that direction.
    if (horizontal && vertical && p.y >= h - borderWidth && p.x >= w - borderWidth)
        return zoneCorner;

    if (horizontal)
    {
        if (p.x >= w - borderWidth)
            return zoneRight;

        if (p.x >= 0 && p.x <= borderWidth)
            return zoneLeft;
    }

    if (vertical && p.y >= h - borderWidth)
        return zoneBottom;

    return zoneNone;
}

void SafeDialog::SetCursorForZone()
{
    switch (hitZone)
    {
        case zoneCorner: setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor); break;
        case zoneLeft:
        case zoneRight: setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case zoneBottom: setMouseCursor (juce::MouseCursor::BottomEdgeResizeCursor); break;
        default: setMouseCursor (juce::MouseCursor::ParentCursor); break;
    }
}

void SafeDialog::mouseMove (const juce::MouseEvent& e)
{
    hitZone = GetHitZone (e.getPosition());
    SetCursorForZone();
}

void SafeDialog::mouseUp (const juce::MouseEvent& e)
{
    // During a drag the zone stays as the press set it; after the release it follows the pointer
    // again.
    hitZone = GetHitZone (e.getPosition());
    SetCursorForZone();
}

void SafeDialog::mouseDown (const juce::MouseEvent& e)
{
    // Drags are measured from these values rather than from the previous event, so a clamped step
    // leaves no lasting error.
    dragStartPosition = getPosition();
    dragStartBounds = getBounds();
    hitZone = GetHitZone (e.getPosition());
    SetCursorForZone();
    SafeDialogManager::GetInstance()->AddDialog (this);
}

void SafeDialog::mouseDrag (const juce::MouseEvent& e)
{
    // A dialog that a newer modal one has disabled stays where it is.
    if (! isEnabled())
        return;

    const auto offset = e.getOffsetFromDragStart();
    const int dx = offset.x, dy = offset.y;

    if (hitZone == zoneMove)
    {
        int x = dragStartPosition.x + dx, y = dragStartPosition.y + dy;

        if (auto* f = frame.getComponent())
        {
            const int fw = f->getWidth(), fh = f->getHeight(), w = getWidth();
            // The sums come down to x between keepInside - w and fw - keepInside. If keepInside
            // were 40, with w 300 and fw 800, low is -260 and the upper end is -260 + 1020 = 760.
            const int low = keepInside - w;
            x = Clamp (x, low, low + juce::jmax (0, juce::jmax (0, fw + 2 * w - 2 * keepInside) - w));
            y = Clamp (y, 0, juce::jmax (0, fh - titleBarHeight));
        }

        setTopLeftPosition (x, y);
    }
    else if (hitZone >= zoneCorner && hitZone <= zoneBottom)
    {
        // An edge passes on only its own direction; the corner passes both.
        DragResize (hitZone == zoneBottom ? 0 : dx, (hitZone == zoneLeft || hitZone == zoneRight) ? 0 : dy);
    }
}

// Works on the content's rectangle, since the listener's limits are content sizes, and adds the
// title bar, insets and borders back at the end.
void SafeDialog::DragResize (int dx, int dy)
{
    const int border = isResizable ? borderWidth : 0;
    int cx = dragStartBounds.getX() + contentInset + border;
    const int cy = dragStartBounds.getY() + contentInset + titleBarHeight;
    int cw = juce::jmax (0, dragStartBounds.getWidth() - 2 * contentInset - 2 * border);
    int ch = juce::jmax (0, dragStartBounds.getHeight() - 2 * contentInset - titleBarHeight - border);

    // Without a listener the minimum is empty and the maximum practically unlimited.
    juce::Rectangle<int> minimum, maximum (0, 0, 32767, 32767);

    if (listener != nullptr)
    {
        minimum = listener->GetSafeDialogMinimumBounds();
        maximum = listener->GetSafeDialogMaximumBounds();
    }

    // At the left edge a positive dx shrinks the dialog. Content 400 wide with a minimum of 380
    // and dx 30 would become 370, so dx is cut to 20; moving cx by the same 20 keeps the right
    // edge still.
    if (hitZone == zoneLeft)
    {
        if (cw - dx < minimum.getWidth())
            dx = cw - minimum.getWidth();
        else if (cw - dx > maximum.getWidth())
            dx = cw - maximum.getWidth();

        cx += dx;
        cw = juce::jmax (0, cw - dx);
    }
    else
    {
        if (cw + dx < minimum.getWidth())
            dx = minimum.getWidth() - cw;
        else if (cw + dx > maximum.getWidth())
            dx = maximum.getWidth() - cw;

        cw += dx;
    }

    // The height limits apply even when dy is 0: a right-edge drag on content 100 high with a
    // minimum of 150 raises it to 150. A left-edge drag ignores the result.
    if (ch + dy < minimum.getHeight())
        dy = minimum.getHeight() - ch;
    else if (ch + dy > maximum.getHeight())
        dy = maximum.getHeight() - ch;

    if (hitZone != zoneLeft)
        ch += dy;

    const juce::Rectangle<int> contentArea (cx, cy, cw, ch);

    // The listener hears the new content area, in the coordinates of the dialog's parent, before
    // the dialog takes its own bounds.
    if (listener != nullptr)
        listener->SafeDialogBoundsChanged (contentArea);

    setBounds (cx - contentInset - border, cy - contentInset - titleBarHeight,
               juce::jmax (0, cw + 2 * contentInset + 2 * border),
               juce::jmax (0, ch + 2 * contentInset + titleBarHeight + border));
}

//==============================================================================
bool SafeDialog::keyPressed (const juce::KeyPress& key)
{
    // Escape is the close box's key; keys the content did not take arrive here.
    if (key == juce::KeyPress (juce::KeyPress::escapeKey) && closeButton != nullptr)
    {
        // Taking the button's path lets the listener refuse here too. The dialog may be deleted on
        // return, so no member is touched afterwards.
        buttonClicked (closeButton.get());
        return true;
    }

    // With the focus on the dialog itself (as after it was shown in a window not yet on screen)
    // the content's own keys, Return for its default button among them, would never reach it.
    if (auto* shown = content.getComponent(); shown != nullptr && ! shown->hasKeyboardFocus (true))
        return shown->keyPressed (key);

    return false;
}

void SafeDialog::paint (juce::Graphics& g)
{
    // The resize borders stay unpainted; title bar, body and outlines begin inside them.
    const int b = isResizable ? borderWidth : 0;
    const int w = juce::jmax (0, getWidth() - 2 * b);
    const int h = juce::jmax (0, getHeight() - b);
    // A dialog lower than its title bar gets a shortened bar and a body of height 0.
    const int t = juce::jmin (h, titleBarHeight);

    g.setColour (DialogColour (*this, titleBarColourId, juce::Colour (0xff282828)));
    g.fillRect (b, 0, w, t);

    g.setColour (DialogColour (*this, titleTextColourId, juce::Colours::white));
    g.drawText (title, b + 5, 1, juce::jmax (0, w - 10), juce::jmax (0, t - 2), juce::Justification::centredLeft, true);

    g.setColour (DialogColour (*this, backgroundColourId, juce::Colour (0xffd3d3d3)));
    g.fillRect (b, t, w, h - t);

    g.setColour (juce::Colour (0xff808080));
    g.drawRect (b, 0, w, t, 1);
    g.drawRect (b, 0, w, h, 1);
}

void SafeDialog::resized()
{
    // Right-aligned with one pixel to spare: a fixed-size dialog 300 wide puts the 29 pixel box at
    // x = 270.
    if (closeButton != nullptr)
        closeButton->setTopLeftPosition (getWidth() - (isResizable ? borderWidth : 0) - closeButton->getWidth() - 1, 0);
}

void SafeDialog::buttonClicked (juce::Button* button)
{
    if (button != closeButton.get())
        return;

    // The listener may replace (delete) this dialog while it answers.
    const juce::Component::SafePointer<SafeDialog> self (this);

    if (listener != nullptr && ! listener->SafeDialogClosing (dialogId))
        return;

    if (self != nullptr)
        Close();
}

void SafeDialog::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Moves alone change nothing, because the dialog's place is relative to the frame and its size
    // depends only on the content's.
    if (! wasResized)
        return;

    if (&component == frame.getComponent())
    {
        UpdatePosition (false);
    }
    else if (&component == content.getComponent())
    {
        const int border = isResizable ? borderWidth : 0;
        setSize (juce::jmax (0, component.getWidth() + 2 * contentInset + 2 * border),
                 juce::jmax (0, component.getHeight() + titleBarHeight + 2 * contentInset + border));
    }
}

void SafeDialog::handleAsyncUpdate()
{
    // The dialog may have been closed or hidden since Show; then it neither takes the focus nor
    // calls the listener.
    if (! isShowing())
        return;

    // The content may already have put the focus on its default button.
    if (! hasKeyboardFocus (true))
        grabKeyboardFocus();

    if (listener != nullptr)
        listener->Reserved8();
}
