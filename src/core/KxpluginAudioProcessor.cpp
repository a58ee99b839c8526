#include "KxpluginAudioProcessor.h"

#include <atomic>
#include <type_traits>
#include <utility>
#include "BoundedTreeReader.h"
#include "KxHost.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "KxPrefs.h"
#include "KxpluginAudioProcessorEditor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/PanelEngineState.h"
#include "midi/ControlMappingManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

namespace
{
std::atomic<int> processorInstances { 0 };

// Room for dense MIDI in one block without growing on the audio thread.
constexpr int midiBufferReserveBytes = 64 * 1024;

// juce::MidiMessage keeps messages up to this size inside itself; longer ones allocate.
constexpr int maxInlineMidiBytes = 8;

// Restores the caller's floating-point mode on every exit from the block.
using ScopedFlushToZero = juce::ScopedNoDenormals;

const juce::AudioPlayHead::PositionInfo noPosition;
}

int KxpluginAudioProcessor::GetInstanceCount() noexcept { return processorInstances.load(); }
int KxpluginAudioProcessor::RaiseInstanceCount() noexcept { return ++processorInstances; }

KxpluginAudioProcessor::KxpluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output 1", juce::AudioChannelSet::stereo(), true))
{
    pendingMidi.ensureSize (midiBufferReserveBytes);
    sampleMidi.ensureSize (midiBufferReserveBytes);
    mergedMidi.ensureSize (midiBufferReserveBytes);
    routedMidi.ensureSize (midiBufferReserveBytes);
}

KxpluginAudioProcessor::~KxpluginAudioProcessor()
{
    // The core takes the editor root, its components and timers down with it. A host may
    // delete the processor on a thread of its own while JUCE's message thread runs.
    std::unique_ptr<juce::MessageManagerLock> messageLock;

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        messageLock = std::make_unique<juce::MessageManagerLock>();

    {
        const juce::ScopedLock pendingLock (pendingStateLock);
        pendingStateTimer.stopTimer();
    }

    juce::Logger::writeToLog ("~KxpluginAudioProcessor Enter");

    if (core != nullptr && core->guiManager != nullptr)
        core->guiManager->SaveStandaloneSession();

    KxPrefs::GetInstance()->SavePrefs();

    if (core != nullptr)
        core->ShutDownModule();

    core.reset();

    juce::Logger::writeToLog ("~KxpluginAudioProcessor EXIT");

    // The preset database goes first: the settings object owns the run log it writes to.
    if (processorInstances.fetch_sub (1) <= 1)
        PresetDB::DeleteInstance();

    KxPrefs::RemoveInstance();
}

bool KxpluginAudioProcessor::LoadModuleFromFiles()
{
    if (core == nullptr || core->guiManager == nullptr)
        return false;

    // No block reaches an engine while its files are read and it is bound.
    const EngineLifetime::ScopedLoad loading (core->lifetime);

    if (! core->CreateHost (9) || core->host == nullptr)
        return false;

    auto& prefs = *KxPrefs::GetInstance();

    const auto locate = [this] (juce::String& setting, bool acceptFolder, const char* what, const char* title, const char* patterns)
    {
        const juce::File file (setting);

        if (setting.isNotEmpty() && (acceptFolder ? file.exists() : file.existsAsFile()))
            return;

        // The developer's console, not the run log.
        juce::Logger::outputDebugString (juce::String (what) + " file not found: " + setting);
        juce::Logger::outputDebugString (title);

        const auto chosen = fileLocator != nullptr ? fileLocator (title, patterns)
                                                   : [&]
                                                     {
                                                         juce::FileChooser chooser (title, {}, patterns);
                                                         return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
                                                     }();

        if (chosen != juce::File())
            setting = chosen.getFullPathName();
    };

    locate (prefs.pluginFileLocation, true, "Library", "Locate the plugin *module* file", "*.so");
    locate (prefs.pluginResourceFileLocation, false, "Resource", "Locate the plugin *resource* file", "*.module;*.resource");

    auto& gui = *core->guiManager;
    auto* container = gui.GetContainer();

    if (! container->LoadRezFile (prefs.pluginResourceFileLocation))
    {
        juce::Logger::writeToLog ("Failed to open plugin resource file");
        return false;
    }

    // Logs its own failure.
    if (! container->BindModuleFile (prefs.pluginFileLocation))
        return false;

    container->BindAutomationParametersOfPlugin();
    gui.OnModuleLoaded();
    return true;
}

