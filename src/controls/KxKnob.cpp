/*
 * Turns a JUCE rotary slider into a control whose value follows the engine's range, steps and
 * skew. User changes travel from the mouse handlers through the slider to sliderValueChanged and
 * on to the engine; values from the host come in by SetValue or SetNormalizedValue, which refuse
 * them while the user holds the knob. Range, skew and value are copied into shared, from which the
 * conversions read, so each change to the slider's range or skew must be followed by a Publish.
 * Painting goes through the knob's own look and feel, which completes a frame from MakeFrame and
 * passes it to drawing.
 */
#include "KxKnob.h"
#include "gui/GuiThread.h"

#include <cmath>
#include <limits>

#include "ControlOperations.h"
#include "core/KxPrefs.h"
#include "gui/KxToolTip.h"

namespace
{
constexpr float twoPi = 6.2831855f;

// SetValue and SetNormalizedValue touch the widget only when this is true; on another thread they
// can still tell the engine.
bool OnMessageThread()
{
    return IsGuiThread();
}
}

//==============================================================================
/** The knob's own look: the rotary slider is drawn from the knob's skin images only. */
class KxKnob::Look : public juce::LookAndFeel_V4
{
public:
    explicit Look (KxKnob& owner) : knob (owner) {}

    void drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float, juce::Slider&) override
    {
        // MakeFrame supplies angles, display value and image state; the position is replaced by
        // the one the slider passes in, so the picture matches what the widget holds.
        auto frame = knob.MakeFrame();
        frame.proportion = sliderPos;
        knob.drawing.Draw (g, knob.getLocalBounds(), frame);
    }

private:
    KxKnob& knob;
};

//==============================================================================
KxKnob::KxKnob (KxCore* owner)
    : KxValueControl (owner, this),
      look (std::make_unique<Look> (*this)),
      drawing (*this)
{
    setSliderStyle (KxPrefs::GetInstance()->KnobStyle);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Ctrl switches the slider's own drag to velocity mode. Stepped knobs with linearSteps don't
    // use that drag; for them FineDrag answers to Ctrl.
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::ctrlModifier);
    addListener (this);
    setBufferedToImage (true);
    setLookAndFeel (look.get());
    bStandardValueControl = true;
    // Published last in the constructor, so that the snapshot describes the finished slider.
    shared.Publish (*this);
}

