#include "KxKeyboard.h"

#include <algorithm>
#include <cmath>

#include "KxModule.h"
#include "PendingKeyboardNotes.h"
#include "controls/ControlOperations.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiThread.h"

namespace
{
// Keyboards alive in the process; each timer pass gets an equal share of the budget.
std::atomic<int> keyboardsAlive { 0 };
}

KxKeyboard::KxKeyboard (KxCore* owner, int orientation)
    : KxComponent (owner, this),
      keyboard (state, orientation),
      ring ((size_t) queueCapacity + 1)
{
    keyboardsAlive.fetch_add (1, std::memory_order_relaxed);
    messageThreadNotes.reserve ((size_t) queueCapacity);
    applying.reserve ((size_t) queueCapacity * 2);

    addAndMakeVisible (keyboard);
    setWantsKeyboardFocus (false);
    keyboard.ClearKeyPresses();
    state.addListener (&keyboard);
    keyboard.SetKeyboardListener (this);
    startTimer (queuePollMs);
}

KxKeyboard::~KxKeyboard()
{
    // Engine threads may hold the keyboard until it has left the table.
    RetireFromEngineThreads();
    stopTimer();
    keyboardsAlive.fetch_sub (1, std::memory_order_relaxed);
    cancelPendingUpdate();
    keyboard.SetKeyboardListener (nullptr);
    state.removeListener (&keyboard);
}

//==============================================================================
int KxKeyboard::VelocityByte (float velocity) noexcept
{
    return juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
}

void KxKeyboard::Enqueue (const QueuedNote* notes, int count)
{
    if (count <= 0)
        return;

    int taken = 0;

    if (IsGuiThread())
    {
        // What engine threads queued so far goes first: a note placed here for an engine thread
        // (it waited for the control table) follows that thread's earlier notes, and the ones it
        // sends later land in the ring behind it.
        MoveRingToMessageThreadNotes();

        // Within the reserved storage: no allocation.
        taken = juce::jmin (count, queueCapacity - (int) messageThreadNotes.size());
        messageThreadNotes.insert (messageThreadNotes.end(), notes, notes + taken);

        // Notes the engine queues from inside a notification of the running pass are taken by
        // that pass.
        if (applyingQueue)
            queuedDuringPass = true;
    }
    else
    {
        const juce::ScopedLock sl (engineThreadLock);
        const auto write = fifo.write (count);
        write.forEach ([&] (int index) { ring[(size_t) index] = notes[taken++]; });
    }

    if (taken < count)
        droppedTotal.fetch_add (count - taken);

    Signal();
}

int KxKeyboard::MoveRingToMessageThreadNotes (int most)
{
    // Within the message thread's list, so that one pass applies at most two queues' worth of
    // notes. Only beyond that, when notes are being dropped anyway, can a later note overtake.
    const int room = queueCapacity - (int) messageThreadNotes.size();
    const auto read = fifo.read (juce::jmin (room, most, fifo.getNumReady()));
    read.forEach ([this] (int index) { messageThreadNotes.push_back (ring[(size_t) index]); });
    return read.blockSize1 + read.blockSize2;
}

void KxKeyboard::DropQueuedNotes (int channel)
{
    const auto ofChannel = [channel] (const QueuedNote& n) { return channel <= 0 || n.channel == channel; };
    const auto drop = [&ofChannel] (std::vector<QueuedNote>& notes, size_t from)
    {
        notes.erase (std::remove_if (notes.begin() + (std::ptrdiff_t) from, notes.end(), ofChannel), notes.end());
    };

    // A pass running now (the engine asked from one of its notifications) goes on after the
    // notes it has shown.
    drop (applying, juce::jmin (nextToApply, applying.size()));
    drop (messageThreadNotes, 0);

    // Only what engine threads queued before now: the notes they add meanwhile follow the
    // release. Notes of other channels that find no room are dropped and counted.
    for (int older = fifo.getNumReady(); older > 0;)
    {
        const int moved = MoveRingToMessageThreadNotes (older);
        older -= moved;
        drop (messageThreadNotes, 0);

        if (moved == 0)
        {
            fifo.finishedRead (older);
            droppedTotal.fetch_add (older);
            break;
        }
    }
}