const juce::String KxpluginAudioProcessor::getName() const { return "Velmar"; }
bool KxpluginAudioProcessor::acceptsMidi() const { return true; }
bool KxpluginAudioProcessor::producesMidi() const { return false; }
bool KxpluginAudioProcessor::isMidiEffect() const { return false; }
double KxpluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KxpluginAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* KxpluginAudioProcessor::createEditor()
{
    return new KxpluginAudioProcessorEditor (*this);
}

int KxpluginAudioProcessor::getNumPrograms()
{
    if (auto* presets = core != nullptr && core->guiManager != nullptr ? core->guiManager->GetPresetManager() : nullptr)
        return juce::jmax (1, presets->GetNumPresetsInList());

    return 1;
}

int KxpluginAudioProcessor::getCurrentProgram()
{
    if (auto* presets = core != nullptr && core->guiManager != nullptr ? core->guiManager->GetPresetManager() : nullptr)
        return juce::jmax (0, presets->GetCurrentPresetIndex());

    return 0;
}

const juce::String KxpluginAudioProcessor::getProgramName (int index)
{
    if (auto* presets = core != nullptr && core->guiManager != nullptr ? core->guiManager->GetPresetManager() : nullptr)
        return presets->GetPresetDisplayName (index);

    return {};
}

void KxpluginAudioProcessor::setCurrentProgram (int) {}
void KxpluginAudioProcessor::changeProgramName (int, const juce::String&) {}
void KxpluginAudioProcessor::releaseResources() {}

bool KxpluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo() || out.isDisabled();
}

void KxpluginAudioProcessor::numChannelsChanged() { RebuildPortTable(); }
void KxpluginAudioProcessor::numBusesChanged() { RebuildPortTable(); }

void KxpluginAudioProcessor::RebuildPortTable()
{
    if (core == nullptr)
        return;

    // The engine reads the table inside its sample calls.
    const ScopedAudioLocks locks (*this);
    auto& ports = core->ports;
    int inputSum = 0, outputSum = 0;

    for (int p = 0; p < kxNumPorts; ++p)
    {
        const int inputs = p < getBusCount (true) ? getChannelCountOfBus (true, p) : 0;
        const int outputs = p < getBusCount (false) ? getChannelCountOfBus (false, p) : 0;
        ports.inputChannels[p] = inputs;
        ports.firstInputChannel[p] = inputSum;
        ports.outputChannels[p] = outputs;
        ports.firstOutputChannel[p] = outputSum;
        inputSum += inputs;
        outputSum += outputs;
    }
}

void KxpluginAudioProcessor::SendModuleOpcode (KxModuleOpcode opcode)
{
    if (core != nullptr && core->module != nullptr)
        core->module->Dispatch (nullptr, (int) opcode, 0.0, 0, 0, 0, nullptr);
}

KxpluginAudioProcessor::ScopedAudioLocks::ScopedAudioLocks (KxpluginAudioProcessor& processor)
    : hostLock (processor.core != nullptr && processor.core->host != nullptr ? &processor.core->host->lock : nullptr),
      processorLock (processor)
{
    if (hostLock != nullptr)
        hostLock->enter();

    processorLock.enter();
}

KxpluginAudioProcessor::ScopedAudioLocks::~ScopedAudioLocks()
{
    processorLock.exit();

    if (hostLock != nullptr)
        hostLock->exit();
}

void KxpluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    juce::Logger::writeToLog ("Reset: Sample rate = " + juce::String (sampleRate));
    juce::Logger::writeToLog ("Reset: Samples per block = " + juce::String (samplesPerBlock));

    {
        // The block's transport reads the rate and the beat position under the host lock alone.
        const ScopedAudioLocks locks (*this);

        const bool changed = sampleRate != preparedSampleRate || preparedFactor != (int) totalFactor
                             || samplesPerBlock != preparedBlockSize;

        if (changed && core != nullptr && core->module != nullptr && core->host != nullptr)
        {
            core->host->sampleRate = sampleRate * totalFactor;

            if (core->moduleApiVersion > 0)
                core->module->SetSampleRate (totalFactor * sampleRate, GetEngineBlockSize (samplesPerBlock, totalFactor));
        }

        if (core != nullptr)
        {
            core->sampleRate = sampleRate;

            if (core->host != nullptr)
            {
                core->host->sampleCounter = 0;
                core->host->sampleToggle = true;
            }

            core->beatPosition = 0.0;
        }

        preparedSampleRate = sampleRate;
        preparedFactor = (int) totalFactor;
        preparedBlockSize = samplesPerBlock;

        SendModuleOpcode (KxModuleOpcode::Panic);

        for (int p = 0; p < kxNumPorts; ++p)
        {
            leftSections[p].ClearState();
            rightSections[p].ClearState();
        }
    }

    juce::Logger::writeToLog ("Reset: Number of input channels = " + juce::String (getTotalNumInputChannels()));
    juce::Logger::writeToLog ("Reset: Number of output channels = " + juce::String (getTotalNumOutputChannels()));
    RebuildPortTable();
}

void KxpluginAudioProcessor::UpdateTransport (int numSamples, bool doublePrecision)
{
    auto& host = *core->host;
    const bool isApplication = juce::JUCEApplicationBase::isStandaloneApp();

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* playHead = getPlayHead())
        position = playHead->getPosition();

    // The application's audio player gives a play-head with time but no tempo: it has no
    // transport of its own, so the application's transport runs.
    if (position.hasValue() && isApplication && ! position->getBpm().hasValue())
        position = {};

    if (! position.hasValue() && isApplication)
    {
        host.isPlaying = true;
        host.tempo = core->GetTempo();

        if (doublePrecision)
            return;

        host.timeInSeconds = core->elapsedMilliseconds * 0.001;
        host.ppqPosition = core->beatPosition;

        // The block's samples are at the host rate; the host record's rate is multiplied by the
        // oversampling factor, which would slow the transport down by that factor.
        const double blockMilliseconds = numSamples * 1000.0 / core->sampleRate;
        core->elapsedMilliseconds += blockMilliseconds;
        core->beatPosition += blockMilliseconds / (60000.0 / host.tempo);
        return;
    }

    // A plug-in host that gives no position: JUCE's defaults (stopped, 120 bpm, 4/4, at 0).
    const auto& info = position.hasValue() ? *position : noPosition;
    const double bpm = info.getBpm().orFallback (120.0);
    const auto timeSig = info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
    const bool playing = info.getIsPlaying();
    const auto timeInSamples = info.getTimeInSamples();

    if (bpm != host.tempo)
    {
        host.tempo = bpm;

        if (! doublePrecision)
        {
            core->StoreHostTempo (bpm);

            if (isApplication && core->guiManager != nullptr)
                core->guiManager->NotifyTempoChanged();
        }
    }

    host.timeSigNumerator = timeSig.numerator;
    host.timeSigDenominator = timeSig.denominator;
    host.timeInSeconds = info.getTimeInSeconds().orFallback (0.0);
    host.ppqPosition = info.getPpqPosition().orFallback (0.0);

    // Without a position in samples there is nothing to compare: no jump is reported.
    if (! doublePrecision && host.isPlaying && playing && timeInSamples.hasValue())
    {
        const auto expected = (juce::int64) (host.lastBlockPosition + host.lastBlockLength);

        if (std::abs (expected - *timeInSamples) > 30)
            SendModuleOpcode (KxModuleOpcode::TransportJumped);
    }

    host.isPlaying = playing;
    host.lastBlockPosition = (double) timeInSamples.orFallback (0);
    host.lastBlockLength = numSamples;
}

void KxpluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    ProcessHostBlock (buffer, midi);
}

void KxpluginAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    ProcessHostBlock (buffer, midi);
}

