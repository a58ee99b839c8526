/*
 * Plays a polyphonic synth one sample at a time and keeps its panel, undo history and saved state
 * in step with it. In ProcessSample the audio thread takes over changed settings, turns keyboard
 * and MIDI events into NoteOn and NoteOff, sums RenderVoice over the active voices and mixes the
 * audio input under the result. Init, OnTimer and Shutdown do the host and panel work, and
 * Dispatch answers state queries and host events. Settings pass between the two sides as atomics,
 * and a panic as a flag. Volume has several writers, so the timer compares it with the last
 * recorded and last shown values.
 */
#include "DemoEngine.h"
#include "DemoNames.h"

#include <functional>
#include <thread>
#include <utility>

#include <cmath>
#include <cstring>
#include <new>

// The build this library reports; a second packing of the engine is compiled as build 2.
#ifndef VELMAR_DEMO_ENGINE_BUILD
 #define VELMAR_DEMO_ENGINE_BUILD 1
#endif

namespace
{
    // Exponential curves never quite reach their goal: this is the distance at which decay becomes
    // sustain and a released voice goes idle.
    constexpr double silenceThreshold = 1.0e-4;
    constexpr double voiceGain = 0.6;       // the host takes engine output down by 5

    // Smooths the saw's jump over one sample so it aliases far less than a naive ramp.
    double polyBlep (double t, double dt)
    {
        // Both t and dt are fractions of a cycle. The correction runs from -1 to 0 in the sample
        // after the jump and from 0 to 1 in the sample before it: with dt 0.02, t 0.01 gives -0.25
        // and t 0.99 gives 0.25. A dt of 0 enters neither branch, so nothing is divided by it.
        if (t < dt)
        {
            t /= dt;
            return t + t - t * t - 1.0;
        }

        if (t > 1.0 - dt)
        {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }

        return 0.0;
    }
}

DemoEngine::DemoEngine (KxHost& h) : host (h)
{
    if (host.sampleRate > 0.0)
        sampleRate = host.sampleRate;

    // The shared and the applied values start out equal, so the first ProcessSample sees no
    // change.
    for (int i = 0; i < DemoEngineProbe::numKnobs; ++i)
    {
        knobValues[i].store (DemoEngineProbe::knobs[i].def);
        appliedKnobValues[i] = DemoEngineProbe::knobs[i].def;
    }

    for (int i = 0; i < DemoEngineProbe::numControls; ++i)
    {
        controlValues[i].store (DemoEngineProbe::controls[i].def);
        appliedControlValues[i] = DemoEngineProbe::controls[i].def;
    }

    // Needed here because ApplyKnobParameters recalculates only after a change. It must follow the
    // loop over the knobs, whose values it divides by.
    UpdateCoefficients();
}

DemoEngine::~DemoEngine() = default;

void DemoEngine::Init()
{
    ++counters.initCalls;

    // Where the host keeps this product's files, and a line in its log.
    host.QueryHost (4, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, counters.dataFolder);
    host.QueryHost (3, 0, 0, 0, 0, 0, 0, "Demo engine ready", 0, 0, nullptr);
    const auto buildLine = DemoEngineProbe::buildLinePrefix + juce::String (VELMAR_DEMO_ENGINE_BUILD);
    host.QueryHost (3, 0, 0, 0, 0, 0, 0, buildLine.toRawUTF8(), 0, 0, nullptr);

    // The panel's designed size.
    host.SetInitialSize (panelWidth, panelHeight);

    BuildPanel();

    // The panel refresh timer: ticks on the host's message thread.
    host.StartTimer (0, 250);

    // One more start on this machine, for every instance to see.
    ReadStarts();
    // Adds to the count ReadStarts has just taken, where a missing property counts as 0, so the
    // first start stores 1. The second ReadStarts takes the stored value back and logs it.
    host.SetPluginProperty (DemoEngineProbe::startsProperty, juce::var (counters.startsSeen + 1));
    ReadStarts();
    // The history starts from the volume as it is now, so the first timer tick has no step to
    // record.
    volumeInHistory = volume.load();

    ownTimer.startTimer (DemoEngineProbe::ownTimerIntervalMs);

    // The engine owns the page and the host gets only a pointer, so Shutdown has to take it off
    // the host's list before destroying it.
    prefPage = std::make_unique<DemoPrefPage> (volume);
    host.AddPreferencePage (prefPage.get());
}

