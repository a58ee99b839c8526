#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <vector>

#include "MyKeyboardComponent.h"
#include "MyMidiKeyboardState.h"
#include "gui/KxComponent.h"

class KxMidiMessageListener;

/** The on-screen keyboard control an engine creates (and the typing-keyboard window builds): it
    owns a keyboard state and the skinned keyboard drawn on it, and joins them to the engine both
    ways. Notes the user plays reach the engine as KeyboardNoteOn/KeyboardNoteOff and, with a MIDI
    listener, as MIDI messages; notes the engine queues are shown on the keys and echoed as
    KeyboardShowNoteOn/KeyboardShowNoteOff, never as played notes.

    Threads: QueueNoteOn, QueueNoteOff, QueueMidiBuffer, QueueAllNotesOff and SetNormalizedValue
    may be called from any thread, the audio thread included, and never allocate. Engine threads
    append to a preallocated ring under a lock that only they take (for the append): the message
    thread never takes it, so an engine thread never waits for the message thread here. The
    message thread's own notes go to a list of its own, after the ring's notes so far, so notes
    reach the engine in the order they reached the keyboard. The control's timer (every queuePollMs)
    takes both on the message thread and applies the notes. QueueAllNotesOff and
    SetNormalizedValue release at once when called on the message thread, and forget the notes
    queued before them that no tick has applied yet; called elsewhere, they follow those notes in
    the queue. Everything else is for
    the message thread.

    An engine may delete the keyboard from any notification it sends (KxComponent::EngineCall):
    the keyboard then tells the engine nothing more. */
