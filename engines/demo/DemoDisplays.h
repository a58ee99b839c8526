#pragma once

// The demo's display controls on page one (x 640..800, y 0..310): a bar meter showing the output
// level, a digital counter showing how many notes sound, a lamp lit while any does, and a numeric
// label that transposes every voice by whole semitones.

#include "DemoArtwork.h"
#include "DemoCaptions.h"
#include "KxEngineExports.h"

#include <atomic>

class DemoDisplays;

namespace DemoDisplaysProbe
{
    /** Dispatch (nullptr, readDisplays, 0.0, 0, 0, 0, &state) fills a DisplayState; returns 1 (0
        for a null p). */
    constexpr int readDisplays = 9010;

    struct DisplayState
    {
        int meterId, counterId, lampId, transposeId;
        KxModuleControl* transposeControl;   // the label's engine record
        int transpose;                        // semitones, -24..24
        double lastLevel;                     // the level last sent to the meter
        int lastSounding;                     // the count last sent to the counter
        bool lampOn;
    };

    constexpr int minTranspose = -24, maxTranspose = 24;
    /** The meter, the counter and the lamp hear from the audio thread this often. */
    constexpr int updatesPerSecond = 60;
}

class DemoDisplays
{
public:
    explicit DemoDisplays (KxHost& host);

    /** Message thread: creates the controls inside page one. */
    void Build (int pageOne);
    /** Message thread: deletes them. */
    void Remove();

    /** Audio thread, after each sample: the output and how many voices sound. Sends the meter,
        counter and lamp their values updatesPerSecond times a second, and only changes. */
    void AfterSample (double out, int sounding);
    /** Any thread: the pitch factor of the transpose. */
    double PitchRatio() const noexcept { return pitchRatio.load (std::memory_order_relaxed); }

    int Probe (const void* p) const;

private:
    /** The transpose label's engine record: the typed text arrives here. */
    struct TransposeRecord final : KxLabelModuleControl
    {
        void SetEditedText (const char* text) override;
        DemoDisplays* owner = nullptr;
    };

    struct PlainRecord final : KxModuleControl {};

    void SetTranspose (int semitones);

    KxHost& host;
    TransposeRecord transposeRecord;
    PlainRecord meterRecord, counterRecord, lampRecord;
    std::atomic<int> meterId { 0 }, counterId { 0 }, lampId { 0 };
    int transposeId = 0;
    DemoCaptions captions;

    std::atomic<int> transpose { 0 };
    std::atomic<double> pitchRatio { 1.0 };

    // Audio thread.
    double peak = 0.0;
    int samplesToUpdate = 0;
    std::atomic<double> lastLevel { -1.0 };
    std::atomic<int> lastSounding { -1 };
    std::atomic<bool> lampOn { false };
};
