// The process-wide resource store: use counts shared by instances, fonts from memory found by
// name, image files only from inside the resource folders, raster images decoded per resource.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "GuiTestControls.h"
#include "TestSupport.h"
#include "gui/ResourceManager.h"

using namespace GuiTest;

namespace
{
// Looks the resource up without taking a use, so the count can be read as often as needed without
// changing it. An unknown id counts as 0.
int Uses (const juce::Uuid& id)
{
    auto* resource = ResourceManager::FindResource (id, false);
    return resource != nullptr ? resource->getReferenceCount() : 0;
}

// Wraps the font twice: the file's bytes and the name go into a font tree, and that tree in binary
// form becomes the data of a resource child. FindFont takes the name given here, which need not be
// the typeface's own.
juce::ValueTree FontAsset (const juce::Uuid& id, const juce::MemoryBlock& fontFile, const juce::String& name)
{
    juce::ValueTree font ("font", { { "extra font.windowsBuffer", fontFile }, { "extra font.fileName", name } });
    return ResourceChild (id, NorvResource::typeFont, ToBinary (font));
}

// Gives an empty block when the file is not installed; the tests that need it check for size 0 and
// skip.
juce::MemoryBlock SystemFontFile()
{
    juce::MemoryBlock data;
    juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (data);
    return data;
}

// Holds one user of the store for the length of a test. A test that adds a second user has to
// remove it itself.
class ResourceStore : public ::testing::Test
{
protected:
    void SetUp() override { ResourceManager::AddUser(); }
    void TearDown() override { ResourceManager::RemoveUser(); }
};
}

TEST_F (ResourceStore, TwoInstancesOfOneEngineShareItsResources)
{
    // A default Uuid is random, so these ids do not meet those of other tests in the process-wide
    // store.
    const juce::Uuid skin, image, data;
    juce::ValueTree resources ("resources");
    resources.appendChild (SkinResource (skin, { image }), nullptr);
    resources.appendChild (ResourceChild (image, NorvResource::typeImage, PngBytes (2, 2)), nullptr);
    resources.appendChild (ResourceChild (data, 9, juce::MemoryBlock ("abc", 3)), nullptr);
    // This child has no id key. Below it is found under the null id with type 0 and no data, so
    // neither its type 4 nor its byte is taken over.
    resources.appendChild (juce::ValueTree ("resource", { { "type", 4 }, { "data", juce::MemoryBlock ("x", 1) } }), nullptr);

    ResourceManager::AddUser();   // the second instance
    // One intake for each instance. The second finds the ids present and adds a use to each, which
    // gives the count of 2 checked next.
    ResourceManager::AddModuleResources (resources);
    ResourceManager::AddModuleResources (resources);

    for (const auto& id : { skin, image, data })
        EXPECT_EQ (Uses (id), 2);

    auto* unnamed = ResourceManager::FindResource (juce::Uuid::null(), false);
    ASSERT_NE (unnamed, nullptr) << "a child without an id is inserted all the same";
    EXPECT_EQ (unnamed->GetType(), 0);
    EXPECT_EQ (unnamed->GetData().getSize(), 0u);
    EXPECT_EQ (ResourceManager::FindResource (data, false)->GetType(), 9) << "other types are kept as they are";

    // A control of the first instance takes the skin; then the first instance goes.
    {
        // Lives to the end of this block and gives its uses back there, which is why the counts
        // drop to 1 after it.
        ControlSkin controlSkin;
        ASSERT_TRUE (controlSkin.LoadFromResource (skin));

        for (const auto& id : { skin, image, data, juce::Uuid::null() })
            ResourceManager::ReleaseResource (id);

        ResourceManager::RemoveUser();
        // The skin had two uses, lost one with the first instance and has one from the control: 2
        // - 1 + 1 = 2. The image has the same count because a loaded skin also holds the images it
        // refers to. No control holds the data, so one use is left.
        EXPECT_EQ (Uses (skin), 2);
        EXPECT_EQ (Uses (image), 2);
        EXPECT_EQ (Uses (data), 1);
    }

    for (const auto& id : { skin, image, data, juce::Uuid::null() })
    {
        EXPECT_EQ (Uses (id), 1) << "only the second instance's use is left";
        ResourceManager::ReleaseResource (id);
        EXPECT_EQ (ResourceManager::FindResource (id, false), nullptr) << "the last give-back removes it";
    }

    ResourceManager::ReleaseResource (skin);   // unknown now: nothing happens
}