void DemoEngine::Shutdown()
{
    ++counters.shutdownCalls;
    // Both timers stop first, so no tick works on a panel or settings page that is being taken
    // down.
    host.StopTimer (0);
    ownTimer.stopTimer();
    SilenceAll();
    RemovePanel();

    if (prefPage != nullptr)
    {
        host.RemovePreferencePage (prefPage.get());
        prefPage.reset();
    }
}

// The parameter hides the member level, which holds the Level slider's value. The host's level is
// only noted in the counters and doesn't change the sound.
void DemoEngine::SetHostLevel (int level)
{
    ++counters.setHostLevelCalls;
    counters.lastHostLevel = level;
}

void DemoEngine::ReadStarts()
{
    const auto starts = host.GetPluginProperty (DemoEngineProbe::startsProperty);
    counters.startsSeen = starts.isInt() ? (int) starts : 0;

    const auto line = "Demo engine: started " + juce::String (counters.startsSeen) + " times on this machine";
    host.QueryHost (3, 0, 0, 0, 0, 0, 0, line.toRawUTF8(), 0, 0, nullptr);
}

void DemoEngine::RecordVolumeChange()
{
    // The audio thread sets the volume from MIDI; the step is recorded here, on the message thread.
    const double now = volume.load();

    // Called from the 250 ms timer, so a run of changes between two ticks becomes one step: 1.0 to
    // 0.8 to 0.5 is recorded as 1.0 to 0.5.
    if (now == volumeInHistory)
        return;

    if (host.AddModuleUndoValue (DemoEngineProbe::volumeUndoKey, DemoEngineProbe::volumeUndoName, volumeInHistory, now))
        ++counters.undoStepsRecorded;

    // Moves on even when the host took no step, so the same change isn't offered again at each
    // tick.
    volumeInHistory = now;
}

void DemoEngine::FollowVolumeOnKnob()
{
    // MIDI, presets, undo and the settings page change the volume too.
    const double now = volume.load();

    // Compares with the value last sent, so an unchanged volume costs no call to the host.
    if (panelIds.volumeKnob == 0 || now == volumeOnKnob)
        return;

    host.SetControlValue (panelIds.volumeKnob, now, false);
    volumeOnKnob = now;
}

void DemoEngine::ApplyUndoState (const char* key, double value, const void*)
{
    if (key == nullptr || std::strcmp (key, DemoEngineProbe::volumeUndoKey) != 0)
        return;

    if (std::isfinite (value) && value >= 0.0 && value <= 4.0)
    {
        volume.store (value);
        // Moves the history along with the volume; otherwise the next tick would record the undo
        // itself as a new step.
        volumeInHistory = value;
        ++counters.undoStatesApplied;
    }
}

void DemoEngine::SetSampleRate (double rate, int blockSize)
{
    ++counters.setSampleRateCalls;
    counters.lastSampleRate = rate;
    counters.lastBlockSize = blockSize;

    // A rate of 0 or less is counted but not used, as the coefficients divide by it.
    if (rate > 0.0)
    {
        sampleRate = rate;
        sound.SetSampleRate (rate);
        UpdateCoefficients();
    }
}

void DemoEngine::UpdateCoefficients()
{
    using namespace DemoEngineProbe;

    // Attack is linear, from 0 to 1 in the knob's time: 0.01 s at 48 kHz is a step of 1/480. Decay
    // and release are exponential, and their times are time constants: after one of them about 37%
    // of the distance is left.
    attackStep = 1.0 / (appliedKnobValues[attackKnob] * sampleRate);
    decayFactor = std::exp (-1.0 / (decaySeconds * sampleRate));
    releaseFactor = std::exp (-1.0 / (appliedKnobValues[releaseKnob] * sampleRate));

    // Fully open is no filter at all, so the default sound is the plain saw.
    const double cutoff = appliedKnobValues[cutoffKnob];
    // RenderVoice bypasses the filter on this flag, since even the highest coefficient would still
    // dull the wave a little.
    filterOpen = cutoff >= knobs[cutoffKnob].max;
    // One-pole low-pass coefficient, between 0 and 1: 1000 Hz at 48 kHz gives about 0.123. The
    // cutoff is held to 0.45 of the sample rate.
    cutoffCoefficient = 1.0 - std::exp (-juce::MathConstants<double>::twoPi * juce::jmin (cutoff, 0.45 * sampleRate) / sampleRate);
    // The Tune knob is in cents: 1200 gives 2.0 and 100 gives about 1.0595.
    tuneRatio = std::pow (2.0, appliedKnobValues[tuneKnob] / 1200.0);
}

