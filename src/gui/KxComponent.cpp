/*
 * Links an engine's control record to a JUCE widget and carries values, skins, mouse events, MPE
 * data and host automation between them. Most setters act at once on the message thread and
 * elsewhere queue a job for it. Two counts guard the lifetime: engineUses, raised by KxControlUse,
 * makes retirement wait, and engineCalls makes Destroy put the deletion off while the control is
 * inside a call to the engine. Since such a call may end in Destroy, calls into the engine are
 * made under an EngineCall, and moduleControl can be null afterwards.
 */
#include "KxComponent.h"
#include "gui/GuiThread.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "KxModule.h"
#include "EngineEnabled.h"
#include "ResourceManager.h"
#include "core/AutoParameter.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxComponentContainer.h"
#include "gui/KxContainer.h"
#include "midi/MPEAssignment.h"

namespace
{
// The next id to hand out. ReserveControlId moves it past ids that were set explicitly.
std::atomic<int> controlIdCounter { 100 };

// Retirements spinning for their controls' uses to end, and the uses the calling thread holds.
std::atomic<int> retiresWaiting { 0 };
// Counted per thread, so a counted KxControlUse has to be released on the thread that took it.
thread_local int usesHeldByThisThread = 0;

// Repaint takes a 0 x 0 rectangle to mean the whole widget; a rectangle with only one side at zero
// is still a real area.
bool IsWholeArea (juce::Rectangle<int> area) noexcept
{
    return area.getWidth() == 0 && area.getHeight() == 0;
}

bool IsPlugin()
{
    return ! juce::JUCEApplicationBase::isStandaloneApp();
}

// The event may have been raised on another component, such as a child, so its position is
// converted to the widget's own coordinates.
juce::Point<int> PositionIn (const juce::MouseEvent& e, juce::Component* component)
{
    return component != nullptr ? e.getEventRelativeTo (component).getPosition() : e.getPosition();
}
}

//==============================================================================
KxComponent::KxComponent (KxCore* owner, juce::Component* widget)
    : core (owner),
      component (widget),
      controlId (NextControlId()),
      updateQueue (ThreadSafeNorvaneComponentManager::AddUser())
{
    // A control may have no widget, which is why the methods below test component before using it.
    if (component != nullptr)
    {
        component->setWantsKeyboardFocus (false);
        component->setComponentID (juce::String (GetControlId()));
    }

    // The spare jobs hold this control weakly; making them here also creates the weak
    // reference's shared holder on the message thread, so other threads only copy it.
    updateQueue->PrepareSlots (jobSlots, this);
}

KxComponent::~KxComponent()
{
    // Comes first: once it returns, no counted use is left that could reach the members torn down
    // below.
    RetireFromEngineThreads();

    // The processor owns a parameter it registered; one it never took is the control's own.
    if (auto* parameter = automationParameter.exchange (nullptr); parameter != nullptr && ! parameter->IsOwnedByProcessor())
        delete parameter;

    moduleControl = nullptr;
    bMPEAssigned = false;
    mpeAssignment.reset();

    // An AsyncUpdater must not be destroyed with an update still pending.
    cancelPendingUpdate();
    // From here on weak references to this control read null, so queued work that holds one finds
    // nothing to act on.
    masterReference.clear();

    // The slots go back before RemoveUser, which ends the hold on the queue that AddUser took in
    // the constructor.
    updateQueue->ReleaseSlots (jobSlots);
    ThreadSafeNorvaneComponentManager::RemoveUser();
}

// Takes the control out of the container's table, then spins until its counted uses have ended.
// Destroy calls it before the destructor does; the second call returns at once.
void KxComponent::RetireFromEngineThreads()
{
    if (retired)
        return;

    retired = true;

    // The container is itself a KxComponent, so the test against this keeps it from unregistering
    // itself from itself.
    if (core != nullptr)
        if (auto* gui = core->guiManager.get())
            if (auto* container = gui->GetContainer(); container != nullptr && static_cast<KxComponent*> (container) != this)
                container->UnregisterControl (this);

    // Out of the table no new use can start; the ones under way only queue or forward a value.
    // Meanwhile a holder does not wait for this thread (see MustNotWaitForMessageThread).
    if (engineUses.load (std::memory_order_acquire) == 0)
        return;

    // Raised before the spin so that a thread holding a use can see that somebody is waiting and
    // avoid blocking in turn.
    retiresWaiting.fetch_add (1);

    // The acquire load pairs with the release in KxControlUse::Release, so whatever a user wrote
    // is visible here before the control is freed.
    while (engineUses.load (std::memory_order_acquire) != 0)
        std::this_thread::yield();

    retiresWaiting.fetch_sub (1);
}

