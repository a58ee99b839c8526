// Skin image sets: state fallbacks and the disabled overlay, the quality chosen by the size on
// screen (zoom and display scale), hit testing, loading from skin sections and image files, and
// resource and drawable uses given back.
#include <gtest/gtest.h>

#include "GuiTestControls.h"
#include "gui/ControlSkin.h"
#include "gui/ResourceManager.h"
#include "gui/SkinImageSet.h"
#include "gui/SvgDrawableCache.h"

namespace SkinImageSetTests
{
using namespace GuiTest;

namespace
{
// Builds a square drawing whose one opaque rectangle fills the whole view box, so a pixel read
// anywhere inside it gives the fill colour, whatever scale it is drawn at.
juce::MemoryBlock Svg (int size, const char* colour)
{
    const auto text = juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ") + juce::String (size) + " "
                      + juce::String (size) + "\" width=\"" + juce::String (size) + "\" height=\"" + juce::String (size)
                      + "\"><rect x=\"0\" y=\"0\" width=\"" + juce::String (size) + "\" height=\"" + juce::String (size)
                      + "\" fill=\"" + colour + "\"/></svg>";
    // The byte count leaves out the terminating zero, so the block holds exactly the markup.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Reads how many uses a resource has at the moment. An id that isn't stored gives 0, so 0 can't
// tell a missing resource from an unused one; tests that need to know compare FindResource with
// nullptr instead. The exact counts below also rely on this lookup adding no use of its own.
int Uses (const juce::Uuid& id)
{
    auto* resource = ResourceManager::FindResource (id, false);
    return resource != nullptr ? resource->getReferenceCount() : 0;
}

// Allows a difference of 2 per channel, alpha included, because scaling and blending may round.
// Comparing alpha matters: transparent black and the dark overlay differ in nothing else.
bool Near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
           && std::abs (a.getBlue() - b.getBlue()) <= 2 && std::abs (a.getAlpha() - b.getAlpha()) <= 2;
}

// Draws one state onto a canvas that starts out transparent, so pixels the set leaves alone read
// as transparent black. The display scale is only passed on to Draw: the canvas keeps the owner's
// units and isn't enlarged by it.
juce::Image Render (SkinImageSet& set, int width, int height, int state, double displayScale)
{
    juce::Image canvas (juce::Image::ARGB, width, height, true);
    juce::Graphics g (canvas);
    set.Draw (g, state, false, 0.0f, nullptr, nullptr, 1.0f, 1.0f, displayScale);
    return canvas;
}

// Keeps the resource store and the drawing cache in use for the length of a test. Image sets are
// locals of the test bodies, so they are destroyed before TearDown and give back their uses while
// both are still there; the components are members and outlive them.
class SkinImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResourceManager::AddUser();
        SvgDrawableCache::AddUser();
    }

    void TearDown() override
    {
        // The folders are shared state, so they are cleared here; otherwise the temporary folder
        // set by the skin section test would still be searched by later tests.
        ResourceManager::SetResourceFolders ({});
        SvgDrawableCache::RemoveUser();
        ResourceManager::RemoveUser();
    }

    // A stored resource starts with one use, which belongs to the test. That is why counts fall
    // back to 1 rather than 0 once the sets are gone, and why tests end by calling ReleaseResource
    // for each id they added.
    juce::Uuid AddResource (int type, const juce::MemoryBlock& data) { return AddStoredResource (type, data); }

    juce::Component parent, owner;
};
}

