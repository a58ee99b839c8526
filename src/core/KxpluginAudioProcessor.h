#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>
#include "BiquadFilter.h"
#include "KxCore.h"
#include "KxModuleOpcode.h"

/** Receives single MIDI messages played on the editor's keyboards. */
class KxMidiMessageListener
{
public:
    virtual ~KxMidiMessageListener() = default;
    virtual void OnMidiMessage (const juce::MidiMessage& message) = 0;
};

/** The audio processor every deliverable runs. It drives the engine once per sample inside
    the host's audio callback; the engine reads and writes audio through the host object. */
class KxpluginAudioProcessor : public juce::AudioProcessor,
                               public KxMidiMessageListener,
                               public juce::CriticalSection
{
public:
    KxpluginAudioProcessor();
    ~KxpluginAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void numChannelsChanged() override;
    void numBusesChanged() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void OnMidiMessage (const juce::MidiMessage& message) override;

    /** The developer path: binds the engine from the library and resource-tree files the settings
        name ("pluginFileLocation", "pluginResourceFileLocation"), asking for each one that is
        missing. Failures go to the run log. Message thread, after the start-up made the core. */
    bool LoadModuleFromFiles();

    /** Asks the user for a file to open, with a title and the chooser's patterns; an empty File
        when nothing was chosen. */
    using FileLocator = std::function<juce::File (const juce::String& title, const juce::String& patterns)>;
    /** Replaces the modal file chooser the developer path asks with (tests). */
    void SetFileLocator (FileLocator locator) { fileLocator = std::move (locator); }

    KxCore* GetCore() const noexcept { return core.get(); }
    void SetCore (std::unique_ptr<KxCore> newCore) { core = std::move (newCore); RebuildPortTable(); }

    int GetPreparedBlockSize() const noexcept { return preparedBlockSize; }
    double GetTotalFactor() const noexcept { return totalFactor; }

    BiquadFilter* GetLeftSections() noexcept { return leftSections; }
    BiquadFilter* GetRightSections() noexcept { return rightSections; }

    /** The user's oversampling quality (1..4; other values are clamped with a log line): the
        engine runs quality x its own factor times per host sample. Message thread. */
    void SetOversamplingQuality (int quality);
    /** The engine's own oversampling factor (1..maxModuleFactor; below 1 it is ignored, above
        it is clamped, with a log line). */
    void SetModuleOversampling (int factor);

    static constexpr int maxUserQuality = 4;
    static constexpr int maxModuleFactor = 16;

    /** The block size the engine is prepared with: the host's block times the total factor,
        saturated at INT_MAX. */
    static int GetEngineBlockSize (int hostBlockSize, double totalFactor) noexcept;

    /** Processor instances alive in this process. */
    static int GetInstanceCount() noexcept;
    static int RaiseInstanceCount() noexcept;

private:
    void RebuildPortTable();
    template <typename SampleType>
    void ProcessHostBlock (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi);
    /** Copies the play-head into the host record; the double-precision path keeps the simpler
        form (no jump check, no application transport). */
    void UpdateTransport (int numSamples, bool doublePrecision);
    /** The block's MIDI after the keyboards' pending notes are merged in and the mappings have
        taken theirs. The host's buffer itself when there are no pending notes and the mappings
        take nothing; otherwise the processor's own storage: the host's buffer never grows here. */
    const juce::MidiBuffer& CollectBlockMidi (const juce::MidiBuffer& hostMidi);
    /** Offers each event from position 0 on to the mappings; returns the events they leave. */
    const juce::MidiBuffer& RouteIncomingMidi (const juce::MidiBuffer& in);
    void ApplyPluginState (const juce::ValueTree& state);
    /** Applies the state a host set from another thread, the latest one only (message thread);
        false when none was waiting, and then the ticks stop. */
    bool ApplyPendingState();
    /** Message thread, every restoreTickMs while a state waits: applies it, but only once the
        message thread has had as long as the previous restore took for its other work and the
        ticks arrive on time again (a late tick means it is still busy, with painting say). */
    void OnPendingStateTick();
    /** The engine calls its readers under the host lock, then the processor lock: writers of what
        they read take both, in that order. */
    class ScopedAudioLocks
    {
    public:
        explicit ScopedAudioLocks (KxpluginAudioProcessor& processor);
        ~ScopedAudioLocks();

    private:
        juce::CriticalSection* hostLock;
        juce::CriticalSection& processorLock;
        JUCE_DECLARE_NON_COPYABLE (ScopedAudioLocks)
    };
    /** Collects the events at the iterator's sample into the sample MIDI buffer and points the
        core at it. The walk through the block's MIDI only moves forward. */
    void CollectSampleMidi (juce::MidiBufferIterator& event, const juce::MidiBufferIterator& end);
    /** How each host sample is split: one engine call, or total-factor calls with the
        sub-sample flag (float buffers) or without it (double buffers). */
    enum class SubSamples { none, flagged, unflagged };
    void ProcessBlockSamples (int channels, int numSamples, const juce::MidiBuffer& midi, SubSamples subSamples);
    template <SubSamples subSamples>
    void RunEngine (int numSamples, const juce::MidiBuffer& midi);
    void ApplyTotalFactor (bool onlyWhenPrepared);
    void SendModuleOpcode (KxModuleOpcode opcode);

    double preparedSampleRate = 48000.0;
    int preparedFactor = 1;
    int preparedBlockSize = 0;
    juce::MidiBuffer pendingMidi;
    juce::MidiBuffer sampleMidi;
    juce::MidiBuffer mergedMidi;
    juce::MidiBuffer routedMidi;
    double userQuality = 1.0;
    double moduleFactor = 1.0;
    double totalFactor = 1.0;
    int callsPerSample = 1;   // the total factor as the per-sample loop counts; changes with it
    BiquadFilter leftSections[kxNumPorts];
    BiquadFilter rightSections[kxNumPorts];
    std::unique_ptr<KxCore> core;
    FileLocator fileLocator;

    // A state a host set off the message thread, until the message thread applies it: saving
    // hands back these bytes meanwhile, and a newer state replaces it.
    juce::CriticalSection pendingStateLock;
    juce::MemoryBlock pendingStateBytes;
    juce::ValueTree pendingState;
    juce::uint64 pendingStateNumber = 0;
    bool pendingEngineStateLoaded = false;   // the engine and host parameters hold it already
    juce::CriticalSection hostRestoreLock;   // host threads' restores, one at a time, in order
    bool pendingStatePosted = false;   // the ticks run; started and stopped under the lock

    // A host may restore as fast as restores are applied: one posted message per restore would
    // keep JUCE's message queue busy for good (it drains what arrives while it drains), so the
    // restores come from a timer, one per tick at most, with idle time between them.
    struct PendingStateTimer : juce::Timer
    {
        explicit PendingStateTimer (KxpluginAudioProcessor& p) : processor (p) {}
        void timerCallback() override { processor.OnPendingStateTick(); }
        KxpluginAudioProcessor& processor;
    };

    static constexpr int restoreTickMs = 10;
    PendingStateTimer pendingStateTimer { *this };
    static constexpr int punctualTicksBeforeRestore = 2;
    juce::uint32 lastRestoreEnd = 0, lastRestoreLength = 0, lastTick = 0;   // message thread
    int punctualTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KxpluginAudioProcessor)
};
