#pragma once

// Test access to the demo engine's counters. A test holds only the KxModule pointer of the library
// it loaded, so the counters travel through KxModule::Dispatch with opcodes no host sends.

#include <juce_core/juce_core.h>

#include "DemoArtwork.h"

#include <cstddef>
#include <cstdint>

class KxModuleControl;

namespace DemoEngineProbe
{
    /** Dispatch (nullptr, readCounters, 0.0, 0, 0, 0, &counters) fills a Counters record and
        returns 1; a null p returns 0. */
    constexpr int readCounters = 9000;

    /** Dispatch (nullptr, requestOversampling, 0.0, factor, 0, 0, nullptr) makes the engine ask
        the host for its own oversampling factor; returns 1. */
    constexpr int requestOversampling = 9001;

    /** JUCE objects the engine made, held by the host between handOutObjects and takeBackObjects.
        With two copies of JUCE in the process neither crossing survives: an empty String made by
        one copy and released by the other writes to read-only memory. */
    struct SharedObjects
    {
        juce::String text;
        juce::var value;
    };

    /** Dispatch (nullptr, handOutObjects, 0.0, 0, 0, 0, &objects) puts an empty juce::String and a
        juce::var holding an object (whose "text" property is an empty string) into the host's
        SharedObjects record; returns 1 (0 for a null p). */
    constexpr int handOutObjects = 9002;

    /** Dispatch (nullptr, takeBackObjects, 0.0, 0, 0, 0, &objects) moves the record's String and var
        back into the engine, which releases them; returns 1 when they are the ones it handed out
        (the text empty, the var the same object), else 0. */
    constexpr int takeBackObjects = 9003;

    /** The run-log line of the engine's own juce::Timer: its first tick reports whether it ran on
        the host's message thread. The timer starts at Init and stops after that tick. */
    constexpr const char* ownTimerOnMessageThreadLine = "Demo engine: its own timer ticked on the host's message thread";
    constexpr const char* ownTimerOffMessageThreadLine = "Demo engine: its own timer ticked off the host's message thread";
    constexpr int ownTimerIntervalMs = 50;

    /** Each Init writes this to the run log followed by the build the engine was compiled as. */
    constexpr const char* buildLinePrefix = "Demo engine build ";

    /** The panel the engine builds at Init: a container "pages" with two groups, "one" holding
        the control pageOne and "two" holding pageTwo (group "one" shown), and a control "badge"
        outside it. Layout "A" (panel size) places the container and the badge; layout "B"
        (layoutBWidth x layoutBHeight) only the badge. No layout is selected at Init. The
        controls are plain containers: the contract's simplest control. A button "about" fills
        the badge: pressing it opens the host's about box at the panel timer's next tick. A knob
        "volume" goes to the host's toolbar (see volumeKnobName). */
    struct PanelIds
    {
        int pages, pageOne, pageTwo, badge, aboutButton, volumeKnob;
    };

    /** Dispatch (nullptr, readPanelIds, 0.0, 0, 0, 0, &ids) fills a PanelIds record; returns 1
        (0 for a null p). */
    constexpr int readPanelIds = 9004;
    /** Dispatch (nullptr, selectLayout, 0.0, 0, 0, 0, name) selects a layout by name; returns 1. */
    constexpr int selectLayout = 9005;
    /** Dispatch (nullptr, showPage, 0.0, 0, 0, 0, groupName) shows a group of "pages"; returns 1. */
    constexpr int showPage = 9006;

    /** The knobs on page one, each driving one sound parameter through its engine record. Ranges
        are in the parameter's own unit; a value from the host outside the range is clamped, one
        that is not a number ignored. */
    enum Knob { cutoffKnob, tuneKnob, attackKnob, releaseKnob, numKnobs };

    struct KnobSpec
    {
        const char* name;
        int automationIndex;
        double min, max, def;
        double skewMidpoint;    // the value in the middle of the travel; 0 for a linear knob
        bool panLike;
        const char* skin;       // of type DemoArtwork::knobType
        const char* dialRing;   // of type DemoArtwork::dialRingType; empty for none
        int x, y, size;         // in page one
    };

    // Cutoff of each voice's low-pass in Hz (open at the top), fine tune in cents, attack time and
    // release time constant in seconds. The defaults give the engine's sound without knobs.
    constexpr KnobSpec knobs[numKnobs] = {
        { "cutoff", 0, 200.0, 20000.0, 20000.0, 2000.0, false, DemoArtwork::layeredKnobSkin, DemoArtwork::dialRingSkin, 64, 56, 72 },
        { "tune", 1, -100.0, 100.0, 0.0, 0.0, true, DemoArtwork::layeredKnobSkin, DemoArtwork::centreDialRingSkin, 208, 56, 72 },
        { "attack", 2, 0.001, 2.0, 0.005, 0.2, false, DemoArtwork::filmStripKnobSkin, "", 360, 60, 64 },
        { "release", 3, 0.01, 4.0, 0.05, 0.4, false, DemoArtwork::filmStripKnobSkin, "", 504, 60, 64 },
    };
    // Clockwise through the top, from 225 degrees round to 135: an end below the start gains a
    // turn, which keeps both angles positive as the host's widgets want them.
    constexpr float knobStartDegrees = 225.0f, knobEndDegrees = 135.0f;

