#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class KxCore;
class KxComponent;
class KxModule;
class PlatformLibrary;

/** The panel: the engine's control tree lives in it, and it binds and unbinds the engine. */
class KxContainer : public juce::Component,
                    public juce::ActionBroadcaster
{
public:
    explicit KxContainer (KxCore& core);
    ~KxContainer() override;

    /** Binds the engine from the product data file that the catalog names. */
    bool LoadModuleFromCodeFile();
    /** Binds the engine library at path; false with a log line on any failure. */
    bool BindModule (const juce::String& libraryPath);
    /** Unbinds the engine (Shutdown first when it has not had one yet, then FreeModule). */
    void FreeModuleInstance();
    void UnloadModule();

    /** Saves the engine's state blob into a "pd" tree. */
    void SaveState (juce::ValueTree& pd);
    /** Restores a "pd" tree: begin-load opcode, the engine's blob, end-load opcode. */
    void LoadState (const juce::ValueTree& pd, bool restoringPluginState);

    /** Why the last binding failed; empty after a success. */
    juce::String GetLastBindError() const { return lastBindError; }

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
    bool FailBinding (const juce::String& message);
    /** Shutdown (unless the module had it already), then the library's FreeModule. */
    void ReleaseModule (KxModule* module, bool shutDownAlready);
    /** The table as it is now, for walks on the message thread that call into controls. */
    juce::Array<KxComponent*> CopyControlTable();

    KxCore& core;
    std::unique_ptr<PlatformLibrary> loader;
    juce::String lastBindError;

    juce::CriticalSection controlTableLock;
    juce::Array<KxComponent*> controlTable;

    JUCE_DECLARE_NON_COPYABLE (KxContainer)
};