// Waiting would deadlock when the message thread is itself spinning for a use this thread holds.
// retiresWaiting covers all controls, so the answer may also be true because of another control's
// retirement; that only makes the caller more careful.
bool KxComponent::MustNotWaitForMessageThread() noexcept
{
    return usesHeldByThisThread > 0 && retiresWaiting.load() > 0;
}

// Deletes at once when the control is not inside an engine call. Otherwise it hides the widget,
// cuts the link to the engine and leaves the deletion to DeleteOnceIdle. The pointer must not be
// used by the caller afterwards.
void KxComponent::Destroy (KxComponent* control)
{
    if (control == nullptr)
        return;

    control->RetireFromEngineThreads();

    if (control->engineCalls.load (std::memory_order_acquire) == 0)
    {
        delete control;
        return;
    }

    // The engine deletes the control from inside a call the control made: the code that made it
    // goes on with this object when the engine returns, so it is freed later. Meanwhile the
    // engine's record, which the engine may free with the control, is never reached again.
    if (std::exchange (control->deletionDeferred, true))
        return;

    // With this null, the forwarding and value methods that test moduleControl turn into no-ops
    // while the control waits to be freed.
    control->moduleControl = nullptr;

    if (auto* widget = control->GetComponent())
        widget->setVisible (false);

    // Should the instance go before the message loop runs again, it frees the control.
    if (control->core != nullptr)
        control->core->AddDeferredDeletion (control);

    DeleteOnceIdle (control);
}

// Posts a check to the message loop and posts it again for as long as engineCalls is above zero.
// The weak reference turns null if the core frees the control in the meantime, so it is not
// deleted twice.
void KxComponent::DeleteOnceIdle (KxComponent* control)
{
    juce::MessageManager::callAsync ([target = juce::WeakReference<KxComponent> (control)]
    {
        if (auto* c = target.get())
        {
            // Still inside the engine (a modal loop under the call): later again.
            if (c->engineCalls.load (std::memory_order_acquire) != 0)
                DeleteOnceIdle (c);
            else
                delete c;
        }
    });
}

//==============================================================================
KxControlUse::KxControlUse (KxComponent* found, bool isCounted) noexcept : control (found), counted (isCounted)
{
    // A counted use needs a non-null control, since it is dereferenced without a test. An
    // uncounted one may hold null and touches neither counter.
    if (counted)
    {
        control->engineUses.fetch_add (1, std::memory_order_relaxed);
        ++usesHeldByThisThread;
    }
}

// The count moves along with the pointer: nothing is raised or lowered, and the emptied source has
// nothing left to release.
KxControlUse::KxControlUse (KxControlUse&& other) noexcept
    : control (std::exchange (other.control, nullptr)), counted (std::exchange (other.counted, false))
{
}

KxControlUse& KxControlUse::operator= (KxControlUse&& other) noexcept
{
    // Without this test a self-move would release the use and then store the emptied fields back.
    if (this != &other)
    {
        Release();
        control = std::exchange (other.control, nullptr);
        counted = std::exchange (other.counted, false);
    }

    return *this;
}

// Can be called repeatedly, because the cleared fields make a second call do nothing.
void KxControlUse::Release() noexcept
{
    if (control != nullptr && counted)
    {
        // Once this reaches zero a retiring thread may free the control, so nothing below touches
        // it again.
        control->engineUses.fetch_sub (1, std::memory_order_release);
        --usesHeldByThisThread;
    }

    control = nullptr;
    counted = false;
}

//==============================================================================
bool KxComponent::IsMessageThread() noexcept
{
    return IsGuiThread();
}

// Posts a job for this control using the slots the constructor prepared. Callers use it when they
// are off the message thread, or when Repaint is told to queue.
template <class Job, class... Args>
void KxComponent::Queue (Args&&... payload)
{
    updateQueue->Post<Job> (jobSlots, this, std::forward<Args> (payload)...);
}

//==============================================================================
int KxComponent::NextControlId() noexcept
{
    return controlIdCounter.fetch_add (1);
}

// Keeps later automatic ids clear of an explicit one. With the counter at 100, reserving 150 makes
// the next id 151, while reserving 50 changes nothing.
void KxComponent::ReserveControlId (int id) noexcept
{
    // id + 1 would overflow for the largest int.
    if (id == std::numeric_limits<int>::max())
        return;

    auto current = controlIdCounter.load();

    // A failed exchange reloads current, so the loop also ends when another thread has already
    // moved the counter past id.
    while (id >= current)
        if (controlIdCounter.compare_exchange_weak (current, id + 1))
            break;
}

