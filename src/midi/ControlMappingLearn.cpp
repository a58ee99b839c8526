/*
 * Learns mappings from MIDI events and computer keys, and drives mapped controls from both. The
 * audio thread enters at HandleMidiBytes, which either queues an event for the learn target or
 * applies the published table; the message thread drains the queue through LearnFromMessage into
 * LearnMapping. Keys skip the queue, because HandleKey already runs on the message thread. The
 * audio atomics mirror the message thread's learn state, so code that changes the target or the
 * mode must keep both in step.
 */
#include "ControlMappingManager.h"

#include "ControllerMappingUndo.h"
#include "controls/KxToggle.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

namespace
{
bool IsLearnable (const KxComponent& control)
{
    return control.bMappable && control.GetAutomationIndex() >= 0;
}

/** The messages mapping looks at: notes, controllers, MMC, Start, Stop, Continue and channel
    pressure. */
bool IsAccepted (const juce::uint8* b, int size) noexcept
{
    if (b == nullptr || size < 1)
        return false;

    // Dropping the low nibble makes the test independent of the channel: 0x93 becomes 0x90. The
    // one-byte messages 0xFA to 0xFC would all become 0xF0, so they are compared as whole bytes.
    const int status = b[0] & 0xF0;

    return status == 0x80 || status == 0x90 || status == 0xB0 || status == 0xD0 || b[0] == 0xFA || b[0] == 0xFB
        || b[0] == 0xFC || NorvaneMapping::IsMmc (b, size);
}

bool NewMappingsAreGlobal()
{
    auto* prefs = KxPrefs::GetInstanceIfExists();
    return prefs == nullptr || prefs->bNewMappingsAreGlobal;
}
}

//==============================================================================
bool ControlMappingManager::HandleMidiMessage (const juce::MidiMessage& message)
{
    return HandleMidiBytes (message.getRawData(), message.getRawDataSize());
}

bool ControlMappingManager::HandleMidiBytes (const juce::uint8* bytes, int size)
{
    if (! IsAccepted (bytes, size))
        return false;

    if (audioLearning.load (std::memory_order_acquire))
    {
        // Without a target nothing is learned or taken: the event goes on to the engine.
        const int target = audioTargetId.load (std::memory_order_acquire);

        // Returning here also bypasses the table, so existing mappings do not act while learning
        // waits for a control to be picked.
        if (target == 0)
            return false;

        // Only this thread writes the queue, so the room seen here stays. An event that would not
        // fit is learned from nothing: it is not taken, and a one-shot learn waits for the next.
        if (size > (int) sizeof (LearnedEvent::bytes) || learnFifo.getFreeSpace() == 0)
            return false;

        const bool oneShot = audioOneShot.load (std::memory_order_acquire);
        bool learns = true;

        if (oneShot)
        {
            // Only the first event after a one-shot start is learned; the message thread applies
            // it once the mapping exists.
            bool expected = true;
            // After a successful exchange, later events skip this block and drive existing
            // mappings. It fails when the message thread cleared the flag after the load above;
            // the event then falls through to the table.
            learns = audioLearning.compare_exchange_strong (expected, false);
        }

        if (learns)
        {
            // The write is completed when scope is destroyed, so the reader cannot see the slot
            // before it is filled. AbstractFifo keeps one position free: of the 64 slots, at most
            // 63 hold waiting events.
            const auto scope = learnFifo.write (1);
            auto& slot = learnQueue[(size_t) scope.startIndex1];
            std::memcpy (slot.bytes, bytes, (size_t) size);
            slot.size = size;
            slot.targetId = target;
            slot.oneShot = oneShot;
            return true;
        }
    }

    const juce::SpinLock::ScopedLockType sl (tableLock);
    return table->Apply (bytes, size, GetPanel());
}

