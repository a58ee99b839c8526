#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class KxCore;
class KxComponent;
class KxModule;
class EngineLibrary;

/** The panel: the engine's control tree lives in it, and it binds and unbinds the engine. */
class KxContainer : public juce::Component,
                    public juce::ActionBroadcaster
{
public:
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

    /** Why the last binding failed; empty after a success. */
    juce::String GetLastBindError() const { return lastBindError; }

    /** Saves the engine's state blob into a "pd" tree. */
    void SaveState (juce::ValueTree& pd);
    /** Restores a "pd" tree: begin-load opcode, the engine's blob, end-load opcode. */
    void LoadState (const juce::ValueTree& pd, bool restoringPluginState);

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

    /** The panel background: the built-in tile until the panel has a skin. */
    void paint (juce::Graphics&) override;
    /** The dark repeating 100 x 100 tile drawn where no skin background exists. */
    static juce::Image GetBuiltInTile();

    //==============================================================================
    // The control table: every control the engine made, sorted by control id, under one lock so
    // that engine threads can look controls up while the message thread adds and removes them.

    /** Inserts the control at its place by id (after equal ids) and listens to its widget's
        mouse events. No duplicate check. */
    void RegisterControl (KxComponent* control);
    /** Removes the first entry holding the control and stops listening to its widget. */
    void UnregisterControl (KxComponent* control);
    /** Any thread. The control with that id, or null; an id at or above the control-id counter
        raises the counter past it. */
    juce::WeakReference<KxComponent> FindControlById (int id);
    /** The table entry at that index, or null outside the table. */
    juce::WeakReference<KxComponent> GetControlAt (int index);

    /** Message thread. Repaints every registered control's widget, then the panel itself. */
    void RepaintAllControls();
    /** Message thread. Gives every registered knob (type "knob" on a juce::Slider) the style. */
    void ApplyKnobStyle (juce::Slider::SliderStyle style);
    /** Message thread. The settings changed: the knob style from the settings, then a repaint. */
    void OnPrefsChanged();

private:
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
    /** The table as it is now, for walks on the message thread that call into controls. */
    juce::Array<KxComponent*> CopyControlTable();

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
    juce::String defaultTheme;
    juce::ValueTree controlThemes;
    juce::StringPairArray panelThemeSkins;

    juce::CriticalSection controlTableLock;
    juce::Array<KxComponent*> controlTable;

    JUCE_DECLARE_NON_COPYABLE (KxContainer)
};
