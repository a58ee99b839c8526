#include "KxContainer.h"

#include "KxEngineExports.h"
#include "KxHost.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/Platform.h"
#include "gui/GuiManager.h"
#include "online/KxInternet.h"

KxContainer::KxContainer (KxCore& owner) : core (owner) {}

KxContainer::~KxContainer()
{
    FreeModuleInstance();
}

bool KxContainer::LoadModuleFromCodeFile()
{
    const juce::File file (KxInternet::GetInstance()->GetCatalog().GetPluginDataFile());

    if (! file.existsAsFile())
        return false;

    if (! core.CreateHost (9))
        return false;

    return BindModule (file.getFullPathName());
}

bool KxContainer::FailBinding (const juce::String& message)
{
    lastBindError = message;
    juce::Logger::writeToLog (message);

    if (auto* gui = core.guiManager.get())
        gui->SetStartupError ("Velmar could not start its engine",
                              "The installation of Velmar is being completed again. Please wait, or reinstall Velmar.");

    return false;
}

bool KxContainer::BindModule (const juce::String& libraryPath)
{
    auto* host = core.host.get();

    if (host == nullptr)
        return FailBinding ("Failed to create new module");

    {
        const juce::ScopedLock hostLock (host->lock);
        host->isLoading = true;
    }

    FreeModuleInstance();
    loader = std::make_unique<PlatformLibrary>();

    if (! loader->open (libraryPath))
    {
        const auto error = loader->getLastError();
        return FailBinding (error.isNotEmpty() ? error : juce::String ("Failed to load library from memory"));
    }

    auto getModule = reinterpret_cast<KxGetModuleFn> (loader->getFunction ("GetModule"));

    if (getModule == nullptr)
        return FailBinding ("Failed to find GetModule() function");

    if (loader->getFunction ("FreeModule") == nullptr)
        return FailBinding ("Failed to find FreeModule() function");

    KxModule* module = nullptr;

    try
    {
        module = getModule (host);
    }
    catch (...)
    {
        return FailBinding ("Exception creating module instance");
    }

    if (module == nullptr)
        return FailBinding ("Failed to create new module");

    try
    {
        auto getApiVersion = reinterpret_cast<KxGetAPIVersionFn> (loader->getFunction ("GetAPIVersion"));
        core.moduleApiVersion = getApiVersion != nullptr ? getApiVersion() : 0;

        if (core.moduleApiVersion >= 3)
            module->SetHostLevel (2);

        core.module = module;
        core.moduleShutDown = false;
        module->Init();

        auto* processor = core.processor;

        if (processor != nullptr && core.sampleRate > 0.0 && processor->GetPreparedBlockSize() > 0)
        {
            const double factor = juce::jmax (1.0, processor->GetTotalFactor());
            host->sampleRate = core.sampleRate * factor;

            if (core.moduleApiVersion > 0)
                module->SetSampleRate (core.sampleRate * factor, (int) (processor->GetPreparedBlockSize() * factor));
        }
    }
    catch (...)
    {
        core.module = nullptr;
        return FailBinding ("Exception initializing module instance");
    }

    {
        const juce::ScopedLock hostLock (host->lock);
        host->isLoading = false;
    }

    lastBindError = {};
    return true;
}

void KxContainer::FreeModuleInstance()
{
    if (loader == nullptr || core.module == nullptr)
        return;

    auto* module = core.module;

    if (! core.moduleShutDown)
        module->Shutdown();

    if (auto freeModule = reinterpret_cast<KxFreeModuleFn> (loader->getFunction ("FreeModule")))
        freeModule (module);

    core.module = nullptr;
    core.moduleShutDown = false;
}

void KxContainer::UnloadModule()
{
    if (loader != nullptr)
        FreeModuleInstance();

    repaint();
}

void KxContainer::SaveState (juce::ValueTree& pd)
{
    auto* module = core.module;

    if (module == nullptr)
        return;

    int size = 0;
    const void* data = module->GetState (&size);

    if (data != nullptr && size > 0)
        pd.setProperty ("ModuleStateData", juce::var (juce::MemoryBlock (data, (size_t) size)), nullptr);
}

void KxContainer::LoadState (const juce::ValueTree& pd, bool restoringPluginState)
{
    auto* module = core.module;

    if (module == nullptr)
        return;

    module->Dispatch (nullptr, (int) KxModuleOpcode::BeginStateLoad, 0.0, 0, restoringPluginState ? 1 : 0, 0, nullptr);

    if (auto* blob = pd.getProperty ("ModuleStateData").getBinaryData())
        module->SetState (blob->getData(), (int) blob->getSize());

    module->Dispatch (nullptr, (int) KxModuleOpcode::EndStateLoad, 0.0, 0, 0, 0, nullptr);
}
