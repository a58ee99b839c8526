#include "ThreadSafeNorvaneComponentManager.h"

#include "KxComponent.h"

#include <optional>

namespace
{
// The process-wide queue and its users. A plug-in host may make or delete an instance on a thread
// of its own (a VST3 host on Linux creates it before it attaches its run loop, while JUCE's
// message thread is the wrapper's own), so both are guarded by their own lock.
ThreadSafeNorvaneComponentManager* queueInstance = nullptr;
int queueUsers = 0;

juce::CriticalSection& UsersLock()
{
    static juce::CriticalSection lock;
    return lock;
}

/** True where deleting a queue cannot overlap its timer callback: on the message thread, with the
    message manager locked, or with no message manager at all. */
bool CanDeleteQueueHere()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->currentThreadHasLockedMessageManager();
}

bool IsReplaceableKind (int kind) noexcept
{
    return kind > 0 && kind < TSUpdaterBase::numKinds;
}

bool IsWholeArea (juce::Rectangle<int> area) noexcept
{
    return area.getWidth() == 0 && area.getHeight() == 0;
}

void RepaintArea (juce::Component& component, juce::Rectangle<int> area)
{
    if (IsWholeArea (area))
        component.repaint();
    else
        component.repaint (area);
}
}

//==============================================================================
TSUpdaterBase::TSUpdaterBase (KxComponent* c) : control (c), target (c) {}

TSUpdaterBase::TSUpdaterBase (const TSUpdaterBase& other)
    : control (other.control), plainTarget (other.plainTarget), target (other.target)
{
}

TSUpdaterBase::~TSUpdaterBase() = default;

bool TSUpdateSkin::Apply()
{
    if (auto* c = GetControl(); c != nullptr && c->GetComponent() != nullptr)
        c->ReloadSkin (skinId);

    return true;
}

template <class SetValue>
void TSUpdaterBase::SetValueUnlessOvertaken (juce::uint32 tellsBefore, SetValue&& setValue)
{
    auto* c = GetControl();

    if (c == nullptr)
        return;

    c->applyingQueuedUpdate = true;

    // A value the message thread told the engine since this was asked for is the later one.
    if (c->GetTellsOnMessageThread() != tellsBefore)
        c->ShowValueInForce();
    else
        setValue (*c);

    // The engine may have deleted the control meanwhile.
    if (auto* still = GetControl())
        still->applyingQueuedUpdate = false;
}

bool TSSetValue::Apply()
{
    SetValueUnlessOvertaken (tellsBefore, [this] (KxComponent& c) { c.SetValue (value, updateWidget, notifyModule, false); });
    return true;
}

bool TSSetNormalizedValue::Apply()
{
    SetValueUnlessOvertaken (tellsBefore, [this] (KxComponent& c)
    {
        std::optional<KxComponent::ScopedStateRestore> restoring;

        if (restore)
            restoring.emplace();

        c.SetNormalizedValue (value, updateWidget, notifyModule, sendNotification);
    });
    return true;
}

bool TSSetLabelText::Apply()
{
    // The label reads its number here, on the message thread, not on the engine's.
    if (auto* c = GetControl())
        c->SetTextFromQueue (text, quiet);

    return true;
}

bool TSSetDoublePropertyValue::Apply()
{
    if (auto* c = GetControl())
        c->SetDoublePropertyValue (value, propertyName, updateWidget, notifyModule);

    return true;
}

bool TSNotifyHost::Apply()
{
    if (auto* c = GetControl())
        c->NotifyHost();

    return true;
}

bool TSEnable::Apply()
{
    if (auto* c = GetControl())
        c->SetEnabled (enabled);

    return true;
}

bool TSSetVisible::Apply()
{
    if (auto* c = GetControl())
        c->SetVisible (visible);

    return true;
}

bool TSSetPosition::Apply()
{
    if (auto* c = GetControl())
        c->SetPosition (x, y);

    return true;
}

TSRepainter::TSRepainter (juce::Component* plain, juce::Rectangle<int> r)
    : TSUpdaterBase (nullptr), area (r), plainComponent (plain)
{
    plainTarget = plain;
}

void TSRepainter::Merge (juce::Rectangle<int> r)
{
    area = (IsWholeArea (area) || IsWholeArea (r)) ? juce::Rectangle<int>() : area.getUnion (r);
}

bool TSRepainter::Apply()
{
    if (auto* c = GetControl(); c != nullptr && c->GetComponent() != nullptr)
        RepaintArea (*c->GetComponent(), area);
    else if (auto* plain = plainComponent.get(); plain != nullptr && plain->isShowing())
        RepaintArea (*plain, area);

    return true;
}

