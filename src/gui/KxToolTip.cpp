#include "KxToolTip.h"

#include <cmath>
#include <cstdlib>

#include "GuiManager.h"
#include "KxComponentUndo.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/SharedHelpers.h"

namespace
{
constexpr int watchInterval = 100, hideDelay = 250, idleDelay = 250, fadeLength = 250, cleanupInterval = 5000;

/** The engine's text for a control it knows, else the control's own. The engine may delete the
    control meanwhile: callers check IsRetired. */
juce::String ValueTextOf (KxComponent& control)
{
    auto* core = control.GetCore();

    if (control.moduleControl != nullptr && core != nullptr && core->module != nullptr)
    {
        const KxComponent::EngineCall call (control);
        return TextFromOutsideBytes (core->module->GetValueText (control.moduleControl));
    }

    return control.GetValueText();
}

/** The value field's font: the bubble's own. */
juce::Font FieldFont()
{
    return juce::Font (12.0f, juce::Font::bold);
}

/** The value field holds its whole text with the unit, the editor's indents and the caret. */
int FieldWidthFor (const juce::String& text)
{
    return FieldFont().getStringWidth (text) + 14;
}

/** The pointer and the widget as the user sees them: the hover bubbles follow the display's own
    pointer, which may have moved on before the editor heard of it. */
bool IsPointerOver (const juce::Component* widget, juce::Point<int> mouse)
{
    return widget != nullptr && widget->getScreenBounds().contains (mouse);
}

/** Mouse moves under 2 pixels (the distance truncated) count as resting. */
bool MovedAway (juce::Point<int> from, juce::Point<int> to)
{
    return (int) from.toDouble().getDistanceFrom (to.toDouble()) >= 2;
}
}

//==============================================================================
KxTooltipLabel::KxTooltipLabel() : juce::Label ("Edit Value") {}

void KxTooltipLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return with a button held over the editor places the caret at the mouse and keeps it open.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() && editor.isMouseOver (true))
    {
        const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
        const auto mouse = editor.getMouseXYRelative().toFloat() * scale;
        editor.setCaretPosition (editor.getTextIndexAt ((int) mouse.x, (int) mouse.y));
        return;
    }

    juce::Label::textEditorReturnKeyPressed (editor);
}

//==============================================================================
KxToolTip::KxToolTip (KxToolTipManager& owner, KxComponent& target, juce::Component& parentComponent)
    : manager (owner), control (&target), widget (target.GetComponent()), parent (&parentComponent)
{
    setWantsKeyboardFocus (false);
}

KxToolTip::~KxToolTip()
{
    if (editing)
        manager.valueEditorOpen = false;

    SetShowing (false);

    if (label != nullptr)
        label->removeListener (this);

    label.reset();
    manager.clock.StopAll (*this);
}

bool KxToolTip::IsRunning (int id) { return manager.clock.IsTimerRunning (*this, id); }
void KxToolTip::Start (int id, int ms) { manager.clock.StartTimer (*this, id, ms); }
void KxToolTip::Stop (int id) { manager.clock.StopTimer (*this, id); }

void KxToolTip::Listen (bool on)
{
    if (listenedWidget != nullptr)
        listenedWidget->removeMouseListener (this);

    listenedWidget = nullptr;

    if (on && widget != nullptr)
    {
        listenedWidget = widget;
        widget->addMouseListener (this, false);
    }
}

void KxToolTip::SetShowing (bool show, bool mouseDown, bool hover)
{
    if (show)
    {
        if (showing)
            return;

        mouseDownMode = mouseDown;
        hoverMode = hover;
        armed = false;
        StopFading();

        if (parent != nullptr)
            parent->addChildComponent (this);

        Listen (true);
        lastValue = -1.0;
        Start (watchTimer, watchInterval);
        showing = true;
    }
    else if (showing)
    {
        if (auto* p = getParentComponent())
            p->removeChildComponent (this);

        Stop (watchTimer);
        Stop (hideTimer);
        Stop (idleTimer);
        Listen (false);
        showing = false;
        lastValue = -1.0;
        lastText = {};
    }
}

bool KxToolTip::HideIfOrphaned()
{
    if (control.get() != nullptr && widget != nullptr)
        return false;

    SetShowing (false);
    return true;
}