TEST_F (ResourceStore, FontsAreRegisteredFromMemoryAndFoundByName)
{
    const auto fontFile = SystemFontFile();

    if (fontFile.getSize() == 0)
        GTEST_SKIP() << "needs the DejaVu fonts the setup installs";

    const juce::Uuid fontId, brokenId;
    juce::ValueTree resources ("resources");
    resources.appendChild (FontAsset (fontId, fontFile, "Velmar Face"), nullptr);
    resources.appendChild (FontAsset (brokenId, juce::MemoryBlock ("not a font", 10), "Broken Face"), nullptr);
    ResourceManager::AddModuleResources (resources);

    EXPECT_EQ (ResourceManager::FindResource (fontId, false), nullptr) << "the font asset is dropped after intake";
    EXPECT_EQ (ResourceManager::FindResource (brokenId, false), nullptr);
    // Broken bytes must not leave a name behind that leads to an unusable font.
    EXPECT_EQ (ResourceManager::FindFont ("Broken Face"), nullptr) << "bytes that are no font register nothing";

    auto* font = ResourceManager::FindFont ("Velmar Face");
    ASSERT_NE (font, nullptr);
    // The entry is looked up by the name in the asset, while the font itself reports the name
    // stored in the file.
    EXPECT_EQ (font->getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ (ResourceManager::FindFont ("velmar face"), nullptr) << "names match exactly";

    ResourceManager::AddModuleResources (resources);
    EXPECT_EQ (ResourceManager::FindFont ("Velmar Face"), font) << "a second intake appends; the first entry stays the answer";
}

TEST_F (ResourceStore, ImageFilesAreFoundOnlyInsideTheResourceFolders)
{
    // Picks a folder name that does not exist yet, so files left from an earlier run cannot change
    // the result.
    const auto root = TestSupport::GetTestRoot().getNonexistentChildFile ("images", "");
    const auto folder = root.getChildFile ("Resources");
    const auto outside = root.getChildFile ("Elsewhere");
    const auto png = PngBytes (3, 3);

    // The files all get the same PNG bytes, face.svg included. A case is therefore decided by the
    // path and the file's ending and not by its content.
    for (const auto& file : { folder.getChildFile ("knob.PNG"), folder.getChildFile ("sub/knob.png"),
                              folder.getChildFile ("face.svg"), folder.getChildFile ("knob.png.bak"),
                              folder.getChildFile ("a.b/noext"), outside.getChildFile ("secret.png") })
    {
        // The folder has to exist before the file is written into it.
        file.getParentDirectory().createDirectory();
        file.replaceWithData (png.getData(), png.getSize());
    }

    // The link lies inside the resource folder and its target outside. Its own path looks
    // acceptable, so it can be refused only by resolving where it leads.
    ASSERT_EQ (symlink (outside.getChildFile ("secret.png").getFullPathName().toRawUTF8(),
                        folder.getChildFile ("link.png").getFullPathName().toRawUTF8()), 0);

    ResourceManager::SetResourceFolders ({ folder });

    struct Case
    {
        juce::String path;
        bool found;
    };

    // An ending in capitals, a backslash as separator and an absolute path inside the folder are
    // accepted. In knob.png.bak the last ending counts, and the dot in a.b belongs to the folder,
    // so noext has none. The path sub/../../Elsewhere goes from sub up to Resources, then up to
    // the folder above it, and so ends outside.
    const Case cases[] = {
        { "knob.PNG", true },
        { "sub/knob.png", true },
        { "sub\\knob.png", true },
        { "face.svg", true },
        { folder.getChildFile ("knob.PNG").getFullPathName(), true },
        { "knob.png.bak", false },
        { "a.b/noext", false },
        { "missing.png", false },
        { "../Elsewhere/secret.png", false },
        { "sub/../../Elsewhere/secret.png", false },
        { outside.getChildFile ("secret.png").getFullPathName(), false },
        { "link.png", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // The caller chooses the id, and a file that is found is stored under it.
        const juce::Uuid id;
        auto* resource = ResourceManager::FindImageFile (c.path, id);
        EXPECT_EQ (resource != nullptr, c.found);

        if (resource != nullptr)
        {
            EXPECT_EQ (resource->GetId(), id);
            EXPECT_EQ (resource->GetType(), NorvResource::typeImage);
            EXPECT_EQ (resource->GetData(), png);
            // The lookup hands the caller one use. Giving it back removes the resource, so the
            // check after this block holds for found and refused paths alike.
            EXPECT_EQ (Uses (id), 1);
            ResourceManager::ReleaseResource (id);
        }

        EXPECT_EQ (ResourceManager::FindResource (id, false), nullptr);
    }

    // Also takes the folder setting out of the store, so it does not carry over to other tests.
    ResourceManager::SetResourceFolders ({});
    EXPECT_EQ (ResourceManager::FindImageFile ("knob.PNG", juce::Uuid()), nullptr) << "no folders, no files";
    root.deleteRecursively();
}

// Loads two different files under one id. The id decides: once it is present, a further load adds
// a use and returns the existing resource.
TEST_F (ResourceStore, AFileLoadKeepsAResourceThatIsPresent)
{
    const auto folder = TestSupport::GetTestRoot().getNonexistentChildFile ("files", "");
    folder.createDirectory();
    // The two contents differ, so reading the second path by mistake would be seen in the data.
    const auto first = folder.getChildFile ("first.bin"), second = folder.getChildFile ("second.bin"),
               empty = folder.getChildFile ("empty.bin");
    first.replaceWithText ("first");
    second.replaceWithText ("second, longer");
    empty.create();

    const juce::Uuid id;
    auto* loaded = ResourceManager::LoadResourceFile (id, 7, first.getFullPathName());
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->GetData().toString(), "first");
    EXPECT_EQ (Uses (id), 1) << "the load's use is the caller's";

    EXPECT_EQ (ResourceManager::LoadResourceFile (id, 7, second.getFullPathName()), loaded);
    EXPECT_EQ (loaded->GetData().toString(), "first") << "a present id does not read the path";
    // Two loads make two uses, which is why the id is released twice at the end.
    EXPECT_EQ (Uses (id), 2);

    // An empty file is treated like a missing one: the result is null and nothing is stored under
    // the id.
    for (const auto& file : { empty, folder.getChildFile ("missing.bin") })
    {
        SCOPED_TRACE (file.getFileName());
        const juce::Uuid otherId;
        EXPECT_EQ (ResourceManager::LoadResourceFile (otherId, 7, file.getFullPathName()), nullptr);
        EXPECT_EQ (ResourceManager::FindResource (otherId, false), nullptr);
    }

    ResourceManager::ReleaseResource (id);
    ResourceManager::ReleaseResource (id);
    EXPECT_EQ (ResourceManager::FindResource (id, false), nullptr);
    folder.deleteRecursively();
}

TEST_F (ResourceStore, RasterImagesAreDecodedOncePerResource)
{
    const juce::Uuid id, svgId;
    juce::ValueTree resources ("resources");
    resources.appendChild (ResourceChild (id, NorvResource::typeImage, PngBytes (3, 2)), nullptr);
    const juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    resources.appendChild (ResourceChild (svgId, NorvResource::typeImage, juce::MemoryBlock (svg.toRawUTF8(), svg.getNumBytesAsUTF8())), nullptr);
    ResourceManager::AddModuleResources (resources);

    auto* resource = ResourceManager::FindResource (id, false);
    const auto image = resource->GetRasterImage();
    // Width and height differ, so swapping them would be noticed.
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 3, 2));
    // Comparing two juce::Image objects asks whether they share the same pixel data. A second
    // decoding with identical pixels would fail here.
    EXPECT_TRUE (resource->GetRasterImage() == image) << "every user shares one decoded image";
    // An SVG is stored under the same type but has no raster form, so it yields an invalid image.
    EXPECT_FALSE (ResourceManager::FindResource (svgId, false)->GetRasterImage().isValid());

    // The same id delivered again with other bytes, once the first resource is gone.
    ResourceManager::ReleaseResource (id);
    // With the last use gone the resource takes its decoded image along. The new intake under the
    // same id must then decode its own bytes and give 5 x 5, not the earlier 3 x 2.
    ResourceManager::ReleaseResource (svgId);
    juce::ValueTree replacement ("resources");
    replacement.appendChild (ResourceChild (id, NorvResource::typeImage, PngBytes (5, 5)), nullptr);
    ResourceManager::AddModuleResources (replacement);

    EXPECT_EQ (ResourceManager::FindResource (id, false)->GetRasterImage().getBounds(), juce::Rectangle<int> (0, 0, 5, 5));
    ResourceManager::ReleaseResource (id);
}

