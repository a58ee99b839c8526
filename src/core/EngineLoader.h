#pragma once

#include <juce_core/juce_core.h>

#include "Platform.h"

/** An engine library the host has loaded: its exports by name. Deleting it unloads the library.
    Message thread, like every binding. */
class EngineLibrary
{
public:
    virtual ~EngineLibrary() = default;

    /** The export's address, or null when it is missing or nothing is loaded. */
    virtual void* GetProc (const char* name) = 0;
    /** What went wrong last, for the log; may be empty. */
    virtual juce::String LastError() const = 0;
};

/** Loads a library image handed over as bytes. */
class MemoryLoader : public EngineLibrary
{
public:
    /** Unloads what this loader loaded before, then loads the image. */
    virtual bool Load (const void* data, size_t size) = 0;
};

/** The loader in use. The image goes to an anonymous memory file (memfd_create) and is loaded
    from /proc/self/fd/N; where that fails, to a file created exclusively in a new owner-only
    folder (mkdtemp) that is removed again right after loading. Nothing is ever written under a
    name others could guess, and nothing is left in the temporary folder. Each loader loads its
    own copy of the library, also when another loader holds the same image. */
class MemoryFileLoader final : public MemoryLoader
{
public:
    enum class Method { memoryFile, privateFolder };

    /** privateFolder skips the memory file; the private folder is made in tempParent (default:
        the system's temporary folder). */
    explicit MemoryFileLoader (Method method = Method::memoryFile, const juce::File& tempParent = {});
    ~MemoryFileLoader() override;

    bool Load (const void* data, size_t size) override;
    void* GetProc (const char* name) override;
    juce::String LastError() const override { return lastError; }

private:
    bool LoadFromMemoryFile (const void* data, size_t size);
    bool LoadFromPrivateFolder (const void* data, size_t size);
    void Unload();

    const Method method;
    const juce::File tempParent;
    void* handle = nullptr;
    int memoryFile = -1;    // kept open while loaded: its number names the library
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE (MemoryFileLoader)
};

/** A library opened from a file on disk: the developer path's engine. */
class LibraryFileLoader final : public EngineLibrary
{
public:
    bool Open (const juce::String& path) { return library.open (path); }
    void* GetProc (const char* name) override { return library.getFunction (name); }
    juce::String LastError() const override { return library.getLastError(); }

private:
    PlatformLibrary library;
};
