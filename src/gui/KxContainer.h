#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class KxCore;
class PlatformLibrary;

/** The panel: the engine's control tree lives in it, and it binds and unbinds the engine. */
class KxContainer : public juce::Component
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

private:
    bool FailBinding (const juce::String& message);

    KxCore& core;
    std::unique_ptr<PlatformLibrary> loader;
    juce::String lastBindError;

    JUCE_DECLARE_NON_COPYABLE (KxContainer)
};
