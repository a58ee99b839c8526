#include "KxContainer.h"
#include "gui/GuiThread.h"

#include <algorithm>
#include <cmath>

#include "KxEngineExports.h"
#include "KxHost.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/BoundedTreeReader.h"
#include "core/EngineLoader.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/PluginPropertiesFile.h"
#include "core/ProductDataFile.h"
#include "gui/EditorLimits.h"
#include "gui/EightiesAnimation.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxLayout.h"
#include "gui/ResourceManager.h"
#include "windows/KxToolbar.h"
#include "online/Catalog.h"
#include "online/KxInternet.h"
#include "presets/PresetManager.h"
#include "controls/CableMgr.h"
#include "gui/PanelEngineState.h"

namespace
{
constexpr int pluginPropertiesTimer = 1001;
constexpr int pluginPropertiesInterval = 1500;   // milliseconds

/** The keys a control's state is saved under: its name, or a curve's four point keys. */
juce::StringArray StateKeysOf (const KxComponent& control)
{
    const auto name = control.GetName();

    if (control.GetTypeName() == "curveControl")
        return { name + ".ctrl1.x", name + ".ctrl1.y", name + ".ctrl2.x", name + ".ctrl2.y" };

    return { name };
}

bool HoldsStateOf (const juce::ValueTree& tree, const KxComponent& control)
{
    for (const auto& key : StateKeysOf (control))
        if (tree.hasProperty (key))
            return true;

    return false;
}
}

KxContainer::KxContainer (KxCore& owner) : KxComponent (&owner, this), core (owner)
{
    // Covers the panel during start-up and whenever no engine can be loaded.
    decoration = std::make_unique<EightiesAnimation>();
    addAndMakeVisible (*decoration, -1);
    decoration->Start();

    LoadPluginProperties();
    startTimer (pluginPropertiesTimer, pluginPropertiesInterval);

    if (const auto* prefs = KxPrefs::GetInstanceIfExists(); prefs != nullptr && prefs->bCablesFeature)
    {
        cableMgr = std::make_unique<CableMgr> (&core);
        addAndMakeVisible (*cableMgr);
        cableMgr->setAlwaysOnTop (true);
    }
}

KxContainer::~KxContainer()
{
    stopTimer (pluginPropertiesTimer);

    // Cables tell the engine they go, so they go while it is still bound.
    if (cableMgr != nullptr)
        cableMgr->RemoveAllCables();

    FreeModuleInstance();

    // Controls the engine made and never deleted go with the instance, whoever holds them (a
    // platter lets its sub-jacks go without deleting them). The engine is gone: its records too.
    // One at a time: a control's destruction may take others with it.
    for (;;)
    {
        KxComponent* control = nullptr;
        int left = 0;

        {
            const juce::ScopedLock sl (controlTableLock);
            left = engineControls.size();
            control = engineControls.getLast();
        }

        if (control == nullptr)
            break;

        // Out of the table first: while the panel goes, the control cannot find it to leave.
        control->moduleControl = nullptr;
        UnregisterControl (control);
        KxComponent::Destroy (control);

        const juce::ScopedLock sl (controlTableLock);

        if (engineControls.size() >= left)
            break;
    }

    ReleaseModuleResources();
    ReleaseUnboundResources();
    decoration.reset();
    backgroundImages.ClearAll();

    // A control that outlives the panel must not keep it as a mouse listener.
    const juce::ScopedLock sl (controlTableLock);

    for (auto* control : controlTable)
        if (auto* widget = control->GetComponent())
            widget->removeMouseListener (this);

    controlTable.clear();
    cableMgr.reset();
}

bool KxContainer::LoadModuleFromCodeFile()
{
    const juce::File file (KxInternet::GetInstance()->GetCatalog().GetPluginDataFile());

    if (! file.existsAsFile())
        return false;

    return LoadCodeRezFile (file.getFullPathName());
}