namespace
{
/** The bytes with one run of bytes replaced by another of the same length. */
juce::MemoryBlock Patched (juce::MemoryBlock block, const char* find, const char* replacement)
{
    // The length is taken from the searched text alone, so the replacement must have at least as
    // many bytes. The block keeps its size, and the lengths stored inside the binary tree stay
    // right.
    const auto length = std::strlen (find);
    auto* bytes = static_cast<char*> (block.getData());

    // Written as a sum because the sizes are unsigned: size minus length would wrap to a huge
    // number for a block shorter than the text. The scan goes on after a match, so each occurrence
    // is replaced.
    for (size_t i = 0; i + length <= block.getSize(); ++i)
        if (std::memcmp (bytes + i, find, length) == 0)
            std::memcpy (bytes + i, replacement, length);

    return block;
}

/** The font file with its character map and glyph names renamed away, so FreeType has no
    character map to offer (it would make one from the names). */
juce::MemoryBlock WithoutCharacterMap (juce::MemoryBlock font)
{
    auto* bytes = static_cast<juce::uint8*> (font.getData());
    // A font file stores the number of tables at byte 4 as 16 bits with the high byte first; the
    // bytes 0x00 0x13 read as 19.
    const int tables = (bytes[4] << 8) | bytes[5];

    for (int i = 0; i < tables; ++i)
    {
        // The table records start at byte 12 and take 16 bytes each, with the four-letter tag in
        // front. Record 2 is thus at 12 + 32 = 44.
        auto* tag = bytes + 12 + 16 * i;

        // Changing the first letter gives xmap and xost. The tables stay in the file with their
        // offsets and sizes, but are no longer found under their names.
        if (std::memcmp (tag, "cmap", 4) == 0 || std::memcmp (tag, "post", 4) == 0)
            tag[0] = 'x';
    }

    return font;
}
}

