#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>
#include <vector>
#include "EngineLifetime.h"
#include "MessageThreadWork.h"

class KxpluginAudioProcessor;
class PendingKeyboardNotes;
class KxHost;
class KxComponent;
class KxModule;
class GuiManager;
class ControlMappingManager;
class MPEAssignmentManager;
class KxSoundManager;
class ModifiedTooltipWindow;
class CableMgr;
class NorvaneGLManager;
class KxContainer;
namespace juce { class AudioDeviceManager; }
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

    /** Message thread: the bound engine's one Shutdown (nothing when it had it already), under
        the engine's turn. From then on the engine is not ready: no audio block and no other
        thread reaches it; the next binding makes one ready again. */
    void ShutDownModule();
    /** Message thread: a control the engine deleted from inside a call the control made, whose
        freeing had to wait. The instance frees any still waiting when it goes, whether or not
        the message loop ran again. */
    void AddDeferredDeletion (KxComponent* control);
    /** Message thread: frees the waiting controls that no engine call holds any more. */
    void FreeDeferredDeletions();

    /** Message thread: the settings panel forgets the engine's pages before the engine goes
        (shut down, freed or replaced), which may free them without taking them back. */
    void DropEnginePages();

    /** Message thread: the application's own tempo; the audio thread reads it every block. In
        the application it is also the tempo the next start begins with ("LastStandaloneTempo"). */
    void SetTempo (double bpm);
    double GetTempo() const noexcept { return tempo.load (std::memory_order_relaxed); }
    /** Audio thread: the play-head's tempo, kept without touching the toolbar. */
    void StoreHostTempo (double bpm) noexcept { tempo.store (bpm, std::memory_order_relaxed); }

    /** What the engine's threads hand to the message thread (see MessageThreadWork.h). First of
        the members, so it goes last: whatever the rest posts while it goes is dropped with it. */
    MessageThreadWork messageWork;

    /** The engine's lifetime: who may call the bound engine when, and the host's loading flag
        (see EngineLifetime.h). */
    EngineLifetime lifetime;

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
    /** Keyboard notes from engine threads that wait for a busy control table (never null). */
    std::unique_ptr<PendingKeyboardNotes> pendingKeyboardNotes;
    /** A processor instance's share of the process's tooltip window. */
    std::shared_ptr<ModifiedTooltipWindow> tooltipWindow;
    /** The OpenGL texture manager: only with the product's OpenGL feature and "UseOpenGL" on. */
    std::unique_ptr<NorvaneGLManager> glManager;
    int instanceId = 0;
    KxModule* module = nullptr;
    /** The application's devices, set by its start-up; null in the plug-ins. */
    juce::AudioDeviceManager* deviceManager = nullptr;
    bool moduleShutDown = false;   // Shutdown already sent to the bound engine

private:
    std::vector<juce::WeakReference<KxComponent>> deferredDeletions;   // message thread only