void ControlMappingManager::ProcessLearnedMessages()
{
    // Only what is queued now: MIDI that keeps coming while learning must not hold the message
    // thread here; the next call takes it.
    for (int left = learnFifo.getNumReady(); left > 0; --left)
    {
        LearnedEvent event;

        {
            const auto scope = learnFifo.read (1);

            // Learning a one-shot event can reach SetLearnMode, which calls this function again,
            // so the count taken at the start may be too high. With 3 events queued, the nested
            // call can read the last 2 before this loop gets to them.
            if (scope.blockSize1 == 0)
                break;

            event = learnQueue[(size_t) scope.startIndex1];
        }

        LearnFromMessage (juce::MidiMessage (event.bytes, event.size, 0.0), event.targetId, event.oneShot);
    }
}

void ControlMappingManager::timerCallback()
{
    ProcessLearnedMessages();

    // With learning off, the timer still runs until the queue is empty, because the audio thread
    // may finish writing an event after SetLearnMode drained it. The meter refresh keeps the timer
    // going in any case.
    if (meterTimerRunning)
        UpdateMeters();
    else if (! learnMode && learnFifo.getNumReady() == 0)
        stopTimer();
}

bool ControlMappingManager::TargetControlPart (int targetId, NorvaneMappingData& out) const
{
    out = {};

    if (targetId == learnTarget.controlId && learnTarget.controlName.isNotEmpty())
    {
        out.CopyControlPart (learnTarget);
        return true;
    }

    // The target changed after the event was taken: the event belongs to the control it was for.
    if (auto* panel = GetPanel())
    {
        if (auto control = panel->FindControlById (targetId); control != nullptr)
        {
            out.controlName = control->GetName();
            out.controlId = targetId;
            return true;
        }
    }

    return false;
}

// The control's first mapping decides the outcome. If there is none, the new one is added; if it
// has the same source, the list, the undo history and the table stay as they are; if it has
// another source, it is removed and the new one is appended at the end, as two undo steps. make is
// called only when something is to be added.
void ControlMappingManager::LearnMapping (const NorvaneMappingData& part,
                                          const std::function<bool (const NorvaneMapping&)>& isSameSource,
                                          const std::function<std::unique_ptr<NorvaneMapping>()>& make)
{
    bool learned = true;
    std::unique_ptr<NorvaneMapping> replaced;

    {
        const juce::ScopedLock sl (listLock);

        for (auto it = mappings.begin(); it != mappings.end(); ++it)
        {
            if (! (*it)->IsForControl (part.controlName))
                continue;

            if (isSameSource (**it))
            {
                learned = false;   // the same source again: nothing changes
            }
            else
            {
                replaced = std::move (*it);
                mappings.erase (it);
            }

            break;
        }
    }

    if (replaced != nullptr)
        RecordUndo (ControllerMappingUndo::removed, replaced->GetData());

    if (learned)
    {
        auto mapping = make();
        mapping->GetData().isGlobal = NewMappingsAreGlobal();
        // Copied while the mapping is still owned here; once it is in the list, reading it would
        // need listLock.
        const auto data = mapping->GetData();

        {
            const juce::ScopedLock sl (listLock);
            mappings.push_back (std::move (mapping));
        }

        RecordUndo (ControllerMappingUndo::added, data);
    }

    if (learned || replaced != nullptr)
    {
        Publish();
        TriggerUpdate();
        RepaintControl (part.controlId);
    }
}

void ControlMappingManager::LearnFromMessage (const juce::MidiMessage& message, int targetId, bool oneShot)
{
    NorvaneMappingData part;

    if (targetId == 0 || ! TargetControlPart (targetId, part))
        return;

    LearnMapping (part, [&message] (const NorvaneMapping& m) { return m.MatchesMessage (message); },
                  [&] { return std::make_unique<NorvaneMapping> (&core, message, part); });

    if (oneShot)
    {
        SetLearnMode (false);

        // The input that made the mapping drives the control once. The lock is held only to take
        // the table: the audio thread takes it for every event, and the application calls into
        // the engine and the host.
        std::shared_ptr<const MidiMappingTable> current;

        {
            const juce::SpinLock::ScopedLockType tl (tableLock);
            current = table;
        }

        current->Apply (message.getRawData(), message.getRawDataSize(), GetPanel());
    }
}

