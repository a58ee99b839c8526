#pragma once

#include "KxEngineExports.h"
#include "DemoEngineProbe.h"
#include "DemoPlatter.h"

#include <atomic>
#include <list>

/** The demo's patch points on page one: an LFO output that bends the pitch when patched into the
    vibrato input, and a poly envelope output that sweeps each voice's low-pass when patched
    into the filter input. The platters multiply the first two: the LFO multiple's sub-jacks
    stand for "lfo out", the vibrato multiple's for "vibrato in". The engine hears of cables
    through KxModule; what is patched reaches the audio thread through atomics. */
class DemoJacks
{
public:
    explicit DemoJacks (KxHost& host);

    /** Message thread: creates the jacks on the page. */
    void Build (int pageId);
    /** Message thread: deletes them (the host then frees their cables). */
    void Remove();

    KxModuleControl* CreateCable (int kind);
    void DestroyCable (KxModuleControl* cable);
    void ConnectCable (KxModuleControl* jack, KxModuleControl* cable);
    void DisconnectCable (KxModuleControl* jack);

    /** Audio thread, once per sample: the LFO moves on. */
    void Advance (double sampleRate);
    /** Audio thread: the pitch factor of the vibrato (1 while unpatched). */
    double PitchFactor() const noexcept { return vibrato.load (std::memory_order_relaxed) ? pitchFactor : 1.0; }
    /** Audio thread: whether each voice's envelope sets its low-pass, and the coefficient for a
        voice at that envelope level. */
    bool EnvelopeSweepsFilter() const noexcept { return sweep.load (std::memory_order_relaxed); }
    static double SweepCoefficient (double envelopeLevel, double sampleRate);
    /** Audio thread: one voice's envelope level. */
    void SetVoiceLevel (int voice, double level) noexcept;
    /** Message thread: the poly cables show the first count voices' envelopes. */
    void ShowVoiceLevels (int count);

    /** Fills the probe's record; 0 for a null p. */
    int Read (void* p) const;
    /** Fills the platter probe's record for one DemoPlatterProbe::Platter; 0 for a null p or
        another number. */
    int ReadPlatter (int index, void* p) const;

private:
    struct JackRecord final : KxJackModuleControl {};

    struct CableRecord final : KxCableModuleControl
    {
        double GetSignalLevel() override { return level != nullptr ? std::abs (level->load()) : 0.0; }
        const std::atomic<double>* level = nullptr;
        KxCableVoiceBlock voices {};
        KxModuleControl* ends[2] {};
    };

    CableRecord* FindCable (KxModuleControl* cable);
    void UpdatePatches();
    bool Joins (KxModuleControl* from, KxModuleControl* to) const;
    /** "lfo out" or a live sub-jack of the LFO multiple. */
    bool CarriesLfo (const KxModuleControl* jack) const;
    /** "vibrato in" or a live sub-jack of the vibrato multiple. */
    bool TakesVibrato (const KxModuleControl* jack) const;
    /** Whether some cable joins an LFO patch point to a vibrato one. */
    bool LfoReachesVibrato() const;

    KxHost& host;
    DemoPlatter platters[DemoPlatterProbe::numPlatters] { { host, DemoPlatterProbe::platters[DemoPlatterProbe::lfoMult] },
                                                          { host, DemoPlatterProbe::platters[DemoPlatterProbe::vibratoMult] } };
    JackRecord records[DemoEngineProbe::numJacks];
    int ids[DemoEngineProbe::numJacks] {};
    std::list<CableRecord> cables;     // stable addresses for the host
    int connections = 0;

    std::atomic<bool> vibrato { false }, sweep { false };
    std::atomic<double> lfoValue { 0.0 };
    std::atomic<double> voiceLevels[32] {};
    double lfoPhase = 0.0, pitchFactor = 1.0;
};