void KxKeyboard::TakeQueued()
{
    pending.store (false, std::memory_order_relaxed);
    applying.clear();

    // The message thread's list holds only notes that reached the keyboard before everything
    // still in the ring (see Enqueue).
    applying.insert (applying.end(), messageThreadNotes.begin(), messageThreadNotes.end());
    messageThreadNotes.clear();

    const auto read = fifo.read (fifo.getNumReady());
    read.forEach ([this] (int index) { applying.push_back (ring[(size_t) index]); });
}

void KxKeyboard::Signal()
{
    // Nothing is posted, even on the message thread: an engine queues notes from inside the
    // audio callback too, which may run there, and posting may allocate. The timer looks.
    pending.store (true, std::memory_order_release);
}

void KxKeyboard::QueueNoteOn (int channel, int note, float velocity)
{
    const QueuedNote n { QueuedNote::noteOn, channel, note, velocity };
    Enqueue (&n, 1);
}

void KxKeyboard::QueueNoteOff (int channel, int note, float velocity)
{
    const QueuedNote n { QueuedNote::noteOff, channel, note, velocity };
    Enqueue (&n, 1);
}

void KxKeyboard::QueueAllNotesOff (int channel)
{
    // Listeners, repaints and the engine's note-offs belong on the message thread.
    if (IsGuiThread())
    {
        DropQueuedNotes (channel);
        state.allNotesOff (channel);
        return;
    }

    const QueuedNote n { QueuedNote::allNotesOff, channel, 0, 0.0f };
    Enqueue (&n, 1);
}

void KxKeyboard::QueueMidiBuffer (const juce::MidiBuffer& buffer)
{
    const int lowest = midiLowest.load (std::memory_order_relaxed);
    const int highest = midiHighest.load (std::memory_order_relaxed);

    // Collected in small batches on the stack, so the lock is taken once per batch.
    constexpr int batchSize = 64;
    QueuedNote batch[batchSize];
    int count = 0;

    ForEachMidiNote (buffer, [&] (bool on, int channel, int note, float velocity)
    {
        if (note < lowest || note > highest)
            return;

        batch[count++] = { on ? QueuedNote::noteOn : QueuedNote::noteOff, channel, note, velocity };

        if (count == batchSize)
        {
            Enqueue (batch, count);
            count = 0;
        }
    });

    Enqueue (batch, count);
}

void KxKeyboard::SetNormalizedValue (double value, bool, bool, bool)
{
    if (std::isnan (value))
        return;

    value = juce::jlimit (0.0, 1.0, value);
    const QueuedNote notes[] = { { QueuedNote::allNotesOff, 0, 0, 0.0f },
                                 { QueuedNote::noteOn, 1, (int) (value * 127.0), 1.0f } };

    if (IsGuiThread())
    {
        DropQueuedNotes (0);
        state.allNotesOff (0);
        Enqueue (notes + 1, 1);
        return;
    }

    Enqueue (notes, 2);
}

//==============================================================================
void KxKeyboard::handleAsyncUpdate()
{
    KxComponent::handleAsyncUpdate();
    ApplyQueued (true);
}

void KxKeyboard::timerCallback()
{
    // Notes engine threads sent while the control table was busy, for any keyboard.
    if (auto* core = GetCore())
        core->pendingKeyboardNotes->Place (core);

    if (pending.load (std::memory_order_acquire))
        ApplyQueued (true);
}

