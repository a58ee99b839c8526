// An engine's resources as the product takes them in: the "resources" tree, then every skin,
// image and font in it used the way controls use them.
#include "FuzzSupport.h"
#include "core/BoundedTreeReader.h"
#include "gui/ControlSkin.h"
#include "gui/ResourceManager.h"

namespace
{
juce::ValueTree DataTree (const NorvResource& resource)
{
    return ReadBoundedTree (resource.GetData().getData(), resource.GetData().getSize()).tree;
}

void UseSkin (const NorvResource& resource)
{
    ControlSkin skin;

    if (! skin.LoadFromResource (resource.GetId()))
        return;

    skin.GetName().toLowerCase();
    juce::Array<NorvResource*> used;
    skin.CollectResources (used);

    // Item names as the skin's tree holds them, asked for the way controls ask.
    const auto sections = DataTree (resource).getChildWithName ("Sections");

    for (int s = 0; s < skin.GetSectionCount(); ++s)
    {
        const auto section = skin.GetSectionName (s);

        for (const auto& item : sections.getChildWithName (section))
        {
            const auto name = item.getType().toString();
            skin.GetItemType (section, name);
            skin.GetItemId (section, name);
            skin.GetItemData (section, name).toString();
        }

        for (int i = 0; i < skin.GetItemCount (s); ++i)
            if (auto* image = ResourceManager::FindResource (skin.GetImageId (s, i), false))
                image->GetRasterImage();
    }
}

void Draw (const juce::Image& image)
{
    juce::Image canvas (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (canvas);
    g.drawImageAt (image, 0, 0);
}

void UseFont (juce::Font* font)
{
    if (font == nullptr)
        return;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font->withHeight (12.0f), juce::String::fromUTF8 ("Ag\xc3\xa9\xe2\x82\xac"), 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    const auto read = ReadBoundedTree (data, size);

    if (! read.IsValid())
        return 0;

    ResourceManager::AddUser();
    ResourceManager::AddModuleResources (read.tree);

    for (const auto& child : read.tree)
    {
        const juce::Uuid id (child.getProperty ("id").toString());

        if (auto* resource = ResourceManager::FindResource (id, false))
        {
            if (resource->GetType() == NorvResource::typeSkin)
                UseSkin (*resource);
            else if (resource->GetType() == NorvResource::typeImage)
                Draw (resource->GetRasterImage());
        }

        // Font assets are gone after intake; their names are in their own trees.
        if (child.getProperty ("type") == juce::var ((int) NorvResource::typeFont))
            if (const auto* block = child.getProperty ("data").getBinaryData())
                UseFont (ResourceManager::FindFont (ReadBoundedTree (block->getData(), block->getSize())
                                                        .tree.getProperty ("extra font.fileName").toString()));
    }

    // The intake's uses go back as the engine's binding gives them back when it goes.
    for (const auto& child : read.tree)
        ResourceManager::ReleaseResource (juce::Uuid (child.getProperty ("id").toString()));

    ResourceManager::RemoveUser();
    return 0;
}
