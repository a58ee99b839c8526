#include "ResourceManager.h"

#include <algorithm>

#include <climits>
#include <cmath>
#include <cstdlib>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "ControlSkin.h"
#include "ImageDecoder.h"
#include "core/BoundedTreeReader.h"
#include "core/SharedHelpers.h"

namespace
{
ResourceManager* resourceStore = nullptr;
int resourceUsers = 0;

/** Guards the store, its user count, its resources and its fonts. Engines take and give back
    uses on their own threads (an image's bytes, a sound unloaded there) while the message thread
    loads and unloads skins, so a lookup must never meet the array half-changed, nor a give-back
    test a count that another give-back is lowering. Nothing on the audio path takes it. */
juce::CriticalSection& StoreLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::Array<juce::File>& Folders()
{
    static juce::Array<juce::File> folders;
    return folders;
}

juce::File FileFromPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** JUCE's typeface from memory dereferences a null face when FreeType cannot read the bytes,
    and the first character map when the face has none, so FreeType is asked first. */
bool IsReadableFont (const juce::MemoryBlock& fontFile)
{
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const bool readable = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (fontFile.getData()),
                                              (FT_Long) fontFile.getSize(), 0, &face) == 0
                          && face->num_charmaps > 0 && face->charmaps != nullptr;

    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return readable;
}

bool HasImageExtension (const juce::String& path)
{
    const int lastSeparator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    const int lastDot = path.lastIndexOfChar ('.');

    if (lastDot <= lastSeparator)
        return false;

    const auto extension = path.substring (lastDot).toLowerCase();
    return extension == ".svg" || extension == ".png" || extension == ".jpg" || extension == ".gif" || extension == ".bmp";
}

/** A number from a tree as an int; a double that no int holds (JUCE's cast would be undefined)
    gives 0. */
int IntFromVar (const juce::var& value)
{
    if (value.isDouble())
    {
        const double number = value;
        return std::isfinite (number) && number > (double) INT_MIN - 1.0 && number < (double) INT_MAX + 1.0 ? (int) number : 0;
    }

    return (int) value;
}

juce::ValueTree ReadResourceTree (const NorvResource& resource, const char* what)
{
    const auto& data = resource.GetData();
    auto read = ReadBoundedTree (data.getData(), data.getSize());

    if (! read.IsValid())
        juce::Logger::writeToLog (juce::String ("Resource ") + resource.GetId().toDashedString() + ": the " + what
                                  + " cannot be read: " + read.error);

    return read.tree;
}
}

//==============================================================================
NorvResource::NorvResource (const juce::ValueTree& moduleChild)
{
    ReadFromTree (moduleChild);
}

NorvResource::NorvResource (const juce::Uuid& resourceId, int resourceType, const juce::String& path)
{
    juce::FileInputStream in (FileFromPath (path));

    if (! in.openedOk())
        return;

    const auto length = in.getTotalLength();

    // An empty file has nothing to read and stays unloaded.
    if (length <= 0 || length > (juce::int64) INT_MAX)
        return;

    data.setSize ((size_t) length);

    if (in.read (data.getData(), (size_t) length) == (int) length)
    {
        id = resourceId;
        type = resourceType;
    }
    else
    {
        data.reset();
    }
}

NorvResource::NorvResource (const juce::Uuid& resourceId) : id (resourceId) {}

NorvResource::~NorvResource()
{
    masterReference.clear();
}

void NorvResource::ReadFromTree (const juce::ValueTree& child)
{
    data.reset();
    id = juce::Uuid (child.getProperty ("id").toString());

    if (id.isNull())
        return;

    type = IntFromVar (child.getProperty ("type"));

    if (auto* block = child.getProperty ("data").getBinaryData())
        data = *block;
}

bool NorvResource::LoadSkin (ControlSkin& skin) const
{
    return skin.Load (ReadResourceTree (*this, "skin"));
}

juce::Image NorvResource::GetRasterImage()
{
    if (! rasterDecoded)
    {
        rasterDecoded = true;

        if (type == typeImage && data.getSize() > 0 && ! IsSvgData (data))
        {
            auto decoded = ImageDecoder::Decode (data.getData(), data.getSize());
            rasterImage = decoded.image;

            if (! rasterImage.isValid())
                juce::Logger::writeToLog ("Resource " + id.toDashedString() + ": the image cannot be decoded: " + decoded.error);
        }
    }

    return rasterImage;
}

//==============================================================================
ResourceManager::~ResourceManager()
{
    fonts.clear();
    resources.clear();
}

// Users come and go with processor instances, on the thread that creates them.
void ResourceManager::AddUser()
{
    const juce::ScopedLock sl (StoreLock());
    GetOrCreate();
    ++resourceUsers;
}

void ResourceManager::RemoveUser()
{
    const juce::ScopedLock sl (StoreLock());

    if (--resourceUsers <= 0)
    {
        delete resourceStore;
        resourceStore = nullptr;
        resourceUsers = 0;
    }
}

ResourceManager* ResourceManager::GetInstance() noexcept
{
    const juce::ScopedLock sl (StoreLock());
    return resourceStore;
}

int ResourceManager::GetUserCount() noexcept
{
    const juce::ScopedLock sl (StoreLock());
    return resourceUsers;
}

// Under the store lock.
ResourceManager& ResourceManager::GetOrCreate()
{
    if (resourceStore == nullptr)
        resourceStore = new ResourceManager();

    return *resourceStore;
}

