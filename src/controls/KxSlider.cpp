/*
 * Carries a slider's value between the engine, the framework's widget and the user. Engine calls
 * set the range, skew and value on the widget, and the outcome is copied into shared, from which
 * the limiting, snapping and proportion conversions read. Moves of the widget come back through
 * sliderValueChanged, with the drag callbacks marking the start and end of a gesture. A change of
 * range or skew must be published to shared before a conversion relies on it. Images and handle
 * geometry are kept in drawing, and changes to them that affect the hit path rebuild it.
 */
#include "KxSlider.h"
#include "gui/GuiThread.h"

#include <cmath>
#include <limits>

#include "ControlOperations.h"
#include "core/KxPrefs.h"
#include "gui/KxToolTip.h"

//==============================================================================
/** The slider's own look: the linear slider is drawn from the slider's skin images only. */
class KxSlider::Look : public juce::LookAndFeel_V4
{
public:
    explicit Look (KxSlider& owner) : slider (owner) {}

    void drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                           juce::Slider::SliderStyle, juce::Slider&) override
    {
        // The widget's own position arguments are ignored; the frame is built afresh from the
        // slider's current size, value and state.
        slider.drawing.Draw (g, slider.MakeFrame());
    }

private:
    KxSlider& slider;
};

//==============================================================================
KxSlider::KxSlider (KxCore* owner)
    : KxValueControl (owner, this),
      look (std::make_unique<Look> (*this)),
      drawing (*this)
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 1.0, 0.0);
    // Holding Ctrl during a drag switches the widget to its velocity mode.
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::ctrlModifier);
    addListener (this);
    // The drawn image is cached, so a change of appearance shows only after a repaint; this is why
    // the hover changes ask for one.
    setBufferedToImage (true);
    setLookAndFeel (look.get());
    bTooltipKnowsDoubleClick = false;
    bStandardValueControl = true;
    // Published last, so that other readers find the initial range of 0 to 1 and not a half set up
    // one.
    shared.Publish (*this);
}

KxSlider::~KxSlider()
{
    // Engine threads may hold the slider until it has left the table.
    RetireFromEngineThreads();
    removeListener (this);
    // The look belongs to this object, so the widget has to let go of it before the members are
    // destroyed.
    setLookAndFeel (nullptr);
}

