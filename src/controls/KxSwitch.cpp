#include "KxSwitch.h"

#include <cmath>

#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"
#include "gui/ControlSkin.h"
#include "gui/GuiManager.h"
#include "gui/GuiThread.h"
#include "gui/KxComponentUndo.h"
#include "midi/ControlMappingManager.h"

namespace
{
/** The engine's placeholder range until a skin says how many positions there are. */
constexpr double placeholderEnd = 1000000.0;
}

//==============================================================================
/** The switch's own look: the linear slider is drawn as the image of the shown position. */
class KxSwitch::Look : public juce::LookAndFeel_V4
{
public:
    explicit Look (KxSwitch& owner) : control (owner) {}

    void drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider&) override
    {
        control.DrawPosition (g);
    }

private:
    KxSwitch& control;
};

//==============================================================================
KxSwitch::KxSwitch (KxCore* owner)
    : KxValueControl (owner, this),
      look (std::make_unique<Look> (*this))
{
    bTooltipKnowsDoubleClick = false;
    bGestureHonoursUndoFlag = false;
    bQuietWhileEngineBrowses = true;
    bStandardValueControl = true;

    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setLookAndFeel (look.get());
    addListener (this);
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (defaultDragExtent);
    setBufferedToImage (true);
    setRange (0.0, placeholderEnd, 1.0);
    Publish();
}

KxSwitch::~KxSwitch()
{
    // Engine threads may hold the switch until it has left the table.
    RetireFromEngineThreads();
    removeListener (this);
    setLookAndFeel (nullptr);
    positionImages.clear();
}

//==============================================================================
void KxSwitch::Publish()
{
    rangeStart.store (getMinimum(), std::memory_order_release);
    rangeEnd.store (getMaximum(), std::memory_order_release);
    currentValue.store (juce::Slider::getValue(), std::memory_order_release);
}

void KxSwitch::PutValueSilently (double value)
{
    juce::Slider::setValue (value, juce::dontSendNotification);
    currentValue.store (juce::Slider::getValue(), std::memory_order_release);
}

void KxSwitch::PutValueFromHost (double value, bool announce)
{
    if (announce)
        SetWidgetFromHost ([this, value] { juce::Slider::setValue (value, juce::sendNotificationSync); });
    else
        PutValueSilently (value);
}

void KxSwitch::SetInitialPosition (int position)
{
    PutValueSilently (position);
    SetDefaultPosition (position);
}

void KxSwitch::SetDefaultPosition (int position)
{
    // The widget refuses a return value outside its range, so the alt-click then steps instead.
    setDoubleClickReturnValue (true, position, juce::ModifierKeys::altModifier);
    defaultValue = position;
    bHasDefaultValue = true;
}

void KxSwitch::SetSensitivity (double factor)
{
    // Limited as a double first: a huge factor must not overflow the conversion.
    const double pixels = factor > 0.0 && std::isfinite (factor) ? std::trunc (juce::jlimit (5.0, 1000.0, factor * defaultDragExtent))
                                                                 : 5.0;
    setMouseDragSensitivity ((int) pixels);
}

void KxSwitch::ResetToFirstPosition()
{
    PutValueSilently (0.0);
    SetDefaultPosition (0);
}

//==============================================================================
double KxSwitch::ProportionToValue (double proportion) const
{
    const double start = rangeStart.load (std::memory_order_acquire);
    const double length = juce::jmax (rangeEnd.load (std::memory_order_acquire), start) - start;
    return std::trunc (proportion * length + start);
}

double KxSwitch::ValueToProportion (double value) const
{
    const double start = rangeStart.load (std::memory_order_acquire);
    const double length = juce::jmax (rangeEnd.load (std::memory_order_acquire), start) - start;

    if (! (length > 0.0) || ! std::isfinite (value))
        return 0.0;

    return juce::jlimit (0.0, 1.0, (value - start) / length);
}