bool TSSetSize::Apply()
{
    if (auto* c = GetControl())
        c->SetSize (width, height);

    return true;
}

bool TSSetTransparency::Apply()
{
    if (auto* c = GetControl())
        c->SetTransparency (transparency);

    return true;
}

bool TSSetZOrder::Apply()
{
    if (auto* c = GetControl())
        c->SetZOrder (index);

    return true;
}

TSChildControl::TSChildControl (KxComponent* parent, KxComponent* child, bool add)
    : TSUpdaterBase (parent), childControl (child), adding (add)
{
}

bool TSChildControl::Apply()
{
    auto* parent = GetControl();
    auto* child = childControl.get();

    if (parent != nullptr && child != nullptr)
    {
        if (adding)
            parent->AddChildControl (child);
        else
            parent->RemoveChildControl (child);
    }

    return true;
}

//==============================================================================
TSJobSlots::~TSJobSlots()
{
    DeleteSpares();
}

TSUpdaterBase* TSJobSlots::TakeSpare (int kind) noexcept
{
    for (auto*& spare : spares[kind])
    {
        if (spare != nullptr)
        {
            auto* job = spare;
            spare = nullptr;
            return job;
        }
    }

    return nullptr;
}

bool TSJobSlots::Recycle (TSUpdaterBase* job) noexcept
{
    const int kind = job->GetKind();

    if (! IsReplaceableKind (kind))
        return false;

    for (auto*& spare : spares[kind])
    {
        if (spare == nullptr)
        {
            spare = job;
            return true;
        }
    }

    return false;
}

void TSJobSlots::DeleteSpares() noexcept
{
    for (auto& kindSpares : spares)
    {
        for (auto*& spare : kindSpares)
        {
            delete spare;
            spare = nullptr;
        }
    }
}

//==============================================================================
ThreadSafeNorvaneComponentManager::ThreadSafeNorvaneComponentManager()
{
    startTimer (tickMilliseconds);
}

ThreadSafeNorvaneComponentManager::~ThreadSafeNorvaneComponentManager()
{
    stopTimer();

    const juce::ScopedLock sl (lock);

    for (auto* job = first; job != nullptr;)
    {
        auto* following = job->next;

        if (job->target != nullptr && job->control.get() != nullptr && IsReplaceableKind (job->GetKind()))
            job->target->jobSlots.queued[job->GetKind()] = nullptr;

        delete job;
        job = following;
    }

    first = last = nullptr;
}

ThreadSafeNorvaneComponentManager* ThreadSafeNorvaneComponentManager::AddUser()
{
    // Any thread. Starting the timer is safe from any thread (JUCE's timer list has its lock).
    const juce::ScopedLock sl (UsersLock());

    if (queueInstance == nullptr)
        queueInstance = new ThreadSafeNorvaneComponentManager();

    ++queueUsers;
    return queueInstance;
}

void ThreadSafeNorvaneComponentManager::RemoveUser()
{
    ThreadSafeNorvaneComponentManager* queue = nullptr;

    {
        const juce::ScopedLock sl (UsersLock());

        if (--queueUsers > 0)
            return;

        queueUsers = 0;
        queue = queueInstance;
        queueInstance = nullptr;
    }

    if (queue == nullptr)
        return;

    // The timer may be calling this queue on the message thread right now: off that thread the
    // queue goes with the message manager locked, which waits for the callback to return. The
    // users' lock is not held meanwhile, so a callback that wants it cannot deadlock with us.
    // A callback that starts before the lock sees the queue is no longer the instance and
    // returns at once.
    if (CanDeleteQueueHere())
    {
        delete queue;
    }
    else
    {
        const juce::MessageManagerLock messageLock;
        delete queue;
    }
}

ThreadSafeNorvaneComponentManager* ThreadSafeNorvaneComponentManager::GetInstance() noexcept
{
    const juce::ScopedLock sl (UsersLock());
    return queueInstance;
}

void ThreadSafeNorvaneComponentManager::Append (TSUpdaterBase* job) noexcept
{
    job->previous = last;
    job->next = nullptr;

    if (last != nullptr)
        last->next = job;
    else
        first = job;

    last = job;
}

void ThreadSafeNorvaneComponentManager::Unlink (TSUpdaterBase* job) noexcept
{
    if (job->previous != nullptr)
        job->previous->next = job->next;
    else
        first = job->next;

    if (job->next != nullptr)
        job->next->previous = job->previous;
    else
        last = job->previous;

    job->previous = job->next = nullptr;
}

