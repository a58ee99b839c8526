/*
 * Implements an on/off button, alone or in a radio group, that keeps three views of its state in
 * step: the widget's toggle state, the value told to the engine, and the state in force that other
 * threads read. A press flips the widget at once and records the undo step. A lone toggle tells
 * the engine at release, while a group member does so at the press. A host thread's change to a
 * lone toggle goes into force under inForceLock and to the engine first, and the widget catches up
 * later on the message thread. The rest picks images and text colours for the on state, falling
 * back to the button's own.
 */
#include "KxToggle.h"

#include <cmath>

#include "ControlOperations.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/GuiThread.h"
#include "gui/KxComponentUndo.h"
#include "gui/KxContainer.h"
#include "gui/ResourceManager.h"

namespace
{
// Only the normal image decides: a set that has just a hover or pressed image counts as empty.
bool HoldsImage (const SkinImageSet& set)
{
    return set.HoldsImage (SkinImageSet::normal);
}
}

KxToggle::KxToggle (KxCore* owner) : KxButton (owner)
{
    // With these two settings JUCE flips the state and calls clicked() from inside
    // juce::Button::mouseDown, not at release. mouseDown() and ReleasePress() are built around
    // that order.
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);
    onSkinImages.SetOwner (this);

    for (auto& set : onContentImages)
        set.SetOwner (this);
}

KxToggle::~KxToggle()
{
    RetireFromEngineThreads();
}

void KxToggle::Initialise (bool on, int radioGroupId)
{
    // Zero means no group to JUCE, so a negative id also gives a lone toggle.
    setRadioGroupId (juce::jmax (0, radioGroupId), juce::dontSendNotification);
    defaultValue = on ? 1.0 : 0.0;
    bHasDefaultValue = true;
    value = defaultValue;
    // The others of the group that are on go off without notification too.
    setToggleState (on, juce::dontSendNotification);
}

//==============================================================================
void KxToggle::SetDragPress (bool on)
{
    // Ignored for group members, so the group id has to be set before this is called.
    if (getRadioGroupId() == 0)
        KxButton::SetDragPress (on);
}

void KxToggle::RefreshHasContentImages()
{
    KxButton::RefreshHasContentImages();

    // The loop can only turn hasContent on, so the base class call has to come first.
    for (auto& set : onContentImages)
        hasContent = hasContent || HoldsImage (set);
}

void KxToggle::SetOnStateImage (const juce::String& imageName, int state)
{
    if (state < 0 || state > 3)
        return;

    const auto id = LookupContentId (imageName, false);

    // For the normal state an unresolved name keeps the present image. For states 1 to 3 the null
    // id is passed on to the slot.
    if (id.isNull() && state == 0)
    {
        repaint();
        return;
    }

    SetOnStateContentImage (id, state);
}

void KxToggle::SetOnStateContentImage (const juce::Uuid& id, int state)
{
    if (state < 0 || state > 3)
        return;

    // Unlike the button's content slots, an on image also switches content on.
    if (PutContentImage (onContentImages[(size_t) state], onContentIds[(size_t) state], id))
        showContent = true;

    repaint();
}

void KxToggle::SetOnStateTextColour (int red, int green, int blue, int alpha, int index)
{
    if (index < 0 || index >= (int) onTextColours.size())
        return;

    // Packed as ARGB, so red 255, green 128, blue 0, alpha 255 gives 0xffff8000. Channels wrap
    // instead of saturating: 300 is stored as 44. An alpha of 0 makes TextColourForState() treat
    // the entry as unset.
    onTextColours[(size_t) index] = ((juce::uint32) (alpha & 0xff) << 24) | ((juce::uint32) (red & 0xff) << 16)
                                  | ((juce::uint32) (green & 0xff) << 8) | (juce::uint32) (blue & 0xff);
}

void KxToggle::CollectExtraResources (juce::Array<NorvResource*>& list)
{
    AddResources (onContentIds.data(), onContentIds.size(), list);
    KxButton::CollectExtraResources (list);
}

void KxToggle::CopyOnSkinImages (const SkinImageSet& images)
{
    onSkinImages.CopyFrom (images);
    repaint();
}