void KxToolTip::StopFading()
{
    // A fade that a former showing began would end by hiding the bubble shown again since, the
    // value editor in it too, whenever the animator's timer gets to it.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    setAlpha (1.0f);
}

void KxToolTip::FadeOut()
{
    if (isVisible())
        juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeLength);

    setVisible (false);
}

void KxToolTip::UpdateText()
{
    auto* target = control.get();

    if (target == nullptr || widget == nullptr)
        return;

    const auto displayName = target->GetDisplayName();
    bubbleText = {};
    bubbleText.setJustification (juce::Justification::centred);
    bubbleText.append (displayName.isNotEmpty() ? displayName + " \n" + lastText : lastText,
                       juce::Font (12.0f, juce::Font::bold), juce::Colour (0xffffffff));
    layout.createLayoutWithBalancedLineLengths (bubbleText, 512.0f);

    // While editing, the editor takes the value line's place: only the name is drawn.
    juce::AttributedString nameText;
    nameText.setJustification (juce::Justification::centred);
    nameText.append (displayName, juce::Font (12.0f, juce::Font::bold), juce::Colour (0xffffffff));
    nameLayout.createLayoutWithBalancedLineLengths (nameText, 512.0f);

    toFront (false);
    showAt (widget.getComponent(), bubbleText, 0, false, false);
    setPosition (widget.getComponent(), 0, 0);
}

void KxToolTip::getContentSize (int& width, int& height)
{
    width = (int) (20.0f + layout.getWidth());
    height = (int) (14.0f + layout.getHeight());

    if (editing)
        width = juce::jmax (width, FieldWidthFor (lastText) + 20);
}

void KxToolTip::paintContent (juce::Graphics& g, int width, int height)
{
    if (editing)
    {
        if (nameLayout.getNumLines() > 0)
            nameLayout.draw (g, { 10.0f, 7.0f, (float) width - 20.0f, nameLayout.getHeight() });

        return;
    }

    layout.draw (g, { 10.0f, 7.0f, (float) width - 20.0f, (float) height - 14.0f });
}

void KxToolTip::timerCallback (int timerId)
{
    switch (timerId)
    {
        case watchTimer:
            WatchTick();
            break;

        case idleTimer:
            Stop (idleTimer);
            FadeOut();
            Start (hideTimer, hideDelay);
            break;

        case hideTimer:
            SetShowing (false);
            break;

        default:
            break;
    }
}

void KxToolTip::WatchTick()
{
    auto* target = control.get();

    if (target == nullptr || widget == nullptr)
        return;

    if (hoverMode)
    {
        const auto mouse = manager.clock.GetMousePosition();

        if (! armed)
        {
            armed = true;
            armPosition = mouse;
        }
        else if (! mouseDownMode && MovedAway (armPosition, mouse) && ! IsRunning (hideTimer))
        {
            FadeOut();
            Start (hideTimer, hideDelay);
        }
    }

    // A resting standard control costs one value read per tick; its text is fetched on change.
    bool fetched = false;
    juce::String text;

    if (target->bStandardValueControl)
    {
        const double value = target->GetNormalizedValue();

        if (value != lastValue)
        {
            if (! mouseDownMode)
                Stop (idleTimer);

            lastValue = value;
            text = ValueTextOf (*target);
            fetched = true;
        }
    }
    else
    {
        text = ValueTextOf (*target);
        fetched = true;
    }

    if (target->IsRetired())
    {
        SetShowing (false);
        return;
    }

    if (fetched && text != lastText)
    {
        lastText = text;
        UpdateText();
        return;
    }

    if (! mouseDownMode && ! hoverMode && ! editing && ! IsRunning (idleTimer))
        Start (idleTimer, idleDelay);
}

void KxToolTip::mouseExit (const juce::MouseEvent& e)
{
    // Only the widget's own exits count, not the bubble's.
    if (e.eventComponent == nullptr || e.eventComponent != listenedWidget.getComponent())
        return;

    if (! IsRunning (hideTimer))
    {
        FadeOut();
        Start (hideTimer, hideDelay);
    }
}

void KxToolTip::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != nullptr && e.eventComponent == listenedWidget.getComponent())
        mouseDownMode = false;
}

