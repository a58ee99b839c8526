#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

class KxpluginAudioProcessor;
class KxHost;
class KxModule;
class GuiManager;
class ControlMappingManager;
class MPEAssignmentManager;
class KxSoundManager;
class ModifiedTooltipWindow;
class CableMgr;
struct BiquadFilter;

/** Number of audio ports an engine can address; port p is processor bus p. */
constexpr int kxNumPorts = 24;

/** Per port: channel counts and first channels of the input and output side. */
struct KxPortTable
{
    juce::int32 inputChannels[kxNumPorts] {};
    juce::int32 firstInputChannel[kxNumPorts] {};
    juce::int32 outputChannels[kxNumPorts] {};
    juce::int32 firstOutputChannel[kxNumPorts] {};
};

/** Everything one processor instance owns besides the processor itself: the editor root,
    the managers, the host object handed to the engine, the bound engine, and the per-block
    and per-sample values that the processor writes and the host operations read. */
class KxCore
{
public:
    explicit KxCore (KxpluginAudioProcessor* processor);
    ~KxCore();

    /** Creates the host object unless one exists; false when the level is negative. */
    bool CreateHost (int apiLevel);

    void SetTempo (double bpm);

    /** The wrapper type, " ID:" and the instance id; empty without a processor. */
    juce::String GetInstanceText() const;

    class ModuleTimer : public juce::MultiTimer
    {
    public:
        explicit ModuleTimer (KxCore& owner) : core (owner) {}
        void timerCallback (int timerId) override;

    private:
        KxCore& core;
    };

    KxpluginAudioProcessor* processor = nullptr;
    std::unique_ptr<GuiManager> guiManager;
    GuiManager* guiManagerRef = nullptr;
    std::unique_ptr<ControlMappingManager> mappingManager;
    std::unique_ptr<MPEAssignmentManager> mpeManager;
    std::unique_ptr<KxSoundManager> soundManager;
    std::unique_ptr<KxHost> host;
    std::unique_ptr<ModifiedTooltipWindow> tooltipWindow;
    int instanceId = 0;
    KxModule* module = nullptr;
    bool moduleShutDown = false;   // Shutdown already sent to the bound engine

    // Written by the audio thread per block and per sample.
    juce::AudioBuffer<float>* currentFloatBuffer = nullptr;
    juce::AudioBuffer<double>* currentDoubleBuffer = nullptr;
    int channelCount = 0;
    juce::MidiBuffer* currentSampleMidi = nullptr;
    double tempo = 120.0;
    double beatPosition = 0.0;
    double elapsedMilliseconds = 0.0;
    int moduleApiVersion = 0;
    double sampleRate = 48000.0;
    int quality = 1;
    int totalFactor = 1;
    BiquadFilter* leftSections = nullptr;
    BiquadFilter* rightSections = nullptr;
    bool isSubSample = false;
    KxPortTable ports;
    int inputCount = 0, outputCount = 0;

    ModuleTimer moduleTimer { *this };

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (KxCore)
    JUCE_DECLARE_NON_COPYABLE (KxCore)
};

/** The cable layer of the instance's panel, or null when any link is missing. */
CableMgr* GetCableMgr (KxCore* core);

/** True when the catalog names an engine code file that exists. */
bool IsCodeFilePresent();

/** Hands a user preset folder to the preset database. */
bool SetUserPresetFolderFromText (const juce::String& path);