void KxToggle::LoadSkinImages (ControlSkin& loadedSkin)
{
    KxButton::LoadSkinImages (loadedSkin);
    onSkinImages.LoadFromSkin (loadedSkin, "buttonDown");
}

void KxToggle::OnSkinUnloaded()
{
    KxButton::OnSkinUnloaded();
    onSkinImages.ClearAll();
}

//==============================================================================
namespace
{
// Maps any number to exactly 0 or 1, so results can be compared with ==. 0.49 gives 0, 0.5 gives
// 1, and NaN counts as on.
double StateOf (double value)
{
    return std::isnan (value) || value >= 0.5 ? 1.0 : 0.0;
}
}

void KxToggle::SetValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    const double v = StateOf (newValue);
    const bool inGroup = getRadioGroupId() != 0;

    // A group keeps its member on: turning one off from the host side is refused, and the value
    // keeps following the state.
    if (inGroup && v == 0.0 && updateWidget)
        return;

    value = v;

    if (updateWidget)
    {
        // In a group the notification makes the members that go off run clicked(), which tells the
        // engine their 0. A lone toggle changes silently, so clicked() does not run and no undo
        // step is recorded.
        setToggleState (v == 1.0, inGroup ? juce::sendNotification : juce::dontSendNotification);
        NoteStateShown (v == 1.0);
    }

    // The engine is asked first, so a value it already holds is not sent back to it or on to the
    // host.
    if (notifyModule && moduleControl != nullptr && AskEngineValue() != v && ! IsRetired())
    {
        TellEngineValue (v);

        if (bMappable)
            SendValueToHost (true);
    }
}

void KxToggle::SetNormalizedValue (double proportion, bool updateWidget, bool notifyModule, bool announce)
{
    // Stricter than SetValue(): a group member refuses a proportion below 0.5 even when the widget
    // is not to be updated.
    if (! IsEnabledWithParent() || (getRadioGroupId() != 0 && proportion < 0.5))
        return;

    SetValue (proportion, updateWidget, notifyModule, announce);
}

void KxToggle::SetNormalizedValueThreadSafe (double proportion, bool updateWidget, bool notifyModule, bool announce)
{
    // Host automation of a disabled toggle is ignored here too, not only at the widget's update.
    if (! IsEnabledForHost())
        return;

    // Read before the engine is told. If the tell happens here, notifyModule is cleared for the
    // later step so that the engine does not hear the value twice.
    const auto tellsBefore = GetTellsOnMessageThread();
    const bool told = TellEngineFromHostThread (proportion, notifyModule);
    SetNormalizedValueThreadSafeAfter (tellsBefore, proportion, updateWidget, notifyModule && ! told, announce);
}

void KxToggle::SetValueThreadSafe (double newValue, bool updateWidget, bool notifyModule, bool announce)
{
    const auto tellsBefore = GetTellsOnMessageThread();
    const bool told = TellEngineFromHostThread (newValue, notifyModule);
    SetValueThreadSafeAfter (tellsBefore, newValue, updateWidget, notifyModule && ! told, announce);
}

void KxToggle::ShowValueInForce()
{
    bool on = false;

    {
        const juce::SpinLock::ScopedLockType sl (inForceLock);

        if (! inForceAheadOfWidget)
            return;

        // Copied out so the lock is released before SetValue(), which takes the same lock in
        // NoteStateShown() and buttonStateChanged(). A SpinLock is not re-entrant, so holding it
        // across the call would hang.
        on = onInForce;
    }

    SetValue (on ? 1.0 : 0.0, true, false, false);
}

bool KxToggle::TellEngineFromHostThread (double newValue, bool notifyModule)
{
    // A group change must go through the widget, because only there are the other members switched
    // off.
    if (IsGuiThread() || ! notifyModule || getRadioGroupId() != 0)
        return false;

    // A host that saves or renders right after setting the state meets it in force, though the
    // widget shows it only at the queue's tick.
    const double v = StateOf (newValue);

    {
        const juce::SpinLock::ScopedLockType sl (inForceLock);
        onInForce = v == 1.0;
        inForceAheadOfWidget = true;
    }

    if (moduleControl != nullptr && AskEngineValue() != v && ! IsRetired())
        TellEngineValue (v);

    // True means the notification is dealt with, even when the engine already held the value and
    // nothing was sent.
    return true;
}