void KxToolTip::StartEditing()
{
    auto* target = control.get();

    if (target == nullptr || widget == nullptr)
        return;

    SetShowing (false);
    StopFading();
    showing = true;
    editing = true;
    manager.valueEditorOpen = true;

    if (parent != nullptr)
        parent->addAndMakeVisible (this);

    lastValue = target->GetNormalizedValue();
    lastText = ValueTextOf (*target);

    if (target->IsRetired())
    {
        editing = false;
        manager.valueEditorOpen = false;
        SetShowing (false);
        return;
    }

    UpdateText();

    if (label != nullptr)
        label->removeListener (this);

    label = std::make_unique<KxTooltipLabel>();
    label->setText (lastText, juce::dontSendNotification);
    label->setFont (FieldFont());
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff263238));
    label->setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));

    int w = 0, h = 0;
    getContentSize (w, h);

    // Across the bubble, which is as wide as the field needs.
    if (target->GetDisplayName().isNotEmpty())
        label->setBounds (10, getHeight() / 2, w - 20, h / 2 - 1);   // under the name line
    else
        label->setBounds (10, 16, juce::jmax (w - 20, 20), h - 2);

    addAndMakeVisible (*label);
    label->addListener (this);
    label->setEditable (true, false, false);
    label->showEditor();

    // Opened from a menu, the editor may be given the focus before its window has it back.
    if (auto* editor = label->getCurrentTextEditor())
        focusKeeper.Keep (*editor);
}

void KxToolTip::editorHidden (juce::Label* closed, juce::TextEditor&)
{
    if (closed != nullptr)
        removeChildComponent (closed);

    focusKeeper.Forget();
    editing = false;

    // The text shown before editing stays, so that typing it again changes nothing.
    const auto shownText = lastText;
    SetShowing (false);
    lastText = shownText;
    manager.valueEditorOpen = false;
}