public:

    /** Audio thread, when a block starts: the block's buffer (the other one null) and the
        processor's channel counts, where the host's audio operations find them. */
    void BeginAudioBlock (juce::AudioBuffer<float>* floats, juce::AudioBuffer<double>* doubles, int inputs,
                          int outputs) noexcept;
    /** Audio thread, when the block ends: outside a block the audio operations find no buffer. */
    void EndAudioBlock() noexcept;

    /** A port's channels in the current block, worked out at the port's first use in the block so
        that the per-sample operations do no table lookups. Null pointers: nothing to read or write. */
    struct InputChannels
    {
        juce::uint64 block = 0;               // the block these were worked out for
        const float* floats[2] {};            // left and right; both the same channel for a mono port
        const double* doubles[2] {};
    };

    struct OutputChannels
    {
        juce::uint64 block = 0;
        int count = 0;                        // 0 when the port has no channels in this block, 1 mono, 2 stereo
        float* floats[2] {};                  // left (or mono) and right
        double* doubles[2] {};
    };

    //==============================================================================
    // The engine's MIDI output. The engine appends to the host's outgoing buffer while it runs;
    // at the end of the block the events go to the host's buffer. Neither step allocates: the
    // outgoing buffer always has its reserved capacity when a block starts.

    /** Bytes reserved for the engine's MIDI output of one block. */
    static constexpr int midiOutputReserve = 64 * 1024;
    /** Audio thread, after the engine ran: hostMidi receives the engine's events (and nothing
        else) by a swap of storage; a reserved spare then takes the outgoing buffer's place. */
    void HandOverMidiOutput (juce::MidiBuffer& hostMidi) noexcept;
    /** Message thread: gives the spare its reserve again after a swap used it. */
    void RestoreMidiOutputReserve();

    //==============================================================================
    /** Audio thread: while the processor runs the engine's samples this thread is inside the
        engine's ProcessSample with the host lock held. */
    class ScopedEngineAudio
    {
    public:
        ScopedEngineAudio() noexcept { insideEngineAudio = true; }
        ~ScopedEngineAudio() { insideEngineAudio = false; }
    };

    static bool IsInsideEngineAudio() noexcept { return insideEngineAudio; }
    /** Audio thread: the engine asked for the message thread from inside ProcessSample; the
        message thread logs it (once per instance). */
    void NoteRefusedMessageThreadCall() noexcept { refusedMessageThreadCall.store (true, std::memory_order_relaxed); }
    /** Message thread: logs a refused call the first time one is noted. */
    void LogRefusedMessageThreadCall();

    /** Audio thread, port 0..kxNumPorts-1: the port's channels in this block, or null until they
        are worked out at the port's first use in the block (PlanInputChannels). */
    const InputChannels* FindInputChannels (int port) const noexcept
    {
        const auto& channels = inputPlan[port];
        return channels.block == audioBlock ? &channels : nullptr;
    }

    const OutputChannels* FindOutputChannels (int port) const noexcept
    {
        const auto& channels = outputPlan[port];
        return channels.block == audioBlock ? &channels : nullptr;
    }

    const InputChannels& PlanInputChannels (int port) noexcept;
    const OutputChannels& PlanOutputChannels (int port) noexcept;

    /** Audio thread: false when the block has no input channels, so no port has any. */
    bool HasInputChannels() const noexcept { return inputCount > 0; }

    // Written by the audio thread per block and per sample.
    int channelCount = 0;
    juce::MidiBuffer* currentSampleMidi = nullptr;
    double beatPosition = 0.0;
    double elapsedMilliseconds = 0.0;
    int moduleApiVersion = 0;
    double sampleRate = 48000.0;
    std::atomic<int> quality { 1 };   // the user's oversampling quality; plug-in state saves read it on a host thread
    int totalFactor = 1;
    BiquadFilter* leftSections = nullptr;
    BiquadFilter* rightSections = nullptr;
    bool isSubSample = false;
    /** Per port, the processor bus's channels; read at each port's first use in a block. */
    KxPortTable ports;

    ModuleTimer moduleTimer { *this };

private:
    std::atomic<double> tempo { 120.0 };   // written by the message thread and by the play-head

    static thread_local bool insideEngineAudio;
    std::atomic<bool> refusedMessageThreadCall { false };
    bool refusedMessageThreadCallLogged = false;

    // Owned by the audio thread while ready, by the message thread otherwise.
    std::unique_ptr<juce::MidiBuffer> spareMidiOutput;
    std::atomic<bool> spareMidiOutputReady { false };

    juce::AudioBuffer<float>* currentFloatBuffer = nullptr;
    juce::AudioBuffer<double>* currentDoubleBuffer = nullptr;
    int inputCount = 0, outputCount = 0;

    // Every start and end of a block gets a new number, so plans from another block are redone.
    juce::uint64 audioBlock = 1;
    InputChannels inputPlan[kxNumPorts];
    OutputChannels outputPlan[kxNumPorts];

    JUCE_DECLARE_WEAK_REFERENCEABLE (KxCore)
    JUCE_DECLARE_NON_COPYABLE (KxCore)
};

/** The cable layer of the instance's panel, or null when any link is missing. */
CableMgr* GetCableMgr (KxCore* core);

/** True when the catalog names an engine code file that exists. */
bool IsCodeFilePresent();

/** Hands a user preset folder to the preset database. */
bool SetUserPresetFolderFromText (const juce::String& path);

/** The instance's editor manager, or null (no core, or none yet). */
GuiManager* FindGui (KxCore* core);

/** The panel the engine builds on, or null before it exists. */
KxContainer* PanelOf (KxCore* core);
