#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

class ControlSkin;

/** One asset of the engine (skin, image, font, data), identified by a 16-byte id. Its reference
    count is its use count: the store's own reference is the first use. */
class NorvResource : public juce::ReferenceCountedObject
{
public:
    /** Asset types the system interprets; any other value is kept as it is. */
    enum Type { typeNone = 0, typeImage = 1, typeSkin = 4, typeFont = 6 };

    /** From a child of the engine's "resources" tree. */
    explicit NorvResource (const juce::ValueTree& moduleChild);
    /** Reads the whole file; the type stays 0 when it cannot be read completely. */
    NorvResource (const juce::Uuid& id, int type, const juce::String& path);
    /** A resource with an id and nothing else. */
    explicit NorvResource (const juce::Uuid& id);
    ~NorvResource() override;

    /** Fills id, type and data from a child of the "resources" tree. */
    void ReadFromTree (const juce::ValueTree& child);
    /** Parses the data as a binary ValueTree into the skin; the skin load's result. */
    bool LoadSkin (ControlSkin& skin) const;

    const juce::MemoryBlock& GetData() const noexcept { return data; }
    const juce::Uuid& GetId() const noexcept { return id; }
    int GetType() const noexcept { return type; }

    /** The data decoded as a raster image, once per resource: every user of this resource id
        shares the pixels. Invalid for non-image and SVG data. Message thread only. */
    juce::Image GetRasterImage();

private:
    juce::Uuid id = juce::Uuid::null();
    int type = typeNone;
    juce::MemoryBlock data;
    juce::Image rasterImage;
    bool rasterDecoded = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NorvResource)
    JUCE_DECLARE_NON_COPYABLE (NorvResource)
};

//==============================================================================
/** The one store of engine resources in the process, shared by every instance: resources sorted
    by id with use counts, and the fonts registered from font assets. It exists while at least
    one core uses it; the operations that add resources create it when needed. Skins load and
    unload on the message thread, but engines take and give back uses on their own threads too
    (an image's bytes, a sound unloaded there), so every operation takes the store's lock; the
    resource folders and a resource's decoded image stay the message thread's. */
class ResourceManager
{
public:
    struct FontEntry
    {
        std::unique_ptr<juce::Font> font;
        juce::String name;
    };

    virtual ~ResourceManager();

    /** One more core uses the store (creating it with the first). */
    static void AddUser();
    /** One core less; the last deletes the store with every resource and font. */
    static void RemoveUser();
    /** The store, or null while no core uses it. */
    static ResourceManager* GetInstance() noexcept;
    static int GetUserCount() noexcept;

    /** Binary search by id; with addUse the resource's use count rises by one. */
    static NorvResource* FindResource (const juce::Uuid& id, bool addUse);
    /** Gives one use back; the give-back that finds one use left removes the resource. */
    static void ReleaseResource (const juce::Uuid& id);
    /** Intake of an engine's "resources" tree: new ids are inserted with one use, known ids get
        one more use; font assets are registered and dropped at once. */
    static void AddModuleResources (const juce::ValueTree& resources);
    /** The resource with that id (one more use), else the file read as a new resource. */
    static NorvResource* LoadResourceFile (const juce::Uuid& id, int type, const juce::String& path);
    /** An image file (.svg .png .jpg .gif .bmp, any letter case) under that id. The path is
        looked for inside the resource folders only; a path that leads out of them (through
        "..", an absolute path or a link) finds nothing. */
    static NorvResource* FindImageFile (const juce::String& path, const juce::Uuid& id);
    /** Registers the font a font asset holds. */
    static void LoadFonts (NorvResource& fontResource);
    /** The first registered font with exactly that name; valid while the store lives. */
    static juce::Font* FindFont (const juce::String& name);

    /** The folders image files are looked for in, in order; none until the engine's resource
        location is set. */
    static void SetResourceFolders (const juce::Array<juce::File>& folders);
    static juce::Array<juce::File> GetResourceFolders();

private:
    ResourceManager() = default;

    static ResourceManager& GetOrCreate();
    int IndexOf (const juce::Uuid& id) const noexcept;
    NorvResource* Insert (NorvResource* resource);

    juce::ReferenceCountedArray<NorvResource> resources;
    std::vector<FontEntry> fonts;

    JUCE_DECLARE_NON_COPYABLE (ResourceManager)
};