TEST_F (SkinImages, AStateWithoutImageDrawsNormalAndDisabledDarkensIt)
{
    const auto red = SolidPng (10, 10, juce::Colours::red), green = SolidPng (10, 10, juce::Colours::green);
    // Black at alpha 76 leaves 255 - 76 = 179 of the red channel; green and blue stay 0.
    const auto darkRed = juce::Colour (179, 0, 0);   // red under black at alpha 76 of 255
    const auto shade = juce::Colours::black.withAlpha ((juce::uint8) 76);

    // The flags normal and pushed say which slots get an image, and fractional goes to the set's
    // fractionalOverlay.
    struct Case
    {
        const char* what;
        bool normal, pushed, fractional;
        int state;
        juce::Colour expected;
    };

    // The rows without a normal image still load the pushed one. Hover then draws nothing, which
    // shows that a missing state falls back to normal alone and not to whichever image is there.
    // Disabled still draws its overlay, since that doesn't depend on an image.
    const Case cases[] =
    {
        { "normal", true, true, false, SkinImageSet::normal, juce::Colours::red },
        { "pushed has its own", true, true, false, SkinImageSet::pushed, juce::Colours::green },
        { "hover falls back to normal", true, true, false, SkinImageSet::hover, juce::Colours::red },
        { "disabled falls back and is darkened", true, true, false, SkinImageSet::disabled, darkRed },
        { "the same with a float rectangle", true, true, true, SkinImageSet::disabled, darkRed },
        { "a state out of range draws normal", true, true, false, 7, juce::Colours::red },
        { "no normal: hover draws nothing", false, true, false, SkinImageSet::hover, juce::Colours::transparentBlack },
        { "no normal: disabled is the overlay alone", false, true, false, SkinImageSet::disabled, shade },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh set for each row, so that no slot loaded for one row can serve as a fallback in
        // the next.
        SkinImageSet set;
        owner.setSize (20, 20);
        set.SetOwner (&owner);
        set.fractionalOverlay = c.fractional;

        if (c.normal)
        {
            ASSERT_TRUE (set.LoadFromMemory (red.getData(), (int) red.getSize(), SkinImageSet::normal));
        }

        if (c.pushed)
        {
            ASSERT_TRUE (set.LoadFromMemory (green.getData(), (int) green.getSize(), SkinImageSet::pushed));
        }

        const auto picture = Render (set, 20, 20, c.state, 1.0);
        EXPECT_TRUE (Near (picture.getPixelAt (5, 5), c.expected)) << picture.getPixelAt (5, 5).toDisplayString (true);
        // The images are 10 x 10 and the owner 20 x 20, so this corner is covered only if the
        // image, and for disabled also the overlay, is stretched to the owner's size.
        EXPECT_TRUE (Near (picture.getPixelAt (19, 19), c.expected)) << "scaled to the owner's size";
    }
}