namespace
{
    /** Takes the values set since the audio thread last looked; true when any changed. */
    bool TakeChangedValues (std::atomic<double>* values, double* applied, int count)
    {
        bool changed = false;

        // Goes through the whole array even after finding a change, so values set together are
        // taken in one pass.
        for (int i = 0; i < count; ++i)
        {
            const double value = values[i].load (std::memory_order_relaxed);

            if (value != applied[i])
            {
                applied[i] = value;
                changed = true;
            }
        }

        return changed;
    }
}

// Runs on every sample, so the costly exp and pow calls are kept for the samples where a knob has
// moved.
void DemoEngine::ApplyKnobParameters()
{
    if (TakeChangedValues (knobValues, appliedKnobValues, DemoEngineProbe::numKnobs))
        UpdateCoefficients();
}

void DemoEngine::ApplyControlParameters()
{
    using namespace DemoEngineProbe;

    if (! TakeChangedValues (controlValues, appliedControlValues, numControls))
        return;

    level = appliedControlValues[levelSlider];
    wave = (int) appliedControlValues[waveSwitch];
    // The toggle halves the frequency, one octave down.
    octaveRatio = appliedControlValues[octaveToggle] >= 0.5 ? 0.5 : 1.0;
}

// Serves knobs and controls alike: the state needs ids, controls and values arrays of at least
// count entries. The record pointers it hands out point into the engine and are valid only while
// it lives.
template <typename State, int count>
int DemoEngine::ReadValues (State* state, const int (&ids)[count], ValueRecord (&records)[count], const std::atomic<double> (&values)[count])
{
    if (state == nullptr)
        return 0;

    for (int i = 0; i < count; ++i)
    {
        state->ids[i] = ids[i];
        state->controls[i] = &records[i];
        state->values[i] = values[i].load();
    }

    return 1;
}

// Queries come first and return before the counting below, so dispatchCounts holds only opcodes
// that got past them. Where a query gives its answer through p, p must point at writable memory of
// the matching type, despite the const.
int DemoEngine::Dispatch (KxModuleControl* control, int opcode, double, int a, int b, int c, const void* p)
{
    if (opcode == DemoEngineProbe::readSound)
        return sound.Probe (a, p);

    if (opcode == DemoKeyboardProbe::readKeyboard)
        return keyboard.Probe (const_cast<void*> (p));

    // An event the keyboard takes ends here: it is neither counted nor seen by the branches below.
    if (keyboard.Take (control, opcode, a))
        return 0;

    if (opcode == DemoEngineProbe::readCounters)
    {
        if (p == nullptr)
            return 0;

        // A copy, so that the voice count and the volume can be filled in without touching the
        // running counters.
        auto snapshot = counters;
        snapshot.activeVoices = 0;

        for (const auto& voice : voices)
            if (voice.stage != Stage::idle)
                ++snapshot.activeVoices;

        snapshot.volume = volume.load();
        std::memcpy (const_cast<void*> (p), &snapshot, sizeof (snapshot));
        return 1;
    }

    if (opcode == DemoEngineProbe::requestOversampling)
    {
        host.SetOversampling (a);
        return 1;
    }

    if (opcode == DemoEngineProbe::readKnobs)
        return ReadValues (static_cast<DemoEngineProbe::KnobState*> (const_cast<void*> (p)), knobIds, knobRecords, knobValues);

    if (opcode == DemoEngineProbe::readControls)
        return ReadValues (static_cast<DemoEngineProbe::ControlState*> (const_cast<void*> (p)), controlIds, controlRecords, controlValues);

    if (opcode == DemoImagesProbe::readIds)
        return images.Read (p);
    if (opcode == DemoEngineProbe::readCurvePanel)
        return curvePanel.Probe (p);
    if (opcode == DemoDisplaysProbe::readDisplays)
        return displays.Probe (p);
    if (opcode == DemoPlatterProbe::readPlatter)
        return jacks.ReadPlatter (a, const_cast<void*> (p));
    if (opcode == DemoEngineProbe::readJacks)
        return jacks.Read (const_cast<void*> (p));

    if (opcode == DemoEngineProbe::readPanelIds)
    {
        if (p == nullptr)
            return 0;

        std::memcpy (const_cast<void*> (p), &panelIds, sizeof (panelIds));
        return 1;
    }

    if (opcode == DemoEngineProbe::selectLayout)
    {
        host.SelectLayout (static_cast<const char*> (p));
        return 1;
    }

    if (opcode == DemoEngineProbe::showPage)
    {
        host.ShowContainerGroup (panelIds.pages, static_cast<const char*> (p));
        return 1;
    }

    if (opcode == DemoEnvelopeProbe::readEnvelope)
        return envelope.Read (const_cast<void*> (p), knobValues[DemoEngineProbe::attackKnob].load(),
                              knobValues[DemoEngineProbe::releaseKnob].load());

    if (opcode == DemoEngineProbe::handOutObjects)
        return HandOutObjects (p);

    if (opcode == DemoEngineProbe::takeBackObjects)
        return TakeBackObjects (p);

    // The range check protects the array index, since opcodes outside it can arrive as well.
    if (juce::isPositiveAndBelow (opcode, DemoEngineProbe::numOpcodes))
        ++counters.dispatchCounts[opcode];

    if (opcode == KxModuleOpcode::PluginPropertiesChanged)
        ReadStarts();

    if (opcode == KxModuleOpcode::EnvelopeChanged)
        TakeEnvelopeEdit (control, p);
    // A loaded state can change the curve without a mouse event, so the table is read again here.
    if (opcode == KxModuleOpcode::EndStateLoad)
        curvePanel.ReadCurve();

    if (opcode == KxModuleOpcode::EditorResized)
    {
        counters.lastEditorWidth = b;
        counters.lastEditorHeight = c;
    }

    // Panic may come from the message thread while the audio thread renders: the audio thread
    // silences the voices itself at its next sample.
    if (opcode == KxModuleOpcode::Panic)
        panicRequested.store (true, std::memory_order_release);

    return 0;
}

