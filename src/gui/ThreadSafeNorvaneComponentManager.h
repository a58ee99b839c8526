#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <type_traits>
#include <utility>

class KxComponent;
class ThreadSafeNorvaneComponentManager;

//==============================================================================
/** One widget change that a thread other than the message thread asked for. The queue keeps at
    most one job per target and kind; a newer one replaces it. Jobs hold their control weakly, so
    a control deleted before the tick is skipped. */
class TSUpdaterBase
{
public:
    /** Every kind is distinct, so one kind never replaces another. */
    enum Kind
    {
        kindUpdateSkin = 1,
        kindSetValue = 2,
        kindSetNormalizedValue = 3,
        kindSetLabelText = 4,
        kindSetDoublePropertyValue = 5,
        kindNotifyHost = 8,
        kindEnable = 9,
        kindSetVisible = 10,
        kindSetPosition = 11,
        kindRepaint = 12,
        kindSetSize = 13,
        kindSetTransparency = 14,
        kindSetZOrder = 15,
        numKinds = 16,

        /** Jobs that must all run (adding or removing children): never replaced. */
        kindNeverReplaced = -1
    };

    /** A job on one control; null for a job without a control. Made on the caller's thread. */
    explicit TSUpdaterBase (KxComponent* control);
    virtual ~TSUpdaterBase();

    virtual int GetKind() const = 0;
    /** Performs the update; message thread only. */
    virtual bool Apply() = 0;
    virtual std::unique_ptr<TSUpdaterBase> Clone() const = 0;

    /** An in-place replacement overwrites the payload, except where a job says otherwise. */
    static constexpr bool mergesOnReplace = false;

protected:
    TSUpdaterBase (const TSUpdaterBase& other);

    /** The control, or null once it is gone. Message thread only. */
    KxComponent* GetControl() const { return control.get(); }
    /** Message thread: setValue (the control) unless the message thread told the engine a value
        for the control since tellsBefore was read; then KxComponent::ShowValueInForce. */
    template <class SetValue>
    void SetValueUnlessOvertaken (juce::uint32 tellsBefore, SetValue&& setValue);

    juce::WeakReference<KxComponent> control;

    /** For jobs without a control: what a newer job of the same kind must match to replace it. */
    const void* plainTarget = nullptr;

private:
    friend class ThreadSafeNorvaneComponentManager;
    friend class TSJobSlots;

    // The control this job was made for. Read off the message thread only while the caller holds
    // that control; afterwards only after the weak reference has shown it is still alive.
    KxComponent* const target;
    TSUpdaterBase* previous = nullptr;
    TSUpdaterBase* next = nullptr;
    bool reusable = false;   // one of its control's own jobs, returned to it after the tick

    TSUpdaterBase& operator= (const TSUpdaterBase&) = delete;
};

//==============================================================================
class TSUpdateSkin : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindUpdateSkin;
    explicit TSUpdateSkin (KxComponent* c, const juce::Uuid& id = juce::Uuid::null()) : TSUpdaterBase (c), skinId (id) {}
    void Set (const juce::Uuid& id) { skinId = id; }
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSUpdateSkin> (*this); }

    juce::Uuid skinId;
};

class TSSetValue : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindSetValue;
    explicit TSSetValue (KxComponent* c, double v = 0.0, bool widget = false, bool module = false, juce::uint32 tells = 0)
        : TSUpdaterBase (c), value (v), updateWidget (widget), notifyModule (module), tellsBefore (tells) {}
    void Set (double v, bool widget, bool module, juce::uint32 tells)
    {
        value = v;
        updateWidget = widget;
        notifyModule = module;
        tellsBefore = tells;
    }
    int GetKind() const override { return jobKind; }
    /** Gives way (KxComponent::ShowValueInForce) when the message thread told the engine a value
        for the control since the job was asked for. */
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSSetValue> (*this); }

    double value;
    bool updateWidget, notifyModule;
    juce::uint32 tellsBefore;   // the control's GetTellsOnMessageThread when asked for
};

class TSSetNormalizedValue : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindSetNormalizedValue;
    explicit TSSetNormalizedValue (KxComponent* c, double v = 0.0, bool widget = false, bool module = false, bool notification = false,
                                   juce::uint32 tells = 0, bool restoring = false)
        : TSUpdaterBase (c), value (v), updateWidget (widget), notifyModule (module), sendNotification (notification),
          restore (restoring), tellsBefore (tells) {}
    void Set (double v, bool widget, bool module, bool notification, juce::uint32 tells, bool restoring)
    {
        value = v;
        updateWidget = widget;
        notifyModule = module;
        sendNotification = notification;
        tellsBefore = tells;
        restore = restoring;
    }
    int GetKind() const override { return jobKind; }
    /** Gives way as TSSetValue does. A restore's value is applied as a restore. */
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSSetNormalizedValue> (*this); }

    double value;
    bool updateWidget, notifyModule, sendNotification;
    bool restore;   // set inside a KxComponent::ScopedStateRestore
    juce::uint32 tellsBefore;
};

