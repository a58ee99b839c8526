#include "KxCore.h"

#include <algorithm>
#include "midi/PendingKeyboardNotes.h"

#include "KxHost.h"
#include "KxModule.h"
#include "KxPrefs.h"
#include "KxpluginAudioProcessor.h"
#include "Platform.h"
#include "controls/KxSoundManager.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"
#include "gui/NorvaneGLManager.h"
#include "gui/ResourceManager.h"
#include "gui/SvgDrawableCache.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"
#include "online/KxInternet.h"
#include "presets/PresetDB.h"
#include "windows/ModifiedTooltipWindow.h"

namespace
{
juce::String GetWrapperTypeText (const KxpluginAudioProcessor* processor)
{
    return juce::String (juce::AudioProcessor::getWrapperTypeDescription (processor->wrapperType));
}
}

KxCore::KxCore (KxpluginAudioProcessor* owner)
{
    instanceId = KxpluginAudioProcessor::GetInstanceCount();

    ResourceManager::AddUser();
    SvgDrawableCache::AddUser();
    KxInternet::IncrementUseCount();

    if (owner != nullptr)
        tooltipWindow = ModifiedTooltipWindow::GetShared();

    processor = owner;
    pendingKeyboardNotes = std::make_unique<PendingKeyboardNotes>();

    // Without the product's OpenGL feature the setting is never read.
    if (auto* prefs = KxPrefs::GetInstanceIfExists(); prefs != nullptr && prefs->bOpenGLFeature && prefs->IsUsingOpenGL (true))
        glManager = std::make_unique<NorvaneGLManager>();

    soundManager = std::make_unique<KxSoundManager> (*this);
    guiManager = std::make_unique<GuiManager> (*this);
    guiManagerRef = guiManager.get();
    RestoreMidiOutputReserve();
    guiManager->Initialise();
    mappingManager = std::make_unique<ControlMappingManager> (*this);
    mpeManager = std::make_unique<MPEAssignmentManager> (*this, 48, true);

    if (processor != nullptr)
        juce::Logger::writeToLog ("Instance ID = (" + juce::String (instanceId) + ") STARTING UP " + "Velmar"
                                  + ": wrapper type = " + GetWrapperTypeText (processor));
}

KxCore::~KxCore()
{
    if (processor != nullptr)
        juce::Logger::writeToLog ("Instance ID = (" + juce::String (instanceId) + ") SHUTTING DOWN " + "Velmar"
                                  + ": wrapper type = " + GetWrapperTypeText (processor));

    // Controls the engine deleted from a notification, still waiting for the message loop.
    FreeDeferredDeletions();

    if (guiManager != nullptr)
    {
        guiManager->OnShutDown();
        guiManager.reset();
    }

    guiManagerRef = nullptr;
    // After the editor root: its skin images give their textures back first.
    glManager.reset();

    mpeManager.reset();
    mappingManager.reset();
    soundManager.reset();
    processor = nullptr;

    KxInternet::DecrementUseCount();

    SvgDrawableCache::RemoveUser();
    ResourceManager::RemoveUser();

    tooltipWindow.reset();
    lifetime.SetHost (nullptr);
    host.reset();
}

void KxCore::AddDeferredDeletion (KxComponent* control)
{
    // The ones the message loop freed meanwhile leave the list.
    deferredDeletions.erase (std::remove_if (deferredDeletions.begin(), deferredDeletions.end(),
                                             [] (const auto& reference) { return reference.get() == nullptr; }),
                             deferredDeletions.end());
    deferredDeletions.emplace_back (control);
}

void KxCore::FreeDeferredDeletions()
{
    // Swapped out first: a destructor may defer or free again.
    auto waiting = std::exchange (deferredDeletions, {});

    for (auto& reference : waiting)
        if (auto* control = reference.get())
        {
            if (control->IsStillInEngineCall())
                deferredDeletions.push_back (std::move (reference));
            else
                delete control;
        }
}

thread_local bool KxCore::insideEngineAudio = false;

void KxCore::HandOverMidiOutput (juce::MidiBuffer& hostMidi) noexcept
{
    hostMidi.clear();
    auto* outgoing = host != nullptr ? host->outgoingMidi : nullptr;

    if (outgoing == nullptr || outgoing->isEmpty())
        return;

    // The host's buffer takes the events by swapping storage, never by copying, and the outgoing
    // buffer, left with the host's storage (of any size), takes the spare's reserved storage in
    // its place; the message thread gives the spare its reserve again. Without a ready spare the
    // outgoing buffer keeps the host's storage, which a host reusing its buffer handed it back
    // from the block before.
    hostMidi.swapWith (*outgoing);
    outgoing->clear();

    if (spareMidiOutput != nullptr && spareMidiOutputReady.load (std::memory_order_acquire))
    {
        outgoing->swapWith (*spareMidiOutput);
        spareMidiOutputReady.store (false, std::memory_order_release);
    }
}

void KxCore::RestoreMidiOutputReserve()
{
    if (spareMidiOutputReady.load (std::memory_order_acquire))
        return;

    if (spareMidiOutput == nullptr)
        spareMidiOutput = std::make_unique<juce::MidiBuffer>();

    spareMidiOutput->clear();
    spareMidiOutput->ensureSize (midiOutputReserve);
    spareMidiOutputReady.store (true, std::memory_order_release);
}

void KxCore::LogRefusedMessageThreadCall()
{
    if (! refusedMessageThreadCall.exchange (false, std::memory_order_relaxed) || refusedMessageThreadCallLogged)
        return;

    refusedMessageThreadCallLogged = true;
    juce::Logger::writeToLog ("CallOnMessageThread() refused: the engine called it from the audio thread, "
                              "which holds the host lock the message thread may be waiting for.");
}