//==============================================================================
void KxToggle::clicked()
{
    if (! IsEnabledWithParent())
        return;

    const double x = getToggleState() ? 1.0 : 0.0;

    // Reached when another member's turning on switches this one off. Nothing else reports that 0;
    // the 1 of a pressed member was already sent by mouseDown().
    if (getRadioGroupId() != 0 && x == 0.0)
    {
        value = 0.0;
        TellEngineValue (0.0);

        if (bMappable)
            SendValueToHost (true);
    }

    auto* gui = FindGui (GetCore());

    if (gui == nullptr || moduleControl == nullptr)
        return;

    if (! GetControlEditPrefs().addUndoForControls)
    {
        gui->SetDirty (true, false);
        return;
    }

    auto& undo = gui->GetUndoManager();

    // 1 - x is the state before the flip: turning on records 0 to 1. Members switched off by the
    // same press add their steps to the transaction opened in mouseDown(), so one undo reverts
    // them together. The guard keeps an undo that lands here from recording a new step.
    if (bUndoEnabled && ! undo.isPerformingUndoRedo())
        undo.perform (new KxComponentUndo (GetCore(), this, 1.0 - x, x, true));
}

void KxToggle::mouseDown (const juce::MouseEvent& e)
{
    if (IsEnabledWithParent() && e.mods.isLeftButtonDown() && ! IsPopupClick (e) && ! OfferAsLearnTarget (e))
    {
        if (auto* gui = FindGui (GetCore()); gui != nullptr && moduleControl != nullptr)
        {
            // The transaction must be open before juce::Button::mouseDown below, since clicked()
            // adds its step during that call.
            if (GetControlEditPrefs().addUndoForControls)
                gui->GetUndoManager().beginNewTransaction (TRANS ("Push") + " " + GetDisplayName());
            else
                gui->SetDirty (true, false);
        }

        // Sent ahead of the flip, so the engine hears this member's 1 before the 0 of the member
        // it replaces. The gesture opened here stays open until ReleasePress() or
        // LetGoWhileDisabled() ends it.
        if (getRadioGroupId() != 0 && EngineListens())
        {
            value = 1.0;
            TellEngineValue (1.0);

            if (bMappable)
            {
                BeginParameterGesture();
                SendValueToHost (false);
            }
        }

        juce::Button::mouseDown (e);
        pressed = true;
    }

    ForwardMouseDown (e);
}

void KxToggle::ReleasePress (const juce::MouseEvent& e)
{
    juce::Button::mouseUp (e);
    pressed = false;

    // The widget flipped at the press, but a lone toggle reports only now. A group member has
    // already reported and just closes its gesture.
    if (getRadioGroupId() == 0)
    {
        if (EngineListens())
        {
            value = getToggleState() ? 1.0 : 0.0;
            TellEngineValue (value);

            if (bMappable)
                SendValueToHost (false);
        }
    }
    else if (bMappable)
    {
        EndParameterGesture();
    }

    repaint();
}

void KxToggle::LetGoWhileDisabled()
{
    if (! pressed)
        return;

    setState (juce::Button::buttonNormal);
    pressed = false;

    // The press switched the toggle while it was enabled. As at an ordinary release, a toggle
    // without a group now tells the engine and the host the state it shows; a group member, which
    // announced itself on at the press, is corrected only if it is not on, and its gesture ends.
    const double shown = getToggleState() ? 1.0 : 0.0;
    const bool inGroup = getRadioGroupId() != 0;

    if (EngineListens() && (! inGroup || shown != value))
    {
        value = shown;
        TellEngineValue (value);

        if (bMappable)
            SendValueToHost (false);
    }

    if (inGroup && bMappable)
        EndParameterGesture();

    repaint();
}

void KxToggle::mouseDrag (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    // The button follows a drag only if it also received the press, which popup and learn clicks
    // never give it.
    if (pressed)
        juce::Button::mouseDrag (e);

    ForwardMouseDrag (e);
}

void KxToggle::enablementChanged()
{
    KxButton::enablementChanged();
    UpdateEnabledCopy();
}