void KxComponent::SetControlId (int id, bool alsoComponentId)
{
    controlId.store (id, std::memory_order_relaxed);

    // The widget's component ID follows only on request; otherwise it keeps the id it had before.
    if (alsoComponentId && component != nullptr)
        component->setComponentID (juce::String (id));

    ReserveControlId (id);
}

//==============================================================================
void KxComponent::handleAsyncUpdate() {}

void KxComponent::UnloadAndDelete()
{
    UnloadSkin();
}

bool KxComponent::HasState() const { return false; }
void KxComponent::LoadState (const juce::ValueTree&) {}
void KxComponent::SaveState (juce::ValueTree&) {}

void KxComponent::CollectResources (juce::Array<NorvResource*>& list)
{
    skin.CollectResources (list);
    CollectExtraResources (list);

    // Theme skins other than the current one are not loaded, so each is loaded into a temporary
    // skin just to list its resources. The control's own skin stays untouched.
    for (juce::HashMap<juce::String, juce::String>::Iterator entry (themeSkins); entry.next();)
    {
        const auto id = LookupSkinId (entry.getValue());

        // Names that lead to no id, or to an id with no resource, are skipped without an error.
        if (id.isNull() || ResourceManager::FindResource (id, false) == nullptr)
            continue;

        ControlSkin themeSkin;

        if (themeSkin.LoadFromResource (id))
            themeSkin.CollectResources (list);
    }
}

void KxComponent::CollectExtraResources (juce::Array<NorvResource*>&) {}
void KxComponent::LoadSkinImages (ControlSkin&) {}
void KxComponent::OnSkinUnloaded() {}

void KxComponent::UnloadSkin()
{
    // Called while the skin is still loaded, so that an override can let go of what it took from
    // the skin before Unload.
    OnSkinUnloaded();
    skin.Unload();
    bHasSkin = false;
}

juce::String KxComponent::GetTypeName() const { return {}; }

void KxComponent::SetName (const juce::String& newName)
{
    name = newName;

    if (component != nullptr)
        component->setName (newName);
}

void KxComponent::SetDisplayName (const juce::String& newName)
{
    displayName = newName;
}

juce::String KxComponent::GetValueText() const
{
    if (moduleControl == nullptr)
        return {};

    // Held until the returned String has been built, so the engine's text is converted before the
    // call counts as over.
    const EngineCall call (*this);
    return TextFromOutsideBytes (moduleControl->GetText());
}

double KxComponent::AskEngineValue()
{
    if (moduleControl == nullptr)
        return 0.0;

    const EngineCall call (*this);
    return moduleControl->GetValue();
}

bool KxComponent::HasValueTooltip() const { return false; }
void KxComponent::SetValue (double, bool, bool, bool) {}

// This default treats the normalized value as the value itself, limited to 0 to 1: 1.3 arrives as
// 1.0. The last argument is ignored and SetValue gets false instead.
void KxComponent::SetNormalizedValue (double value, bool updateWidget, bool notifyModule, bool)
{
    SetValue (juce::jlimit (0.0, 1.0, value), updateWidget, notifyModule, false);
}

void KxComponent::SetDoublePropertyValue (double, const juce::String&, bool, bool) {}
double KxComponent::ProportionToValue (double proportion) const { return proportion; }
double KxComponent::ValueToProportion (double) const { return 0.0; }
double KxComponent::GetNormalizedValue() const { return 0.0; }
double KxComponent::GetValue() const { return 0.0; }
bool KxComponent::IsValueControl() const { return false; }
bool KxComponent::IsContinuous() const { return false; }
bool KxComponent::IsInRadioGroup() const { return false; }
bool KxComponent::HasContextMenu() const { return true; }

void KxComponent::OnValueTextEntered (double value, const juce::String& text)
{
    // NaN and infinity are dropped here, before the engine sees the value or its text.
    if (! std::isfinite (value))
        return;

    auto* module = core != nullptr ? core->module : nullptr;

    if (module != nullptr && moduleControl != nullptr)
    {
        const EngineCall call (*this);
        module->SetValueFromText (moduleControl, value, text.toRawUTF8());
    }
}

void KxComponent::SetSize (int width, int height)
{
    if (component == nullptr)
        return;

    if (IsMessageThread())
        component->setSize (width, height);
    else
        Queue<TSSetSize> (width, height);
}