double KxSwitch::NearestPosition (double value) const
{
    // Halves to even (the default rounding mode); kept on the widget's range so that the engine
    // hears the position the switch shows.
    const double start = rangeStart.load (std::memory_order_acquire);
    return juce::jlimit (start, juce::jmax (start, rangeEnd.load (std::memory_order_acquire)), std::nearbyint (value));
}

void KxSwitch::SetValue (double value, bool updateWidget, bool notifyModule, bool)
{
    if (IsMouseButtonHeld() || ! std::isfinite (value))
        return;

    const double v = NearestPosition (value);

    if (updateWidget && IsGuiThread() && v != juce::Slider::getValue())
        PutValueFromHost (v, true);

    // Only once the widget shows it: until then a save or a read from another thread takes the
    // value in force, not the one shown before.
    if (updateWidget && IsGuiThread())
        NoteValueShown (v);

    if (notifyModule)
        TellEngine (v, false);
}

void KxSwitch::SetNormalizedValue (double proportion, bool updateWidget, bool notifyModule, bool announce)
{
    if (! AcceptsHostValue() || IsMouseButtonHeld() || ! std::isfinite (proportion))
        return;

    const double start = rangeStart.load (std::memory_order_acquire);
    const double length = juce::jmax (rangeEnd.load (std::memory_order_acquire), start) - start;
    const double v = NearestPosition (proportion * length + start);

    if (updateWidget && IsGuiThread() && v != juce::Slider::getValue())
        PutValueFromHost (v, announce);

    if (updateWidget && IsGuiThread())
        NoteValueShown (v);

    if (notifyModule)
        TellEngine (v, false);
}

void KxSwitch::sliderValueChanged (juce::Slider*)
{
    currentValue.store (juce::Slider::getValue(), std::memory_order_release);
    ReportValueChange (juce::Slider::getValue());
}

void KxSwitch::startedDragging()
{
    BeginValueGesture();
}

void KxSwitch::stoppedDragging()
{
    EndValueGesture();
}

//==============================================================================
void KxSwitch::SaveState (juce::ValueTree& tree)
{
    if (GetName().isNotEmpty())
        tree.setProperty (GetName(), GetValueInForce(), nullptr);
}

void KxSwitch::LoadState (const juce::ValueTree& tree)
{
    if (GetName().isNotEmpty() && tree.hasProperty (GetName()))
        SetValueThreadSafe ((double) tree.getProperty (GetName()), true, true, true);
}

//==============================================================================
void KxSwitch::StepByClick()
{
    const int count = GetPositionCount();

    if (count <= 0)
        return;

    const double from = std::trunc (juce::Slider::getValue());
    int to = (int) from + clickDirection;

    if (to >= count)
    {
        clickDirection = -1;
        to = juce::jmax (count - 2, 0);
    }
    else if (to < 0)
    {
        clickDirection = 1;
        to = count <= 1 ? count - 1 : 1;
    }

    juce::Slider::setValue (to, juce::sendNotificationSync);

    // A click that could not move the switch (a single position) leaves no empty undo step.
    if (to == from)
        return;

    // Recorded whatever the undo setting says: a click is its own step.
    if (auto* gui = GetCore() != nullptr ? GetCore()->guiManager.get() : nullptr)
    {
        auto& undo = gui->GetUndoManager();
        undo.beginNewTransaction (TRANS ("Set") + " " + GetDisplayName());
        undo.perform (new KxComponentUndo (GetCore(), this, from, to, true));
    }
}

void KxSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    mouseButtonHeld = true;
    const bool learnPress = OfferAsLearnTarget (e);
    pressReachedSlider = ! learnPress && ! IsPopupClick (e);

    if (pressReachedSlider)
        juce::Slider::mouseDown (e);

    ForwardMouseDown (e);
}

void KxSwitch::mouseDrag (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    dragging = true;

    if (pressReachedSlider)
        juce::Slider::mouseDrag (e);

    ForwardMouseDrag (e);
}

void KxSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
    {
        LetGoWhileDisabled (*this, e);
        pressReachedSlider = false;
        return;
    }

    const bool moved = dragging;
    dragging = false;

    if (bMappable && IsLearnMode())
    {
        // A press the slider saw opened a gesture (and maybe the host's): it must be closed.
        if (pressReachedSlider)
            juce::Slider::mouseUp (e);

        pressReachedSlider = false;
        mouseButtonHeld = false;
        return;
    }

    if (IsPopupClick (e))
    {
        if (! moved)
        {
            mouseButtonHeld = false;
            OpenContextMenu (e.getScreenPosition());
            mouseOver = isMouseOver();
            repaint();
        }
    }
    else if (! moved)
    {
        StepByClick();
    }

    if (pressReachedSlider)
        juce::Slider::mouseUp (e);

    pressReachedSlider = false;
    mouseButtonHeld = false;
    ForwardMouseUp (e);
}

void KxSwitch::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Two clicks already stepped twice; the double-click is the engine's alone.
    if (IsEnabledWithParent())
        ForwardMouseDoubleClick (e);
}

void KxSwitch::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without the wheel the event goes nowhere: a switch under the pointer keeps the view still.
    if (const auto details = WheelForWidget (e, wheel, getMouseDragSensitivity()))
        juce::Slider::mouseWheelMove (e, *details);
}

void KxSwitch::mouseMove (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    juce::Slider::mouseMove (e);
    ForwardMouseMove (e);
}

void KxSwitch::mouseEnter (const juce::MouseEvent&)
{
    if (! IsEnabledWithParent())
        return;

    mouseOver = true;
    repaint();
}

void KxSwitch::mouseExit (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    mouseOver = false;
    repaint();
    ForwardMouseExit (e);
}

void KxSwitch::visibilityChanged()
{
    juce::Slider::visibilityChanged();
    FollowVisibility (isVisible());
}

void KxSwitch::enablementChanged()
{
    juce::Slider::enablementChanged();
    UpdateEnabledCopy();
}

void KxSwitch::parentHierarchyChanged()
{
    juce::Slider::parentHierarchyChanged();
    UpdateEnabledCopy();
}

//==============================================================================
void KxSwitch::DrawPosition (juce::Graphics& g)
{
    int state = SkinImageSet::normal;

    if (! IsEnabledWithParent())
        state = SkinImageSet::disabled;
    else if (mouseOver)
        state = SkinImageSet::hover;

    const double index = std::trunc (juce::Slider::getValue());

    if (index >= 0.0 && index < (double) juce::jmin ((size_t) GetPositionCount(), positionImages.size()))
    {
        const auto bounds = getLocalBounds();
        positionImages[(size_t) index]->Draw (g, state, false, 0.0f, &bounds, nullptr, 1.0f, 1.0f);
    }

    if (bMappable && IsLearnMode())
        GetCore()->mappingManager->PaintLearnOverlay (g, *this);
}

void KxSwitch::LoadSkinImages (ControlSkin& loadedSkin)
{
    positionImages.clear();

    // The positions are the sections that loaded, in order: one that loads nothing leaves no gap.
    for (int i = 0;; ++i)
    {
        const auto section = "state" + juce::String (i);

        if (loadedSkin.FindSection (section) < 0)
            break;

        auto images = std::make_unique<SkinImageSet> (this, juce::String());

        if (images->LoadFromSkin (loadedSkin, section))
            positionImages.push_back (std::move (images));
    }

    setSliderStyle (loadedSkin.GetProperty ("direction").toString() == "vertical" ? juce::Slider::LinearVertical
                                                                                   : juce::Slider::LinearHorizontal);

    const int count = (int) positionImages.size();
    positionCount.store (count, std::memory_order_release);

    // The widget keeps its value inside the new range without telling anyone.
    if (count >= 2)
        setRange (0.0, count - 1, 1.0);

    if (juce::Slider::getValue() >= count)
        ResetToFirstPosition();

    Publish();
}

void KxSwitch::OnSkinUnloaded()
{
    // The count stays: the range and value outlive a hidden switch's images.
    positionImages.clear();
}