bool KxContainer::LoadCodeRezFile (const juce::String& path)
{
    ClearSkinNames();
    dataFileBad = false;
    bool hasBuildNumber = false;

    const bool bound = [&]
    {
        const juce::File file (path);

        if (path.isEmpty() || ! file.existsAsFile())
        {
            juce::Logger::writeToLog ("Unable to load " + path);
            return false;
        }

        // The whole file at once, bounded: it is anyone's bytes until the check has passed.
        juce::MemoryBlock bytes;
        ProductDataFile dataFile;
        const bool readable = ProductDataFile::LoadFile (file, bytes);
        const auto fault = readable ? dataFile.Read (bytes.getData(), bytes.getSize(), GetTrustedEngineKeys())
                                    : ProductDataFile::Fault::notATree;
        bytes.reset();

        if (fault != ProductDataFile::Fault::none)
        {
            dataFileBad = true;
            const auto message = ProductDataFile::DescribeFault (fault, path);

            switch (fault)
            {
                case ProductDataFile::Fault::notSigned:
                case ProductDataFile::Fault::unknownSignature:
                case ProductDataFile::Fault::untrustedKey:
                case ProductDataFile::Fault::badSignature:
                    return FailBinding (message, true);
                default:
                    juce::Logger::writeToLog (message);
                    return false;
            }
        }

        buildNumber = dataFile.GetBuildNumber();

        if (! ReadRez (dataFile.GetRez()))
            return false;

        hasBuildNumber = dataFile.HasBuildNumber();
        juce::Logger::writeToLog ("Loading module code.");
        const bool ok = BindModule (*dataFile.GetCode());
        juce::Logger::writeToLog ("Result: " + juce::String (ok ? 1 : 0));
        return ok;
    }();

    // Bound or not, the toolbar stops waiting for the engine.
    if (auto* gui = core.guiManager.get())
        gui->GetToolbar().MarkEngineReady();

    if (! bound)
        return false;

    BindAutomationParametersOfPlugin();

    // The catalog names the build that runs: a download records its build before it is known to
    // bind, and a build that would not bind leaves the one before it running.
    if (hasBuildNumber)
        if (auto* internet = KxInternet::GetInstanceIfExists())
        {
            auto& catalog = internet->GetCatalog();
            CatalogProduct product;

            // A product the catalog does not list yet (no store reply so far) gets its record
            // here, so the build that runs is known before the store names it. Until the store
            // names a newer build, the one that runs is the one to keep: nothing to update to.
            if (catalog.GetProduct (KxPrefs::GetInstance()->pluginProductId, product) < 0)
            {
                product.productType = "plugins";
                product.revisionNumber = buildNumber;
                product.compatibleBuild = buildNumber;
                product.filePath = path;
                catalog.SetProduct (product);
            }
            else if (product.revisionNumber != buildNumber)
            {
                juce::Logger::writeToLog ("Build loaded was not the same as what was in the file. File was " + juce::String (buildNumber)
                                          + " and db was " + juce::String (product.revisionNumber) + " this has been corrected.");
                product.revisionNumber = buildNumber;
                catalog.SetProduct (product);
            }
        }

    if (auto* prefs = KxPrefs::GetInstanceIfExists())
        juce::Logger::writeToLog ("Module " + prefs->productName + " Build: " + juce::String (buildNumber));

    decoration.reset();
    return true;
}

bool KxContainer::ReadRez (const juce::ValueTree& rez)
{
    moduleApiLevel = (int) rez.getProperty ("apiVersion");

    if (moduleApiLevel != 9)
    {
        juce::Logger::writeToLog ("Module API Level " + juce::String (moduleApiLevel) + " does not match Host API Level 9");
        return false;
    }

    if (! core.CreateHost (moduleApiLevel) || core.host == nullptr)
        return false;

    if (const auto resources = rez.getChildWithName ("resources"); resources.isValid())
        ReadModuleResources (resources);

    if (const auto lookup = rez.getChildWithName ("resourceLookup"); lookup.isValid())
        ReadSkinLookup (lookup);

    if (const auto info = rez.getChildWithName ("info"); info.isValid())
        ReadThemeInfo (info);

    return true;
}