template <typename SampleType>
void KxpluginAudioProcessor::ProcessHostBlock (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi)
{
    constexpr bool doublePrecision = std::is_same_v<SampleType, double>;

    if (core == nullptr || core->host == nullptr)
    {
        buffer.clear();
        return;
    }

    auto& host = *core->host;
    const juce::ScopedLock hostLock (host.lock);

    // The engine is bound and unbound under the host lock, so it is read under it too.
    if (core->module == nullptr)
    {
        buffer.clear();
        return;
    }

    if (host.isLoading)
        return;

    const bool hadIncomingMidi = ! midi.isEmpty();
    const ScopedFlushToZero flushToZero;

    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    if (numOutputs == 0)
        return;

    host.numInputChannels = numInputs;
    host.numOutputChannels = numOutputs;

    if constexpr (doublePrecision)
        core->BeginAudioBlock (nullptr, &buffer, numInputs, numOutputs);
    else
        core->BeginAudioBlock (&buffer, nullptr, numInputs, numOutputs);

    const int channels = juce::jmax (numInputs, numOutputs);
    const int numSamples = buffer.getNumSamples();

    UpdateTransport (numSamples, doublePrecision);
    const auto& blockMidi = CollectBlockMidi (midi);

    {
        const juce::ScopedLock processorLock (*this);

        // The double-precision path never touches the sub-sample flag: every call writes its output.
        const auto subSamples = totalFactor <= 1.0 ? SubSamples::none
                                                   : (doublePrecision ? SubSamples::unflagged : SubSamples::flagged);
        ProcessBlockSamples (channels, numSamples, blockMidi, subSamples);
    }

    // Outside a block the engine's audio functions find no buffer and do nothing.
    core->EndAudioBlock();

    core->HandOverMidiOutput (midi);

    if (hadIncomingMidi && core->guiManager != nullptr)
        core->guiManager->NotifyMidiReceived();
}

const juce::MidiBuffer& KxpluginAudioProcessor::CollectBlockMidi (const juce::MidiBuffer& hostMidi)
{
    if (pendingMidi.isEmpty())
        return hostMidi.isEmpty() ? hostMidi : RouteIncomingMidi (hostMidi);

    // Events before the block start are never reached by the per-sample walk: not copied. The
    // keyboard's notes follow the host's events at the same position.
    mergedMidi.clear();
    mergedMidi.addEvents (hostMidi, 0, -1, 0);

    for (const auto event : pendingMidi)
        if (event.samplePosition >= 0)
            mergedMidi.addEvent (event.data, event.numBytes, event.samplePosition);

    pendingMidi.clear();
    return RouteIncomingMidi (mergedMidi);
}

const juce::MidiBuffer& KxpluginAudioProcessor::RouteIncomingMidi (const juce::MidiBuffer& in)
{
    auto* mappings = core->mappingManager.get();
    auto* gui = core->guiManager.get();
    const auto first = in.findNextSamplePosition (0);
    bool copying = false;

    for (auto it = first; it != in.cend(); ++it)
    {
        const auto event = *it;

        // Only messages held inline are offered to the mappings: a longer one (sysex) is never
        // mapped, and building it as a MidiMessage would allocate.
        if (mappings != nullptr && event.numBytes <= maxInlineMidiBytes && mappings->HandleMidiMessage (event.getMessage()))
        {
            // The first event a mapping takes: from here on the block's MIDI is a copy without it.
            if (! copying)
            {
                copying = true;
                routedMidi.clear();

                for (auto kept = first; kept != it; ++kept)
                {
                    const auto e = *kept;
                    routedMidi.addEvent (e.data, e.numBytes, e.samplePosition);
                }
            }

            continue;
        }

        if (copying)
            routedMidi.addEvent (event.data, event.numBytes, event.samplePosition);

        if ((event.data[0] & 0xF0) == 0xC0 && event.numBytes > 1 && gui != nullptr)
        {
            auto* prefs = KxPrefs::GetInstanceIfExists();

            if (prefs != nullptr && prefs->bProgramChangesChangePresets)
                gui->RequestProgramChange (event.data[1]);
        }
    }

    return copying ? routedMidi : in;
}

