#pragma once

#include <juce_core/juce_core.h>

#include <string>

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
    own copy of the library, also when another loader holds the same image.

    An engine that names the engines' placeholder JUCE library is bound to the JUCE library this
    binary (the deliverable, or a test program) was linked with: its copy names that library
    instead (EngineImage.h). An image whose dynamic section cannot be read is refused. */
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

    /** The soname of the JUCE library engines are bound to in this binary; empty when it has
        none. */
    static juce::String BoundJuceLibrary();

private:
    /** The bytes of the image's JUCE library name, as its copy gets them. */
    struct NamePatch
    {
        size_t offset = 0;
        std::string bytes;    // empty: the copy is the image as it is
    };

    bool FindJuceName (const void* data, size_t size);
    bool WriteCopy (int fd, const void* data, size_t size) const;
    bool LoadFromMemoryFile (const void* data, size_t size);
    bool LoadFromPrivateFolder (const void* data, size_t size);
    void Unload();

    const Method method;
    const juce::File tempParent;
    void* handle = nullptr;
    int memoryFile = -1;    // kept open while loaded: its number names the library
    NamePatch juceName;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE (MemoryFileLoader)
};

/** A library read from a file on disk: the developer path's engine. It is loaded from a private
    copy like the product's engine, so it is bound to this deliverable's JUCE the same way. */
class LibraryFileLoader final : public EngineLibrary
{
public:
    bool Open (const juce::String& path);
    void* GetProc (const char* name) override { return copy.GetProc (name); }
    juce::String LastError() const override { return lastError.isNotEmpty() ? lastError : copy.LastError(); }

private:
    MemoryFileLoader copy;
    juce::String lastError;
};