bool KxContainer::LoadRezFile (const juce::String& path)
{
    juce::Logger::writeToLog ("Loading module from file: " + path);

    const juce::File file (path);
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! ProductDataFile::LoadFile (file, bytes))
        return false;

    const auto rez = ReadBoundedTree (bytes.getData(), bytes.getSize());

    if (! rez.IsValid() || ! ReadRez (rez.tree))
        return false;

    decoration.reset();
    return true;
}

bool KxContainer::FailBinding (const juce::String& message, bool raiseStartupError)
{
    lastBindError = message;
    juce::Logger::writeToLog (message);

    // Nothing is fetched again on its own: the file stays as it is, and only a new installation
    // brings another.
    if (auto* gui = core.guiManager.get(); gui != nullptr && raiseStartupError)
        gui->SetStartupError ("Velmar could not start its engine",
                              dataFileBad ? "The engine file of Velmar failed its check and was not loaded. Please reinstall Velmar."
                                          : "The engine of Velmar could not be loaded. Please reinstall Velmar.");

    return false;
}

bool KxContainer::BeginBinding (bool productPath)
{
    auto* host = core.host.get();

    if (host == nullptr)
        return FailBinding ("Failed to create new module", productPath);

    core.lifetime.SetEngineReady (false);
    FreeModuleInstance();
    // Also when no engine was there: the settings tabs take the pages the coming one hands over.
    core.DropEnginePages();

    // The old library goes before the new one is loaded.
    loader.reset();
    return true;
}

bool KxContainer::BindModule (const juce::MemoryBlock& image)
{
    // Other threads wait for the whole binding; the audio thread skips the engine meanwhile.
    const EngineLifetime::ScopedLoad binding (core.lifetime);

    if (! BeginBinding (true))
        return false;

    auto memoryLoader = std::make_unique<MemoryFileLoader>();
    auto* newLoader = memoryLoader.get();
    loader = std::move (memoryLoader);
    bool loaded = false;

    try
    {
        loaded = newLoader->Load (image.getData(), image.getSize());
    }
    catch (...)
    {
        return FailBinding ("Exception loading module into memory", true);
    }

    if (! loaded)
    {
        const auto error = newLoader->LastError();
        return FailBinding (error.isNotEmpty() ? error : juce::String ("Failed to load library from memory"), true);
    }

    return BindLoadedLibrary (true);
}

bool KxContainer::BindModuleFile (const juce::String& path)
{
    const EngineLifetime::ScopedLoad binding (core.lifetime);

    if (! BeginBinding (false))
        return false;

    auto fileLoader = std::make_unique<LibraryFileLoader>();
    const bool opened = fileLoader->Open (path);
    loader = std::move (fileLoader);

    if (! opened)
        return FailBinding ("Failed to open module file", false);

    return BindLoadedLibrary (false);
}