void KxSlider::SetStyle (int style)
{
    // Any style other than 0 is vertical.
    drawing.vertical = style != 0;
    setSliderStyle (drawing.vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
}

//==============================================================================
double KxSlider::GetEngineMin() const { return shared.Get().engineMin; }
double KxSlider::GetEngineMax() const { return shared.Get().engineMax; }
double KxSlider::GetEngineInterval() const { return shared.Get().widget.interval; }

void KxSlider::SetRange (double min, double max, double def, int steps)
{
    // An infinite or NaN bound leaves the former range, value and default untouched.
    if (! std::isfinite (min) || ! std::isfinite (max))
        return;

    // A maximum below the minimum gives an empty range at the minimum.
    const double top = juce::jmax (min, max);
    // The steps count positions, both ends included: 0 to 1 in 5 steps gives an interval of 0.25.
    // One step spans the whole range, and 0 or less means continuous.
    double interval = steps == 1 ? max - min : steps > 1 ? (max - min) / (steps - 1) : 0.0;

    // Catches equal or reversed bounds and a difference too large for a double; each makes the
    // range continuous.
    if (! (interval > 0.0) || ! std::isfinite (interval))
        interval = 0.0;

    // The widget needs a non-empty range; on a degenerate one from the engine it stays at min.
    double widgetTop = top, widgetInterval = interval;

    if (! (top > min))
    {
        // For a very large minimum such as 1e17, adding 1 is lost in rounding, so the next larger
        // double is used to keep the widget's range non-empty.
        widgetTop = min + 1.0 > min ? min + 1.0 : std::nextafter (min, std::numeric_limits<double>::infinity());
        widgetInterval = 0.0;
    }

    // The engine's bounds are kept apart from the widget's: for an engine range of 5 to 5 the
    // widget runs from 5 to 6, but the engine's maximum stays 5.
    shared.SetEngineBounds (min, top);

    setRange (min, widgetTop, widgetInterval);
    // LimitToRange below reads the shared copy, which therefore has to hold the new bounds by
    // then.
    shared.Publish (*this);

    if (! std::isfinite (def))
        def = min;

    // A double-click, or a click with Alt held, returns the widget to this value.
    setDoubleClickReturnValue (true, def, juce::ModifierKeys::altModifier);
    // The value shown is limited, but defaultValue keeps what was passed: a default of 12 in a
    // range of 0 to 10 puts the slider at 10. Setting it silently keeps a range change from being
    // reported as a user's move.
    PutValueSilently (LimitToRange (def));
    defaultValue = def;
    bHasDefaultValue = true;
}

void KxSlider::SetSkew (double skew, bool symmetric)
{
    // The comparison is negated so that NaN is refused along with zero and negative factors.
    if (! (skew > 0.0) || ! std::isfinite (skew))
        return;

    setSkewFactor (skew, symmetric);
    shared.Publish (*this);
}

void KxSlider::SetSkewFromMidpoint (double value)
{
    const auto r = shared.Get();

    // The value has to lie strictly inside the range: at the minimum the logarithm below would be
    // that of 0, and at the maximum it would be 0 and be divided by.
    if (! (r.engineMin < value && value < r.engineMax))
        return;

    // Finds the exponent that maps the value's linear proportion to one half. For 100 in a range
    // of 0 to 1000, log 0.5 / log 0.1 is about 0.301, and 0.1 to that power is 0.5.
    SetSkew (std::log (0.5) / std::log ((value - r.engineMin) / (r.engineMax - r.engineMin)), false);
}

void KxSlider::SetSensitivity (double factor)
{
    const int length = IsVertical() ? getHeight() : getWidth();
    // A length of 200 with factor 1.5 gives 300. A factor that is not positive and finite gives 0,
    // which the limit raises to 25. Limiting before the cast also keeps a huge product within an
    // int.
    const double pixels = factor > 0.0 && std::isfinite (factor) ? std::trunc (length * factor) : 0.0;
    setMouseDragSensitivity ((int) juce::jlimit (25.0, 1000.0, pixels));
}

//==============================================================================
double KxSlider::LimitToRange (double value) const
{
    const auto r = shared.Get();
    return value < r.engineMin ? r.engineMin : juce::jmin (r.engineMax, value);
}

double KxSlider::SnapForEngine (double value) const
{
    // One copy, so bounds and step always belong together; an empty range has no step but
    // limits every value to its minimum anyway.
    const auto r = shared.Get();
    const double interval = r.widget.interval;

    // Without a step the value comes back as it is, not limited; SetValue therefore limits it
    // first.
    if (interval == 0.0)
        return value;

    // Rounds to the nearest step counted from the minimum, halves upward: with a minimum of 0 and
    // an interval of 0.25, 0.4 gives floor (1.6 + 0.5) = 2 steps, so 0.5. The limits afterwards
    // stop rounding from carrying the result past either bound.
    const double snapped = r.engineMin + interval * std::floor ((value - r.engineMin) / interval + 0.5);
    return snapped < r.engineMin ? r.engineMin : juce::jmin (r.engineMax, snapped);
}

double KxSlider::SkewedProportionToValue (double proportion) const
{
    return shared.SkewedProportionToValue (proportion);
}

// Linear between the engine's bounds, ignoring the skew: 0.25 in a range of 20 to 120 gives 45.
// Proportions outside 0 to 1 are not limited.
double KxSlider::ProportionToValue (double proportion) const
{
    const auto r = shared.Get();
    return r.engineMin + proportion * (r.engineMax - r.engineMin);
}

double KxSlider::ValueToProportion (double value) const
{
    return shared.ValueToProportion (value);
}

double KxSlider::GetNormalizedValue() const
{
    return ValueToProportion (GetValue());
}

//==============================================================================
void KxSlider::PutValueSilently (double value)
{
    juce::Slider::setValue (value, juce::dontSendNotification);
    // Reads the value back, because the widget may have limited or snapped the one it was given.
    shared.StoreValue (juce::Slider::getValue());
}

void KxSlider::SetValue (double value, bool updateWidget, bool notifyModule, bool)
{
    // A value that arrives while the user holds the mouse button is dropped, so it cannot pull the
    // slider away from the mouse.
    if (IsMouseButtonHeld() || ! std::isfinite (value))
        return;

    const double v = LimitToRange (value);

    // Only the GUI thread touches the widget. The notification is synchronous, so
    // sliderValueChanged has run and updated the shared copy before this statement ends.
    if (updateWidget && IsGuiThread() && v != juce::Slider::getValue())
        SetWidgetFromHost ([this, v] { juce::Slider::setValue (v, juce::sendNotificationSync); });

    // Only once the widget shows it: until then a save or a read from another thread takes the
    // value in force, not the one shown before.
    if (updateWidget && IsGuiThread())
        NoteValueShown (SnapForEngine (v));

    // The engine's value is worked out from v and not read from the widget, which has not moved
    // when another thread makes this call.
    if (notifyModule)
        TellEngine (SnapForEngine (v), false);
}

void KxSlider::SetNormalizedValue (double proportion, bool updateWidget, bool notifyModule, bool announce)
{
    // Unlike SetValue, this route also asks AcceptsHostValue before taking anything.
    if (! AcceptsHostValue() || IsMouseButtonHeld() || ! std::isfinite (proportion))
        return;

    const double v = SkewedProportionToValue (proportion);

    if (updateWidget && IsGuiThread() && v != juce::Slider::getValue())
    {
        // Announced, the value reaches the shared copy through sliderValueChanged; otherwise that
        // callback does not run and PutValueSilently updates the copy itself.
        if (announce)
            SetWidgetFromHost ([this, v] { juce::Slider::setValue (v, juce::sendNotificationSync); });
        else
            PutValueSilently (v);
    }

    if (updateWidget && IsGuiThread())
        NoteValueShown (SnapForEngine (v));

    if (notifyModule)
        TellEngine (SnapForEngine (v), false);
}

void KxSlider::sliderValueChanged (juce::Slider*)
{
    // The shared copy is brought up to date before the change is reported, so a reader prompted by
    // the report finds the new value.
    shared.StoreValue (juce::Slider::getValue());
    const auto r = shared.Get();

    // With an engine range of 5 to 5 the widget can still be dragged between 5 and 6; a move to
    // 5.4 is put back to 5 here.
    if (! (r.engineMax > r.engineMin))
    {
        // Nothing to move between min and min: the widget goes back without telling anyone.
        if (juce::Slider::getValue() != r.engineMin)
            PutValueSilently (r.engineMin);

        return;
    }

    ReportValueChange (juce::Slider::getValue());
}

void KxSlider::startedDragging()
{
    // The widget calls this from its own press handling, so presses that mouseDown keeps from it
    // start no gesture.
    BeginValueGesture();
}

void KxSlider::stoppedDragging()
{
    EndValueGesture();
}

//==============================================================================
//==============================================================================
void KxSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
    {
        ForwardMouseDown (e);   // reaches the engine only when it asked for presses while disabled
        return;
    }

    // Set before the widget sees the press, since a press can already move the value.
    mouseButtonHeld = true;
    doubleClicked = false;
    // The answer is kept until the release, so that the drag and the release leave the widget out
    // as well.
    learnPress = OfferAsLearnTarget (e);

    // A right click neither moves the slider nor starts a gesture.
    if (! learnPress && ! IsPopupClick (e))
        juce::Slider::mouseDown (e);

    ForwardMouseDown (e);
}

void KxSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    if (e.mods.isLeftButtonDown() && ! learnPress)
    {
        // Lets mouseUp tell the end of a drag from a plain click.
        dragging = true;
        juce::Slider::mouseDrag (e);
    }

    ForwardMouseDrag (e);
}

void KxSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
    {
        LetGoWhileDisabled (*this, e);
        learnPress = false;
        return;
    }

    // Copied before the flag is cleared, because the menu test below still needs it: a release
    // that ends a drag opens no menu.
    const bool dragged = dragging;
    dragging = false;

    if (IsPopupClick (e) && ! dragged)
    {
        mouseButtonHeld = false;
        OpenContextMenu (e.getScreenPosition());
        // The hover state is asked for afresh, as the mouse may no longer be over the slider or
        // its children.
        hover = isMouseOver (true);
        repaint();
    }

    if (! learnPress)
        juce::Slider::mouseUp (e);

    mouseButtonHeld = false;
    learnPress = false;
    ForwardMouseUp (e);
}

void KxSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click is the left button's: a second quick right-click only opens the menu again.
    if (! IsEnabledWithParent() || IsPopupClick (e))
        return;

    mouseButtonHeld = false;
    doubleClicked = true;
    auto* gui = GetCore() != nullptr ? GetCore()->guiManager.get() : nullptr;

    // Editing needs the preference, a mappable control and an automation index of 0 or more.
    // Otherwise the widget handles the double-click and returns to its default value.
    if (GetControlEditPrefs().doubleClickToEdit && bMappable && GetAutomationIndex() >= 0)
    {
        if (gui != nullptr)
            gui->EditControlValue (this);
    }
    else
    {
        juce::Slider::mouseDoubleClick (e);
    }

    if (e.mods.isLeftButtonDown())
        ForwardMouseDoubleClick (e);
}

void KxSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! KxPrefs::GetInstance()->bMouseWheelingOverControlsAdjustsValue || ! IsEnabledWithParent())
        return;

    auto details = wheel;

    // Ctrl makes the wheel finer: at a drag sensitivity of 250, a delta of 0.5 becomes 0.002. The
    // event's details are const, hence the copy.
    if (e.mods.isCtrlDown())
        details.deltaY /= (float) getMouseDragSensitivity();

    // What the slider does not take goes on to the parent.
    juce::Slider::mouseWheelMove (e, details);
}

void KxSlider::mouseMove (const juce::MouseEvent& e)
{
    juce::Slider::mouseMove (e);
    ForwardMouseMove (e);
}

void KxSlider::mouseEnter (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    // MakeFrame picks the handle's image state from this flag, so the repaint has to follow the
    // change.
    hover = true;
    juce::Slider::mouseEnter (e);
    repaint();
}

void KxSlider::mouseExit (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    hover = false;
    juce::Slider::mouseExit (e);
    repaint();
    ForwardMouseExit (e);
}

//==============================================================================
void KxSlider::enablementChanged()
{
    juce::Slider::enablementChanged();
    UpdateEnabledCopy();
}

void KxSlider::parentHierarchyChanged()
{
    juce::Slider::parentHierarchyChanged();
    // Whether the slider counts as enabled depends on its parent too, so a new parent renews the
    // copy just as a change of its own state does.
    UpdateEnabledCopy();
}

void KxSlider::visibilityChanged()
{
    juce::Slider::visibilityChanged();
    FollowVisibility (isVisible());
}

void KxSlider::resized()
{
    // The handle fraction is renewed for the new size first, ahead of the hit path that is rebuilt
    // below.
    if (drawing.HasTrackImages())
        drawing.UpdateHandleFraction();

    juce::Slider::resized();

    if (drawing.hitPathEnabled)
        RebuildHitPath();
}

bool KxSlider::hitTest (int x, int y)
{
    if (! drawing.hitPathEnabled)
        return juce::Slider::hitTest (x, y);

    // The handle can be grabbed even where it reaches outside the path. The 1.0 is the tolerance
    // with which the path's curves are flattened for the test.
    return hitPath.contains ({ (float) x, (float) y }, 1.0f) || drawing.lastHandle.contains (x, y);
}

void KxSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    // Drawn after the widget, so the overlays lie on top.
    PaintOverlays (g);
}