std::optional<double> KxToolTip::ParseTypedNumber (const juce::String& text)
{
    const double value = std::strtod (text.replace (",", ".").toRawUTF8(), nullptr);

    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

void KxToolTip::labelTextChanged (juce::Label* changed)
{
    auto* target = control.get();

    if (changed == nullptr || target == nullptr)
        return;

    const auto text = changed->getText().replace (",", ".");
    const auto parsed = ParseTypedNumber (text);

    if (! parsed)
        return;

    const double value = *parsed;

    if (text != lastText)
    {
        const double oldValue = target->GetValue();

        target->OnValueTextEntered (value, text);

        // The engine may have deleted or rebuilt the control (and this bubble's manager with
        // its editor root) while it took the text.
        if (target->IsRetired())
            return;

        const double newValue = target->GetValue();
        auto* root = FindGui (target->GetCore());

        // An entry the engine did not take, or that names the value already set, is no edit.
        if (root != nullptr && newValue != oldValue)
        {
            // A control whose undo the engine switched off is not recorded, as for a drag.
            if (GetControlEditPrefs().addUndoForControls && target->bUndoEnabled)
            {
                auto& undo = root->GetUndoManager();
                undo.beginNewTransaction ("Edit " + target->GetDisplayName());
                undo.perform (new KxComponentUndo (target->GetCore(), target, oldValue, newValue, true));
            }
            else
            {
                root->SetDirty (true, false);
            }
        }
    }

    // While the field was open the bubble heard none of the widget's exits: a pointer that is
    // elsewhere now has left the widget, and a bubble shown again would stay where it is.
    if (IsPointerOverWidget())
        SetShowing (true, mouseDownMode, true);
}

bool KxToolTip::IsPointerOverWidget() const
{
    return IsPointerOver (widget.getComponent(), manager.clock.GetMousePosition());
}

//==============================================================================
KxToolTipManager::KxToolTipManager (juce::Component& parentComponent, TooltipClock& timerClock)
    : clock (timerClock), parent (&parentComponent)
{
    clock.StartTimer (*this, cleanupTimer, cleanupInterval);
}

KxToolTipManager::~KxToolTipManager()
{
    HideAll();
    clock.StopAll (*this);
}

juce::TextEditor* KxToolTipManager::GetOpenValueField() const
{
    for (const auto& tooltip : tooltips)
        if (auto* label = tooltip->IsEditing() ? tooltip->GetLabel() : nullptr)
            if (auto* field = label->getCurrentTextEditor())
                return field;

    return nullptr;
}

KxToolTip* KxToolTipManager::FindTooltip (const KxComponent* control) const
{
    for (const auto& tooltip : tooltips)
        if (control != nullptr && tooltip->GetControl() == control)
            return tooltip.get();

    return nullptr;
}

KxToolTip* KxToolTipManager::CreateTooltip (KxComponent& control, bool mouseDown, bool hoverMode)
{
    auto* widget = control.GetComponent();

    if (widget == nullptr)
        return nullptr;

    // The editor root of the control's instance, or the top of the widget's own tree.
    auto* root = FindGui (control.GetCore());
    auto* bubbleParent = root != nullptr ? static_cast<juce::Component*> (root) : widget->getTopLevelComponent();

    tooltips.push_back (std::make_unique<KxToolTip> (*this, control, *bubbleParent));
    auto* tooltip = tooltips.back().get();
    tooltip->SetShowing (true, mouseDown, hoverMode);
    tooltip->setVisible (true);
    return tooltip;
}

void KxToolTipManager::ShowTooltip (KxComponent* control, bool mouseDown, bool hoverMode)
{
    if (suppressed || control == nullptr || ! control->HasValueTooltip())
        return;

    if (parent == nullptr || valueEditorOpen)
        return;

    for (auto i = tooltips.size(); i-- > 0;)
    {
        auto* tooltip = tooltips[i].get();

        if (tooltip->GetControl() != control)
            continue;

        if (tooltip->IsShowing() && ! tooltip->HideIfOrphaned())
        {
            const bool sameModes = tooltip->IsMouseDownMode() == mouseDown && tooltip->IsHoverMode() == hoverMode;

            if (! sameModes && ! tooltip->IsEditing())
            {
                tooltip->SetShowing (false);
                tooltip->SetShowing (true, mouseDown, hoverMode);
            }
        }
        else
        {
            tooltip->SetShowing (true, mouseDown, hoverMode);
        }

        return;
    }

    CreateTooltip (*control, mouseDown, hoverMode);
}

void KxToolTipManager::EditValue (KxComponent* control)
{
    if (parent == nullptr || control == nullptr)
        return;

    auto* tooltip = FindTooltip (control);

    if (tooltip == nullptr)
        tooltip = CreateTooltip (*control, false, false);

    if (tooltip != nullptr)
        tooltip->StartEditing();
}

void KxToolTipManager::TrackHover (KxComponent* control)
{
    const auto mouse = clock.GetMousePosition();

    if (control != nullptr && control == hoverControl.get() && ! MovedAway (hoverPosition, mouse))
        return;

    clock.StopTimer (*this, hoverTimer);
    hoverControl = nullptr;

    if (control == nullptr || (! control->HasValueTooltip() && ! control->bStandardValueControl))
        return;

    hoverControl = control;
    hoverPosition = mouse;
    clock.StartTimer (*this, hoverTimer, hoverDelay);
}

void KxToolTipManager::HideAll()
{
    // Taken out of the list first: a bubble going away must not find itself in it.
    auto doomed = std::move (tooltips);
    tooltips.clear();
    doomed.clear();
}

void KxToolTipManager::SetSuppressed (bool suppress)
{
    suppressed = suppress;

    if (suppress)
        clock.StopTimer (*this, cleanupTimer);
    else if (! clock.IsTimerRunning (*this, cleanupTimer))
        clock.StartTimer (*this, cleanupTimer, cleanupInterval);
}

void KxToolTipManager::timerCallback (int timerId)
{
    if (timerId == hoverTimer)
    {
        const auto mouse = clock.GetMousePosition();

        // The control under the pointer may be one the pointer has left since.
        if (auto* control = hoverControl.get();
            control != nullptr && ! MovedAway (hoverPosition, mouse) && IsPointerOver (control->GetComponent(), mouse))
            ShowTooltip (control, false, true);

        hoverControl = nullptr;
        clock.StopTimer (*this, hoverTimer);
    }
    else if (timerId == cleanupTimer)
    {
        for (auto i = tooltips.size(); i-- > 0;)
        {
            tooltips[i]->HideIfOrphaned();

            if (! tooltips[i]->IsShowing())
                tooltips.erase (tooltips.begin() + (std::ptrdiff_t) i);
        }
    }
}