void KxComponent::SetPosition (int x, int y)
{
    if (component == nullptr)
        return;

    if (IsMessageThread())
        component->setTopLeftPosition (x, y);
    else
        Queue<TSSetPosition> (x, y);
}

// True means the request was accepted. Off the message thread the child is added only when the
// queued job runs.
bool KxComponent::AddChildControl (KxComponent* other)
{
    if (other == nullptr || component == nullptr || other->component == nullptr)
        return false;

    // addChildComponent does not make the child visible; that is left to SetVisible.
    if (IsMessageThread())
        component->addChildComponent (other->component);
    else
        updateQueue->Enqueue (std::make_unique<TSChildControl> (this, other, true));

    return true;
}

bool KxComponent::RemoveChildControl (KxComponent* other)
{
    if (other == nullptr || component == nullptr || other->component == nullptr)
        return false;

    if (IsMessageThread())
        component->removeChildComponent (other->component);
    else
        updateQueue->Enqueue (std::make_unique<TSChildControl> (this, other, false));

    return true;
}

bool KxComponent::IsStepped() const { return false; }
int KxComponent::GetNumSteps() const { return 0; }
bool KxComponent::IsMouseEnabled() const { return bMouseEnabled; }
bool KxComponent::InterceptsMouseClicks() const { return IsMouseEnabled(); }

// Reports the current value to the host without a change gesture; SendValueToHost is the variant
// that can open one.
void KxComponent::NotifyHost()
{
    if (! IsMessageThread())
    {
        Queue<TSNotifyHost>();
        return;
    }

    auto* parameter = GetAutoParameter();

    if (! IsPlugin() || parameter == nullptr)
        return;

    // Narrowed to float before the comparison because the parameter holds a float. The double 0.1
    // differs from the float 0.1 and would look like a change every time.
    const auto v = (float) GetNormalizedValue();

    if (v != parameter->getValue())
    {
        // Stored before the listeners are told, so a listener that reads the parameter back gets
        // the new value.
        parameter->StoreValue (v);
        parameter->sendValueChangedMessageToListeners (v);
    }
}

//==============================================================================
void KxComponent::SetAutomationIndex (int index)
{
    automationIndex = index;

    // In a standalone app the test stops before the exchange. In a plug-in the first call creates
    // the parameter, and later calls change only the index.
    if (! IsPlugin() || std::exchange (bAutomationCreated, true))
        return;

    // The parameter is given displayName as it stands now, so the display name should be set
    // before the first call.
    SetAutoParameter (new AutoParameter (displayName, displayName, this));
}

// Swaps the parameter in atomically and deletes the one it replaces, unless the processor owns it
// or the same pointer was set again.
void KxComponent::SetAutoParameter (AutoParameter* parameter)
{
    auto* previous = automationParameter.exchange (parameter, std::memory_order_acq_rel);

    if (previous != nullptr && previous != parameter && ! previous->IsOwnedByProcessor())
        delete previous;
}

// The caller takes over the parameter; the destructor then finds null and deletes nothing.
AutoParameter* KxComponent::ReleaseAutoParameter() noexcept
{
    return automationParameter.exchange (nullptr, std::memory_order_acq_rel);
}

void KxComponent::BeginParameterGesture()
{
    if (auto* parameter = GetAutoParameter(); parameter != nullptr && IsPlugin())
    {
        parameter->beginChangeGesture();
        bGestureOpen = true;
    }
}

void KxComponent::EndParameterGesture()
{
    // bGestureOpen keeps an end from reaching the host without a begin, for example when the
    // parameter was created halfway through a drag.
    if (auto* parameter = GetAutoParameter(); parameter != nullptr && IsPlugin() && bGestureOpen)
    {
        parameter->endChangeGesture();
        bGestureOpen = false;
    }
}

// Sends only when the value differs from the parameter's. Pass withGesture only when no
// BeginParameterGesture is open, since JUCE expects gestures on one parameter not to nest.
void KxComponent::SendValueToHost (bool withGesture)
{
    auto* parameter = GetAutoParameter();

    if (parameter == nullptr || ! IsPlugin())
        return;

    const auto v = (float) GetNormalizedValue();

    if (v == parameter->getValue())
        return;

    if (withGesture)
        parameter->beginChangeGesture();

    parameter->StoreValue (v);
    parameter->sendValueChangedMessageToListeners (v);

    if (withGesture)
        parameter->endChangeGesture();
}