int ResourceManager::IndexOf (const juce::Uuid& id) const noexcept
{
    const auto found = std::lower_bound (resources.begin(), resources.end(), id,
                                         [] (const NorvResource* r, const juce::Uuid& value) { return r->GetId() < value; });
    const int low = (int) (found - resources.begin());

    return low < resources.size() && resources.getObjectPointerUnchecked (low)->GetId() == id ? low : -1;
}

NorvResource* ResourceManager::Insert (NorvResource* resource)
{
    // After every resource whose id is not greater: the first position with a greater id.
    const auto place = std::upper_bound (resources.begin(), resources.end(), resource->GetId(),
                                         [] (const juce::Uuid& value, const NorvResource* r) { return value < r->GetId(); });
    resources.insert ((int) (place - resources.begin()), resource);
    return resource;
}

NorvResource* ResourceManager::FindResource (const juce::Uuid& id, bool addUse)
{
    const juce::ScopedLock sl (StoreLock());

    if (resourceStore == nullptr)
        return nullptr;

    const int index = resourceStore->IndexOf (id);

    if (index < 0)
        return nullptr;

    auto* resource = resourceStore->resources.getObjectPointerUnchecked (index);

    if (addUse)
        resource->incReferenceCount();

    return resource;
}

void ResourceManager::ReleaseResource (const juce::Uuid& id)
{
    // The test of the count and the removal or decrement are one step.
    const juce::ScopedLock sl (StoreLock());

    if (resourceStore == nullptr)
        return;

    const int index = resourceStore->IndexOf (id);

    if (index < 0)
        return;

    auto* resource = resourceStore->resources.getObjectPointerUnchecked (index);

    // Only the store's own use left: the resource goes (the array shrinks when mostly empty).
    if (resource->getReferenceCount() == 1)
        resourceStore->resources.remove (index);
    else
        resource->decReferenceCount();
}

void ResourceManager::AddModuleResources (const juce::ValueTree& resourcesTree)
{
    // Each id is looked up and inserted in one step, so two intakes never insert one id twice.
    const juce::ScopedLock sl (StoreLock());
    auto& store = GetOrCreate();

    for (const auto& child : resourcesTree)
    {
        const juce::Uuid id (child.getProperty ("id").toString());

        // A second instance of the same engine shares the assets: its intake takes one use each.
        if (FindResource (id, true) != nullptr)
            continue;

        auto* resource = store.Insert (new NorvResource (child));

        if (resource->GetType() == NorvResource::typeFont)
        {
            LoadFonts (*resource);
            ReleaseResource (id);
        }
    }
}

NorvResource* ResourceManager::LoadResourceFile (const juce::Uuid& id, int type, const juce::String& path)
{
    if (auto* present = FindResource (id, true))
        return present;

    // Read outside the lock; a load of the same id that finished meanwhile is used instead.
    std::unique_ptr<NorvResource> resource (new NorvResource (id, type, path));

    if (resource->GetType() == NorvResource::typeNone)
        return nullptr;

    const juce::ScopedLock sl (StoreLock());

    if (auto* present = FindResource (id, true))
        return present;

    return GetOrCreate().Insert (resource.release());
}

namespace
{
juce::File ResolveInsideFolders (const juce::String& path)
{
    const auto relative = path.replaceCharacter ('\\', '/');

    for (const auto& folder : Folders())
    {
        const auto realFolder = RealPath (folder);

        if (realFolder.isEmpty())
            continue;

        const auto candidate = juce::File::isAbsolutePath (relative) ? juce::File (relative) : folder.getChildFile (relative);
        const auto realCandidate = RealPath (candidate);

        if (realCandidate.isNotEmpty() && juce::File (realCandidate).isAChildOf (juce::File (realFolder))
            && juce::File (realCandidate).existsAsFile())
            return juce::File (realCandidate);
    }

    return {};
}
}

NorvResource* ResourceManager::FindImageFile (const juce::String& path, const juce::Uuid& id)
{
    if (! HasImageExtension (path))
        return nullptr;

    if (auto* present = FindResource (id, true))
        return present;

    const auto file = ResolveInsideFolders (path);

    if (file == juce::File())
        return nullptr;

    return LoadResourceFile (id, NorvResource::typeImage, file.getFullPathName());
}

void ResourceManager::LoadFonts (NorvResource& fontResource)
{
    const auto tree = ReadResourceTree (fontResource, "font asset");
    const auto* fontFile = tree.getProperty ("extra font.windowsBuffer").getBinaryData();

    if (fontFile == nullptr || fontFile->getSize() == 0 || ! IsReadableFont (*fontFile))
    {
        if (tree.isValid())
            juce::Logger::writeToLog ("Resource " + fontResource.GetId().toDashedString() + ": no usable font with a character map");

        return;
    }

    auto typeface = juce::Typeface::createSystemTypefaceFor (fontFile->getData(), fontFile->getSize());

    if (typeface == nullptr)
        return;

    const juce::ScopedLock sl (StoreLock());
    GetOrCreate().fonts.push_back ({ std::make_unique<juce::Font> (typeface),
                                     tree.getProperty ("extra font.fileName").toString() });
}

juce::Font* ResourceManager::FindFont (const juce::String& name)
{
    const juce::ScopedLock sl (StoreLock());

    if (resourceStore == nullptr)
        return nullptr;

    for (auto& entry : resourceStore->fonts)
        if (entry.font != nullptr && entry.name == name)
            return entry.font.get();

    return nullptr;
}

void ResourceManager::SetResourceFolders (const juce::Array<juce::File>& folders)
{
    Folders() = folders;
}

juce::Array<juce::File> ResourceManager::GetResourceFolders()
{
    return Folders();
}