TEST_F (ResourceStore, AFontWithoutCharacterMapIsRefusedWithALogLine)
{
    const auto fontFile = SystemFontFile();

    if (fontFile.getSize() == 0)
        GTEST_SKIP() << "needs the DejaVu fonts the setup installs";

    TestSupport::CapturingLogger log;
    const juce::Uuid noMap, damagedAsset, good;
    juce::ValueTree resources ("resources");
    resources.appendChild (FontAsset (noMap, WithoutCharacterMap (fontFile), "No Map"), nullptr);
    resources.appendChild (ResourceChild (damagedAsset, NorvResource::typeFont, juce::MemoryBlock ("font\0\x7f", 6)), nullptr);
    // The good font comes last, so a refusal before it must not end the intake.
    resources.appendChild (FontAsset (good, fontFile, "Good Face"), nullptr);
    ResourceManager::AddModuleResources (resources);

    EXPECT_EQ (ResourceManager::FindFont ("No Map"), nullptr);
    // The log line begins with the asset's id, which tells a reader which of the fonts was
    // refused.
    EXPECT_TRUE (log.Contains (noMap.toDashedString() + ": no usable font with a character map"));
    EXPECT_TRUE (log.Contains (damagedAsset.toDashedString() + ": the font asset cannot be read"));
    EXPECT_NE (ResourceManager::FindFont ("Good Face"), nullptr) << "the other fonts are registered";
}