void KxToggle::parentHierarchyChanged()
{
    // The enabled state depends on the parent too, so a move to another parent can change it.
    KxButton::parentHierarchyChanged();
    UpdateEnabledCopy();
}

void KxToggle::mouseMove (const juce::MouseEvent& e)
{
    ForwardMouseMove (e);
}

//==============================================================================
void KxToggle::SaveState (juce::ValueTree& tree)
{
    tree.setProperty (GetName(), IsOnInForce(), nullptr);
}

bool KxToggle::IsOnInForce() const
{
    const juce::SpinLock::ScopedLockType sl (inForceLock);
    return onInForce;
}

void KxToggle::NoteStateShown (bool on)
{
    // Needed besides buttonStateChanged(), which does not run when the widget already showed the
    // requested state. Without this the flag would stay set and later changes of the widget would
    // be held back.
    const juce::SpinLock::ScopedLockType sl (inForceLock);

    if (inForceAheadOfWidget && on == onInForce)
        inForceAheadOfWidget = false;
}

void KxToggle::buttonStateChanged()
{
    // Hovering and pressing lead here too, not just toggling. If a host thread has put off in
    // force while the widget still shows on, a hover must not write on back.
    KxButton::buttonStateChanged();
    const bool shown = getToggleState();
    const juce::SpinLock::ScopedLockType sl (inForceLock);

    // The widget's state is the one in force, unless a host thread's is still on its way to it.
    if (inForceAheadOfWidget && shown != onInForce)
        return;

    inForceAheadOfWidget = false;
    onInForce = shown;
}

void KxToggle::LoadState (const juce::ValueTree& tree)
{
    if (! tree.hasProperty (GetName()))
        return;

    const bool on = (bool) tree.getProperty (GetName());
    setToggleState (on, juce::dontSendNotification);
    const double v = on ? 1.0 : 0.0;

    // Compared with value, not with the widget: another member's load may have switched this one
    // off silently, without the clicked() that would have told the engine. Its own load then still
    // finds 1 against 0 and reports it.
    if (v == value)
        return;

    value = v;
    TellEngineValue (v);

    if (bMappable)
        SendValueToHost (true);
}

//==============================================================================
int KxToggle::GetDrawState (bool highlighted, bool down) const
{
    // The numbers index the image and colour arrays: 0 normal, 1 hover, 2 down, 3 disabled.
    // Disabled wins over down, and down over hover.
    if (! IsEnabledWithParent())
        return 3;

    return down ? 2 : (highlighted ? 1 : 0);
}

const SkinImageSet* KxToggle::ContentSetForState (int state) const
{
    if (! getToggleState())
        return KxButton::ContentSetForState (state);

    // While on, the order is the state's own on image, the normal on image, then the button's
    // normal content image, which may itself be empty. The state must be 0 to 3, as it is used
    // unchecked as an index.
    if (! hasContent)
        return nullptr;

    if (HoldsImage (onContentImages[(size_t) state]))
        return &onContentImages[(size_t) state];

    if (state != 0 && HoldsImage (onContentImages[0]))
        return &onContentImages[0];

    return &contentImages[0];
}

juce::Colour KxToggle::TextColourForState (int state) const
{
    if (! getToggleState())
        return KxButton::TextColourForState (state);

    // The first colour that is not fully transparent wins. With only entry 0 set, state 2 skips
    // its own alpha of 0 and takes entry 0; with none set, the button's normal colour is used.
    for (const auto argb : { onTextColours[(size_t) juce::jlimit (0, 3, state)], onTextColours[0] })
        if (juce::Colour (argb).getAlpha() != 0)
            return juce::Colour (argb);

    return juce::Colour (textColours[0]);
}

void KxToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int state = GetDrawState (highlighted, down);
    (getToggleState() ? onSkinImages : skinImages).Draw (g, state, false, 0.0f, nullptr, nullptr, 1.0f, 1.0f);
    // Content goes over the skin image, and the learn overlay is drawn last so that neither hides
    // it.
    PaintContent (g, ContentSetForState (state), state, TextColourForState (state));
    PaintLearnOverlay (g);
}