//==============================================================================
void ControlMappingManager::SetLearnMode (bool on)
{
    if (on == learnMode.load())
        return;

    if (! on)
    {
        // What the audio thread took before learning ends still becomes mappings.
        audioLearning = false;
        // This has to come before learnTarget is reset below, since TargetControlPart takes the
        // control's name and id from it.
        ProcessLearnedMessages();

        if (! learnMode.load())
            return;   // a one-shot event among them switched learning off already
    }

    learnTarget = {};
    learnOneShot = false;
    audioTargetId = 0;
    audioOneShot = false;
    learnMode = on;
    audioLearning = on;

    if (on)
        startTimer (20);

    if (auto* panel = GetPanel())
        panel->RepaintAllControls();

    QueueEditorRepaint();
    sendChangeMessage();
}

void ControlMappingManager::QueueEditorRepaint() const
{
    if (auto* gui = core.guiManager.get())
        gui->repaint();
}

bool ControlMappingManager::SetLearnTarget (KxComponent* control, bool startLearning)
{
    if (control == nullptr || ! IsLearnable (*control))
        return false;

    if (startLearning)
    {
        // Events queued for the previous target are settled before the state changes. Later would
        // be wrong: a one-shot event among them ends learn mode through SetLearnMode, which would
        // undo the assignments below.
        ProcessLearnedMessages();
        learnMode = true;
        learnOneShot = true;
        startTimer (20);
    }

    if (learnTarget.controlId != 0 && learnTarget.controlId != control->GetControlId())
        RepaintControl (learnTarget.controlId);

    control->Repaint ({}, false);

    learnTarget = {};
    learnTarget.controlName = control->GetName();
    learnTarget.controlId = control->GetControlId();

    // The audio thread reads the id last: the one-shot flag is in place before it.
    audioOneShot = learnOneShot;
    audioTargetId = learnTarget.controlId;
    // Copies learnMode instead of setting true, so a target picked outside learn mode leaves the
    // audio thread applying mappings. In learn mode it also rearms the flag that a one-shot event
    // cleared.
    audioLearning = learnMode.load();

    QueueEditorRepaint();
    sendChangeMessage();
    return true;
}

//==============================================================================
bool ControlMappingManager::IsLatchingToggle (const KxComponent& control) const
{
    auto* toggle = dynamic_cast<const KxToggle*> (&control);
    return toggle != nullptr && toggle->getRadioGroupId() == 0;
}

bool ControlMappingManager::HandleKey (int keyCode, bool down)
{
    if (learnMode)
    {
        NorvaneMappingData part;
        const bool hasTarget = learnTarget.controlId != 0 && TargetControlPart (learnTarget.controlId, part);

        if (! hasTarget)
            return false;

        LearnMapping (part, [keyCode] (const NorvaneMapping& m) { return m.IsKey (keyCode); },
                      [&] { return std::make_unique<NorvaneMapping> (&core, keyCode, part); });

        if (learnOneShot)
        {
            // Learn mode goes off first, so that the two calls drive the control instead of
            // learning again. A latching toggle flips on the press and ignores the release;
            // another control goes to controller_max and back to controller_min.
            SetLearnMode (false);
            HandleKey (keyCode, true);
            HandleKey (keyCode, false);
        }

        return true;
    }

    // Not learning: every key mapping of this key drives its control, without curve.
    std::vector<NorvaneMappingData> hits;

    {
        const juce::ScopedLock sl (listLock);

        for (const auto& m : mappings)
            if (m->IsKey (keyCode))
                hits.push_back (m->GetData());
    }

    auto* panel = GetPanel();

    for (const auto& d : hits)
    {
        auto control = panel != nullptr ? panel->FindControlByName (d.controlName) : nullptr;

        if (control == nullptr)
            continue;

        double t = 0.0;

        if (IsLatchingToggle (*control))
        {
            // Flipping on the release as well would undo the press. On a press, a value of 0.5 or
            // more counts as on and gives 0, a lower one gives 1.
            if (! down)
                continue;

            t = control->GetValue() >= 0.5 ? 0.0 : 1.0;
        }
        else if (down)
        {
            heldKeys.addIfNotAlreadyThere (keyCode);
            t = 1.0;
        }
        else
        {
            heldKeys.removeAllInstancesOf (keyCode);
        }

        // Spreads t over the mapping's range: with a minimum of 0.2 and a maximum of 0.8, a press
        // gives 0.2 + 0.6 * 1 = 0.8 and a release gives 0.2.
        control->SetNormalizedValueThreadSafe (d.controller_min + (d.controller_max - d.controller_min) * t, true, true, true);
    }

    return ! hits.empty();
}