void KxKeyboard::ApplyQueued (bool budgeted)
{
    // A note applied below may make the engine queue more from here: the running pass takes them.
    if (applyingQueue || IsRetired())
        return;

    // Engine threads that queue notes faster than the message thread applies them would otherwise
    // keep every tick busy beyond its period: the timer's messages would never let up, and
    // nothing else would run there again (a host's own work, a user's clicks).
    const double started = juce::Time::getMillisecondCounterHiRes();
    const double budgetMs = applyBudgetMs / juce::jmax (1, keyboardsAlive.load (std::memory_order_relaxed));

    applyingQueue = true;
    bool outOfBudget = false;

    // One batch, and then only what this pass itself made the engine queue: notes that other
    // threads keep queueing meanwhile wait for the next tick, so they cannot hold this thread.
    // An engine that deletes the keyboard from a notification (see EngineCall) ends the pass:
    // the keyboard lives on until the message loop runs again, but tells the engine no more.
    for (bool more = true; more && ! IsRetired();)
    {
        queuedDuringPass = false;

        // What a budgeted pass left goes first, and then the queue.
        const bool resumed = nextToApply < applying.size();

        if (! resumed)
        {
            TakeQueued();
            nextToApply = 0;
        }

        // Once: an engine that keeps flooding the queue would otherwise fill the log every tick.
        if (! dropsLogged && droppedTotal.load() > 0)
        {
            dropsLogged = true;
            juce::Logger::writeToLog ("Keyboard " + GetName() + ": note queue full, " + juce::String (droppedTotal.load())
                                      + " notes dropped (later drops are counted, not logged)");
        }

        while (nextToApply < applying.size())
        {
            const auto n = applying[nextToApply++];

            switch (n.kind)
            {
                case QueuedNote::noteOn:
                    applyingQueuedNoteOn = true;
                    state.noteOn (n.channel, n.note, n.velocity);
                    applyingQueuedNoteOn = false;
                    SendToModule ((int) KxModuleOpcode::KeyboardShowNoteOn, n.note, VelocityByte (n.velocity), n.channel);
                    break;

                case QueuedNote::noteOff:
                    applyingQueuedNoteOff = true;
                    state.noteOff (n.channel, n.note, n.velocity);
                    applyingQueuedNoteOff = false;
                    SendToModule ((int) KxModuleOpcode::KeyboardShowNoteOff, n.note, VelocityByte (n.velocity), n.channel);
                    break;

                case QueuedNote::allNotesOff:
                    state.allNotesOff (n.channel);
                    break;
            }

            if (IsRetired())
                break;

            if (budgeted && juce::Time::getMillisecondCounterHiRes() - started >= budgetMs)
            {
                outOfBudget = true;
                break;
            }
        }

        more = (queuedDuringPass || resumed) && ! outOfBudget;
    }

    if (nextToApply < applying.size() && ! IsRetired())
    {
        Signal();   // the rest at the next tick
    }
    else
    {
        applying.clear();
        nextToApply = 0;
    }

    applyingQueue = false;
}

void KxKeyboard::SendToModule (int opcode, int a, int b, int c)
{
    auto* core = GetCore();

    // Once the engine deleted the keyboard its record may be gone too.
    if (core == nullptr || core->module == nullptr || IsRetired())
        return;

    const EngineCall call (*this);
    core->module->Dispatch (moduleControl, opcode, 0.0, a, b, c, nullptr);
}

void KxKeyboard::SendMidi (bool on, int channel, int note, float velocity)
{
    // A channel outside 1..16 has no status byte of its own.
    if (midiListener == nullptr || channel < 1 || channel > 16 || ! juce::isPositiveAndBelow (note, 128))
        return;

    const auto status = (juce::uint8) ((on ? 0x90 : 0x80) + channel - 1);
    midiListener->OnMidiMessage (juce::MidiMessage (status, (juce::uint8) note, (juce::uint8) VelocityByte (velocity)));
}

void KxKeyboard::OnKeyboardNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity)
{
    // A queued note is the engine's own: not echoed back as played.
    if (applyingQueuedNoteOn)
    {
        applyingQueuedNoteOn = false;
        return;
    }

    SendMidi (true, channel, note, velocity);
    SendToModule ((int) KxModuleOpcode::KeyboardNoteOn, note, 0, 0);
}

