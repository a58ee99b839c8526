/*
 * Loads an engine library from bytes in memory by mapping a copy that the loader writes itself.
 * Load releases the previous library, has FindJuceName work out the name to patch in, then tries a
 * memory file and, failing that, a private folder; both write through WriteCopy, which applies the
 * patch. The loaded library is held in handle, and in memoryFile when it came from one, until
 * Unload. LibraryFileLoader reads a file whole and then goes the same way.
 */
#include "EngineLoader.h"

#include "EngineImage.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
// Reads errno, so it has to run before a cleanup call such as close can overwrite it.
juce::String SystemError (const char* what)
{
    return juce::String (what) + ": " + juce::String (juce::CharPointer_UTF8 (std::strerror (errno)));
}

juce::String LoaderError()
{
    // dlerror clears the message as it returns it, so it is called once and the text copied.
    const char* text = dlerror();
    return text != nullptr ? juce::String (juce::CharPointer_UTF8 (text)) : juce::String();
}

bool WriteAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}

juce::String FdPath (int fd) { return "/proc/self/fd/" + juce::String (fd); }

/** The loader matches libraries by name first: a library that could not be unloaded and still
    carries this name would be handed back instead of the new one. */
bool IsNameTaken (const juce::String& path)
{
    // RTLD_NOLOAD maps nothing: it gives a handle only for a library already loaded, and that
    // handle adds a reference, which dlclose gives back.
    if (void* stale = dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_NOLOAD))
    {
        dlclose (stale);
        return true;
    }

    // Drops the message of the failed lookup, so a later LoaderError does not report it.
    dlerror();
    return false;
}

constexpr int maxNameTries = 16;

// Its address lies in the binary this loader is linked into: the one whose JUCE engines get.
void MarkOfThisBinary() {}
}

juce::String MemoryFileLoader::BoundJuceLibrary()
{
    return EngineImage::LinkedJuceLibrary (reinterpret_cast<const void*> (&MarkOfThisBinary));
}

bool MemoryFileLoader::FindJuceName (const void* data, size_t size)
{
    // Cleared first, because an empty name tells WriteCopy to write the image unchanged; one left
    // from an earlier image would be patched in at that image's offset.
    juceName = {};
    EngineImage::TextRange placeholder;

    switch (EngineImage::FindNeededLibrary (data, size, VELMAR_JUCE_ENGINE_SONAME, placeholder))
    {
        case EngineImage::Lookup::absent:
            // An engine without JUCE, or one that names its library itself.
            return true;

        case EngineImage::Lookup::unreadable:
            lastError = "the library's dynamic section cannot be read";
            return false;

        case EngineImage::Lookup::found:
            break;
    }

    const auto bound = BoundJuceLibrary().toStdString();

    if (bound.empty())
        return (lastError = "this program has no JUCE library to bind the engine to"), false;

    if (bound.size() > placeholder.length)
        return (lastError = "the JUCE library name " + juce::String (bound) + " does not fit the engine's"), false;

    juceName.offset = placeholder.offset;
    juceName.bytes = bound;
    // Padded to the full length, so the copy keeps its size and no other offset moves. A 20-byte
    // placeholder and a 17-byte name give three zeros, the first of which ends the new name.
    juceName.bytes.resize (placeholder.length, '\0');
    return true;
}

bool MemoryFileLoader::WriteCopy (int fd, const void* data, size_t size) const
{
    if (juceName.bytes.empty())
        return WriteAll (fd, data, size);

    const auto* bytes = static_cast<const char*> (data);
    const auto after = juceName.offset + juceName.bytes.size();
    return WriteAll (fd, bytes, juceName.offset) && WriteAll (fd, juceName.bytes.data(), juceName.bytes.size())
        && WriteAll (fd, bytes + after, size - after);
}

MemoryFileLoader::MemoryFileLoader (Method m, const juce::File& parent)
    : method (m),
      tempParent (parent != juce::File() ? parent : juce::File::getSpecialLocation (juce::File::tempDirectory))
{
}

MemoryFileLoader::~MemoryFileLoader()
{
    Unload();
}

