#pragma once

#include "KxEngineExports.h"
#include "DemoEngineProbe.h"
#include "DemoImages.h"
#include "DemoEnvelope.h"
#include "DemoCurvePanel.h"
#include "DemoCaptions.h"
#include "DemoDisplays.h"
#include "DemoJacks.h"
#include "DemoKeyboard.h"
#include "DemoSound.h"
#include "DemoPrefPage.h"

#include <juce_events/juce_events.h>
#include <atomic>

/** A small polyphonic synth: eight voices, each a band-limited saw through an ADSR envelope and
    a one-pole low-pass. It plays the host's incoming notes to audio port 0. Knobs on its panel
    set the low-pass cutoff, a fine tune, the attack and the release; a slider the output level,
    a switch the wave (sine, saw or square), a toggle one octave down and a button silences
    every voice; a curve shapes the velocity response and a scrollbar transposes. An envelope on
    the panel sets the attack, decay, sustain and release, sharing attack and release with their
    knobs; patch cables add vibrato and an envelope-swept low-pass (DemoJacks). An on-screen
    keyboard plays it and shows the notes it receives (DemoKeyboard). Its state is its output
    volume, which the MIDI master-volume message sets too; its panel timer records each such
    change as an undo step, and a knob it hands to the host's toolbar sets it too. The "i" button
    in the badge opens the host's about box.
    It counts its starts on the machine in a plug-in property shared by every instance. */
class DemoEngine final : public KxModule
{
public:
    explicit DemoEngine (KxHost& host);
    ~DemoEngine();

    void Init() override;
    void Shutdown() override;
    int Dispatch (KxModuleControl* control, int opcode, double v, int a, int b, int c, const void* p) override;
    const void* GetState (int* size) override;
    void SetState (const void* data, int size) override;
    void ProcessSample() override;
    void SetSampleRate (double rate, int blockSize) override;
    void OnTimer (int id) override;
    void SetHostLevel (int level) override;
    /** The knobs', the slider's and the switch's values in their own units; null for others. */
    const char* GetValueText (KxModuleControl* control) override;
    /** A value typed for a knob or the slider, read in the unit typed ("440 Hz", "1.5 kHz",
        "-12 ct", "250 ms", "50 %"), a bare number in the unit the control's value text shows at
        that moment ("25" on "100 %" is 25 %, "100" on "5 ms" is 100 ms), kept in the control's
        range; other text changes nothing. */
    void SetValueFromText (KxModuleControl* control, double value, const char* text) override;
    void ApplyUndoState (const char* key, double value, const void* data) override;
    KxModuleControl* CreateCable (int kind) override { return jacks.CreateCable (kind); }
    void DestroyCable (KxModuleControl* cable) override { jacks.DestroyCable (cable); }
    void ConnectCable (KxModuleControl* jack, KxModuleControl* cable) override { jacks.ConnectCable (jack, cable); }
    void DisconnectCable (KxModuleControl* jack) override { jacks.DisconnectCable (jack); }

    static constexpr int numVoices = DemoEngineProbe::numVoices;
    static constexpr int panelWidth = DemoEngineProbe::panelWidth;
    static constexpr int panelHeight = DemoEngineProbe::panelHeight;
    static constexpr std::uint8_t stateVersion = 1;
    static constexpr int stateSize = 1 + (int) sizeof (double);

private:
    enum class Stage { idle, attack, decay, sustain, release };
    struct ValueRecord;

    /** The value text of a control GetValueText knows, and its record; empty and null otherwise. */
    juce::String MakeValueText (KxModuleControl* control, ValueRecord*& record);

    struct Voice
    {
        Stage stage = Stage::idle;
        int note = -1;
        int channel = 0;
        double phase = 0.0;
        double phaseStep = 0.0;     // before the fine tune
        double filtered = 0.0;      // the low-pass's state
        double level = 0.0;
        double gain = 0.0;
        juce::uint64 startedAt = 0;
    };

    void UpdateCoefficients();
    /** An edit of the envelope: its attack and release move the knobs too. */
    void TakeEnvelopeEdit (KxModuleControl* control, const void* record);
    void ApplyKnobParameters();
    void ApplyControlParameters();
    void HandleMidi (const juce::uint8* data, int numBytes);
    void NoteOn (int channel, int note, int velocity);
    void NoteOff (int channel, int note);
    void SilenceAll();
    double RenderVoice (Voice& voice);
    void RecordMidi (const juce::uint8* data, int numBytes);
    int HandOutObjects (const void* p);
    int TakeBackObjects (const void* p);
    void OwnTimerTicked();
    void ReadStarts();
    void RecordVolumeChange();
    void BuildPanel();
    void BuildKnobs();
    void BuildControls();
    void BuildAboutButton();
    void BuildVolumeKnob();
    void BuildCaptions();
    void FollowVolumeOnKnob();
    int CreateControl (DemoEngineProbe::Control control);
    void RemovePanel();