void DemoEngine::OnTimer (int id)
{
    // Only the first maxTimerIds ids are kept, while the count goes on, so it may exceed the
    // number of stored ids.
    if (counters.timerCallCount < DemoEngineProbe::maxTimerIds)
        counters.timerIds[counters.timerCallCount] = id;

    ++counters.timerCallCount;
    counters.lastTimerThread = std::hash<std::thread::id>() (std::this_thread::get_id());

    if (id == 0)
    {
        // The exchange takes the request and clears it in one step, so one request opens the box
        // once.
        if (aboutRequested.exchange (false))
            host.ShowAboutBox();

        RecordVolumeChange();
        FollowVolumeOnKnob();

        if (prefPage != nullptr)
            prefPage->Follow();

        envelope.Follow (knobValues[DemoEngineProbe::attackKnob].load(), knobValues[DemoEngineProbe::releaseKnob].load());
        jacks.ShowVoiceLevels (numVoices);
    }
}

void DemoEngine::TakeEnvelopeEdit (KxModuleControl* control, const void* record)
{
    using namespace DemoEngineProbe;
    // Sized for all knobs so that the knob numbers can serve as indexes; only attack and release
    // are used.
    double times[numKnobs] {};

    if (! envelope.TakeEdit (control, record, times[attackKnob], times[releaseKnob]))
        return;

    // The knob records keep the values in range; the knobs show them and tell the host.
    for (const auto knob : { attackKnob, releaseKnob })
    {
        knobRecords[knob].SetValue (times[knob], false, true, false);

        // Sends the value read back from knobValues, not the edited time, so the knob shows what
        // the record accepted.
        if (knobIds[knob] != 0)
            host.SetControlValue (knobIds[knob], knobValues[knob].load(), true);
    }
}

int DemoEngine::HandOutObjects (const void* p)
{
    if (p == nullptr)
        return 0;

    auto* object = new juce::DynamicObject();
    object->setProperty ("text", juce::String());
    handedOut = object;

    // Must be a constructed SharedObjects: its members are assigned to, not built in place.
    auto& objects = *static_cast<DemoEngineProbe::SharedObjects*> (const_cast<void*> (p));
    objects.text = juce::String();
    // The var holds a counted reference, which keeps the object alive until TakeBackObjects moves
    // it out.
    objects.value = juce::var (object);
    return 1;
}

