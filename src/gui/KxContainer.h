#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

#include "KxComponent.h"
#include "SkinImageSet.h"

namespace juce { class AudioProcessor; }

class KxCore;
class KxModule;
class EngineLibrary;
class EightiesAnimation;
class PluginPropertiesFile;
class KxLayout;
class AutoParameter;
class CableMgr;

/** The panel: the engine's control tree lives in it, and it binds and unbinds the engine. As a
    control it reports the type "module", its skin is the panel background, and its state is the
    state of every control and of the engine. It takes no file drops (the editor root does). */
class KxContainer : public juce::Component,
                    public KxComponent,
                    public juce::FileDragAndDropTarget,
                    public juce::ActionBroadcaster,
                    public juce::MultiTimer
{
public:
    /** Starts the decoration, which shows until an engine's code file has been read. */
    explicit KxContainer (KxCore& core);
    ~KxContainer() override;

    //==============================================================================
    // Binding, message thread only. The audio thread stays out of the engine meanwhile: the host's
    // loading flag is raised under the host lock before anything changes and lowered once Init
    // has returned.

    /** Binds the engine from the product data file the catalog names; false when there is none. */
    bool LoadModuleFromCodeFile();
    /** Reads the product data file at path, checks its engine code against the trusted keys,
        reads its resource tree and binds the engine. Every failure is logged; a failed check or
        binding also raises the start-up error. */
    bool LoadCodeRezFile (const juce::String& path);
    /** Checks the resource tree's interface level (9), creates the host and reads the resources,
        the skin lookup and the themes. */
    bool ReadRez (const juce::ValueTree& rez);
    /** Loads a library image that has passed the check and binds its engine, unbinding the one
        bound before. */
    bool BindModule (const juce::MemoryBlock& image);
    /** The developer path's resource tree file. */
    bool LoadRezFile (const juce::String& path);
    /** The developer path's library file: bound without a sample rate; FreeModule may be missing. */
    bool BindModuleFile (const juce::String& path);
    /** Unbinds the engine (Shutdown first when it has not had one yet, then FreeModule) and gives
        back its resources. */
    void FreeModuleInstance();
    /** Unbinds the engine and gives back every resource use this panel holds. */
    void UnloadModule();

    /** Whether the last LoadCodeRezFile failed on the file itself (unreadable, no tree, failed
        check), as opposed to the engine's binding: only such a file is worth fetching again. */
    bool WasDataFileBad() const noexcept { return dataFileBad; }
    /** The resource tree's interface level and the data file's build number (0 when absent). */
    int GetModuleApiLevel() const noexcept { return moduleApiLevel; }
    int GetBuildNumber() const noexcept { return buildNumber; }

    //==============================================================================
    // The engine's resources, skin names and themes from its resource tree. Message thread.

    /** Registers the resources with the resource manager and lists their ids; returns true. */
    bool ReadModuleResources (const juce::ValueTree& resources);
    /** Gives back one use of every resource the bound engine brought. */
    void ReleaseModuleResources();
    /** Rebuilds the skin lookup from a "resourceLookup" tree. */
    void ReadSkinLookup (const juce::ValueTree& lookup);
    /** Sets skin name -> id text for a control type; an existing name takes the new id. */
    void AddSkinLookup (const juce::String& skinName, const juce::String& idText, const juce::String& typeName);
    /** Any thread. The id of a named skin for a control type (any type when empty; letter case
        of the skin name does not matter), or the null id. */
    void LookupSkinId (juce::Uuid& id, const juce::String& skinName, const juce::String& typeName) const;
    /** Reads theme names, default theme and control themes from an "info" tree; returns true. */
    bool ReadThemeInfo (const juce::ValueTree& info);

    const juce::Array<juce::Uuid>& GetModuleResourceIds() const noexcept { return resourceIds; }
    const juce::StringArray& GetThemeNames() const noexcept { return themeNames; }
    const juce::String& GetDefaultTheme() const noexcept { return defaultTheme; }
    const juce::ValueTree& GetControlThemes() const noexcept { return controlThemes; }
    /** The panel's own skin name for a theme ("_MODULE_" in the control themes); empty if none. */
    juce::String GetPanelThemeSkin (const juce::String& themeName) const;

    //==============================================================================
    // Themes, message thread.

    /** Applies a theme to the panel's skin and every control's, then tells the engine (opcode 47
        with the stored theme name). An empty name does nothing. */
    void SetTheme (const juce::String& theme);
    /** The theme last applied by SetTheme; empty before the first. */
    const juce::String& GetCurrentTheme() const noexcept { return currentTheme; }
    int GetThemeCount() const noexcept { return themeNames.size(); }
    /** Empty outside 0..count-1. */
    juce::String GetThemeName (int index) const;
    /** Records each control's skin name per theme from the engine's control themes. */
    void ApplyControlThemes();

    /** Why the last binding failed; empty after a success. */
    juce::String GetLastBindError() const { return lastBindError; }

    //==============================================================================
    // The state of every control and of the engine, as a "pd" tree. Run on their caller's thread
    // (presets, plug-in state, binding); the engine is held out of the audio thread meanwhile.

    /** Any thread (a host saves from its own). Each control with state in table order, held
        meanwhile, writes its keys; then the engine's blob goes to
        "ModuleStateData" when the engine gives one (an older blob in the tree stays otherwise). */
    void SaveState (juce::ValueTree& pd) override;
    /** The engine hears opcode 23 (b = 1 while a plug-in state or the last preset is restored),
        each control with state reads the tree (a control the tree lacks falls back to the default
        state, with a log line), then the engine gets "ModuleStateData" when it is binary and
        opcode 24. */
    void LoadState (const juce::ValueTree& pd) override;
    /** Replaces the default state with the current state of every control and of the engine,
        then loads it (the engine hears 23, its own blob, 24). The binding calls it right after
        each engine is bound. */
    void SnapshotDefaultState();
    /** Loads the snapshot taken when the engine was bound. */
    void ReloadDefaultState();
    /** With an engine bound, every control that has a default value and an engine record takes
        the engine's value text as its default-value text. The binding calls it after the
        snapshot, when the controls hold their default values. Message thread. */
    void RefreshValueTexts();
    /** The snapshot of every control's and the engine's state taken right after each binding. */
    const juce::ValueTree& GetDefaultState() const noexcept { return defaultState; }

    //==============================================================================
    // Host automation (plug-ins), message thread. The host expects an instance's parameters when
    // it is created, at indices that never change: they are registered once per processor.

    /** Without an engine at start-up: 512 unnamed placeholders, handed to the controls when an
        engine binds later. Does nothing when they exist. */
    void CreatePlaceholderParameters (juce::AudioProcessor& processor);
    /** After a binding: the controls' parameters in automation-index order. With placeholders,
        placeholder k takes over the control of index k and its name, and the host is told;
        without, the processor gets one parameter per index up to the highest, placeholders in
        the gaps. An index of 512 or more, or one another control already has, gets no
        parameter and a log line. Does nothing once parameters are registered. */
    void BindAutomationParameters (juce::AudioProcessor& processor);
    /** The binding's step after a successful load: BindAutomationParameters with the core's
        processor, in the plug-ins only. */
    void BindAutomationParametersOfPlugin();
    /** The placeholders still waiting for an engine; empty when none. */
    const juce::Array<AutoParameter*>& GetPlaceholderParameters() const noexcept { return placeholders; }
    static constexpr int maxAutomationParameters = 512;

    /** Opcodes 44 (1.0 on, 0.0 off) and 46 to the engine, then every control repaints. */
    void SetMpeMode (bool on);

    //==============================================================================
    // The panel as a control.
    bool HasState() const override { return false; }
    juce::String GetTypeName() const override { return "module"; }
    /** The id written in the text (hexadecimal digits, others skipped, missing digits zero): the
        panel's skin names are ids, not names in the lookup. */
    juce::Uuid LookupSkinId (const juce::String& skinText) const override;
    /** The background: "back" (low quality) and "back hi-res" (high quality) of the skin's
        "background" section. */
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    const SkinImageSet& GetBackgroundImages() const noexcept { return backgroundImages; }

    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    /** The cable layer over the controls, or null when the product has cables switched off. */
    CableMgr* GetCableMgr() const noexcept { return cableMgr.get(); }
    /** Every mouse move over the panel or a control reaches the cable layer. */
    void mouseMove (const juce::MouseEvent& e) override;

    /** The start-up decoration, until an engine's code file has been read; else null. */
    EightiesAnimation* GetDecoration() const noexcept { return decoration.get(); }

    /** The engine declares the panel's size. Without keep, the panel is fitted to the screen
        and the editor shell is told to size itself ("Plugin_Initial_Resize"); with keep, the
        open editor is resized to the new content at the current zoom. A side outside
        EditorLimits' content range is refused with a log line and changes nothing. */
    void SetInitialSize (int width, int height, bool keep);

    /** The largest size of the given aspect ratio within maxWidth x maxHeight: full height
        when the width allows it, else full width. */
    static juce::Point<int> FitToArea (double aspectRatio, int maxWidth, int maxHeight);

    juce::Rectangle<int> contentSize { 0, 0, 800, 500 };
    juce::Rectangle<int> minimumSize { 0, 0, 200, 200 };
    juce::Rectangle<int> maximumSize { 0, 0, 3000, 3000 };
    bool bInitialSizeEnabled = true;    // off while an engine update is installed

    /** The skin's background image, else the built-in tile. */
    void paint (juce::Graphics&) override;
    /** The decoration keeps covering the panel. */
    void resized() override;
    /** Timer 1001, every 1.5 s for the panel's life: the watch of the plugin_properties file. */
    void timerCallback (int timerId) override;

    //==============================================================================
    // The plug-in properties (see PluginPropertiesFile), message thread. Read when the panel is
    // built; every change is written at once; the watch takes in other instances' changes.

    /** Reads the file when it exists; a damaged one gives an empty set, with a log line. */
    void LoadPluginProperties();
    /** Writes the whole set. */
    void SavePluginProperties();
    /** The watch: when another instance has replaced the file since, reads it and tells the
        bound engine (opcode 49). */
    void CheckPluginProperties();
    bool HasPluginProperty (const juce::String& name) const;
    /** True, and the file written, when the property existed. */
    bool RemovePluginProperty (const juce::String& name);
    /** A copy of the value; void when absent. */
    juce::var GetPluginProperty (const juce::String& name) const;
    /** Bytes of a binary property; 0 when absent or not binary. */
    int GetPluginPropertySize (const juce::String& name) const;
    void SetPluginProperty (const juce::String& name, const juce::var& value);
    void SetPluginPropertyData (const juce::String& name, const void* data, int size);
    /** The dark repeating 100 x 100 tile drawn where no skin background exists. */
    static juce::Image GetBuiltInTile();

    //==============================================================================
    // The control table: every control the engine made, sorted by control id, under one lock so
    // that engine threads can look controls up while the message thread adds and removes them.

    /** Inserts the control at its place by id (after equal ids) and listens to its widget's
        mouse events. No duplicate check. */
    void RegisterControl (KxComponent* control);
    /** Registers a control the host made for the engine through one of its slots: the panel
        destroys it when it goes, if nobody has by then (a platter lets its sub-jacks go without
        deleting them, and an engine may never delete what it made). Message thread. */
    void RegisterEngineControl (KxComponent* control);
    /** Removes the first entry holding the control, and the control from every layout, and stops
        listening to its widget. */
    void UnregisterControl (KxComponent* control);
    /** Any thread. The control with that id, held for one operation (see KxControlUse), or an
        empty use; an id at or above the control-id counter raises the counter past it. Every
        engine-facing operation on a control by id goes through this. */
    KxControlUse UseControlById (int id);
    /** The audio thread's lookup: as UseControlById, but an empty use when another thread holds
        the table (registering or searching), instead of waiting for it; tableBusy, when given,
        tells that case apart from an id that names no control. */
    KxControlUse TryUseControlById (int id, bool* tableBusy = nullptr);
    /** Message thread (a weak reference is only good where controls are deleted). The control
        with that id, or null; raises the counter as UseControlById does. */
    juce::WeakReference<KxComponent> FindControlById (int id);
    /** The table entry at that index, or null outside the table. */
    juce::WeakReference<KxComponent> GetControlAt (int index);
    /** Message thread. The first control in id order with exactly that name, or null. */
    juce::WeakReference<KxComponent> FindControlByName (const juce::String& controlName);

    /** Message thread only (where controls are deleted, so the copy stays valid there; on any
        other thread a control may be freed as soon as the lock is released). The table as it is
        now, for walks that call into controls. */
    juce::Array<KxComponent*> CopyControlTable();
    /** Any thread. The table as it is now, each control held for the walk (see KxControlUse): off
        the message thread a control's deletion waits until its use is released, so the holder
        must not wait for the message thread meanwhile. */
    std::vector<KxControlUse> UseControlTable();

    //==============================================================================
    // The engine's layouts, owned by the panel and deleted with it. The list is guarded by its own
    // lock, taken after the host lock and never together with the control-table lock, so that
    // engine threads can add and apply layouts; a layout itself belongs to the message thread,
    // where layouts are deleted.

    /** Message thread. The first layout with exactly that (non-empty) name, or null. */
    KxLayout* FindLayout (const juce::String& layoutName);
    /** Any thread. Takes ownership and appends the layout unless it is listed already; null does
        nothing. */
    void AddLayout (KxLayout* layout);
    /** Message thread. Deletes the first layout with exactly that (non-empty) name. */
    void DeleteLayout (const juce::String& layoutName);
    /** Any thread. KxLayout::Apply on the first layout of that name, if any (off the message
        thread that posts the work there). */
    void ApplyLayout (const juce::String& layoutName);
    /** Any thread. Whether a layout of that (non-empty) name exists; the first one is handed back
        weakly, for work carried to the message thread (only that thread may read it). */
    bool FindLayoutWeak (const juce::String& layoutName, juce::WeakReference<KxLayout>& found);
    int GetNumLayouts() const;

    /** Message thread. Repaints every registered control's widget, then the panel itself. */
    void RepaintAllControls();
    /** Message thread. Gives every registered knob (type "knob" on a juce::Slider) the style. */
    void ApplyKnobStyle (juce::Slider::SliderStyle style);
    /** Message thread. The settings changed: the knob style and, with an engine bound, the active
        theme from the settings, then a repaint. */
    void OnPrefsChanged();

private:
    /** Logs the message; with raiseStartupError also tells the user, naming a bad file apart
        from an engine that would not load. Always false. */
    bool FailBinding (const juce::String& message, bool raiseStartupError);
    /** Raises the loading flag, unbinds the engine and drops its library; false without a host. */
    bool BeginBinding (bool productPath);
    /** Binds the engine of the library the loader holds. The product path requires FreeModule
        and sends the sample rate; the developer path does neither. */
    bool BindLoadedLibrary (bool productPath);
    /** Shutdown (unless the module had it already), then the library's FreeModule. */
    void ReleaseModule (KxModule* module, bool shutDownAlready);
    /** Gives back the uses of resources read for an engine that never got bound. */
    void ReleaseUnboundResources();
    /** The first table entry with that id, or null; with the table lock held. */
    KxComponent* FindInTable (int id) const;
    /** The first layout of that name, with the layout lock held. */
    KxLayout* FindLayoutLocked (const juce::String& layoutName) const;
    /** Opcode 23's flag: a plug-in state or the last used preset is being restored. */
    bool IsRestoringSavedState() const;

    KxCore& core;
    std::unique_ptr<EngineLibrary> loader;
    juce::String lastBindError;
    bool dataFileBad = false;
    int moduleApiLevel = 0;
    int buildNumber = 0;

    // Resource uses: resourceIds are those read last; the bound engine's are handed over to
    // boundResourceIds when it is bound, so a new engine's resources are read (and shared ids
    // keep their use) before the old engine's uses are given back.
    juce::Array<juce::Uuid> resourceIds, boundResourceIds;
    bool resourceIdsBound = true;

    mutable juce::CriticalSection skinLookupLock;
    juce::HashMap<juce::String, juce::StringPairArray> skinLookup;
    juce::StringArray themeNames;
    juce::String defaultTheme, currentTheme;
    juce::ValueTree controlThemes;

    juce::ValueTree defaultState { "default" };
    SkinImageSet backgroundImages;
    std::unique_ptr<EightiesAnimation> decoration;
    std::unique_ptr<PluginPropertiesFile> pluginProperties;
    std::unique_ptr<CableMgr> cableMgr;

    juce::CriticalSection controlTableLock;
    juce::Array<KxComponent*> controlTable;
    juce::Array<KxComponent*> engineControls;   // those of the table the host made for the engine

    mutable juce::CriticalSection layoutLock;
    juce::OwnedArray<KxLayout> layouts;

    juce::Array<AutoParameter*> placeholders;   // owned by the processor

    JUCE_DECLARE_NON_COPYABLE (KxContainer)
};