bool MemoryFileLoader::Load (const void* data, size_t size)
{
    Unload();
    lastError.clear();

    if (data == nullptr || size == 0)
    {
        lastError = "the library image is empty";
        return false;
    }

    if (! FindJuceName (data, size))
        return false;

    if (method == Method::memoryFile && LoadFromMemoryFile (data, size))
        return true;

    // Kept because the folder attempt writes its own lastError; when both fail, the two texts are
    // joined. It is empty when the memory file was not tried.
    const auto memoryFileError = lastError;

    if (LoadFromPrivateFolder (data, size))
        return true;

    if (memoryFileError.isNotEmpty())
        lastError = memoryFileError + "; " + lastError;

    return false;
}

bool MemoryFileLoader::LoadFromMemoryFile (const void* data, size_t size)
{
    // Sealing has to be allowed at creation, and the seals follow the writing, since F_SEAL_WRITE
    // ends it.
    int fd = ::memfd_create ("velmar-engine", MFD_CLOEXEC | MFD_ALLOW_SEALING);

    if (fd < 0)
        return (lastError = SystemError ("memfd_create")), false;

    if (! WriteCopy (fd, data, size))
    {
        lastError = SystemError ("writing the memory file");
        ::close (fd);
        return false;
    }

    // Sealed, the bytes loaded are the bytes that were checked. Kernels without seals still load.
    ::fcntl (fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);

    for (int tries = 0; IsNameTaken (FdPath (fd)); ++tries)
    {
        // The duplicate asks for fd + 1 or higher, so the search moves on from the taken number:
        // if 7 is taken, the next try is 8 or above. After 16 moves it gives up.
        const int moved = tries < maxNameTries ? ::fcntl (fd, F_DUPFD_CLOEXEC, fd + 1) : -1;
        ::close (fd);

        if (moved < 0)
            return (lastError = "no free name for the memory file"), false;

        fd = moved;
    }

    handle = dlopen (FdPath (fd).toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        lastError = LoaderError();
        ::close (fd);
        return false;
    }

    memoryFile = fd;
    return true;
}

bool MemoryFileLoader::LoadFromPrivateFolder (const void* data, size_t size)
{
    auto folderTemplate = tempParent.getChildFile ("velmar-engine-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (folderTemplate.data()) == nullptr)
        return (lastError = SystemError ("mkdtemp")), false;

    const juce::String folder (folderTemplate);
    const auto file = folder + "/engine.so";
    const int fd = ::open (file.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    bool written = false;

    if (fd >= 0)
    {
        written = WriteCopy (fd, data, size);

        if (! written)
            lastError = SystemError ("writing the library file");

        // close stands first in the expression so that it runs even when writing failed.
        written = (::close (fd) == 0) && written;
    }
    else
    {
        lastError = SystemError ("creating the library file");
    }

    if (written)
    {
        handle = dlopen (file.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            lastError = LoaderError();
    }

    // Mapped now: the file is no longer needed, loaded or not.
    ::unlink (file.toRawUTF8());
    ::rmdir (folder.toRawUTF8());
    return handle != nullptr;
}

void* MemoryFileLoader::GetProc (const char* name)
{
    if (handle == nullptr)
        return nullptr;

    // Clears an older message, so that dlerror afterwards speaks of this lookup.
    dlerror();
    return dlsym (handle, name);
}

void MemoryFileLoader::Unload()
{
    if (handle != nullptr)
    {
        dlclose (handle);
        handle = nullptr;
    }

    if (memoryFile >= 0)
    {
        // A library that stays loaded keeps its file's number as its name: the number must not be
        // reused for another image, so the file stays open.
        if (IsNameTaken (FdPath (memoryFile)))
            juce::Logger::writeToLog ("The engine library stayed loaded after it was released");
        else
            ::close (memoryFile);

        memoryFile = -1;
    }
}

bool LibraryFileLoader::Open (const juce::String& path)
{
    lastError.clear();
    // A relative path becomes an empty File, which fails existsAsFile below, so it is refused
    // rather than resolved against the working directory.
    const juce::File file (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
    juce::MemoryBlock image;

    if (! file.existsAsFile() || ! file.loadFileAsData (image))
        return (lastError = "cannot read " + path), false;

    // Load has written its own copy by the time it returns, so image may go out of scope here.
    return copy.Load (image.getData(), image.getSize());
}