bool ControlMappingManager::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (HandleKey (key.getKeyCode(), true))
        return true;

    auto* module = core.module;

    if (module == nullptr)
        return false;

    const int modifierBits = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier;
    // The event may be handled after the key went up or the modifiers changed; the module then
    // receives 0 instead of 1.
    const bool stillDown = keyIsDown (key.getKeyCode())
                        && (key.getModifiers().getRawFlags() & modifierBits)
                               == (juce::ModifierKeys::currentModifiers.getRawFlags() & modifierBits);

    return module->Dispatch (nullptr, (int) KxModuleOpcode::KeyPressed, stillDown ? 1.0 : 0.0, 0, 0, 0, &key) != 0;
}

bool ControlMappingManager::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (isKeyDown)
        return false;

    bool used = false;

    for (int i = heldKeys.size(); --i >= 0;)
    {
        if (i >= heldKeys.size())
            continue;

        const int code = heldKeys[i];

        // HandleKey stands before used so that || cannot skip it: a release must reach its control
        // even when an earlier one was used.
        if (! keyIsDown (code))
            used = HandleKey (code, false) || used;
    }

    return used;
}

//==============================================================================
void ControlMappingManager::PaintLearnOverlay (juce::Graphics& g, KxComponent& control) const
{
    if (! learnMode || ! IsLearnable (control))
        return;

    const bool isTarget = control.GetName() == learnTarget.controlName;

    if (! isTarget && learnOneShot)
        return;

    juce::Rectangle<int> area;
    juce::Path path;
    const int shape = control.GetHighlightShape (&area, &path);

    if (shape == 2)
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setColour (juce::Colour (isTarget ? 0xff0000ffu : 0xff800080u).withAlpha (0.3f));

    if (shape == 1)
        g.fillPath (path);
    else
        g.fillRect (area);

    if (isTarget)
    {
        g.setColour (juce::Colours::white);

        if (shape == 1)
            g.strokePath (path, juce::PathStrokeType (1.0f));
        else
            g.drawRect (area.toFloat(), 1.0f);
    }

    g.setOpacity (1.0f);
    juce::Rectangle<int> labelArea;

    if (shape == 1)
    {
        const auto bounds = path.getBounds();
        // Centres a 50 by 25 label on the path's bounds. For a path at x 100 and 80 wide, the left
        // edge is 100 + 40 - 25 = 115, so the label spans 115 to 165 around 140.
        labelArea = { (int) bounds.getX() + (int) bounds.getWidth() / 2 - 25,
                      (int) bounds.getY() + (int) bounds.getHeight() / 2 - 12, 50, 25 };
    }
    else
    {
        // Leaves one pixel free on each side. Half the size is the limit, so a tiny area cannot
        // turn negative: for a width of 1, 1 / 2 is 0 and nothing is taken off.
        labelArea = area.reduced (juce::jmin (1, area.getWidth() / 2), juce::jmin (1, area.getHeight() / 2));
    }

    // A copy, so that drawing runs outside the lock.
    std::unique_ptr<NorvaneMapping> label;

    {
        const juce::ScopedLock sl (listLock);

        for (const auto& m : mappings)
        {
            // The first match is the mapping that LearnMapping would replace and UnlearnControl
            // would remove.
            if (m->IsForControl (control.GetName()))
            {
                label = std::make_unique<NorvaneMapping> (*m);
                break;
            }
        }
    }

    if (label != nullptr)
        label->DrawLabel (g, labelArea, isTarget);
}