TEST_F (ResourceStore, ABadImageDrawsNothingAndSaysWhy)
{
    TestSupport::CapturingLogger log;
    // The length is given because the bytes contain zeros, where a text length would stop: 6 for
    // the signature, 4 for the two sizes, 3 zeros and the semicolon make 14. The header claims
    // about 4.3 billion pixels with no picture data behind it, so the size must be refused before
    // memory is set aside for it.
    auto wideGif = juce::MemoryBlock ("GIF89a\xff\xff\xff\xff\x00\x00\x00;", 14);
    const struct { const char* what; juce::MemoryBlock bytes; } cases[] = {
        { "five bytes of a PNG", juce::MemoryBlock ("\x89PNG\r", 5) },
        { "a PNG cut in half", juce::MemoryBlock (PngBytes (30, 30).getData(), PngBytes (30, 30).getSize() / 2) },
        { "a GIF screen of 65535 x 65535", wideGif },
        { "no image format", juce::MemoryBlock ("BM\x3a\0\0\0", 6) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::Uuid id;
        juce::ValueTree resources ("resources");
        resources.appendChild (ResourceChild (id, NorvResource::typeImage, c.bytes), nullptr);
        ResourceManager::AddModuleResources (resources);

        // A damaged image is still stored as a resource, unlike a damaged font. What it hands out
        // is an invalid image, which the drawing code below has to cope with.
        const auto image = ResourceManager::FindResource (id, false)->GetRasterImage();
        EXPECT_FALSE (image.isValid());
        EXPECT_TRUE (log.Contains (id.toDashedString() + ": the image cannot be decoded")) << log.GetLines().joinIntoString ("\n");

        juce::Image canvas (juce::Image::ARGB, 8, 8, true);
        {
            // The Graphics object has its own block, so drawing is finished before the pixel is
            // read.
            juce::Graphics g (canvas);
            g.fillAll (juce::Colours::orange);
            g.drawImageAt (image, 0, 0);
        }
        EXPECT_EQ (canvas.getPixelAt (3, 3), juce::Colours::orange) << "nothing is drawn";
        ResourceManager::ReleaseResource (id);
    }
}

TEST_F (ResourceStore, SkinsWithDamagedBytesOrTextsAreReadSafely)
{
    TestSupport::CapturingLogger log;
    const juce::Uuid skinId, imageId, cutId, numberTypeId;

    // Texts of the skin replaced after writing by bytes that are not UTF-8.
    juce::ValueTree skin ("skin", { { "ID", skinId.toString() }, { "Name", "NAME!" } });
    juce::ValueTree section ("knob");
    // The id is random and cannot be searched for, so its first four characters become a marker.
    // IDID cannot occur in the rest of the id, which consists of hexadecimal digits.
    section.appendChild (juce::ValueTree ("frames", { { "ID", imageId.toString().replaceSection (0, 4, "IDID") }, { "Type", "TYPE!" } }), nullptr);
    skin.appendChild (juce::ValueTree ("Sections", {}, { section }), nullptr);
    // Patched after writing, on the finished bytes. The markers and their replacements have the
    // same lengths, 5, 5 and 4 bytes, so the tree around the texts still reads correctly.
    const auto damagedTexts = Patched (Patched (Patched (ToBinary (skin), "TYPE!", "\xff\xc3\xe2\x82\xf0"), "NAME!", "\xc0\xaf\xed\xa0\x80"),
                                       "IDID", "\xf4\x90\x80\x80");
    const auto cut = ToBinary (SkinTree (cutId, "cut", { imageId }));

    juce::ValueTree resources ("resources");
    resources.appendChild (ResourceChild (skinId, NorvResource::typeSkin, damagedTexts), nullptr);
    resources.appendChild (ResourceChild (imageId, NorvResource::typeImage, PngBytes (2, 2)), nullptr);
    // The last nine bytes are left out, so the tree ends in the middle.
    resources.appendChild (ResourceChild (cutId, NorvResource::typeSkin, juce::MemoryBlock (cut.getData(), cut.getSize() - 9)), nullptr);
    // The type is far beyond the range of an int, so it must not simply be converted; it ends up
    // as type 0.
    resources.appendChild (juce::ValueTree ("resource", { { "id", numberTypeId.toString() }, { "type", 1.0e300 } }), nullptr);
    ResourceManager::AddModuleResources (resources);

    {
        // The skin is destroyed at the end of this block, so its uses are given back before the
        // loop at the end releases the ids.
        ControlSkin loaded;
        ASSERT_TRUE (loaded.LoadFromResource (skinId));
        // A byte that is not part of valid UTF-8 becomes the character with the same number, such
        // as U+00C0 for 0xC0. The five damaged bytes therefore give five characters.
        EXPECT_EQ (loaded.GetName(), juce::String (juce::CharPointer_UTF32 (L"\u00c0\u00af\u00ed\u00a0\u0080")));
        // The damaged type matches no known item type, and the section is still read.
        EXPECT_EQ (loaded.GetItemType ("knob", "frames"), ControlSkin::itemNone);
        EXPECT_FALSE (loaded.GetItemId ("knob", "frames") == imageId) << "the damaged id names another resource";
    }

    ControlSkin cutSkin;
    // Unlike the damaged texts, a tree that stops early is refused as a whole, with the skin's id
    // in the log.
    EXPECT_FALSE (cutSkin.LoadFromResource (cutId));
    EXPECT_TRUE (log.Contains (cutId.toDashedString() + ": the skin cannot be read"));
    EXPECT_EQ (ResourceManager::FindResource (numberTypeId, false)->GetType(), 0) << "a type no int holds is no type";

    for (const auto& id : { skinId, imageId, cutId, numberTypeId })
        ResourceManager::ReleaseResource (id);
}