    /** What the knobs are: the host's id of each (0 when the host made none), the engine record
        the host reports to, and the parameter's current value. */
    struct KnobState
    {
        int ids[numKnobs];
        KxModuleControl* controls[numKnobs];
        double values[numKnobs];
    };

    /** Dispatch (nullptr, readKnobs, 0.0, 0, 0, 0, &state) fills a KnobState record; returns 1 (0
        for a null p). */
    constexpr int readKnobs = 9007;

    /** The other controls on page one, below the knobs, each driving one sound parameter through
        its engine record as the knobs do. A stepped control's value is rounded to a whole step. */
    enum Control { levelSlider, waveSwitch, panicButton, octaveToggle, numControls };
    enum class ControlKind { slider, switchControl, button, toggle };
    // The switch's positions.
    enum Wave { sineWave, sawWave, squareWave };

    struct ControlSpec
    {
        const char* name;
        ControlKind kind;
        int automationIndex;
        double min, max, def;
        bool stepped;
        const char* skin;       // of the type DemoArtwork names for the kind
        const char* text;       // drawn over a button's or toggle's skin; empty for none
        int x, y, width, height; // in page one
    };

    // The output level (a factor), the oscillator's wave, panic (all notes off as it is pushed)
    // and one octave down. The defaults give the engine's sound without these controls.
    constexpr ControlSpec controls[numControls] = {
        { "level", ControlKind::slider, 4, 0.0, 1.0, 1.0, false, DemoArtwork::sliderSkin, "", 88, 172, 24, 120 },
        { "wave", ControlKind::switchControl, 5, 0.0, 2.0, (double) sawWave, true, DemoArtwork::waveSwitchSkin, "", 180, 212, 120, 40 },
        { "panic", ControlKind::button, 6, 0.0, 1.0, 0.0, true, DemoArtwork::buttonSkin, "Panic", 352, 216, 88, 32 },
        { "octave down", ControlKind::toggle, 7, 0.0, 1.0, 0.0, true, DemoArtwork::toggleSkin, "Oct -1", 484, 216, 88, 32 },
    };

    /** What those controls are, as KnobState is for the knobs. */
    struct ControlState
    {
        int ids[numControls];
        KxModuleControl* controls[numControls];
        double values[numControls];
    };

    /** Dispatch (nullptr, readControls, 0.0, 0, 0, 0, &state) fills a ControlState record; returns
        1 (0 for a null p). */
    constexpr int readControls = 9008;

    /** The velocity curve and the transpose scrollbar on page one. The curve (single point, link
        mode 0, from 0 to 1) maps a note's velocity, 0..1 along it, to its gain; the scrollbar's
        position 0..24 transposes new notes by position - 12 semitones. */
    constexpr const char* velocityCurveName = "velocity curve";
    /** The scrollbar and the display's numeric label (DemoDisplays.h) both go by this name. */
    constexpr const char* transposeName = "transpose";
    constexpr int velocityCurveX = 272, velocityCurveY = 448, velocityCurveWidth = 120, velocityCurveHeight = 100;
    constexpr int transposeBarX = 408, transposeBarY = 490, transposeBarWidth = 104, transposeBarHeight = 16;
    constexpr int transposeRange = 28, transposeThumb = 4, transposeCentre = 12;

    struct CurvePanelState
    {
        int curveId, scrollbarId;           // 0 when the host made none
        KxModuleControl* curveControl;
        KxModuleControl* scrollbarControl;
        double velocityGains[128];          // the gain factor of each note-on velocity
        int transposeSemitones;
        int scrollMessages;                 // scrollbar notifications received
    };

    /** Dispatch (nullptr, readCurvePanel, 0.0, 0, 0, 0, &state) fills a CurvePanelState; returns 1
        (0 for a null p). */
    constexpr int readCurvePanel = 9012;
    /** The patch points on page one. Type 1 and 5 jacks send, 0 and 4 receive. */
    enum Jack { lfoOutJack, vibratoInJack, envelopeOutJack, filterInJack, numJacks };

    struct JackSpec
    {
        const char* name;
        int type;
        int x, y, size;         // in page one
    };

    constexpr JackSpec jacks[numJacks] = {
        { "lfo out", 1, 24, 344, 32 },
        { "vibrato in", 0, 184, 344, 32 },
        { "env out", 5, 24, 472, 32 },
        { "filter in", 4, 184, 472, 32 },
    };