//==============================================================================
namespace
{
/** The engine reads the markers while the host writes them: plain memory of the engine contract,
    stored atomically so that a store is never torn. */
void StoreMpeMarker (juce::uint16& marker, juce::uint16 value) noexcept
{
    __atomic_store_n (&marker, value, __ATOMIC_RELAXED);
}
}

// Keeps a copy of the assignment, or drops it on null, then passes the settings to the engine's
// record and marks its channels as changed.
void KxComponent::SetMPEAssignment (const MPEAssignment* assignment)
{
    mpeAssignment.reset();

    if (assignment == nullptr)
    {
        bMPEAssigned.store (false, std::memory_order_release);

        if (moduleControl != nullptr)
        {
            const EngineCall call (*this);
            moduleControl->SetMpeAssigned (false);
        }

        return;
    }

    mpeAssignment = std::make_shared<MPEAssignment> (*assignment);
    // Stored after the copy is in place, with release order, so that a thread seeing the flag
    // through an acquire load also sees the assignment.
    bMPEAssigned.store (true, std::memory_order_release);

    if (moduleControl == nullptr)
        return;

    // Taken before the call below, because a Destroy during that call sets moduleControl to null.
    auto& record = *moduleControl;

    {
        const EngineCall call (*this);
        record.SetMpeAssigned (true);
    }

    // The engine deleted the control, and maybe its record with it.
    if (IsRetired())
        return;

    record.mpeAbsolute = assignment->relativeMode == 1;

    // Every channel: the engine reads one marker per channel it modulates.
    const auto markAll = [&record]
    {
        if (record.mpeAssigned)
            for (auto& marker : record.mpeChannelChanged)
                StoreMpeMarker (marker, 1);
    };

    // Marks once even if no field differs, so the engine notices a fresh assignment with the same
    // numbers.
    markAll();

    for (auto [field, wanted] : { std::pair { &record.mpeMin, assignment->min },
                                  std::pair { &record.mpeMax, assignment->max },
                                  std::pair { &record.mpeAmount, assignment->amount } })
    {
        // Each field that differs is written first and the channels are marked after it. If min
        // and max change but amount does not, the channels are marked three times in all.
        if (*field != wanted)
        {
            *field = wanted;
            markAll();
        }
    }
}

// Stores one channel's value for the engine, channels 0 to 15. The call is ignored when there is
// no assignment, no record or no value array.
void KxComponent::SetMPEChannelValue (int channel, double value, bool force, bool clear)
{
    if (! HasMPEAssignment() || moduleControl == nullptr || ! juce::isPositiveAndBelow (channel, 16))
        return;

    auto* values = moduleControl->mpeChannelValues;

    if (values == nullptr)
        return;

    if (clear)
    {
        // Clearing writes zero but sets no change marker.
        values[channel] = 0.0;
        return;
    }

    // An engine's NaN or infinity is no value: it would pass the limit and mark a change on
    // every call.
    if (! std::isfinite (value))
        return;

    // Written as !(a == b) so that a NaN stored by anything else counts as a change.
    if (! (value == values[channel]) || force)
    {
        // The value goes in before its marker, limited to -1 to 1, so 1.5 is stored as 1.0. The
        // marker is 2 for a forced write and 1 for an ordinary change.
        values[channel] = juce::jlimit (-1.0, 1.0, value);
        StoreMpeMarker (moduleControl->mpeChannelChanged[channel], (juce::uint16) (force ? 2 : 1));
    }
}

// On the message thread a widget that is not showing is skipped, as it is painted anyway once it
// appears. forceQueued sends the request through the queue even there.
void KxComponent::Repaint (juce::Rectangle<int> area, bool forceQueued)
{
    if (component == nullptr)
        return;

    if (! forceQueued && IsMessageThread())
    {
        if (component->isShowing())
        {
            if (IsWholeArea (area))
                component->repaint();
            else
                component->repaint (area);
        }

        return;
    }

    Queue<TSRepainter> (area);
}

void KxComponent::SetNormalizedValueThreadSafe (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification)
{
    SetNormalizedValueThreadSafeAfter (GetTellsOnMessageThread(), value, updateWidget, notifyModule, sendWidgetNotification);
}