void KxKeyboard::OnKeyboardNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity)
{
    if (applyingQueuedNoteOff)
    {
        applyingQueuedNoteOff = false;
        return;
    }

    SendMidi (false, channel, note, velocity);
    SendToModule ((int) KxModuleOpcode::KeyboardNoteOff, note, 0, 0);
}

//==============================================================================
void KxKeyboard::SetNoteRange (int lowest, int highest)
{
    lowest = juce::jlimit (0, 127, lowest);
    highest = juce::jlimit (0, 127, highest);

    if (highest <= lowest)
    {
        highest = lowest + 1;

        if (highest == 128)
        {
            lowest = 126;
            highest = 127;
        }
    }

    midiLowest.store (lowest);
    midiHighest.store (highest);

    if (keyboard.getRangeStart() != lowest || keyboard.getRangeEnd() != highest)
        keyboard.setAvailableRange (lowest, highest);
}

void KxKeyboard::SetColours (juce::uint32 whiteNote, juce::uint32 blackNote, juce::uint32 keySeparator, juce::uint32 mouseOver,
                             juce::uint32 keyDown, juce::uint32 textLabel, juce::uint32 blackKeyText,
                             juce::uint32 scrollButtonBackground, juce::uint32 scrollButtonArrow, juce::uint32 shadow)
{
    using Ids = MyMidiKeyboardComponent;
    keyboard.setColour (Ids::whiteNoteColourId, juce::Colour (whiteNote));
    keyboard.setColour (Ids::blackNoteColourId, juce::Colour (blackNote));
    keyboard.setColour (Ids::keySeparatorLineColourId, juce::Colour (keySeparator));
    keyboard.setColour (Ids::mouseOverKeyOverlayColourId, juce::Colour (mouseOver));
    keyboard.setColour (Ids::keyDownOverlayColourId, juce::Colour (keyDown));
    keyboard.setColour (Ids::textLabelColourId, juce::Colour (textLabel));
    keyboard.setColour (Ids::upDownButtonBackgroundColourId, juce::Colour (scrollButtonBackground));
    keyboard.setColour (Ids::upDownButtonArrowColourId, juce::Colour (scrollButtonArrow));
    keyboard.setColour (Ids::shadowColourId, juce::Colour (shadow));
    keyboard.SetBlackKeyTextColour (juce::Colour (blackKeyText));
    repaint();
}

void KxKeyboard::SetDefaultKeyBindings()
{
    const char* const keys = "awsedftgyhujkolp";

    for (int i = 0; keys[i] != 0; ++i)
        keyboard.SetKeyPressForNote (juce::KeyPress (keys[i], 0, 0), i);
}

//==============================================================================
void KxKeyboard::LoadSkinImages (ControlSkin& loadedSkin)
{
    keyboard.LoadSkin (loadedSkin);
}

juce::Uuid KxKeyboard::LookupSkinId (const juce::String& skinName) const
{
    return ControlOperations::LookupSkinIdFor (*this, skinName);
}

void KxKeyboard::UnloadAndDelete()
{
    UnloadSkin();
    Destroy (this);
}

void KxKeyboard::OnSkinUnloaded()
{
    // The key images hold uses of the skin's image resources.
    keyboard.ClearKeyImages();
    keyboard.repaint();
}

void KxKeyboard::visibilityChanged()
{
    if (isVisible())
    {
        if (! HasSkin() && GetCurrentSkinName().isNotEmpty())
            SetSkinByName (GetCurrentSkinName());
    }
    else if (HasSkin() && KxPrefs::GetInstance()->bUnloadSkinsWhenControlsAreHidden)
    {
        UnloadSkin();
    }
}

void KxKeyboard::resized()
{
    keyboard.setBounds (getLocalBounds());
}