KxKnob::~KxKnob()
{
    // Engine threads may hold the knob until it has left the table.
    RetireFromEngineThreads();
    removeListener (this);
    // The slider must let go of the look before the member that owns it is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
bool KxKnob::IsDegenerate() const
{
    const auto r = shared.Get();
    // Written as a negation so that a NaN bound counts as degenerate too.
    return ! (r.engineMax > r.engineMin);
}

double KxKnob::GetEngineMin() const { return shared.Get().engineMin; }
double KxKnob::GetEngineMax() const { return shared.Get().engineMax; }
double KxKnob::GetInterval() const { return shared.Get().widget.interval; }

void KxKnob::ApplyRange (double min, double max, double interval)
{
    // The widget needs a non-empty range; a degenerate one from the engine keeps its value at min.
    double widgetMax = max;

    if (! (max > min))
    {
        // With both bounds at 5 the widget runs from 5 to 6, while the engine bounds stored below
        // stay 5 and 5, which is how IsDegenerate recognises the case.
        widgetMax = min + 1.0;

        // At large magnitudes adding 1 is lost to rounding: 1e17 + 1 equals 1e17. The next
        // representable double is then the smallest range that isn't empty.
        if (! (widgetMax > min))
            widgetMax = std::nextafter (min, std::numeric_limits<double>::infinity());

        interval = 0.0;
    }

    // Zero stands for a continuous knob; negative, NaN and infinite intervals are treated the same
    // way.
    if (! (interval > 0.0) || ! std::isfinite (interval))
        interval = 0.0;

    shared.SetEngineBounds (min, max);

    setRange (min, widgetMax, interval);
    shared.Publish (*this);
}

void KxKnob::SetRange (double min, double max, double def, bool panLike, int steps)
{
    // A range that isn't finite is ignored as a whole, leaving the previous range, default and
    // value in force.
    if (! std::isfinite (min) || ! std::isfinite (max))
        return;

    double interval = 0.0;

    // One step makes the interval the whole range, leaving just the two ends. Otherwise steps
    // counts the positions, both ends included: 5 steps over 0 to 1 give an interval of 0.25. Zero
    // or less means continuous.
    if (steps == 1)
        interval = max - min;
    else if (steps > 1)
        interval = (max - min) / (steps - 1);

    ApplyRange (min, max, interval);

    // Keeps the limits in order for jlimit when max lies below min.
    const double top = juce::jmax (min, max);
    displayValue = juce::jlimit (min, top, displayValue);

    if (! std::isfinite (def))
        def = min;

    // The default is reached by a double-click or by a single click with Alt held.
    setDoubleClickReturnValue (true, def, juce::ModifierKeys::altModifier);
    drawing.panLike = panLike;
    // The knob moves to its default without notifying listeners or the engine.
    PutValueSilently (LimitToRange (def));
}

void KxKnob::SetSkew (double skew, bool symmetric)
{
    if (! (skew > 0.0) || ! std::isfinite (skew))
        return;

    setSkewFactor (skew, symmetric);
    shared.Publish (*this);
    repaint();
}

void KxKnob::SetSkewFromMidpoint (double value)
{
    const auto r = shared.Get();

    // The bounds themselves are excluded: at the minimum the logarithm below is infinite, and at
    // the maximum it is zero and would be divided by. This also turns away an empty range.
    if (! (r.engineMin < value && value < r.engineMax))
        return;

    // Solves for the skew that puts value at half travel. For 25 in a range of 0 to 100 the
    // proportion is 0.25, so the skew is log 0.5 / log 0.25 = 0.5, and 0.25 to the power 0.5 is
    // 0.5.
    const double skew = std::log (0.5) / std::log ((value - r.engineMin) / (r.engineMax - r.engineMin));

    if (! (skew > 0.0) || ! std::isfinite (skew))
        return;

    setSkewFactor (skew, false);
    shared.Publish (*this);
    repaint();
}

void KxKnob::SetRotaryRange (float startDegrees, float endDegrees)
{
    if (! std::isfinite (startDegrees) || ! std::isfinite (endDegrees))
        return;

    // An end at or below the start is taken to lie one turn further on: 225 to 135 becomes 225 to
    // 495, a sweep of 270 degrees.
    const float start = startDegrees * twoPi / 360.0f;
    const float end = endDegrees > startDegrees ? endDegrees * twoPi / 360.0f
                                                : (endDegrees + 360.0f) * twoPi / 360.0f;
    setRotaryParameters (start, end, true);
}

// The slider wants the pixels of drag for full travel, so a larger sensitivity gives a smaller
// number: 1 gives 250, 2 gives 125, and 0.1 would give 2500 but is held at 1000.
void KxKnob::SetSensitivity (double sensitivity)
{
    // Limited as a double first: a tiny sensitivity must not overflow the conversion.
    const double pixels = sensitivity > 0.0 && std::isfinite (sensitivity)
                              ? std::trunc (juce::jlimit (25.0, 1000.0, 250.0 / sensitivity))
                              : 25.0;
    setMouseDragSensitivity ((int) pixels);
}

//==============================================================================
double KxKnob::LimitToRange (double value) const
{
    const auto r = shared.Get();
    const double min = r.engineMin;
    const double top = juce::jmax (min, r.engineMax);
    const double interval = r.widget.interval;

    double v = value < min ? min : juce::jmin (top, value);

    // With a minimum of 0 and an interval of 0.25, 0.6 is 2.4 steps and becomes 0.5; 0.625 is 2.5
    // steps and also becomes 0.5, since the tie goes to the even step.
    if (interval > 0.0)
    {
        // Nearest step, halves to even (the default rounding mode).
        v = min + std::nearbyint ((v - min) / interval) * interval;
        // Rounding can pass the top when the interval doesn't divide the range: over 0 to 1 in
        // steps of 0.6, the value 1 rounds to 1.2 and is brought back to 1.
        v = v < min ? min : juce::jmin (top, v);
    }

    return v;
}

double KxKnob::SkewedProportionToValue (double proportion) const
{
    return shared.SkewedProportionToValue (proportion);
}

double KxKnob::ProportionToValue (double proportion) const
{
    // A straight line between the bounds with no skew factor: 0.25 in a range of 0 to 8 is 2.
    const auto r = shared.Get();
    const double min = r.engineMin;
    const double top = juce::jmax (min, r.engineMax);
    const double v = min + proportion * (top - min);
    return r.widget.interval > 0.0 ? LimitToRange (v) : v;
}

double KxKnob::ValueToProportion (double value) const
{
    return shared.ValueToProportion (value);
}

double KxKnob::GetNormalizedValue() const
{
    return ValueToProportion (GetValue());
}

//==============================================================================
void KxKnob::PutValueSilently (double value)
{
    juce::Slider::setValue (value, juce::dontSendNotification);
    // Without a notification sliderValueChanged doesn't run, so the shared value is stored here.
    // It is read back because the slider may have snapped or limited what it was given.
    shared.StoreValue (juce::Slider::getValue());
}

void KxKnob::SetValue (double value, bool updateWidget, bool notifyModule, bool)
{
    // The user's hand wins: while the button is held, values from outside are dropped, not queued.
    if (IsMouseButtonHeld() || ! std::isfinite (value))
        return;

    const double v = LimitToRange (value);

    // The synchronous notification runs sliderValueChanged before SetWidgetFromHost returns, so
    // the change is reported while it still counts as the host's. An unchanged value skips this.
    if (updateWidget && OnMessageThread() && v != juce::Slider::getValue())
        SetWidgetFromHost ([this, v] { juce::Slider::setValue (v, juce::sendNotificationSync); });

    // Only once the widget shows it: until then a save or a read from another thread takes the
    // value in force, not the one shown before.
    if (updateWidget && OnMessageThread())
        NoteValueShown (v);

    // The engine gets the limited and snapped value, not the one passed in.
    if (notifyModule)
        TellEngine (v, false);
}

void KxKnob::SetNormalizedValue (double proportion, bool updateWidget, bool notifyModule, bool announce)
{
    if (IsMouseButtonHeld() || ! std::isfinite (proportion))
        return;

    // Limited after the skew is applied, so that steps are measured in engine units and not along
    // the knob's travel.
    const double v = LimitToRange (SkewedProportionToValue (proportion));

    if (updateWidget && OnMessageThread() && v != juce::Slider::getValue())
    {
        // Announcing sends the change through sliderValueChanged; the silent way updates only the
        // widget and the shared value.
        if (announce)
            SetWidgetFromHost ([this, v] { juce::Slider::setValue (v, juce::sendNotificationSync); });
        else
            PutValueSilently (v);
    }

    if (updateWidget && OnMessageThread())
        NoteValueShown (v);

    if (notifyModule)
        TellEngine (v, false);
}

void KxKnob::sliderValueChanged (juce::Slider*)
{
    // Stored before anyone is told, so that code reacting to the report reads the new value.
    shared.StoreValue (juce::Slider::getValue());

    if (IsDegenerate())
    {
        // Nothing to move between min and min: the widget goes back without telling anyone.
        if (const double min = GetEngineMin(); juce::Slider::getValue() != min)
            PutValueSilently (min);

        return;
    }

    ReportValueChange (juce::Slider::getValue());
}

void KxKnob::startedDragging()
{
    // Opens the gesture that stoppedDragging closes. A learn press reaches neither the slider's
    // mouseDown nor its mouseUp, so the pair stays balanced.
    BeginValueGesture();
}

void KxKnob::stoppedDragging()
{
    EndValueGesture();
}

//==============================================================================
//==============================================================================
double KxKnob::SteppedMapping (double x) const
{
    // Maps a drag position to a value. The position may lie outside 0 to 1, and the result is
    // neither snapped nor strictly within the bounds; mouseDrag leaves that to the slider.
    const auto r = shared.Get();
    const double min = r.engineMin, max = r.engineMax, interval = r.widget.interval;

    if (interval <= 0.0)
        return SkewedProportionToValue (x);

    if (const double skew = r.widget.skew; skew != 1.0)
    {
        if (r.widget.symmetricSkew)
        {
            // Bends both halves about the centre and keeps the side: with a skew of 2, 0.75 gives
            // d = 0.5, which becomes 0.25 and then 0.625.
            const double d = 2.0 * x - 1.0;
            x = (std::pow (std::abs (d), skew) * (d < 0.0 ? -1.0 : 1.0) + 1.0) * 0.5;
        }
        else if (x > 0.0)
        {
            // Below the bottom the position carries on unskewed: a fractional power of a
            // negative number is no number.
            x = std::pow (x, skew);
        }
    }

    double v = min + (max - min) * x;
    // The cycle is one interval longer than the range, so a drag past one end comes in at the
    // other. For 0 to 4 in steps of 1, 5.2 becomes 0.2 and -1.2 becomes 3.8. The loops rely on max
    // being above min, which mouseDrag checks before coming here.
    const double span = max - min + interval;

    while (v >= max + interval)
        v -= span;

    if (v <= min - interval)
        while (v <= min - interval)
            v += span;

    return v;
}

void KxKnob::FineDrag (const juce::MouseEvent& e)
{
    // Measured from the previous drag event, not from the press, so the distance acts as a speed.
    const double d = e.position.y - lastDragPosition.y;
    const double speed = juce::jlimit (0.0, 200.0, std::abs (d));

    if (speed == 0.0)
        return;

    const int n = getMouseDragSensitivity() / 20;
    // The sine curve starts at zero for a speed of 1 pixel and steepens from there. With a drag
    // sensitivity of 250, n is 12, and a movement of 11 pixels shifts the position by about 0.03.
    const double a = juce::jmin (0.5, juce::jmax (0.0, speed - 1.0) / 200.0 + 0.0) + 1.5;
    double change = (1.0 + std::sin (juce::MathConstants<double>::pi * a)) * 0.2 * n;

    if (d > 0.0)
        change = -change;

    const auto r = shared.Get();
    const double p = (dragValue - r.engineMin) / (r.engineMax - r.engineMin);
    // dragValue keeps its fraction between events, so small movements add up until they reach the
    // next step.
    dragValue = SteppedMapping (p + change);
    // Lets the drag go on when the pointer would otherwise stop at the edge of the screen.
    e.source.enableUnboundedMouseMovement (true, false);
}

void KxKnob::mouseDown (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
    {
        ForwardMouseDown (e);   // reaches the engine only when it asked for presses while disabled
        return;
    }

    mouseButtonHeld = true;
    doubleClicked = false;
    startValue = juce::Slider::getValue();

    // A press taken for learning is withheld from the slider here, and mouseDrag and mouseUp
    // withhold the rest of it.
    learnPress = OfferAsLearnTarget (e);

    if (! learnPress)
        juce::Slider::mouseDown (e);

    // Read after the slider has handled the press, because the press itself can change the value,
    // as an Alt click does.
    pressPosition = lastDragPosition = e.position;
    valueAtPress = dragValue = juce::Slider::getValue();
    ForwardMouseDown (e);
}

void KxKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    // Set for learn presses as well, so that mouseUp can tell a click from a drag before it opens
    // the menu.
    dragging = true;

    if (learnPress)
        return;

    const auto r = shared.Get();

    if (linearSteps && r.widget.interval > 0.0)
    {
        // An empty range has no proportion to work with and would divide by zero below.
        if (r.engineMin >= r.engineMax)
            return;

        if (e.mods.isCtrlDown() && r.widget.interval <= r.engineMax - r.engineMin)
        {
            FineDrag (e);
        }
        else
        {
            // Each event starts again from the value at the press, so moving back to that point
            // restores it. In a range of 0 to 4 with a sensitivity of 250, going up 125 pixels
            // from 2 gives 0.5 + 0.5 = 1, which is 4.
            const double dy = pressPosition.y - e.position.y;
            const double p = (valueAtPress - r.engineMin) / (r.engineMax - r.engineMin);
            dragValue = SteppedMapping (p + dy / getMouseDragSensitivity());
        }

        // Only the slider receives the snapped value, and the synchronous notification reports it
        // from within the drag.
        juce::Slider::setValue (snapValue (dragValue, juce::Slider::absoluteDrag), juce::sendNotificationSync);
        lastDragPosition = e.position;
        return;
    }

    juce::Slider::mouseDrag (e);
    ForwardMouseDrag (e);
}