    /** A timer of the engine's own, not the host's StartTimer: it only ticks when the engine and
        the host share one JUCE and so one message loop. */
    class OwnTimer final : public juce::Timer
    {
    public:
        explicit OwnTimer (DemoEngine& e) : engine (e) {}
        void timerCallback() override { engine.OwnTimerTicked(); }

    private:
        DemoEngine& engine;
    };

    KxHost& host;

    double sampleRate = 48000.0;
    double attackStep = 0.0;
    double decaySeconds = DemoEnvelopeProbe::decayDefault;    // time constant toward the sustain level
    double sustainLevel = DemoEnvelopeProbe::sustainDefault;
    double decayFactor = 0.0;
    double releaseFactor = 0.0;
    double cutoffCoefficient = 1.0;
    bool filterOpen = true;
    double tuneRatio = 1.0;
    int wave = DemoEngineProbe::sawWave;
    double octaveRatio = 1.0;
    double level = 1.0;

    // Set by the knobs' records on any thread; the audio thread turns them into the coefficients
    // above when they changed since it last looked.
    std::atomic<double> knobValues[DemoEngineProbe::numKnobs];
    double appliedKnobValues[DemoEngineProbe::numKnobs] {};
    std::atomic<double> controlValues[DemoEngineProbe::numControls];
    double appliedControlValues[DemoEngineProbe::numControls] {};
    // Set by the master-volume message on the audio thread, and by state loads and undo steps on
    // the message thread.
    std::atomic<double> volume { 1.0 };
    double volumeInHistory = 1.0;   // message thread: the volume the undo history ends with

    Voice voices[numVoices];
    juce::uint64 noteCounter = 0;
    std::atomic<bool> panicRequested { false };
    // Raised by the about button's record on whatever thread reports the press; the panel timer
    // opens the box on the message thread.
    std::atomic<bool> aboutRequested { false };
    std::atomic<double> aboutValue { 0.0 };

    juce::uint8 stateBlob[stateSize] {};
    DemoEngineProbe::Counters counters {};

    // The engine's records of its panel controls, and the ids the host gave them.
    struct ControlRecord final : KxModuleControl {};
    ControlRecord pagesRecord, pageOneRecord, pageTwoRecord, badgeRecord;

    /** A value control's record: what the host reports lands in one parameter, kept inside its
        range (and on a whole step when stepped). A value rising to the top of a pressed flag's
        record raises that flag too. */
    struct ValueRecord final : KxModuleControl
    {
        void SetValue (double value, bool, bool, bool) override;
        double GetValue() override;

        std::atomic<double>* target = nullptr;
        double min = 0.0, max = 1.0;
        bool stepped = false;
        std::atomic<bool>* pressed = nullptr;
        char valueText[32] {};   // message thread: the text GetValueText handed out last
    };
    /** Fills a probe's KnobState or ControlState; 0 for a null state. */
    template <typename State, int count>
    static int ReadValues (State* state, const int (&ids)[count], ValueRecord (&records)[count],
                           const std::atomic<double> (&values)[count]);

    ValueRecord knobRecords[DemoEngineProbe::numKnobs];
    int knobIds[DemoEngineProbe::numKnobs] {};
    ValueRecord aboutRecord;
    ValueRecord volumeRecord;
    double volumeOnKnob = 1.0;      // message thread: the volume the toolbar knob was last given
    ValueRecord controlRecords[DemoEngineProbe::numControls];
    int controlIds[DemoEngineProbe::numControls] {};
    DemoEngineProbe::PanelIds panelIds {};
    DemoImages images { host };
    DemoEnvelope envelope { host };
    DemoCurvePanel curvePanel;
    OwnTimer ownTimer { *this };
    DemoDisplays displays { host };
    DemoJacks jacks { host };
    DemoCaptions captions { host };
    DemoSound sound { host };
    DemoKeyboard keyboard { host };
    const juce::DynamicObject* handedOut = nullptr; // identity only; the host's var owns it
    // Handed to the host's settings panel from Init to Shutdown.
    std::unique_ptr<DemoPrefPage> prefPage;
};