void ThreadSafeNorvaneComponentManager::Enqueue (std::unique_ptr<TSUpdaterBase> job)
{
    if (job == nullptr)
        return;

    const int kind = job->GetKind();
    TSUpdaterBase* dropped = nullptr;

    {
        const juce::ScopedLock sl (lock);

        if (IsReplaceableKind (kind))
        {
            TSUpdaterBase* waiting = nullptr;

            if (job->target != nullptr)
            {
                auto& slot = job->target->jobSlots.queued[kind];
                waiting = slot;
                slot = job.get();
            }
            else
            {
                for (auto* j = first; j != nullptr; j = j->next)
                {
                    if (j->target == nullptr && j->GetKind() == kind && j->plainTarget == job->plainTarget)
                    {
                        waiting = j;
                        break;
                    }
                }
            }

            if (waiting != nullptr)
            {
                Unlink (waiting);

                if (auto* newer = dynamic_cast<TSRepainter*> (job.get()))
                    if (auto* older = dynamic_cast<TSRepainter*> (waiting))
                        newer->Merge (older->area);

                if (! (waiting->reusable && job->target->jobSlots.Recycle (waiting)))
                    dropped = waiting;
            }
        }

        Append (job.release());
    }

    delete dropped;
}

void ThreadSafeNorvaneComponentManager::PrepareSlots (TSJobSlots& slots, KxComponent* owner)
{
    // No lock: no other thread can reach a control that is still being built, and allocating
    // under the lock would make the audio thread's queueing wait on the allocator.
    slots.MakeSpares<TSUpdateSkin> (owner);
    slots.MakeSpares<TSSetValue> (owner);
    slots.MakeSpares<TSSetNormalizedValue> (owner);
    slots.MakeSpares<TSSetDoublePropertyValue> (owner);
    slots.MakeSpares<TSNotifyHost> (owner);
    slots.MakeSpares<TSEnable> (owner);
    slots.MakeSpares<TSSetVisible> (owner);
    slots.MakeSpares<TSSetPosition> (owner);
    slots.MakeSpares<TSRepainter> (owner);
    slots.MakeSpares<TSSetSize> (owner);
    slots.MakeSpares<TSSetTransparency> (owner);
    slots.MakeSpares<TSSetZOrder> (owner);
}

void ThreadSafeNorvaneComponentManager::ReleaseSlots (TSJobSlots& slots)
{
    TSJobSlots unused;

    {
        const juce::ScopedLock sl (lock);

        // Jobs still waiting stay queued and apply nothing: their control is gone.
        for (auto*& waiting : slots.queued)
            waiting = nullptr;

        std::swap (unused.spares, slots.spares);
    }

    // Freed outside the lock, so the audio thread never waits on the allocator.
    unused.DeleteSpares();
}

void ThreadSafeNorvaneComponentManager::timerCallback()
{
    // A job may delete the last control, which would delete this queue: hold a use meanwhile.
    // A queue whose last user went on another thread waits there for its deletion: nothing to do.
    {
        const juce::ScopedLock sl (UsersLock());

        if (queueInstance != this)
            return;

        ++queueUsers;
    }

    TSUpdaterBase* batch = nullptr;

    {
        const juce::ScopedLock sl (lock);
        batch = first;
        first = last = nullptr;

        for (auto* job = batch; job != nullptr; job = job->next)
        {
            const int kind = job->GetKind();

            if (job->target != nullptr && job->control.get() != nullptr && IsReplaceableKind (kind))
            {
                auto& slot = job->target->jobSlots.queued[kind];

                if (slot == job)
                    slot = nullptr;
            }
        }
    }

    if (batch != nullptr)
    {
        // Without the lock: a job queued meanwhile goes to the queue, not into this batch.
        for (auto* job = batch; job != nullptr; job = job->next)
            job->Apply();

        TSUpdaterBase* finished = nullptr;

        {
            const juce::ScopedLock sl (lock);

            for (auto* job = batch; job != nullptr;)
            {
                auto* following = job->next;
                job->previous = job->next = nullptr;

                const bool kept = job->reusable && job->target != nullptr && job->control.get() != nullptr
                                  && job->target->jobSlots.Recycle (job);

                if (! kept)
                {
                    job->next = finished;
                    finished = job;
                }

                job = following;
            }
        }

        while (finished != nullptr)
        {
            auto* following = finished->next;
            delete finished;
            finished = following;
        }

        startTimer (tickMilliseconds);
    }

    RemoveUser();
}