void KxKnob::mouseUp (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
    {
        LetGoWhileDisabled (*this, e);
        learnPress = false;
        return;
    }

    // Copied before it is cleared, since the menu test below needs to know whether this press
    // moved.
    const bool dragged = dragging;
    dragging = false;

    if (HasContextMenu() && IsPopupClick (e) && ! dragged)
    {
        // Cleared before the menu opens, so that values from outside aren't refused while it is
        // up.
        mouseButtonHeld = false;
        OpenContextMenu (e.getScreenPosition());
    }

    if (! learnPress)
        juce::Slider::mouseUp (e);

    mouseButtonHeld = false;
    doubleClicked = false;
    learnPress = false;
    ForwardMouseUp (e);
}

void KxKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click is the left button's: a second quick right-click only opens the menu again.
    if (! IsEnabledWithParent() || IsPopupClick (e))
        return;

    mouseButtonHeld = false;
    doubleClicked = true;
    auto* gui = GetCore() != nullptr ? GetCore()->guiManager.get() : nullptr;

    if (GetControlEditPrefs().doubleClickToEdit)
    {
        if (gui != nullptr)
            gui->EditControlValue (this);
    }
    else
    {
        if (gui != nullptr && KxPrefs::GetInstance()->bShowTooltipsWhenAdjustingAControl)
            gui->GetToolTipManager().ShowTooltip (this, false, true);

        // The slider goes to the default that SetRange gave it.
        juce::Slider::mouseDoubleClick (e);
    }

    ForwardMouseDoubleClick (e);
}

void KxKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // What the slider does not take goes on to the parent.
    if (const auto details = WheelForWidget (e, wheel, getMouseDragSensitivity()))
        juce::Slider::mouseWheelMove (e, *details);
}

void KxKnob::mouseMove (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    juce::Slider::mouseMove (e);
    ForwardMouseMove (e);
}

void KxKnob::mouseExit (const juce::MouseEvent& e)
{
    // There is no enabled test here, so a knob that was disabled under the pointer still learns
    // that the pointer has left.
    juce::Slider::mouseExit (e);
    ForwardMouseExit (e);
}

//==============================================================================
void KxKnob::visibilityChanged()
{
    juce::Slider::visibilityChanged();
    FollowVisibility (isVisible());
}

void KxKnob::paint (juce::Graphics& g)
{
    // The overlays come second so that they lie on top of the knob's images.
    juce::Slider::paint (g);
    PaintOverlays (g);
}

KnobDrawing::Frame KxKnob::MakeFrame() const
{
    KnobDrawing::Frame frame;
    const auto rotary = getRotaryParameters();
    frame.startAngle = rotary.startAngleRadians;
    frame.endAngle = rotary.endAngleRadians;
    // This value serves callers outside the slider's painting; Look puts the slider's position in
    // its place.
    frame.proportion = ValueToProportion (GetValue());
    frame.displayProportion = ValueToProportion (displayValue);
    frame.normalisedValue = GetNormalizedValue();

    auto* core = GetCore();
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;
    // While a value editor is open, the hover image is held back.
    const bool editorOpen = gui != nullptr && gui->GetToolTipManager().IsValueEditorOpen();

    if (! IsEnabledWithParent())
        frame.imageState = 3;
    else if (isMouseOverOrDragging (true) && ! editorOpen)
        frame.imageState = 1;

    return frame;
}