/** Sets the text of a label control (its widget is a juce::Label). */
class TSSetLabelText : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindSetLabelText;
    explicit TSSetLabelText (KxComponent* c, const juce::String& t = {}, bool isQuiet = false)
        : TSUpdaterBase (c), text (t), quiet (isQuiet) {}
    void Set (const juce::String& t, bool isQuiet) { text = t; quiet = isQuiet; }
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSSetLabelText> (*this); }

    juce::String text;
    bool quiet;
};

class TSSetDoublePropertyValue : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindSetDoublePropertyValue;
    explicit TSSetDoublePropertyValue (KxComponent* c, double v = 0.0, const juce::String& name = {},
                                       bool widget = false, bool module = false)
        : TSUpdaterBase (c), value (v), propertyName (name), updateWidget (widget), notifyModule (module) {}
    void Set (double v, const juce::String& name, bool widget, bool module)
    {
        value = v;
        propertyName = name;
        updateWidget = widget;
        notifyModule = module;
    }
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSSetDoublePropertyValue> (*this); }

    double value;
    juce::String propertyName;
    bool updateWidget, notifyModule;
};

class TSNotifyHost : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindNotifyHost;
    explicit TSNotifyHost (KxComponent* c) : TSUpdaterBase (c) {}
    void Set() {}
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSNotifyHost> (*this); }
};

class TSEnable : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindEnable;
    explicit TSEnable (KxComponent* c, bool on = true) : TSUpdaterBase (c), enabled (on) {}
    void Set (bool on) { enabled = on; }
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSEnable> (*this); }

    bool enabled;
};

class TSSetVisible : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindSetVisible;
    explicit TSSetVisible (KxComponent* c, bool on = true) : TSUpdaterBase (c), visible (on) {}
    void Set (bool on) { visible = on; }
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSSetVisible> (*this); }

    bool visible;
};

class TSSetPosition : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindSetPosition;
    explicit TSSetPosition (KxComponent* c, int newX = 0, int newY = 0) : TSUpdaterBase (c), x (newX), y (newY) {}
    void Set (int newX, int newY) { x = newX; y = newY; }
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSSetPosition> (*this); }

    int x, y;
};

/** Repaints an area of a control's widget or, without a control, of a plain component. An empty
    area (0 x 0) stands for the whole component. A replaced repaint is merged, not dropped: the
    older area still needs drawing. */
class TSRepainter : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindRepaint;
    static constexpr bool mergesOnReplace = true;

    explicit TSRepainter (KxComponent* c, juce::Rectangle<int> r = {}) : TSUpdaterBase (c), area (r) {}
    TSRepainter (juce::Component* plain, juce::Rectangle<int> r);
    void Set (juce::Rectangle<int> r) { area = r; }
    void Merge (juce::Rectangle<int> r);
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSRepainter> (*this); }

    juce::Rectangle<int> area;
    juce::WeakReference<juce::Component> plainComponent;
};

class TSSetSize : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindSetSize;
    explicit TSSetSize (KxComponent* c, int w = 0, int h = 0) : TSUpdaterBase (c), width (w), height (h) {}
    void Set (int w, int h) { width = w; height = h; }
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSSetSize> (*this); }

    int width, height;
};

class TSSetTransparency : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindSetTransparency;
    explicit TSSetTransparency (KxComponent* c, double t = 0.0) : TSUpdaterBase (c), transparency (t) {}
    void Set (double t) { transparency = t; }
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSSetTransparency> (*this); }

    double transparency;
};

class TSSetZOrder : public TSUpdaterBase
{
public:
    static constexpr int jobKind = kindSetZOrder;
    explicit TSSetZOrder (KxComponent* c, int newIndex = -1) : TSUpdaterBase (c), index (newIndex) {}
    void Set (int newIndex) { index = newIndex; }
    int GetKind() const override { return jobKind; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSSetZOrder> (*this); }

    int index;
};

/** Adds or removes a child control; every such request runs. */
class TSChildControl : public TSUpdaterBase
{
public:
    TSChildControl (KxComponent* parent, KxComponent* child, bool add);
    int GetKind() const override { return kindNeverReplaced; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override { return std::make_unique<TSChildControl> (*this); }

    juce::WeakReference<KxComponent> childControl;
    bool adding;
};

//==============================================================================
/** A control's side of the queue: its job of each kind that waits for the tick, and two spare
    jobs of each kind made with the control, so that queueing from the audio thread never
    allocates (one job can wait while the other is being applied). Guarded by the queue's lock. */
class TSJobSlots
{
public:
    TSJobSlots() = default;
    ~TSJobSlots();

private:
    friend class ThreadSafeNorvaneComponentManager;

