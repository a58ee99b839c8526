#include "KxCore.h"

#include "KxHost.h"
#include "KxModule.h"
#include "KxPrefs.h"
#include "KxpluginAudioProcessor.h"
#include "Platform.h"
#include "controls/KxSoundManager.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/ResourceManager.h"
#include "gui/SvgDrawableCache.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"
#include "online/KxInternet.h"
#include "presets/PresetDB.h"
#include "windows/ModifiedTooltipWindow.h"

namespace
{
int coreCount = 0;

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
    ++coreCount;

    if (instanceId == 1)
        tooltipWindow = std::make_unique<ModifiedTooltipWindow>();

    processor = owner;

    soundManager = std::make_unique<KxSoundManager> (*this);
    guiManager = std::make_unique<GuiManager> (*this);
    guiManagerRef = guiManager.get();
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

    if (guiManager != nullptr)
    {
        guiManager->OnShutDown();
        guiManager.reset();
    }

    guiManagerRef = nullptr;

    mpeManager.reset();
    mappingManager.reset();
    soundManager.reset();
    processor = nullptr;

    if (--coreCount <= 0)
    {
        coreCount = 0;
        KxInternet::DeleteInstance();
    }

    SvgDrawableCache::RemoveUser();
    ResourceManager::RemoveUser();

    tooltipWindow.reset();
    host.reset();
}

bool KxCore::CreateHost (int apiLevel)
{
    if (apiLevel < 0)
    {
        juce::Logger::writeToLog ("Unable to create host with apiLevel =>" + juce::String (apiLevel));
        return false;
    }

    if (host == nullptr)
        host = std::make_unique<KxHost>();

    host->core = this;
    host->reserved56 = 0;
    host->reserved60 = 1;
    host->programFilePath = Platform::getModuleFile().getFullPathName();

    // The audio thread must not meet an engine before its Init has returned.
    const juce::ScopedLock hostLock (host->lock);
    host->isLoading = true;
    return true;
}

void KxCore::SetTempo (double bpm)
{
    tempo.store (bpm, std::memory_order_relaxed);

    if (juce::JUCEApplicationBase::isStandaloneApp() && guiManager != nullptr)
        guiManager->UpdateToolbarItems();
}

bool KxCore::IsModuleBound() const
{
    if (host == nullptr)
        return module != nullptr;

    const juce::ScopedLock hostLock (host->lock);
    return module != nullptr;
}

KxCore::ScopedEngineLoad::ScopedEngineLoad (KxCore& core) : stateLock (core.engineStateLock), host (core.host.get())
{
    if (host == nullptr)
        return;

    const juce::ScopedLock hostLock (host->lock);
    wasLoading = host->isLoading;
    host->isLoading = true;
}

KxCore::ScopedEngineLoad::~ScopedEngineLoad()
{
    if (host == nullptr)
        return;

    const juce::ScopedLock hostLock (host->lock);
    host->isLoading = wasLoading;
}

juce::String KxCore::GetInstanceText() const
{
    if (processor == nullptr)
        return {};

    return GetWrapperTypeText (processor) + " ID:" + juce::String (instanceId);
}

void KxCore::ModuleTimer::timerCallback (int timerId)
{
    if (core.module != nullptr)
        core.module->OnTimer (timerId);
}

CableMgr* GetCableMgr (KxCore* core)
{
    // The cable layer is switched off for this product; no panel has one.
    return nullptr;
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