// tellsBefore is the count of message-thread tells at the time the value was made; it travels with
// the queued job. On the message thread it is not needed, because the value is applied right here.
void KxComponent::SetNormalizedValueThreadSafeAfter (juce::uint32 tellsBefore, double value, bool updateWidget, bool notifyModule,
                                                     bool sendWidgetNotification)
{
    if (IsMessageThread())
    {
        SetNormalizedValue (value, updateWidget, notifyModule, sendWidgetNotification);
        return;
    }

    // Splits the work: the module gets the value now, on this thread and without touching the
    // widget, and the queued job updates only the widget. Clearing notifyModule keeps the module
    // from being told twice.
    if (bValueReachesModuleAtOnce && notifyModule)
    {
        SetNormalizedValue (value, false, true, true);
        notifyModule = false;
    }

    // The restoring flag is thread-local, so it is read here and sent along; the job could not see
    // it from the message thread.
    Queue<TSSetNormalizedValue> (value, updateWidget, notifyModule, sendWidgetNotification, tellsBefore, IsRestoringState());
}

void KxComponent::SetValueThreadSafe (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification)
{
    SetValueThreadSafeAfter (GetTellsOnMessageThread(), value, updateWidget, notifyModule, sendWidgetNotification);
}

void KxComponent::SetValueThreadSafeAfter (juce::uint32 tellsBefore, double value, bool updateWidget, bool notifyModule,
                                           bool sendWidgetNotification)
{
    if (IsMessageThread())
    {
        SetValue (value, updateWidget, notifyModule, sendWidgetNotification);
        return;
    }

    // The same split as in SetNormalizedValueThreadSafeAfter: module now, widget later.
    if (bValueReachesModuleAtOnce && notifyModule)
    {
        SetValue (value, false, true, sendWidgetNotification);
        notifyModule = false;
    }

    Queue<TSSetValue> (value, updateWidget, notifyModule, tellsBefore);
}

void KxComponent::ShowValueInForce() {}

namespace
{
thread_local bool restoringState = false;
}

// Remembers the former flag so that scopes can nest: when an inner scope ends, the outer one still
// reads as restoring. Create and destroy it on the same thread.
KxComponent::ScopedStateRestore::ScopedStateRestore() noexcept : previous (restoringState)
{
    restoringState = true;
}

KxComponent::ScopedStateRestore::~ScopedStateRestore()
{
    restoringState = previous;
}

bool KxComponent::IsRestoringState() noexcept
{
    return restoringState;
}

// Keeps an atomic copy that can be read without touching the widget. It is only as fresh as the
// last call, so it has to be renewed after the widget or a parent is enabled or disabled.
void KxComponent::UpdateEnabledCopy()
{
    // isEnabled already answers for every parent up the tree.
    enabledForHost.store (component != nullptr && component->isEnabled(), std::memory_order_release);
}

void KxComponent::CountTellOnMessageThread() noexcept
{
    // A tell made while a queued update is being applied is left out, so that a queued value does
    // not count as a newer message-thread change.
    if (IsMessageThread() && ! applyingQueuedUpdate)
        tellsOnMessageThread.fetch_add (1, std::memory_order_acq_rel);
}

void KxComponent::SetDoublePropertyValueThreadSafe (double value, const juce::String& propertyName, bool updateWidget, bool notifyModule)
{
    if (IsMessageThread())
    {
        SetDoublePropertyValue (value, propertyName, updateWidget, notifyModule);
        return;
    }

    if (bValueReachesModuleAtOnce && notifyModule)
    {
        SetDoublePropertyValue (value, propertyName, false, true);
        notifyModule = false;
    }

    Queue<TSSetDoublePropertyValue> (value, propertyName, updateWidget, notifyModule);
}

juce::Uuid KxComponent::LookupSkinId (const juce::String&) const
{
    // Skin names resolve through the panel's lookup of the engine's skins per control type;
    // without that lookup no name names a skin.
    return juce::Uuid::null();
}

void KxComponent::SetTextFromQueue (const juce::String&, bool) {}

// This default gives the widget's local bounds and returns 0, leaving the path alone. It returns 2
// when there is no widget or no rectangle to fill.
int KxComponent::GetHighlightShape (juce::Rectangle<int>* rect, juce::Path*) const
{
    if (component == nullptr || rect == nullptr)
        return 2;

    *rect = component->getLocalBounds();
    return 0;
}

//==============================================================================
bool KxComponent::MayForwardMouse (bool evenWhenDisabled) const
{
    if (! bMouseEnabled || moduleControl == nullptr)
        return false;

    return component == nullptr || evenWhenDisabled || component->isEnabled();
}

void KxComponent::ForwardMouseMove (const juce::MouseEvent& e)
{
    if (! MayForwardMouse (false))
        return;

    const auto p = PositionIn (e, component);
    const EngineCall call (*this);
    moduleControl->MouseMove (p.x, p.y, e.mods.getRawFlags());
}