class KxKeyboard : public juce::Component,
                   public KxComponent,
                   public juce::SettableTooltipClient,
                   public NorvaneKeyboardListener,
                   private juce::Timer
{
public:
    /** Queued notes beyond this many, between two applications, are dropped and counted; the
        first drops are logged. */
    static constexpr int queueCapacity = 4096;
    /** How often the message thread looks for notes queued from other threads. */
    static constexpr int queuePollMs = 20;
    /** The message thread's time, in every queuePollMs, that the timer's passes of all keyboards
        together may spend applying notes (an equal share each): the rest stays for everything
        else that runs there. */
    static constexpr double applyBudgetMs = 8.0;

    explicit KxKeyboard (KxCore* core, int orientation = 0);
    ~KxKeyboard() override;

    //==============================================================================
    // Any thread.
    void QueueNoteOn (int channel, int note, float velocity);
    void QueueNoteOff (int channel, int note, float velocity);
    /** Every note of the channel (<= 0: every channel) off, as played releases. Acts at once on
        the message thread. */
    void QueueAllNotesOff (int channel);
    /** The notes of a MIDI buffer within the MIDI range: note-ons with velocity above 0, note-offs
        and note-ons with velocity 0; the velocity is the byte / 127. */
    void QueueMidiBuffer (const juce::MidiBuffer& buffer);
    /** Notes dropped because the queue was full, since construction. */
    int GetDroppedNoteCount() const noexcept { return droppedTotal.load(); }

    //==============================================================================
    // Message thread.
    /** Both clamped to 0..127; a highest not above lowest becomes lowest + 1 (126..127 at the
        top). Filters only incoming MIDI; the keys shown follow it too. */
    void SetNoteRange (int lowest, int highest);
    int GetMidiRangeLowest() const noexcept { return midiLowest.load(); }
    int GetMidiRangeHighest() const noexcept { return midiHighest.load(); }
    /** White note, black note, separator, mouse-over, key-down, text, black-key text, scroll
        button background, scroll arrow, shadow (ARGB). */
    void SetColours (juce::uint32 whiteNote, juce::uint32 blackNote, juce::uint32 keySeparator, juce::uint32 mouseOver,
                     juce::uint32 keyDown, juce::uint32 textLabel, juce::uint32 blackKeyText,
                     juce::uint32 scrollButtonBackground, juce::uint32 scrollButtonArrow, juce::uint32 shadow);
    /** Binds "awsedftgyhujkolp" to note offsets 0..15. */
    void SetDefaultKeyBindings();
    /** Applies the notes waiting in the queue. */
    void ApplyQueuedNotes() { ApplyQueued (false); }
    void SetMidiListener (KxMidiMessageListener* listener) noexcept { midiListener = listener; }
    KxMidiMessageListener* GetMidiListener() const noexcept { return midiListener; }

    MyKeyboardComponent& GetKeyboard() noexcept { return keyboard; }
    MyMidiKeyboardState& GetState() noexcept { return state; }

    /** The velocity byte a queued or played note carries to the engine and to MIDI: 0..127. */
    static int VelocityByte (float velocity) noexcept;

    /** Any thread, no allocation. Every note of a MIDI buffer as (on, channel 1..16, note,
        velocity = byte / 127): note-ons with velocity above 0 are on, note-offs and note-ons
        with velocity 0 off; other messages are skipped. */
    template <class Use>
    static void ForEachMidiNote (const juce::MidiBuffer& buffer, Use&& use)
    {
        for (const auto metadata : buffer)
        {
            if (metadata.numBytes < 3 || metadata.data == nullptr)
                continue;

            const int status = metadata.data[0];
            const int type = status & 0xf0;

            if (type != 0x80 && type != 0x90)
                continue;

            const int velocityByte = metadata.data[2] & 0x7f;
            use (type == 0x90 && velocityByte > 0, (status & 0x0f) + 1, metadata.data[1] & 0x7f, (float) velocityByte / 127.0f);
        }
    }

    //==============================================================================
    // KxComponent.
    void handleAsyncUpdate() override;
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    void OnSkinUnloaded() override;
    /** The engine's skins of the "keyboard" type, by name. */
    juce::Uuid LookupSkinId (const juce::String& skinName) const override;
    void UnloadAndDelete() override;
    juce::String GetTypeName() const override { return "keyboard"; }
    /** The keyboard is played: it always takes the mouse. */
    bool InterceptsMouseClicks() const override { return true; }
    /** Any thread: every note off, then note value x 127 played on channel 1 as a queued note. */
    void SetNormalizedValue (double value, bool updateWidget, bool notifyModule, bool sendWidgetNotification) override;

    //==============================================================================
    void visibilityChanged() override;
    void resized() override;
    juce::String getTooltip() override { return GetValueText(); }

    // NorvaneKeyboardListener.
    void OnKeyboardNoteOn (MyMidiKeyboardState* source, int channel, int note, float velocity) override;
    void OnKeyboardNoteOff (MyMidiKeyboardState* source, int channel, int note, float velocity) override;

private:
    struct QueuedNote
    {
        enum Kind : juce::uint8 { noteOn, noteOff, allNotesOff };
        Kind kind;
        int channel;
        int note;
        float velocity;
    };

    /** Any thread: appends the notes, those beyond the capacity dropped and counted. */
    void Enqueue (const QueuedNote* notes, int count);
    void Signal();
    /** Message thread: the engine threads' notes, in order and at most that many, to the
        message thread's list, as far as it has room; how many moved. */
    int MoveRingToMessageThreadNotes (int most = queueCapacity + 1);
    /** Message thread: forgets every note of the channel (<= 0: every channel) queued so far, in
        the ring, the message thread's list and what a pass has yet to apply, so that none of
        them follows an all-notes-off that acts at once. */
    void DropQueuedNotes (int channel);
    /** Message thread: moves everything queued so far to applying, in the order it came. */
    void TakeQueued();
    /** Message thread. Budgeted, a pass stops once it has used this keyboard's share of
        applyBudgetMs and goes on where it stopped at the next tick; notes that keep coming
        meanwhile wait in the queue (or are dropped and counted when it is full). */
    void ApplyQueued (bool budgeted);
    void timerCallback() override;
    void SendToModule (int opcode, int a, int b, int c);
    void SendMidi (bool on, int channel, int note, float velocity);

    MyMidiKeyboardState state;
    MyKeyboardComponent keyboard;
    KxMidiMessageListener* midiListener = nullptr;
    bool applyingQueuedNoteOn = false;
    bool applyingQueuedNoteOff = false;
    bool applyingQueue = false;
    bool queuedDuringPass = false;   // message thread only
    size_t nextToApply = 0;          // message thread only: where a budgeted pass stopped in applying
    bool dropsLogged = false;        // message thread only
    std::atomic<int> midiLowest { 0 }, midiHighest { 127 };

    // Engine threads' notes: a ring of queueCapacity, written under engineThreadLock, read by
    // the message thread through the fifo alone.
    juce::CriticalSection engineThreadLock;
    juce::AbstractFifo fifo { queueCapacity + 1 };
    std::vector<QueuedNote> ring;
    // Message thread only; both keep their storage for life. The message thread's list takes
    // the ring's notes before each of its own, so it only ever holds notes older than the ring's.
    std::vector<QueuedNote> messageThreadNotes, applying;
    std::atomic<int> droppedTotal { 0 };
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (KxKeyboard)
};