    /** The jacks' ids and records, the cables the engine holds, and which patches sound. */
    struct JackState
    {
        int ids[numJacks];
        KxModuleControl* controls[numJacks];
        int cables;             // cable objects handed out and not yet destroyed
        int connections;        // cable ends attached now
        bool vibrato;           // lfo out reaches vibrato in
        bool filterSweep;       // env out reaches filter in
    };

    /** Dispatch (nullptr, readJacks, 0.0, 0, 0, 0, &state) fills a JackState record; returns 1
        (0 for a null p). */
    constexpr int readJacks = 9009;

    /** The output volume (the engine's state, 0..1 on the knob) as a compact knob in the host's
        toolbar, after Help: the engine hands it over at Init, when the host's editor root already
        exists. Its edits record no control undo step of the host's: the panel timer records the
        volume change as it does for every other one, and moves the knob to a volume changed
        elsewhere at its next tick. */
    constexpr const char* volumeKnobName = "volume";
    constexpr int volumeKnobSize = 30;

    constexpr int pagesY = 40;          // the container sits below a 40-pixel strip in layout A
    constexpr int badgeX = 600, badgeY = 4, badgeSize = 32;
    constexpr int layoutBWidth = 480, layoutBHeight = 300;
    constexpr int layoutBBadgeX = 20, layoutBBadgeY = 24;

    constexpr int numOpcodes = 64;      // dispatch counts are kept for opcodes 0..63
    constexpr int maxMidiEvents = 32;   // the first events seen are kept
    constexpr int maxTimerIds = 16;     // the first timer ids seen are kept
    constexpr int numVoices = 8;
    // The panel size the engine declares at Init. The application's toolbar is as wide as the
    // panel: its default items take 944 pixels, the volume knob 30 and the flexible spacer at
    // least 4, so the knob after Help shows instead of hiding behind the overflow button. The
    // page's controls keep to its left 800 pixels.
    constexpr int panelWidth = 1000;
    constexpr int panelHeight = 600;

    struct MidiEvent
    {
        std::int64_t sampleCounter;     // the host's running sample counter when it was read
        std::int64_t sampleIndex;       // the host's index within the block
        std::uint8_t status, data1, data2;
    };

    struct Counters
    {
        int initCalls;
        int shutdownCalls;
        int setHostLevelCalls;
        int lastHostLevel;
        int setSampleRateCalls;
        double lastSampleRate;
        int lastBlockSize;
        int dispatchCounts[numOpcodes];
        std::int64_t processSampleCalls;
        int midiEventCount;             // all events seen, also beyond maxMidiEvents
        MidiEvent midiEvents[maxMidiEvents];
        int timerCallCount;
        int timerIds[maxTimerIds];
        std::size_t lastTimerThread;    // std::hash of the thread that ran the last OnTimer
        int ownTimerTicks;              // ticks of the engine's own juce::Timer
        std::size_t ownTimerThread;     // std::hash of the thread that ran its tick
        bool ownTimerOnMessageThread;   // whether JUCE's message manager called that thread its own
        int activeVoices;
        double volume;
        char dataFolder[2048];          // what the host answered to the data-folder query
        int lastEditorWidth;            // the size the last editor-resized opcode carried
        int lastEditorHeight;
        int startsSeen;                 // the plug-in property startsProperty as last read
        int undoStepsRecorded;          // volume changes recorded as undo steps
        int undoStatesApplied;          // undo and redo steps handed back by the host
    };

    /** The sound corner of page one: a sound view showing a short pluck the engine made, and a
        scope canvas the engine paints with its output. A click on the scope plays the pluck. */
    struct SoundState
    {
        int viewId, canvasId;
        int plays;                      // plays started (scope clicks and probe requests)
        int scopePaints;                // images handed to the scope canvas
        std::int64_t renderedSamples;   // pluck samples the host rendered for the engine
        bool playing;
    };
    /** Dispatch (nullptr, readSound, 0.0, play, 0, 0, &state): with play = 1 first plays the pluck
        as a click on the scope does (message thread); fills a SoundState record and returns 1 (0
        for a null p). */
    constexpr int readSound = 9014;
    constexpr int soundViewX = 528, soundViewY = 324, soundViewWidth = 264, soundViewHeight = 64;
    constexpr int scopeX = 528, scopeY = 398, scopeWidth = 264, scopeHeight = 64;

    /** The plug-in property the engine counts its starts in, on this machine, by every instance:
        read and incremented at Init, read again when another instance changed the properties. */
    constexpr const char* startsProperty = "DemoEngine.starts";
    /** The undo key and action name of a volume change (the master-volume message). */
    constexpr const char* volumeUndoKey = "volume";
    constexpr const char* volumeUndoName = "Change Volume";
}