// The two qualities have different colours, so the pixel read tells which one was chosen. What
// counts is owner size x zoom x display scale against the low-quality size of 100: 100 x 1 x 1 =
// 100 and 80 stay red, while 100 x 1.5 = 150 turns blue, whichever of the two factors brings it
// there.
TEST_F (SkinImages, TheQualityFollowsTheSizeOnScreenWithZoomAndDisplayScale)
{
    const auto low = AddResource (NorvResource::typeImage, SolidPng (100, 100, juce::Colours::red));
    const auto high = AddResource (NorvResource::typeImage, SolidPng (200, 200, juce::Colours::blue));

    struct Case
    {
        const char* what;
        float zoom;
        double displayScale;
        int ownerSize;
        bool scaleToFit;
        // Colours expected at (50, 50) and (120, 120). The second is compared only in rows whose
        // owner reaches that far; in the others it has no effect.
        juce::Colour at50, at120;
    };

    const auto none = juce::Colours::transparentBlack;
    // Without scaleToFit the 200 x 200 image is drawn at half size on display scale 1, covering
    // 100 x 100 of the 150 x 150 owner: (50, 50) is blue and (120, 120) stays empty. On display
    // scale 2 the drawing reaches past (120, 120).
    const Case cases[] =
    {
        { "as large as the low-quality image", 1.0f, 1.0, 100, true, juce::Colours::red, none },
        { "display scale 1.5", 1.0f, 1.5, 100, true, juce::Colours::blue, none },
        { "zoom 1.5", 1.5f, 1.0, 100, true, juce::Colours::blue, none },
        { "zoom and display scale 1.5", 1.5f, 1.5, 100, true, juce::Colours::blue, none },
        { "smaller than the low-quality image", 1.0f, 1.0, 80, true, juce::Colours::red, none },
        { "not scaled to fit: high quality at half size", 1.0f, 1.0, 150, false, juce::Colours::blue, none },
        { "not scaled to fit on scale 2: high quality fills", 1.0f, 2.0, 150, false, juce::Colours::blue, juce::Colours::blue },
        { "not scaled to fit, low quality: natural size", 1.0f, 1.0, 100, false, juce::Colours::red, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        parent.setBounds (0, 0, 400, 400);
        // The zoom sits on the parent, not on the owner, so the set has to take the transforms of
        // the components above its owner into account. The owner's own bounds stay unzoomed.
        parent.setTransform (juce::AffineTransform::scale (c.zoom));
        parent.addAndMakeVisible (owner);
        owner.setBounds (0, 0, c.ownerSize, c.ownerSize);

        SkinImageSet set;
        set.SetOwner (&owner);
        set.scaleToFit = c.scaleToFit;
        // The second argument picks the quality, true for high; the third is the opacity kept in
        // the slot.
        ASSERT_TRUE (set.LoadFromResourceId (low, false, 1.0f));
        ASSERT_TRUE (set.LoadFromResourceId (high, true, 1.0f));

        // The canvas is larger than the largest owner, 150, so both sample points lie on it in
        // each row.
        const auto picture = Render (set, 160, 160, SkinImageSet::normal, c.displayScale);
        EXPECT_TRUE (Near (picture.getPixelAt (50, 50), c.at50)) << picture.getPixelAt (50, 50).toDisplayString (true);

        if (c.ownerSize > 120)
        {
            EXPECT_TRUE (Near (picture.getPixelAt (120, 120), c.at120)) << picture.getPixelAt (120, 120).toDisplayString (true);
        }
    }

    // Each row's set is destroyed at the end of its pass, so only the use from AddResource is
    // left, and the two releases below give that back.
    EXPECT_EQ (Uses (low), 1) << "every set gave its use back";
    EXPECT_EQ (Uses (high), 1);
    ResourceManager::ReleaseResource (low);
    ResourceManager::ReleaseResource (high);
}

// The hit image is deliberately twice the size of the normal one and opaque in a narrow band, so a
// point that is mapped wrongly, or mapped when it shouldn't be, lands beside the band.
TEST_F (SkinImages, HitTestsMapTheOwnersSizeOntoTheHitImage)
{
    // Opaque only in columns 50..59 of a 200 x 200 hit image; the normal image is 100 x 100.
    juce::Image hit (juce::Image::ARGB, 200, 200, true);
    // clear fills just this rectangle; the rest stays transparent, and PNG keeps the alpha that
    // the hit test reads.
    hit.clear ({ 50, 0, 10, 200 }, juce::Colours::white);
    juce::MemoryOutputStream hitPng;
    juce::PNGImageFormat().writeImageToStream (hit, hitPng);
    const auto hitBytes = hitPng.getMemoryBlock();
    const auto normal = SolidPng (100, 100, juce::Colours::red);

    SkinImageSet set;
    EXPECT_FALSE (set.HitTest (50, 50, 100, 100)) << "no hit image";

    ASSERT_TRUE (set.LoadRasterState (normal.getData(), (int) normal.getSize(), SkinImageSet::normal, true, 1.0f, {}));
    ASSERT_TRUE (set.LoadRasterState (hitBytes.getData(), (int) hitBytes.getSize(), SkinImageSet::hitTest, true, 1.0f, {}));
    EXPECT_EQ (set.GetHighQualitySize(), juce::Rectangle<int> (0, 0, 100, 100)) << "the hit image sets no size";

    struct Case
    {
        int x, y, width, height;
        bool hit;
    };

    // With a 50 x 50 owner a point is multiplied by 200 / 50 = 4 / 2...
    const Case cases[] =
    {
        { 25, 25, 50, 50, true },      // (50, 50) of the hit image
        { 24, 25, 50, 50, false },     // (48, 50)
        { 29, 40, 50, 50, true },      // (58, 80)
        { 50, 10, 100, 100, true },    // the normal image's size: no mapping
        { 25, 10, 100, 100, false },
        { 100, 10, 50, 50, false },    // (200, 20): beyond the hit image
        { -1, 10, 50, 50, false },
        { 25, 25, 0, 0, false },       // an owner without size maps nothing
    };

    for (const auto& c : cases)
        EXPECT_EQ (set.HitTest (c.x, c.y, c.width, c.height), c.hit) << c.x << "," << c.y << " in " << c.width << "x" << c.height;
}

TEST_F (SkinImages, LoadsFromASkinSectionAndItsLowQualitySection)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("skinimages", "");
    const auto folder = base.getChildFile ("resources");
    ASSERT_TRUE (folder.getChildFile ("images").createDirectory());
    {
        const auto png = SolidPng (8, 8, juce::Colours::yellow);
        folder.getChildFile ("images/hover.png").replaceWithData (png.getData(), png.getSize());
        // The same valid image, placed beside the resource folder. It exists and could be decoded,
        // so only its path can keep the disabled state from loading.
        base.getChildFile ("outside.png").replaceWithData (png.getData(), png.getSize());
    }
    ResourceManager::SetResourceFolders ({ folder });

    const auto normal = AddResource (NorvResource::typeImage, SolidPng (40, 20, juce::Colours::red));
    const auto pushedSvg = AddResource (NorvResource::typeImage, Svg (30, "#00ff00"));
    const auto lowNormal = AddResource (NorvResource::typeImage, SolidPng (20, 10, juce::Colours::blue));
    const auto dataOnly = AddResource (9, juce::MemoryBlock ("not an image", 12));
    // A default-constructed juce::Uuid is a new random id, so none of these three is in the store.
    // The hover and disabled items add a file path in Data; the missing one has nothing else to
    // load from.
    const juce::Uuid hoverFile, escapingFile, missing;

    juce::ValueTree skinTree ("skin", { { "ID", juce::Uuid().toString() }, { "Name", "knob" } });
    juce::ValueTree sections ("Sections"), knob ("knob"), knobLow ("knob-low-quality");
    knob.appendChild (juce::ValueTree ("normal", { { "ID", normal.toString() }, { "Type", 1 } }), nullptr);
    knob.appendChild (juce::ValueTree ("pushed", { { "ID", pushedSvg.toString() }, { "Type", 1 } }), nullptr);
    knob.appendChild (juce::ValueTree ("hover", { { "ID", hoverFile.toString() }, { "Type", 1 }, { "Data", "images/hover.png" } }), nullptr);
    knob.appendChild (juce::ValueTree ("disabled", { { "ID", escapingFile.toString() }, { "Type", 1 }, { "Data", "../outside.png" } }), nullptr);
    knob.appendChild (juce::ValueTree ("hitTest", { { "ID", dataOnly.toString() }, { "Type", 1 } }), nullptr);
    knobLow.appendChild (juce::ValueTree ("normal", { { "ID", lowNormal.toString() }, { "Type", 1 } }), nullptr);
    knobLow.appendChild (juce::ValueTree ("hover", { { "ID", missing.toString() }, { "Type", 1 } }), nullptr);
    // Points at an image that would load, so the slot stays empty because of the item's Type
    // alone.
    knobLow.appendChild (juce::ValueTree ("pushed", { { "ID", normal.toString() }, { "Type", 2 } }), nullptr);
    sections.appendChild (knob, nullptr);
    sections.appendChild (knobLow, nullptr);
    skinTree.appendChild (sections, nullptr);

    ControlSkin skin;
    skin.Load (skinTree);
    // Counted after Load because the skin takes uses of its own; what the set adds is measured
    // from here.
    const int normalUses = Uses (normal);

    {
        SkinImageSet set;
        EXPECT_FALSE (set.LoadFromSkin (skin, "slider")) << "no such section";
        ASSERT_TRUE (set.LoadFromSkin (skin, "knob"));

        const auto& high = set.GetHighQualitySlots();
        const auto& low = set.GetLowQualitySlots();
        EXPECT_TRUE (high[SkinImageSet::normal].loaded && high[SkinImageSet::normal].raster);
        EXPECT_TRUE (high[SkinImageSet::pushed].loaded && ! high[SkinImageSet::pushed].raster) << "SVG";
        EXPECT_NE (set.GetDrawable (SkinImageSet::pushed), nullptr);
        EXPECT_TRUE (high[SkinImageSet::hover].loaded) << "an image file inside the resource folder";
        EXPECT_FALSE (high[SkinImageSet::disabled].loaded) << "a path leading out of the folder finds nothing";
        EXPECT_FALSE (high[SkinImageSet::hitTest].loaded) << "a resource of another type";
        EXPECT_TRUE (low[SkinImageSet::normal].loaded);
        EXPECT_FALSE (low[SkinImageSet::hover].loaded);
        EXPECT_FALSE (low[SkinImageSet::pushed].loaded) << "only image items";
        EXPECT_EQ (set.GetLowQualitySize(), juce::Rectangle<int> (0, 0, 20, 10));
        EXPECT_EQ (set.GetHighQualitySize(), juce::Rectangle<int> (0, 0, 30, 30)) << "the last drawing loaded sets it";

        // The id stands in two items, but the one of Type 2 is passed over, so the set holds a
        // single use.
        EXPECT_EQ (Uses (normal), normalUses + 1);
        EXPECT_EQ (Uses (hoverFile), 1) << "the file became a resource held by the set";
        EXPECT_EQ (ResourceManager::FindResource (escapingFile, false), nullptr);
        EXPECT_EQ (Uses (dataOnly), 2) << "a state that holds nothing keeps no use";

        // The file's bitmap draws in the hover state once the high quality is chosen; the low
        // quality has no hover image and shows its normal one.
        set.SetOwner (&owner);
        owner.setSize (40, 40);
        EXPECT_TRUE (Near (Render (set, 40, 40, SkinImageSet::hover, 1.0).getPixelAt (4, 4), juce::Colours::yellow));
        // 16 is below the low-quality width of 20, though above its height of 10, and the low
        // quality is chosen. Hover then falls back to normal within that quality instead of
        // borrowing the high-quality hover image.
        owner.setSize (16, 16);
        EXPECT_TRUE (Near (Render (set, 16, 16, SkinImageSet::hover, 1.0).getPixelAt (4, 4), juce::Colours::blue));
    }

    EXPECT_EQ (Uses (normal), normalUses) << "every use the load took is given back";
    EXPECT_EQ (ResourceManager::FindResource (hoverFile, false), nullptr);
    EXPECT_EQ (Uses (pushedSvg), 2) << "the skin's and the store's";
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 0);

    skin.Unload();

    // The hover file's resource isn't listed: its only use was the set's, and it left the store
    // with the set.
    for (const auto& id : { normal, pushedSvg, lowNormal, dataOnly })
        ResourceManager::ReleaseResource (id);

    base.deleteRecursively();
}