int DemoEngine::TakeBackObjects (const void* p)
{
    if (p == nullptr)
        return 0;

    auto& objects = *static_cast<DemoEngineProbe::SharedObjects*> (const_cast<void*> (p));
    // Moving both out empties the caller's struct, so what it held is released on this side when
    // these locals go.
    const auto text = std::move (objects.text);
    const auto value = std::move (objects.value);

    // Passes only if the very object handed out comes back with its text property still an empty
    // string. A second call without a new hand-out returns 0, as handedOut is cleared below.
    const bool same = text.isEmpty() && handedOut != nullptr && value.getDynamicObject() == handedOut
                      && value["text"].isString() && value["text"].toString().isEmpty();
    handedOut = nullptr;
    return same ? 1 : 0;
}

void DemoEngine::OwnTimerTicked()
{
    // One tick is enough, so the timer stops itself first.
    ownTimer.stopTimer();

    // Asks without creating a manager; if there is none, the tick counts as off the message
    // thread.
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = messageManager != nullptr && messageManager->isThisTheMessageThread();

    ++counters.ownTimerTicks;
    counters.ownTimerThread = std::hash<std::thread::id>() (std::this_thread::get_id());
    counters.ownTimerOnMessageThread = onMessageThread;

    host.QueryHost (3, 0, 0, 0, 0, 0, 0,
                    onMessageThread ? DemoEngineProbe::ownTimerOnMessageThreadLine
                                    : DemoEngineProbe::ownTimerOffMessageThreadLine,
                    0, 0, nullptr);
}

const void* DemoEngine::GetState (int* size)
{
    const double current = volume.load();
    // One version byte, then the volume as a raw double, copied with memcpy because offset 1 isn't
    // aligned for one. Nothing else is in the blob. The returned pointer is to a member, so the
    // next GetState overwrites it and the caller mustn't free it.
    stateBlob[0] = stateVersion;
    std::memcpy (stateBlob + 1, &current, sizeof (current));

    if (size != nullptr)
        *size = stateSize;

    return stateBlob;
}

void DemoEngine::SetState (const void* data, int size)
{
    // Anything but a whole blob of this version leaves the state as it is.
    if (data == nullptr || size != stateSize)
        return;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    // Any change to the blob's layout needs a new stateVersion, or old data would be read as the
    // new layout.
    if (bytes[0] != stateVersion)
        return;

    double newVolume = 0.0;
    std::memcpy (&newVolume, bytes + 1, sizeof (newVolume));

    // A loaded state is no edit: the history starts from it.
    if (std::isfinite (newVolume) && newVolume >= 0.0 && newVolume <= 4.0)
    {
        volume.store (newVolume);
        volumeInHistory = newVolume;
    }
}

void DemoEngine::ProcessSample()
{
    ++counters.processSampleCalls;

    // The plain load keeps the usual sample cheap, and the exchange clears the flag so one panic
    // silences once. Coming before the events, it leaves notes that start on this same sample
    // alone.
    if (panicRequested.load (std::memory_order_acquire) && panicRequested.exchange (false))
        SilenceAll();

    // Settings are taken before notes and rendering, so a change is heard from this sample on.
    ApplyKnobParameters();
    ApplyControlParameters();
    jacks.Advance (sampleRate);

    // TakeShape writes the new decay time and sustain level straight into the members; the decay
    // factor then has to be worked out again.
    if (envelope.TakeShape (decaySeconds, sustainLevel))
        UpdateCoefficients();

    // Notes from the panel's keyboard play on channel 0 at one fixed velocity.
    keyboard.TakePlayed ([this] (int note, bool on)
    {
        if (on)
            NoteOn (0, note, DemoKeyboardProbe::velocity);
        else
            NoteOff (0, note);
    });

    if (auto* midi = host.GetSampleMidi())
    {
        // Events are handled before the voices are rendered, so a note sounds from the very sample
        // its event belongs to.
        for (const auto metadata : *midi)
            HandleMidi (metadata.data, metadata.numBytes);

        keyboard.Show (*midi);
    }

    double out = 0.0;
    int sounding = 0;

    for (int i = 0; i < numVoices; ++i)
    {
        if (voices[i].stage != Stage::idle)
        {
            out += RenderVoice (voices[i]);
            ++sounding;
        }

        // Idle voices report as well, so one that has just ended shows 0 and not its last level.
        jacks.SetVoiceLevel (i, voices[i].level);
    }

    out *= level * volume.load (std::memory_order_relaxed);
    out = sound.Process (out);
    // Measured before the input is mixed in, so the meter shows the synth alone.
    displays.AfterSample (out, sounding);

    // The audio input passes straight through, mixed under the synth.
    double inLeft = 0.0, inRight = 0.0;
    host.GetAudioInput (0, &inLeft, &inRight);
    host.SetAudioOutput (0, out + inLeft, out + inRight);
}