bool KxCore::CreateHost (int apiLevel)
{
    if (apiLevel < 0)
    {
        juce::Logger::writeToLog ("Unable to create host with apiLevel =>" + juce::String (apiLevel));
        return false;
    }

    // A host thread may be inside the bound engine, which reads the record.
    const EngineLifetime::ScopedTurn turn (lifetime);

    if (host == nullptr)
        host = std::make_unique<KxHost>();

    host->core = this;
    host->reserved56 = 0;
    host->reserved60 = 1;
    host->programFilePath = Platform::getModuleFile().getFullPathName();

    // The audio thread must not meet an engine before its Init has returned: the flag is up
    // until a binding makes one ready.
    lifetime.SetHost (host.get());
    return true;
}

void KxCore::DropEnginePages()
{
    if (guiManager != nullptr)
        guiManager->DropEnginePreferencePages();
}

void KxCore::ShutDownModule()
{
    const EngineLifetime::ScopedTurn turn (lifetime);

    if (module == nullptr || moduleShutDown)
        return;

    DropEnginePages();
    lifetime.SetEngineReady (false);

    try
    {
        module->Shutdown();
    }
    catch (...)
    {
        juce::Logger::writeToLog ("Exception shutting down module instance");
    }

    moduleShutDown = true;
}

void KxCore::SetTempo (double bpm)
{
    tempo.store (bpm, std::memory_order_relaxed);

    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return;

    // The application keeps its tempo between runs.
    if (auto* prefs = KxPrefs::GetInstanceIfExists())
        prefs->LastStandaloneTempo = (float) bpm;

    if (guiManager != nullptr)
        guiManager->UpdateToolbarItems();
}

void KxCore::BeginAudioBlock (juce::AudioBuffer<float>* floats, juce::AudioBuffer<double>* doubles, int inputs,
                              int outputs) noexcept
{
    inputCount = inputs;
    outputCount = outputs;
    currentFloatBuffer = floats;
    currentDoubleBuffer = doubles;
    ++audioBlock;
}

void KxCore::EndAudioBlock() noexcept
{
    currentFloatBuffer = nullptr;
    currentDoubleBuffer = nullptr;
    ++audioBlock;
}

const KxCore::InputChannels& KxCore::PlanInputChannels (int port) noexcept
{
    auto& plan = inputPlan[port];
    plan = {};
    plan.block = audioBlock;

    const int count = ports.inputChannels[port];
    const int first = ports.firstInputChannel[port];

    if (count <= 0 || first < 0 || first >= inputCount)
        return plan;

    const int second = count >= 2 ? first + 1 : first;

    if (currentFloatBuffer != nullptr && second < currentFloatBuffer->getNumChannels())
    {
        plan.floats[0] = currentFloatBuffer->getReadPointer (first);
        plan.floats[1] = currentFloatBuffer->getReadPointer (second);
    }
    else if (currentDoubleBuffer != nullptr && second < currentDoubleBuffer->getNumChannels())
    {
        plan.doubles[0] = currentDoubleBuffer->getReadPointer (first);
        plan.doubles[1] = currentDoubleBuffer->getReadPointer (second);
    }

    return plan;
}

const KxCore::OutputChannels& KxCore::PlanOutputChannels (int port) noexcept
{
    auto& plan = outputPlan[port];
    plan = {};
    plan.block = audioBlock;

    const int count = ports.outputChannels[port];
    const int first = ports.firstOutputChannel[port];

    if (count <= 0 || first < 0 || first >= outputCount)
        return plan;

    plan.count = count >= 2 ? 2 : 1;
    const int last = first + plan.count - 1;

    if (currentFloatBuffer != nullptr && last < currentFloatBuffer->getNumChannels())
    {
        plan.floats[0] = currentFloatBuffer->getWritePointer (first);
        plan.floats[1] = currentFloatBuffer->getWritePointer (last);
    }
    else if (currentDoubleBuffer != nullptr && last < currentDoubleBuffer->getNumChannels())
    {
        plan.doubles[0] = currentDoubleBuffer->getWritePointer (first);
        plan.doubles[1] = currentDoubleBuffer->getWritePointer (last);
    }

    return plan;
}

juce::String KxCore::GetInstanceText() const
{
    if (processor == nullptr)
        return {};

    return GetWrapperTypeText (processor) + " ID:" + juce::String (instanceId);
}

void KxCore::ModuleTimer::timerCallback (int timerId)
{
    // A host thread that is replacing the engine's state holds the turn: the engine's tick waits
    // for the next period rather than read a half-loaded state, and the message thread never
    // waits for a host.
    if (! core.lifetime.TryEnter())
        return;

    struct Release
    {
        EngineLifetime& lifetime;
        ~Release() { lifetime.Exit(); }
    } release { core.lifetime };

    if (core.lifetime.IsEngineReady() && core.module != nullptr)
        core.module->OnTimer (timerId);
}

CableMgr* GetCableMgr (KxCore* core)
{
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;
    return panel != nullptr ? panel->GetCableMgr() : nullptr;
}

bool IsCodeFilePresent()
{
    const auto path = KxInternet::GetInstance()->GetCatalog().GetPluginDataFile();
    return path.isNotEmpty() && juce::File (path).existsAsFile();
}

bool SetUserPresetFolderFromText (const juce::String& path)
{
    return PresetDB::GetInstance()->SetUserPresetFolder (path);
}

GuiManager* FindGui (KxCore* core)
{
    return core != nullptr ? core->guiManager.get() : nullptr;
}

KxContainer* PanelOf (KxCore* core)
{
    auto* gui = FindGui (core);
    return gui != nullptr ? gui->GetContainer() : nullptr;
}