// Both sets live on the heap so that the original can be destroyed first, which shows that the
// copy holds uses of its own.
TEST_F (SkinImages, CopiesShareImagesAndTakeUsesThatBothGiveBack)
{
    const auto bitmap = AddResource (NorvResource::typeImage, SolidPng (10, 10, juce::Colours::red));
    const auto drawing = AddResource (NorvResource::typeImage, Svg (12, "#0000ff"));

    auto original = std::make_unique<SkinImageSet>();
    ASSERT_TRUE (original->LoadFromResourceId (bitmap, false, 1.0f));
    ASSERT_TRUE (original->LoadFromResourceId (drawing, true, 0.5f));
    original->scaleToFit = false;
    EXPECT_EQ (Uses (bitmap), 2);

    auto copy = std::make_unique<SkinImageSet> (*original);
    EXPECT_EQ (Uses (bitmap), 3);
    EXPECT_EQ (Uses (drawing), 3);
    EXPECT_EQ (copy->GetDrawable (SkinImageSet::normal), original->GetDrawable (SkinImageSet::normal)) << "one parse";
    EXPECT_EQ (SvgDrawableCache::GetUseCount (copy->GetDrawable (SkinImageSet::normal)), 2);
    // Compares addresses, not colours: equal pointers mean that both images refer to the same
    // pixels.
    EXPECT_EQ (copy->GetLowQualitySlots()[0].image->getPixelData(), original->GetLowQualitySlots()[0].image->getPixelData())
        << "the bitmap's pixels are shared";
    EXPECT_EQ (copy->GetHighQualitySlots()[0].opacity, 0.5f);
    EXPECT_FALSE (copy->scaleToFit);
    EXPECT_EQ (copy->GetHighQualitySize(), juce::Rectangle<int> (0, 0, 12, 12));

    original.reset();
    EXPECT_EQ (Uses (bitmap), 2);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 1) << "the copy still holds the drawing";
    copy.reset();
    EXPECT_EQ (Uses (bitmap), 1);
    EXPECT_EQ (Uses (drawing), 1);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 0);

    ResourceManager::ReleaseResource (bitmap);
    ResourceManager::ReleaseResource (drawing);
}