bool KxContainer::BindLoadedLibrary (bool productPath)
{
    auto* host = core.host.get();

    // The resources read for this engine are its own from here on; without a new read it has
    // none (the old engine's were given back when it was freed).
    boundResourceIds = resourceIdsBound ? juce::Array<juce::Uuid>() : resourceIds;
    resourceIdsBound = true;

    auto getModule = reinterpret_cast<KxGetModuleFn> (loader->GetProc ("GetModule"));

    if (getModule == nullptr)
        return FailBinding ("Failed to find GetModule() function", productPath);

    if (productPath && loader->GetProc ("FreeModule") == nullptr)
        return FailBinding ("Failed to find FreeModule() function", productPath);

    KxModule* module = nullptr;

    try
    {
        module = getModule (host);
    }
    catch (...)
    {
        return FailBinding ("Exception creating module instance", productPath);
    }

    if (module == nullptr)
        return FailBinding ("Failed to create new module", productPath);

    try
    {
        ApplyControlThemes();

        auto getApiVersion = reinterpret_cast<KxGetAPIVersionFn> (loader->GetProc ("GetAPIVersion"));
        core.moduleApiVersion = getApiVersion != nullptr ? getApiVersion() : 0;

        if (core.moduleApiVersion >= 3)
            module->SetHostLevel (2);

        {
            // The audio thread reads the module under the host lock.
            const juce::ScopedLock hostLock (host->lock);
            core.module = module;
        }

        core.moduleShutDown = false;
        module->Init();
        // Still under the binding's turn: only the binding itself calls it before it returns.
        core.lifetime.SetEngineReady (true);

        auto* processor = core.processor;

        if (productPath && processor != nullptr && core.sampleRate > 0.0 && processor->GetPreparedBlockSize() > 0)
        {
            const double factor = juce::jmax (1.0, processor->GetTotalFactor());
            host->sampleRate = core.sampleRate * factor;

            if (core.moduleApiVersion > 0)
                module->SetSampleRate (core.sampleRate * factor,
                                       KxpluginAudioProcessor::GetEngineBlockSize (processor->GetPreparedBlockSize(), factor));
        }

        SnapshotDefaultState();
        RefreshValueTexts();
    }
    catch (...)
    {
        core.lifetime.SetEngineReady (false);

        {
            const juce::ScopedLock hostLock (host->lock);
            core.module = nullptr;
        }

        // The engine exists although its start failed: it still gets its one Shutdown and goes
        // back through its own FreeModule.
        ReleaseModule (module, false);
        core.moduleShutDown = false;
        return FailBinding ("Exception initializing module instance", productPath);
    }

    lastBindError = {};
    return true;
}

void KxContainer::FreeModuleInstance()
{
    const EngineLifetime::ScopedTurn turn (core.lifetime);

    if (loader == nullptr || core.module == nullptr)
        return;

    core.lifetime.SetEngineReady (false);

    if (cableMgr != nullptr)
        cableMgr->RemoveAllCables();

    ReleaseModuleResources();
    KxModule* module = nullptr;

    {
        // Taken away under the host lock: no audio block can be inside the engine afterwards.
        const juce::ScopedLock hostLock (core.host->lock);
        module = core.module;
        core.module = nullptr;
    }

    ReleaseModule (module, core.moduleShutDown);
    core.moduleShutDown = false;
}

void KxContainer::ReleaseModule (KxModule* module, bool shutDownAlready)
{
    core.DropEnginePages();

    // Exactly one Shutdown reaches every module, before its FreeModule; an engine that throws
    // from either still has the other run.
    if (! shutDownAlready)
    {
        try
        {
            module->Shutdown();
        }
        catch (...)
        {
            juce::Logger::writeToLog ("Exception shutting down module instance");
        }
    }

    // The developer path may lack FreeModule: such a module is left to its library.
    if (auto freeModule = reinterpret_cast<KxFreeModuleFn> (loader->GetProc ("FreeModule")))
    {
        try
        {
            freeModule (module);
        }
        catch (...)
        {
            juce::Logger::writeToLog ("Exception freeing module instance");
        }
    }
}

void KxContainer::UnloadModule()
{
    if (loader != nullptr)
        FreeModuleInstance();

    ReleaseModuleResources();
    ReleaseUnboundResources();

    backgroundImages.ClearAll();
    UnloadSkin();
    repaint();
}

void KxContainer::SaveState (juce::ValueTree& pd)
{
    {
        // A host saves from its own thread while the message thread may delete controls.
        const auto controls = UseControlTable();

        for (const auto& control : controls)
            if (control->HasState())
                control->SaveState (pd);
    }

    PanelEngineState::SaveEngineBlob (core, pd);
}