SliderDrawing::Frame KxSlider::MakeFrame() const
{
    SliderDrawing::Frame frame;
    frame.width = getWidth();
    frame.height = getHeight();
    // The proportion includes the skew, so the handle is drawn where the skewed scale puts the
    // value.
    frame.proportion = GetNormalizedValue();
    frame.normalisedValue = frame.proportion;

    auto* core = GetCore();
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;
    const bool editorOpen = gui != nullptr && gui->GetToolTipManager().IsValueEditorOpen();

    // Disabled wins over hover. The hover state is also left out while a value editor is open, and
    // the frame then keeps its default state.
    if (! IsEnabledWithParent())
        frame.imageState = 3;
    else if (hover && ! editorOpen)
        frame.imageState = 1;

    return frame;
}

//==============================================================================
void KxSlider::SetHandleSize (int width, int height)
{
    const auto own = drawing.GetHandleImageSize();

    // Asking for the image's own size switches the custom size off and leaves the stored width and
    // height as they were.
    if (drawing.HasHandleImages() && own.getWidth() == width && own.getHeight() == height)
    {
        drawing.customHandleSize = false;
    }
    else
    {
        drawing.handleWidth = width;
        drawing.handleHeight = height;
        drawing.customHandleSize = true;
    }

    // Called by hand because the handle changed but the component's size did not. The hit path is
    // then rebuilt even while it is switched off, which resized would skip.
    resized();
    RebuildHitPath();
}

void KxSlider::SetTrackWidth (int pixels)
{
    // The thickness is measured across the direction of travel. A width equal to it counts as no
    // custom width when there are track images.
    const int thickness = IsVertical() ? getWidth() : getHeight();

    if (drawing.HasTrackImages() && pixels == thickness)
    {
        drawing.customTrackWidth = false;
    }
    else
    {
        drawing.trackWidth = pixels;
        drawing.customTrackWidth = true;
    }

    resized();
}

void KxSlider::SetHandleOffsets (int atMin, int atMax)
{
    drawing.offsetAtMin = atMin;
    drawing.offsetAtMax = atMax;
    RebuildHitPath();
}

void KxSlider::SetTravelMargins (int top, int bottom)
{
    drawing.topMargin = top;
    drawing.bottomMargin = bottom;
    RebuildHitPath();
}

void KxSlider::SetHitPathEnabled (bool on)
{
    drawing.hitPathEnabled = on;
    // While the path is off, resized does not rebuild it, so size changes made in the meantime are
    // caught up with here.
    RebuildHitPath();
}

void KxSlider::SetHitPathInsets (int left, int right, int top, int bottom)
{
    drawing.hitLeft = left;
    drawing.hitRight = right;
    drawing.hitTop = top;
    drawing.hitBottom = bottom;
    RebuildHitPath();
}

void KxSlider::RebuildHitPath()
{
    hitPath = drawing.MakeHitPath (getWidth(), getHeight());
}

// Returns 1 when the hit path was written to path and 0 when the bounds were written to rect. The
// answer is 2, with nothing written, when the pointer for the shape in force is null; the other
// pointer is not looked at.
int KxSlider::GetHighlightShape (juce::Rectangle<int>* rect, juce::Path* path) const
{
    if (drawing.hitPathEnabled)
    {
        if (path == nullptr)
            return 2;

        *path = hitPath;
        return 1;
    }

    if (rect == nullptr)
        return 2;

    *rect = getLocalBounds();
    return 0;
}

void KxSlider::LoadBuiltInSkin()
{
    // The images are loaded first because the slider takes its size from the track image.
    drawing.LoadBuiltInImages();
    const auto size = drawing.GetTrackImageSize();
    setSize (size.getWidth(), size.getHeight());
}

void KxSlider::LoadImages (const void* track, int trackSize, const void* handle, int handleSize)
{
    drawing.LoadImages (track, trackSize, handle, handleSize);
    const auto size = drawing.GetTrackImageSize();
    setSize (size.getWidth(), size.getHeight());
}

//==============================================================================
void KxSlider::LoadSkinImages (ControlSkin& loadedSkin)
{
    // Unlike the two loaders above, this one does not itself set the slider's size from the track
    // image.
    drawing.LoadSkinImages (loadedSkin);
}

void KxSlider::OnSkinUnloaded()
{
    drawing.ReleaseSkinImages();
}