// The engine gets a drag as a plain move; the raw modifier flags show which buttons are held.
void KxComponent::ForwardMouseDrag (const juce::MouseEvent& e)
{
    ForwardMouseMove (e);
}

void KxComponent::ForwardMouseDown (const juce::MouseEvent& e)
{
    // The press is the one mouse event here that can be forwarded for a disabled widget, if
    // bMouseWhenDisabled is set.
    if (! MayForwardMouse (bMouseWhenDisabled))
        return;

    const auto p = PositionIn (e, component);
    const EngineCall call (*this);

    // Tested before the left button, so a click that counts as both goes out as a popup click
    // only.
    if (IsPopupClick (e))
        moduleControl->PopupMouseDown (p.x, p.y, e.mods.getRawFlags());
    else if (e.mods.isLeftButtonDown())
        moduleControl->MouseDown (p.x, p.y, e.mods.getRawFlags());
}

void KxComponent::ForwardMouseUp (const juce::MouseEvent& e)
{
    if (! MayForwardMouse (false))
        return;

    const auto p = PositionIn (e, component);
    const EngineCall call (*this);

    // JUCE's mouse-up events still carry the button that was released, so the left-button test
    // below works here too.
    if (IsPopupClick (e))
        moduleControl->PopupMouseUp (p.x, p.y, e.mods.getRawFlags());
    else if (e.mods.isLeftButtonDown())
        moduleControl->MouseUp (p.x, p.y, e.mods.getRawFlags());
}

void KxComponent::ForwardMouseDoubleClick (const juce::MouseEvent& e)
{
    if (! MayForwardMouse (false) || ! e.mods.isLeftButtonDown())
        return;

    const auto p = PositionIn (e, component);
    const EngineCall call (*this);
    moduleControl->MouseDoubleClick (p.x, p.y, e.mods.getRawFlags());
}

void KxComponent::ForwardMouseExit (const juce::MouseEvent& e)
{
    if (MayForwardMouse (false))
    {
        const EngineCall call (*this);
        moduleControl->MouseExit (e.mods.getRawFlags());
    }
}

void KxComponent::SetMouseEnabled (bool enabled)
{
    bMouseEnabled = enabled;
    ApplyInterceptsMouseClicks();
}

void KxComponent::ApplyInterceptsMouseClicks()
{
    if (component == nullptr)
        return;

    const bool intercepts = InterceptsMouseClicks();
    // Both arguments are the same, so when clicks are off they pass through the widget's children
    // as well, to whatever lies behind.
    component->setInterceptsMouseClicks (intercepts, intercepts);
}

//==============================================================================
void KxComponent::SetEnabled (bool enabled)
{
    if (component == nullptr)
        return;

    if (IsMessageThread())
    {
        // Recorded before setEnabled, which calls the widget's enablement callbacks straight away;
        // these then find the engine's new wish.
        EngineEnabled::Remember (*component, enabled);
        component->setEnabled (enabled);
    }
    else
    {
        Queue<TSEnable> (enabled);
    }
}

void KxComponent::SetVisible (bool visible)
{
    // While bInToolbar is set, requests to show or hide the control are ignored.
    if (bInToolbar || component == nullptr)
        return;

    if (IsMessageThread())
        component->setVisible (visible);
    else
        Queue<TSSetVisible> (visible);
}

// Starts at the parent, so a container does not count as being inside itself. The climb stops
// after 50 levels.
bool KxComponent::IsInsideComponentContainer() const
{
    auto* ancestor = component != nullptr ? component->getParentComponent() : nullptr;

    for (int level = 0; level < 50 && ancestor != nullptr; ++level, ancestor = ancestor->getParentComponent())
        if (dynamic_cast<KxComponentContainer*> (ancestor) != nullptr)
            return true;

    return false;
}

void KxComponent::SetTransparency (double transparency)
{
    if (component == nullptr)
        return;

    if (! IsMessageThread())
    {
        Queue<TSSetTransparency> (transparency);
        return;
    }

    // JUCE announces the change only when the alpha byte changes.
    component->setAlpha ((float) (1.0 - juce::jlimit (0.0, 1.0, transparency)));
}

// Moves the widget by taking it out of its parent and adding it again at the index. Without a
// parent nothing happens.
void KxComponent::SetZOrder (int index)
{
    if (component == nullptr)
        return;

    if (! IsMessageThread())
    {
        Queue<TSSetZOrder> (index);
        return;
    }

    if (auto* parent = component->getParentComponent())
    {
        const auto bounds = component->getBounds();
        parent->removeChildComponent (component);
        parent->addChildComponent (component, index);
        // Puts the bounds back in case the parent laid the widget out again while it was removed
        // and added.
        component->setBounds (bounds);
    }
}