void DemoEngine::HandleMidi (const juce::uint8* data, int numBytes)
{
    if (data == nullptr || numBytes <= 0)
        return;

    // Comes before any filtering, so messages the engine ignores are recorded too.
    RecordMidi (data, numBytes);

    // Universal real-time SysEx, device control, master volume (F0 7F dd 04 01 ll mm F7, any
    // device dd): the 14-bit value sets the output volume, the engine's state, from 0 to 1. A host
    // reaches it through the MIDI stream of every format (VST3 passes no controllers to a plug-in
    // without a MIDI mapping).
    if (numBytes == 8 && data[0] == 0xf0 && data[1] == 0x7f && data[3] == 0x04 && data[4] == 0x01 && data[7] == 0xf7)
    {
        // The low seven bits come first: ll 00 and mm 40 (hex) give 8192 / 16383, about 0.5.
        volume.store ((double) ((data[6] & 0x7f) << 7 | (data[5] & 0x7f)) / 16383.0, std::memory_order_relaxed);
        return;
    }

    if (numBytes < 3)
        return;

    const int type = data[0] & 0xf0;
    const int channel = data[0] & 0x0f;

    // A note-on with velocity 0 means note-off, so it falls through to the next branch.
    if (type == 0x90 && data[2] > 0)
        NoteOn (channel, data[1], data[2]);
    else if (type == 0x80 || type == 0x90)
        NoteOff (channel, data[1]);
}

void DemoEngine::RecordMidi (const juce::uint8* data, int numBytes)
{
    // Stores the first maxMidiEvents events and only counts the later ones. HandleMidi has made
    // sure of at least one byte; missing data bytes are stored as 0.
    if (counters.midiEventCount < DemoEngineProbe::maxMidiEvents)
    {
        auto& event = counters.midiEvents[counters.midiEventCount];
        event.sampleCounter = host.sampleCounter;
        event.sampleIndex = host.sampleIndex;
        event.status = data[0];
        event.data1 = numBytes > 1 ? data[1] : 0;
        event.data2 = numBytes > 2 ? data[2] : 0;
    }

    ++counters.midiEventCount;
}

void DemoEngine::NoteOn (int channel, int note, int velocity)
{
    // The same key again retriggers its voice; otherwise a free voice, else the oldest one.
    Voice* target = nullptr;

    // A voice still in release matches too, so striking its key again revives it instead of taking
    // a second voice.
    for (auto& voice : voices)
        if (voice.stage != Stage::idle && voice.note == note && voice.channel == channel)
            target = &voice;

    if (target == nullptr)
        for (auto& voice : voices)
            if (voice.stage == Stage::idle)
            {
                target = &voice;
                break;
            }

    if (target == nullptr)
    {
        target = &voices[0];

        for (auto& voice : voices)
            if (voice.startedAt < target->startedAt)
                target = &voice;
    }

    auto& voice = *target;

    // Only an idle voice starts from zero. A retriggered or stolen one goes on from its present
    // phase and level, which avoids the click of a sudden drop.
    if (voice.stage == Stage::idle)
    {
        voice.phase = 0.0;
        voice.level = 0.0;
        voice.filtered = 0.0;
    }

    voice.stage = Stage::attack;
    voice.note = note;
    voice.channel = channel;
    // Cycles a sample: note 69 at 48 kHz gives 440 / 48000, about 0.00917, and each 12 notes
    // double it. The scrollbar's transposition is fixed here for the life of the note.
    voice.phaseStep = 440.0 * std::pow (2.0, (note - 69) / 12.0) / sampleRate * curvePanel.TransposeRatio();
    voice.gain = voiceGain * curvePanel.ShapedVelocity (velocity) / 127.0;
    // Grows with each note, so the smallest value marks the oldest voice when one has to be
    // stolen.
    voice.startedAt = ++noteCounter;
}