// The constructor loads by name too. An unknown name leaves a usable but empty set, while the
// built-in one needs no stored resource.
TEST_F (SkinImages, LoadsTheBuiltInPlatterByNameAndNothingElse)
{
    SkinImageSet knob (&owner, "knob");
    EXPECT_FALSE (knob.HasHighQuality() || knob.HasLowQuality());
    EXPECT_FALSE (knob.LoadByName ("knob"));

    SkinImageSet platter (&owner, "jackplatter");
    EXPECT_TRUE (platter.HasHighQuality());
    EXPECT_EQ (platter.GetHighQualitySize(), juce::Rectangle<int> (0, 0, 301, 301));
    ASSERT_NE (platter.GetDrawable (SkinImageSet::normal), nullptr);

    owner.setSize (301, 301);
    EXPECT_NE (Render (platter, 301, 301, SkinImageSet::normal, 1.0).getPixelAt (150, 150).getAlpha(), 0) << "drawn";

    SkinImageSet second (&owner, "jackplatter");
    EXPECT_EQ (second.GetDrawable (SkinImageSet::normal), platter.GetDrawable (SkinImageSet::normal)) << "parsed once";
}

// A load may need the resource before it can tell that the data is unusable, so the counts of 1
// check that a failure leaves nothing but the test's own use, and the empty cache that no failed
// parse was kept.
TEST_F (SkinImages, FailedLoadsKeepNoUseAndLeaveTheSlotEmpty)
{
    const auto broken = AddResource (NorvResource::typeImage, juce::MemoryBlock ("no image", 8));
    const auto badSvg = AddResource (NorvResource::typeImage, juce::MemoryBlock ("<svg", 4));

    SkinImageSet set;
    EXPECT_FALSE (set.LoadFromResourceId (broken, true, 1.0f));
    EXPECT_FALSE (set.LoadFromResourceId (badSvg, true, 1.0f));
    EXPECT_FALSE (set.LoadFromResourceId (juce::Uuid(), true, 1.0f)) << "missing";
    EXPECT_FALSE (set.SetImage ({}, {}));
    EXPECT_FALSE (set.HasHighQuality());
    EXPECT_EQ (Uses (broken), 1);
    EXPECT_EQ (Uses (badSvg), 1);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 0);

    ResourceManager::ReleaseResource (broken);
    ResourceManager::ReleaseResource (badSvg);
}
}