void KxContainer::LoadState (const juce::ValueTree& pd)
{
    // A host's restore from its own thread put the engine's part in force already: the controls
    // outside it follow as a user's edits do, with the blocks running, and the engine hears no
    // second state load.
    const bool partLoaded = PanelEngineState::ScopedPartLoaded::IsActive();
    // The engine's state changes while no block runs it; blocks meanwhile skip the engine.
    const EngineLifetime::ScopedLoad loading (core.lifetime, ! partLoaded);
    auto* module = core.lifetime.IsEngineReady() && ! partLoaded ? core.module : nullptr;

    if (module != nullptr)
        module->Dispatch (nullptr, (int) KxModuleOpcode::BeginStateLoad, 0.0, 0, IsRestoringSavedState() ? 1 : 0, 0, nullptr);

    const bool loadingDefaults = pd == defaultState;

    for (auto* control : CopyControlTable())
    {
        if (! control->HasState() || (partLoaded && PanelEngineState::IsPart (*control)))
            continue;

        control->LoadState (pd);

        if (! loadingDefaults && ! HoldsStateOf (pd, *control))
        {
            juce::Logger::writeToLog ("Loading default state for control '" + control->GetName() + "' missing in preset.");
            control->LoadState (defaultState);
        }
    }

    if (module == nullptr)
        return;

    if (auto* blob = pd.getProperty ("ModuleStateData").getBinaryData())
        module->SetState (blob->getData(), (int) blob->getSize());

    module->Dispatch (nullptr, (int) KxModuleOpcode::EndStateLoad, 0.0, 0, 0, 0, nullptr);
}

bool KxContainer::IsRestoringSavedState() const
{
    auto* gui = core.guiManager.get();
    auto* presets = gui != nullptr ? gui->GetPresetManager() : nullptr;

    return presets != nullptr && (presets->bRestoringPluginState || presets->IsLoadingLastPreset());
}

void KxContainer::SnapshotDefaultState()
{
    // A host thread's restore reads the snapshot under the turn.
    const EngineLifetime::ScopedTurn turn (core.lifetime);
    // Each binding replaces the snapshot; the engine hears its own initial state once.
    defaultState.removeAllProperties (nullptr);
    SaveState (defaultState);
    LoadState (defaultState);
}

void KxContainer::ReloadDefaultState()
{
    LoadState (defaultState);
}

void KxContainer::SetMpeMode (bool on)
{
    if (auto* module = core.module)
    {
        module->Dispatch (nullptr, (int) KxModuleOpcode::MpeMode, on ? 1.0 : 0.0, 0, 0, 0, nullptr);
        module->Dispatch (nullptr, (int) KxModuleOpcode::MpeSettingsChanged, 0.0, 0, 0, 0, nullptr);
    }

    RepaintAllControls();
}

void KxContainer::SetInitialSize (int width, int height, bool keep)
{
    if (! bInitialSizeEnabled)
        return;

    if (! EditorLimits::IsContentSizeAccepted (width, height))
    {
        juce::Logger::writeToLog ("KxContainer::SetInitialSize() refused " + juce::String (width) + " x " + juce::String (height)
                                  + ": each side must lie within " + juce::String (EditorLimits::minContentSide) + ".."
                                  + juce::String (EditorLimits::maxContentSide));
        return;
    }

    juce::Logger::writeToLog ("Setting plugin content size to " + juce::String (width) + " x " + juce::String (height));

    juce::Rectangle<int> userArea;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    contentSize = { 0, 0, width, height };
    int fittedWidth = width, fittedHeight = height;

    if (! keep && (width > userArea.getWidth() || height - 30 > userArea.getHeight()) && ! userArea.isEmpty())
    {
        const double ratio = core.guiManager != nullptr ? core.guiManager->GetAspectRatio() : (double) width / height;
        const auto fitted = FitToArea (ratio, userArea.getWidth() - 15, userArea.getHeight() - 30);
        fittedWidth = fitted.x;
        fittedHeight = fitted.y;
        juce::Logger::writeToLog ("KxContainer::SetInitialSize() Initial show and fx window was bigger than screen -> resizing to "
                                  + juce::String (fittedWidth) + " x " + juce::String (fittedHeight));
    }

    setBounds (getX(), getY(), fittedWidth, fittedHeight);
    minimumSize = { 0, 0, (int) (width * 0.45), (int) (height * 0.45) };
    maximumSize = { 0, 0, (int) (width * 1.7), (int) (height * 1.7) };

    if (keep)
    {
        if (auto* gui = core.guiManager.get())
            gui->ResizeEditorToContent();
    }
    else
    {
        sendActionMessage ("Plugin_Initial_Resize");
    }
}