// Only starts the release; RenderVoice fades the voice out and frees it. Voices already in release
// are left alone.
void DemoEngine::NoteOff (int channel, int note)
{
    for (auto& voice : voices)
        if (voice.stage != Stage::idle && voice.stage != Stage::release
            && voice.note == note && voice.channel == channel)
            voice.stage = Stage::release;
}

// Cuts the voices off at once, with no release.
void DemoEngine::SilenceAll()
{
    for (auto& voice : voices)
    {
        voice.stage = Stage::idle;
        voice.level = 0.0;
        voice.note = -1;
    }
}

double DemoEngine::RenderVoice (Voice& voice)
{
    switch (voice.stage)
    {
        case Stage::attack:
            voice.level += attackStep;

            if (voice.level >= 1.0)
            {
                voice.level = 1.0;
                voice.stage = Stage::decay;
            }
            break;

        case Stage::decay:
            voice.level = sustainLevel + (voice.level - sustainLevel) * decayFactor;

            // A level already under the sustain, as after the sustain was raised during the decay,
            // also counts as arrived and is set to it.
            if (voice.level - sustainLevel < silenceThreshold)
            {
                voice.level = sustainLevel;
                voice.stage = Stage::sustain;
            }
            break;

        case Stage::release:
            voice.level *= releaseFactor;

            // From full level this takes about 9.2 time constants, so a release of 0.2 s frees the
            // voice after some 1.8 s. Until then NoteOn counts it as busy.
            if (voice.level < silenceThreshold)
            {
                voice.stage = Stage::idle;
                voice.level = 0.0;
                voice.note = -1;
                return 0.0;
            }
            break;

        // The level stays as the decay left it.
        case Stage::sustain:
        case Stage::idle:
            break;
    }

    // These factors are applied on each sample, so tuning, octave, transpose and vibrato move
    // notes that are already sounding.
    const double step = voice.phaseStep * tuneRatio * octaveRatio * displays.PitchRatio() * jacks.PitchFactor();
    // At most half a cycle, so the two smoothing zones of polyBlep can't overlap.
    const double dt = juce::jmin (step, 0.5);
    double sample = 0.0;

    if (wave == DemoEngineProbe::sineWave)
    {
        sample = std::sin (juce::MathConstants<double>::twoPi * voice.phase);
    }
    else if (wave == DemoEngineProbe::squareWave)
    {
        // Two jumps a cycle, each smoothed as the saw's one is.
        const double half = voice.phase < 0.5 ? voice.phase + 0.5 : voice.phase - 0.5;
        // The rise at phase 0 and the fall at half a cycle need corrections of opposite sign; half
        // is the phase measured from the fall.
        sample = (voice.phase < 0.5 ? 1.0 : -1.0) + polyBlep (voice.phase, dt) - polyBlep (half, dt);
    }
    else
    {
        // Subtracted because the saw jumps down: at phase 0 the naive -1 becomes 0, the middle of
        // the jump.
        sample = 2.0 * voice.phase - 1.0 - polyBlep (voice.phase, dt);
    }

    voice.phase += step;

    // The floor takes off all whole cycles, so a step longer than one cycle still leaves the phase
    // under 1: 2.3 becomes 0.3.
    if (voice.phase >= 1.0)
        voice.phase -= std::floor (voice.phase);

    // Follows the wave while open, so closing it starts from where the wave is.
    if (jacks.EnvelopeSweepsFilter())
        voice.filtered += DemoJacks::SweepCoefficient (voice.level, sampleRate) * (sample - voice.filtered);
    else if (filterOpen)
        voice.filtered = sample;
    else
        voice.filtered += cutoffCoefficient * (sample - voice.filtered);

    return voice.filtered * voice.level * voice.gain;
}

//==============================================================================
KX_ENGINE_EXPORT KxModule* GetModule (KxHost* host)
{
    if (host == nullptr)
        return nullptr;

    // Returns null when memory runs out instead of throwing across the library's boundary. The
    // caller owns the engine until it passes it to FreeModule.
    return new (std::nothrow) DemoEngine (*host);
}

KX_ENGINE_EXPORT void FreeModule (KxModule* module)
{
    // Deletes inside the library that allocated it. The cast is valid only for a pointer from
    // GetModule; null does nothing.
    delete static_cast<DemoEngine*> (module);
}

KX_ENGINE_EXPORT int GetAPIVersion()
{
    return 3;
}