void KxpluginAudioProcessor::CollectSampleMidi (juce::MidiBufferIterator& event, const juce::MidiBufferIterator& end)
{
    const int sample = (*event).samplePosition;
    sampleMidi.clear();

    for (; event != end && (*event).samplePosition == sample; ++event)
    {
        const auto e = *event;
        sampleMidi.addEvent (e.data, e.numBytes, 0);
    }

    core->currentSampleMidi = sampleMidi.isEmpty() ? nullptr : &sampleMidi;
}

void KxpluginAudioProcessor::ProcessBlockSamples (int channels, int numSamples, const juce::MidiBuffer& midi,
                                                  SubSamples subSamples)
{
    core->channelCount = channels;

    if (core->module == nullptr)
        return;

    switch (subSamples)
    {
        case SubSamples::none: RunEngine<SubSamples::none> (numSamples, midi); break;
        case SubSamples::flagged: RunEngine<SubSamples::flagged> (numSamples, midi); break;
        case SubSamples::unflagged: RunEngine<SubSamples::unflagged> (numSamples, midi); break;
    }

    core->currentSampleMidi = nullptr;
    core->isSubSample = false;
}

template <KxpluginAudioProcessor::SubSamples subSamples>
void KxpluginAudioProcessor::RunEngine (int numSamples, const juce::MidiBuffer& midi)
{
    auto& module = *core->module;
    auto& host = *core->host;
    auto& kxCore = *core;
    const KxCore::ScopedEngineAudio insideEngine;

    // Events before the block start are never reached; those at or past its end neither.
    auto event = midi.findNextSamplePosition (0);
    const auto end = midi.cend();
    int nextEventSample = event != end ? (*event).samplePosition : numSamples;

    const auto callEngine = [&]
    {
        module.ProcessSample();
        ++host.sampleCounter;
        host.sampleToggle = ! host.sampleToggle;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        host.sampleIndex = i;

        // The sample's MIDI is visited only at samples that have events, and is seen by the
        // first call of the sample only.
        const bool hasMidi = i == nextEventSample;

        if (hasMidi)
        {
            CollectSampleMidi (event, end);
            nextEventSample = event != end ? (*event).samplePosition : numSamples;
        }

        if constexpr (subSamples == SubSamples::flagged)
            kxCore.isSubSample = true;

        callEngine();

        if (hasMidi)
            kxCore.currentSampleMidi = nullptr;

        if constexpr (subSamples != SubSamples::none)
        {
            // The factor is read again for every call: the engine may change its own factor
            // from inside a call (the lock is recursive), and the count follows at once.
            for (int k = 0; k < callsPerSample - 1; ++k)
            {
                if (subSamples == SubSamples::flagged && k == callsPerSample - 2)
                    kxCore.isSubSample = false;

                callEngine();
            }
        }
    }
}

namespace
{
/** JUCE's stream form of an invalid tree (no type, no properties, no children): what an
    instance saves that has nothing to keep. */
bool IsEmptyStateForm (const void* data, int size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    return bytes != nullptr && size >= 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0;
}
}

namespace
{
juce::ValueTree PanelStateOf (const juce::ValueTree& state)
{
    return state.getChildWithName ("pt").getChildWithName ("pd");
}
}

void KxpluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree waiting;

    {
        // A state set from a host thread and not applied yet is the instance's patch.
        const juce::ScopedLock pendingLock (pendingStateLock);

        if (pendingState.isValid() && ! pendingEngineStateLoaded)
        {
            destData = pendingStateBytes;
            return;
        }

        if (pendingState.isValid())
            waiting = pendingState.createCopy();
    }

    if (waiting.isValid())
    {
        // The engine took its part of the waiting state already, and the host may have set
        // values since: those are saved as they are in force.
        auto* container = core != nullptr && core->guiManager != nullptr ? core->guiManager->GetContainer() : nullptr;
        auto pd = PanelStateOf (waiting);

        if (container != nullptr && pd.isValid())
            PanelEngineState::Save (*container, pd);

        destData.reset();
        juce::MemoryOutputStream stream (destData, false);
        waiting.writeToStream (stream);
        return;
    }

    juce::ValueTree state ("savedState");

    if (core != nullptr && core->guiManager != nullptr)
        core->guiManager->SavePluginStateToValueTree (state);

    destData.reset();
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void KxpluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Saved by an instance that had nothing to keep (no engine, no state waiting for one): it
    // restores nothing, and the instance keeps what it has.
    if (IsEmptyStateForm (data, sizeInBytes))
        return;

    const auto read = ReadBoundedTree (data, (size_t) juce::jmax (0, sizeInBytes));
    const auto& state = read.tree;

    // A damaged state changes nothing: the instance keeps the patch it has.
    if (! state.isValid())
    {
        juce::Logger::writeToLog ("The host's saved state was not restored: " + read.error);
        return;
    }

    if (core == nullptr || core->guiManager == nullptr)
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        {
            // This state is newer than one still waiting.
            const juce::ScopedLock pendingLock (pendingStateLock);
            pendingState = {};
            pendingStateBytes.reset();
            pendingEngineStateLoaded = false;
            ++pendingStateNumber;
        }

        ApplyPluginState (state);
        return;
    }

    // Hosts may restore on a thread of their own and render or read parameters right after: the
    // engine and the host parameters take the state here. The rest reaches the editor root, which
    // belongs to the message thread: only the latest state is applied there, once; this call
    // never waits for the message thread.
    const juce::ScopedLock restoreLock (hostRestoreLock);
    auto* container = core->guiManager->GetContainer();
    const bool engineLoaded = container != nullptr && PanelEngineState::Load (*container, PanelStateOf (state));

    const juce::ScopedLock pendingLock (pendingStateLock);
    pendingState = state;
    pendingStateBytes = juce::MemoryBlock (data, (size_t) sizeInBytes);
    pendingEngineStateLoaded = engineLoaded;
    ++pendingStateNumber;

    if (! std::exchange (pendingStatePosted, true))
        pendingStateTimer.startTimer (restoreTickMs);
}

void KxpluginAudioProcessor::OnPendingStateTick()
{
    const auto now = juce::Time::getMillisecondCounter();
    const bool punctual = now - lastTick <= 3 * (juce::uint32) restoreTickMs;
    lastTick = now;
    punctualTicks = punctual ? punctualTicks + 1 : 0;

    if (now - lastRestoreEnd < lastRestoreLength || punctualTicks < punctualTicksBeforeRestore)
        return;

    if (core == nullptr || core->guiManager == nullptr || ! ApplyPendingState())
        return;

    lastRestoreEnd = lastTick = juce::Time::getMillisecondCounter();
    lastRestoreLength = lastRestoreEnd - now;
    punctualTicks = 0;
}

bool KxpluginAudioProcessor::ApplyPendingState()
{
    juce::ValueTree state;
    juce::uint64 number = 0;
    bool engineLoaded = false;

    {
        const juce::ScopedLock pendingLock (pendingStateLock);

        if (! pendingState.isValid())
        {
            pendingStatePosted = false;
            pendingStateTimer.stopTimer();
            return false;
        }

        state = pendingState;
        number = pendingStateNumber;
        engineLoaded = pendingEngineStateLoaded;
    }

    {
        const PanelEngineState::ScopedPartLoaded partLoaded (engineLoaded);
        ApplyPluginState (state);
    }

    {
        // Saving hands back the pending bytes until the restore is done; a state that arrived
        // meanwhile waits for a later tick.
        const juce::ScopedLock pendingLock (pendingStateLock);

        if (number == pendingStateNumber)
        {
            pendingState = {};
            pendingStateBytes.reset();
            pendingEngineStateLoaded = false;
        }
    }

    return true;
}

void KxpluginAudioProcessor::ApplyPluginState (const juce::ValueTree& state)
{
    auto* presets = core->guiManager->GetPresetManager();

    if (presets != nullptr)
        presets->bRestoringPluginState = true;

    core->guiManager->LoadPluginStateFromValueTree (state);

    if (presets != nullptr)
        presets->bRestoringPluginState = false;
}

void KxpluginAudioProcessor::OnMidiMessage (const juce::MidiMessage& message)
{
    if (core != nullptr && core->host != nullptr)
    {
        const juce::ScopedLock hostLock (core->host->lock);
        pendingMidi.addEvent (message, 0);
    }
    else
    {
        pendingMidi.addEvent (message, 0);
    }
}