juce::Point<int> KxContainer::FitToArea (double aspectRatio, int maxWidth, int maxHeight)
{
    if (! (aspectRatio > 0.0) || ! std::isfinite (aspectRatio))
        return { maxWidth, maxHeight };

    const int widthLimitedHeight = (int) (maxWidth / aspectRatio);

    if (maxHeight < widthLimitedHeight)
        return { (int) (maxHeight * aspectRatio), maxHeight };

    return { maxWidth, widthLimitedHeight };
}

//==============================================================================
void KxContainer::SetTheme (const juce::String& theme)
{
    if (theme.isEmpty())
        return;

    currentTheme = theme;
    ApplyTheme (theme);

    for (auto* control : CopyControlTable())
        control->ApplyTheme (theme);

    // The engine reads the name through the pointer during the call.
    if (auto* module = core.module)
        module->Dispatch (nullptr, (int) KxModuleOpcode::ThemeChanged, 0.0, 0, 0, 0, &currentTheme);
}

juce::String KxContainer::GetThemeName (int index) const
{
    return juce::isPositiveAndBelow (index, themeNames.size()) ? themeNames[index] : juce::String();
}

void KxContainer::ApplyControlThemes()
{
    if (! controlThemes.isValid() || themeNames.isEmpty())
        return;

    for (auto* control : CopyControlTable())
    {
        const auto themes = controlThemes.getChildWithName (control->GetName());

        if (! themes.isValid())
            continue;

        for (const auto& theme : themeNames)
            if (const auto skinName = themes.getProperty (theme).toString(); skinName.isNotEmpty())
                control->SetThemeSkin (theme, skinName);
    }
}

//==============================================================================
juce::Uuid KxContainer::LookupSkinId (const juce::String& skinText) const
{
    return juce::Uuid (skinText);
}

void KxContainer::LoadSkinImages (ControlSkin& loadedSkin)
{
    backgroundImages.ClearAll();

    for (const bool highQuality : { false, true })
    {
        const auto id = loadedSkin.GetItemId ("background", highQuality ? "back hi-res" : "back");

        if (id.isNull())
            continue;

        if (auto* resource = ResourceManager::FindResource (id, true))
            backgroundImages.LoadFromResource (resource, highQuality, 1.0f, id);

        backgroundImages.SetOwner (this);
        backgroundImages.scaleToFit = false;
    }
}

juce::Image KxContainer::GetBuiltInTile()
{
    // Drawn once per process on first use; the message thread paints.
    static const juce::Image tile = []
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1c1f22));
        g.setColour (juce::Colour (0xff23272b));

        for (int i = 0; i < 100; i += 10)
        {
            g.drawHorizontalLine (i, 0.0f, 100.0f);
            g.drawVerticalLine (i, 0.0f, 100.0f);
        }

        g.setColour (juce::Colour (0xff2b3035));
        g.fillEllipse (47.0f, 47.0f, 6.0f, 6.0f);
        return image;
    }();

    return tile;
}

void KxContainer::paint (juce::Graphics& g)
{
    if (backgroundImages.HasHighQuality() || backgroundImages.HasLowQuality())
    {
        const auto area = getLocalBounds();
        backgroundImages.Draw (g, SkinImageSet::normal, false, 0.0f, &area, nullptr, 1.0f, 1.0f);
        return;
    }

    g.setTiledImageFill (GetBuiltInTile(), 0, 0, 1.0f);
    g.fillRect (g.getClipBounds());
}

void KxContainer::resized()
{
    if (decoration != nullptr)
        decoration->setSize (getWidth(), getHeight());

    if (cableMgr != nullptr)
        cableMgr->setBounds (0, 0, getWidth(), getHeight());
}

void KxContainer::mouseMove (const juce::MouseEvent& e)
{
    if (cableMgr != nullptr)
        cableMgr->HandleMouseMove (e);
}

void KxContainer::timerCallback (int timerId)
{
    if (timerId == pluginPropertiesTimer)
        CheckPluginProperties();
}