//==============================================================================
void KxKnob::SetDialRing (const juce::String& skinName)
{
    auto* panel = PanelOf (GetCore());

    if (panel == nullptr)
        return;

    juce::Uuid id;
    panel->LookupSkinId (id, skinName, "dial-ring");

    // An unknown skin name leaves the id null, and the present ring then stays without a repaint.
    if (! id.isNull() && drawing.LoadDialRing (id))
        repaint();
}

void KxKnob::SetDisplayValue (double value)
{
    if (! std::isfinite (value))
        return;

    const auto r = shared.Get();
    // The inner jmax keeps the limits in order even if the engine's maximum lies below its
    // minimum.
    value = juce::jlimit (r.engineMin, juce::jmax (r.engineMin, r.engineMax), value);

    if (value != displayValue)
    {
        // A second reading drawn beside the knob's own value; neither the slider nor the engine is
        // told of it.
        displayValue = value;
        repaint();
    }
}

void KxKnob::SetLayerRotation (bool back, bool top, bool toppermost)
{
    drawing.rotateBack = back;
    drawing.rotateTop = top;
    drawing.rotateToppermost = toppermost;
}

//==============================================================================
void KxKnob::LoadSkinImages (ControlSkin& loadedSkin)
{
    drawing.LoadSkinImages (loadedSkin);
}

void KxKnob::OnSkinUnloaded()
{
    drawing.ReleaseSkinImages();
}

void KxKnob::CollectExtraResources (juce::Array<NorvResource*>& list)
{
    drawing.CollectResources (list);
}