    template <class Job>
    void MakeSpares (KxComponent* owner);
    TSUpdaterBase* TakeSpare (int kind) noexcept;
    bool Recycle (TSUpdaterBase* job) noexcept;
    void DeleteSpares() noexcept;

    TSUpdaterBase* queued[TSUpdaterBase::numKinds] {};
    TSUpdaterBase* spares[TSUpdaterBase::numKinds][2] {};

    JUCE_DECLARE_NON_COPYABLE (TSJobSlots)
};

//==============================================================================
/** Carries widget updates from other threads to the message thread: jobs wait in arrival order,
    a newer job for the same target and kind replaces the waiting one (and takes its place at the
    end), and every 50 ms the timer applies what is waiting. Jobs queued while a tick applies its
    batch wait for the next tick.

    One queue serves the process; its users are the controls (each holds one use from its
    construction to its destruction), so it lives exactly while controls exist and every job's
    control can reach it without a lookup. */
class ThreadSafeNorvaneComponentManager : private juce::Timer
{
public:
    /** Any thread (a plug-in host may create an instance off the message thread). Creates the
        queue for the first user. */
    static ThreadSafeNorvaneComponentManager* AddUser();
    /** Any thread. The last user deletes the queue with the jobs still waiting, unapplied; off
        the message thread, with the message manager locked, so never under its timer callback. */
    static void RemoveUser();
    static ThreadSafeNorvaneComponentManager* GetInstance() noexcept;

    ~ThreadSafeNorvaneComponentManager() override;

    /** Any thread. Takes the job; a replaced job is deleted on the caller's thread. A job with
        a control must name a control that lives while this call runs. */
    void Enqueue (std::unique_ptr<TSUpdaterBase> job);

    /** Any thread, the audio thread included: queues a job of the given type for the control that
        owns the slots, reusing the control's own jobs. Takes the lock only for a few pointer
        moves and allocates nothing. */
    template <class Job, class... Args>
    void Post (TSJobSlots& slots, KxComponent* owner, Args&&... payload);

    /** Makes the spare jobs of every kind a control queues itself; its constructor calls it. */
    void PrepareSlots (TSJobSlots& slots, KxComponent* owner);
    /** Gives the control's spare jobs up; the control's destructor calls it. */
    void ReleaseSlots (TSJobSlots& slots);

    /** Message thread: applies the waiting jobs in order. */
    void timerCallback() override;

    static constexpr int tickMilliseconds = 50;

private:
    ThreadSafeNorvaneComponentManager();

    void Append (TSUpdaterBase* job) noexcept;
    void Unlink (TSUpdaterBase* job) noexcept;

    juce::CriticalSection lock;
    TSUpdaterBase* first = nullptr;
    TSUpdaterBase* last = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ThreadSafeNorvaneComponentManager)
};

//==============================================================================
template <class Job>
void TSJobSlots::MakeSpares (KxComponent* owner)
{
    for (auto*& spare : spares[Job::jobKind])
    {
        auto* job = new Job (owner);
        job->reusable = true;
        spare = job;
    }
}

template <class Job, class... Args>
void ThreadSafeNorvaneComponentManager::Post (TSJobSlots& slots, KxComponent* owner, Args&&... payload)
{
    static_assert (std::is_base_of_v<TSUpdaterBase, Job>);
    constexpr int kind = Job::jobKind;
    static_assert (kind > 0 && kind < TSUpdaterBase::numKinds);

    TSUpdaterBase* dropped = nullptr;

    {
        const juce::ScopedLock sl (lock);
        auto* waiting = slots.queued[kind];
        Job* job = nullptr;

        if (waiting != nullptr && waiting->reusable)
        {
            // The control's own job of this kind waits already: update it and move it to the end.
            job = static_cast<Job*> (waiting);
            Unlink (job);

            if constexpr (Job::mergesOnReplace)
                job->Merge (std::forward<Args> (payload)...);
            else
                job->Set (std::forward<Args> (payload)...);
        }
        else
        {
            if (waiting != nullptr)
            {
                Unlink (waiting);
                dropped = waiting;
            }

            job = static_cast<Job*> (slots.TakeSpare (kind));

            if (job == nullptr)
            {
                // Only reached when both spares are out, which one queue and one tick never cause.
                job = new Job (owner);
                job->reusable = true;
            }

            job->Set (std::forward<Args> (payload)...);
            slots.queued[kind] = job;
        }

        Append (job);
    }

    delete dropped;
}