// Averages the horizontal and vertical factors, so a transform made by SetScale (1.5) gives 1.5. A
// rotation would shrink these two entries and with them the result.
double KxComponent::GetScale() const
{
    if (component == nullptr || ! component->isTransformed())
        return 1.0;

    const auto t = component->getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5;
}

void KxComponent::SetScale (double scale)
{
    // Replaces any earlier transform rather than multiplying with it, so repeated calls do not add
    // up.
    if (component != nullptr)
        component->setTransform (juce::AffineTransform::scale ((float) scale));
}

// True when the widget's area overlaps the top-level component's. An area that merely touches the
// edge, with its right side at 0 for instance, is outside. Other widgets covering it are not
// considered.
bool KxComponent::IsVisibleOnScreen() const
{
    if (component == nullptr || ! component->isShowing())
        return false;

    auto* top = component->getTopLevelComponent();
    const auto area = top->getLocalArea (component, component->getLocalBounds());

    return area.getWidth() > 0 && area.getHeight() > 0
        && area.getRight() > 0 && area.getBottom() > 0
        && area.getX() < top->getWidth() && area.getY() < top->getHeight();
}

//==============================================================================
bool KxComponent::SetSkinId (const juce::Uuid& id)
{
    if (! IsMessageThread())
    {
        Queue<TSUpdateSkin> (id);
        return true;
    }

    if (id == skin.GetId())
        return true;

    return LoadSkinFromStore (id, false);
}

bool KxComponent::LoadSkinFromStore (const juce::Uuid& id, bool repaintOnlyWhenShowing)
{
    // The old skin goes first, so a failed load leaves the control without a skin instead of with
    // the former one.
    UnloadSkin();
    skin.LoadFromResource (id);

    if (skin.HasId())
    {
        LoadSkinImages (skin);

        if (component != nullptr && (! repaintOnlyWhenShowing || component->isShowing()))
            component->repaint();
    }

    // Set only after LoadSkinImages, so during that call bHasSkin is still false.
    bHasSkin = skin.HasId();
    return bHasSkin;
}

void KxComponent::ReloadSkin (const juce::Uuid& id)
{
    LoadSkinFromStore (id, true);
}

// An unknown name leaves the present skin as it is. The names are recorded only after SetSkinId
// succeeds, so a failed load can be tried again under the same name.
void KxComponent::SetSkinByName (const juce::String& skinName)
{
    if (skinName == currentSkinName && bHasSkin)
        return;

    const auto id = LookupSkinId (skinName);

    if (id.isNull())
        return;

    if (SetSkinId (id))
    {
        // The first skin set by name becomes the default that ApplyTheme falls back on for themes
        // without a skin of their own.
        if (defaultSkinName.isEmpty())
            defaultSkinName = skinName;

        currentSkinName = skinName;
    }
}

void KxComponent::SetThemeSkin (const juce::String& themeName, const juce::String& skinName)
{
    themeSkins.set (themeName, skinName);
}

juce::String KxComponent::GetThemeSkin (const juce::String& themeName) const
{
    return themeSkins.contains (themeName) ? themeSkins[themeName] : juce::String();
}

// Forgets only the names; the loaded skin stays. ApplyTheme then does nothing until a name is set
// again.
void KxComponent::ClearSkinNames()
{
    themeSkins.clear();
    defaultSkinName.clear();
    currentSkinName.clear();
}

void KxComponent::ApplyTheme (const juce::String& themeName)
{
    // A theme without an entry uses the default skin. If neither gives a name, the current skin is
    // kept.
    const auto skinName = themeSkins.contains (themeName) ? themeSkins[themeName] : defaultSkinName;

    if (skinName.isEmpty())
        return;

    if (skinName != currentSkinName || ! bHasSkin)
        SetSkinByName (skinName);
}

void KxComponent::SetValueFromModule (double value)
{
    // notifyModule is false because the value came from the module; sending it back would echo it.
    SetValueThreadSafe (value, true, false, false);
}

//==============================================================================
ControlEditPrefs GetControlEditPrefs()
{
    // Read anew on each call, so a changed preference counts from the next call on.
    auto* prefs = KxPrefs::GetInstance();
    return { prefs->AddUndoForControls, prefs->DoubleClickToEdit };
}
