// Knob drawing: layers turned about the centre in the image state asked for, film-strip frames
// picked from the value, and the dial ring lit over the travel (or from its centre) with the
// layers drawn inside it. Frames are rendered into images and compared pixel by pixel.
#include <gtest/gtest.h>

#include "gui/GuiTestControls.h"
#include "controls/KnobDrawing.h"
#include "gui/ControlSkin.h"
#include "gui/ResourceManager.h"
#include "gui/SvgDrawableCache.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace GuiTest;

namespace
{
// Each pair of these colours differs by far more than Near's tolerance in at least one channel, so
// a sample can match just one of them. The transparent one is what an untouched pixel of Render's
// cleared canvas reads.
const auto green = juce::Colour (0xff00c000), white = juce::Colours::white, red = juce::Colour (0xffe00000),
           blue = juce::Colour (0xff0000e0), grey = juce::Colour (0xff808080), orange = juce::Colour (0xffff8000),
           yellow = juce::Colour (0xffe0e000), darkRed = juce::Colour (0xff600000), navy = juce::Colour (0xff000060),
           none = juce::Colours::transparentBlack;

constexpr float pi = juce::MathConstants<float>::pi;

// Scaling and turning pictures blends pixels a little, hence a tolerance of 3 per channel instead
// of equality. Alpha is compared as well, so a pixel that was not drawn does not pass for a dark
// opaque one. The channel values are promoted to int before subtracting, so a negative difference
// does not wrap.
bool Near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
           && std::abs (a.getBlue() - b.getBlue()) <= 3 && std::abs (a.getAlpha() - b.getAlpha()) <= 3;
}

juce::MemoryBlock Png (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A transparent picture with filled rectangles of the given colours. */
juce::MemoryBlock Picture (int size, std::initializer_list<std::pair<juce::Rectangle<int>, juce::Colour>> rects)
{
    // The last argument clears the image, which leaves the pixels outside the rectangles
    // transparent.
    juce::Image image (juce::Image::ARGB, size, size, true);

    // Clearing an area replaces its pixels instead of blending, so a later rectangle overwrites an
    // earlier one. The white corner in LayeredSkin depends on this, being listed after the green
    // back that covers the whole picture.
    for (const auto& [area, colour] : rects)
        image.clear (area, colour);

    return Png (image);
}

// One child of the skin's "Sections" tree: the name becomes the child's type, and each item
// becomes a grandchild typed by its state name.
struct Section
{
    juce::String name;
    std::vector<std::pair<juce::String, juce::Uuid>> items;   // state name, image id
};

// Builds the nesting skin, "Sections", section, state. A state holds the id of its picture and not
// the picture itself, so the pictures are stored as resources first and their ids passed in here.
juce::ValueTree Skin (const juce::Uuid& id, const std::vector<Section>& sections, const juce::NamedValueSet& properties = {})
{
    juce::ValueTree skin ("skin", { { "ID", id.toString() }, { "Name", "test" } });

    // Extra properties go on the root, beside the id and name. The ring tests pass "panlike" and
    // "dialSize" this way.
    for (const auto& property : properties)
        skin.setProperty (property.name, property.value, nullptr);

    juce::ValueTree sectionsTree ("Sections");

    for (const auto& section : sections)
    {
        juce::ValueTree sectionTree (section.name);

        for (const auto& [state, imageId] : section.items)
            sectionTree.appendChild (juce::ValueTree (state, { { "ID", imageId.toString() }, { "Type", "image" } }), nullptr);

        sectionsTree.appendChild (sectionTree, nullptr);
    }

    skin.appendChild (sectionsTree, nullptr);
    return skin;
}

/** A point at a distance from the centre of a square, at an angle in degrees clockwise from up. */
juce::Point<int> OnCircle (int size, float degrees, float radius)
{
    // Up is the zero angle, so x takes the sine and y the negated cosine, as y grows downwards.
    // For size 50, -45 degrees and radius 15 the centre is 25 and the offset 10.6 each way: 14.4
    // is floored, giving pixel (14, 14), up and to the left.
    const float a = degrees * pi / 180.0f, c = (float) size * 0.5f;
    return { (int) std::floor (c + radius * std::sin (a)), (int) std::floor (c - radius * std::cos (a)) };
}

class KnobDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResourceManager::AddUser();
        SvgDrawableCache::AddUser();
    }

    void TearDown() override
    {
        // The skins go while the resource manager and the drawable cache still have this fixture
        // as a user; then the two registrations are undone in the reverse order of SetUp. Drawings
        // are locals of the test bodies, so they are already gone by now.
        skins.clear();
        SvgDrawableCache::RemoveUser();
        ResourceManager::RemoveUser();
    }

    juce::Uuid AddResource (int type, const juce::MemoryBlock& data) { return AddStoredResource (type, data); }

    juce::Uuid AddImage (const juce::MemoryBlock& png) { return AddResource (NorvResource::typeImage, png); }

    /** A skin resource, as a dial ring comes. */
    juce::Uuid AddSkin (const std::vector<Section>& sections, const juce::NamedValueSet& properties = {})
    {
        // A default-constructed juce::Uuid is a new random id, not a null one, so each call stores
        // a separate skin.
        const juce::Uuid id;
        juce::ValueTree resources ("resources");
        // The tree is turned into binary and wrapped as a module's resource, so loading the ring
        // has to find it by id and parse it again.
        resources.appendChild (ResourceChild (id, NorvResource::typeSkin, ToBinary (Skin (id, sections, properties))), nullptr);
        ResourceManager::AddModuleResources (resources);
        return id;
    }

    /** A loaded knob skin, as the knob's base hands it over. */
    ControlSkin& LoadedSkin (const std::vector<Section>& sections)
    {
        // The skins are held by pointer, so a reference returned earlier stays valid when a later
        // push_back reallocates the vector. TheModeFollowsTheSkinLoadedLast holds two of them at
        // once.
        skins.push_back (std::make_unique<ControlSkin>());
        skins.back()->Load (Skin (juce::Uuid(), sections));
        return *skins.back();
    }

    /** Layers on a 40-pixel square: a green back with a white corner at the bottom left, a red
        pointer above the centre, a blue mark below it; disabled and hover images of their own. */
    ControlSkin& LayeredSkin()
    {
        // The white corner makes a turn of the back visible, since a plain green square would look
        // the same after a quarter turn.
        const auto back = AddImage (Picture (40, { { { 0, 0, 40, 40 }, green }, { { 0, 32, 8, 8 }, white } }));
        const auto backDisabled = AddImage (Picture (40, { { { 0, 0, 40, 40 }, grey } }));
        const auto backHover = AddImage (Picture (40, { { { 0, 0, 40, 40 }, yellow } }));
        const auto top = AddImage (Picture (40, { { { 17, 2, 6, 12 }, red } }));
        const auto topDisabled = AddImage (Picture (40, { { { 17, 2, 6, 12 }, darkRed } }));
        const auto mark = AddImage (Picture (40, { { { 17, 26, 6, 8 }, blue } }));
        const auto markDisabled = AddImage (Picture (40, { { { 17, 26, 6, 8 }, navy } }));

        // Only the back gets a "hover" image. The other two sections lack one on purpose, so the
        // hover case can check that they fall back to "normal".
        return LoadedSkin ({ { "knobBack", { { "normal", back }, { "disabled", backDisabled }, { "hover", backHover } } },
                             { "knobTop", { { "normal", top }, { "disabled", topDisabled } } },
                             { "knobToppermost", { { "normal", mark }, { "disabled", markDisabled } } } });
    }

    /** Five frames of distinct colours. */
    ControlSkin& FilmStripSkin()
    {
        std::vector<Section> sections;

        // The sections are named "state0" to "state4", and these names in place of the knob layers
        // are what make the drawing a film strip in the tests below.
        for (int i = 0; i < 5; ++i)
            sections.push_back ({ "state" + juce::String (i), { { "normal", AddImage (Picture (10, { { { 0, 0, 10, 10 }, FrameColour (i) } })) } } });

        return LoadedSkin (sections);
    }

    // Neighbouring frames differ by 40 in red and in blue, well beyond Near's tolerance, so
    // picking the wrong frame by one is noticed. Frame 0 is (0, 100, 200), frame 2 is (80, 100,
    // 120) and frame 4 is (160, 100, 40).
    static juce::Colour FrameColour (int i) { return juce::Colour ((juce::uint8) (40 * i), 100, (juce::uint8) (200 - 40 * i)); }

    /** A ring of 100-pixel pictures: grey when off, orange when lit. */
    juce::Uuid Ring (const juce::NamedValueSet& properties, bool withOff = true, bool withOn = true)
    {
        std::vector<Section> sections;

        // The navy "disabled" picture is a decoy: the ring is expected to stay grey even in the
        // disabled state, so navy in a sample would show that the state had been used.
        if (withOff)
            sections.push_back ({ "dialOff", { { "normal", AddImage (Picture (100, { { { 0, 0, 100, 100 }, grey } })) },
                                               { "disabled", AddImage (Picture (100, { { { 0, 0, 100, 100 }, navy } })) } } });
        if (withOn)
            sections.push_back ({ "dialOn", { { "normal", AddImage (Picture (100, { { { 0, 0, 100, 100 }, orange } })) } } });

        return AddSkin (sections, properties);
    }

    static juce::Image Render (const KnobDrawing& drawing, int size, const KnobDrawing::Frame& frame)
    {
        // A new transparent canvas for each call, so nothing from an earlier frame can satisfy a
        // check.
        juce::Image canvas (juce::Image::ARGB, size, size, true);
        juce::Graphics g (canvas);
        drawing.Draw (g, { 0, 0, size, size }, frame);
        return canvas;
    }

    // The travel runs from -135 to 135 degrees, which leaves a gap of 90 degrees at the bottom. A
    // proportion of 0.5 points up and 0.75 points to 67.5 degrees. The display proportion and the
    // image state keep their defaults unless the test sets them.
    static KnobDrawing::Frame RingFrame (double proportion)
    {
        KnobDrawing::Frame frame;
        frame.startAngle = -0.75f * pi;
        frame.endAngle = 0.75f * pi;
        frame.proportion = proportion;
        frame.normalisedValue = proportion;
        return frame;
    }

    // A member of the fixture, so it outlives the drawings that the test bodies construct on it.
    juce::Component owner;
    std::vector<std::unique_ptr<ControlSkin>> skins;
};
}

// Each case renders the layered skin once and samples five points: one on the pointer, one on the
// mark, the places both reach after a quarter turn clockwise, and the white corner. A turned layer
// therefore shows up in two ways, missing from its old place and present in its new one.
TEST_F (KnobDrawingTest, LayersTurnAboutTheCentreInTheStateAsked)
{
    struct Case
    {
        const char* name;
        bool rotateBack, rotateTop, rotateToppermost;
        double proportion;     // over a travel of -pi..pi: 0.5 is up, 0.75 a quarter turn clockwise
        int state;
        juce::Colour up, right, below, left, corner;
    };

    // At 0.75 the angle is -pi + 0.75 * 2 pi, a quarter turn clockwise: the red pointer moves from
    // the top to the right and the blue mark from the bottom to the left. If the back turns too,
    // its white corner leaves the bottom left and green takes its place. States 0, 1 and 3 select
    // the normal, hover and disabled images.
    const Case cases[] = {
        { "the middle of the travel: as drawn", false, true, true, 0.5, 0, red, green, blue, green, white },
        { "a quarter turn clockwise", false, true, true, 0.75, 0, green, red, green, blue, white },
        { "layers that do not turn", false, false, false, 0.75, 0, red, green, blue, green, white },
        { "the back turns too", true, true, true, 0.75, 0, green, red, green, blue, green },
        { "disabled images", false, true, true, 0.5, 3, darkRed, grey, navy, grey, grey },
        { "hover image of the back, the others fall back", false, true, true, 0.5, 1, red, yellow, blue, yellow, yellow },
    };

    auto& skin = LayeredSkin();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new drawing for each case, so the rotation flags of one case cannot leak into the
        // next.
        KnobDrawing drawing (owner);
        drawing.LoadSkinImages (skin);
        drawing.rotateBack = c.rotateBack;
        drawing.rotateTop = c.rotateTop;
        drawing.rotateToppermost = c.rotateToppermost;
        EXPECT_FALSE (drawing.IsFilmStrip());

        KnobDrawing::Frame frame;
        // A full circle is used here, unlike the 270 degrees of RingFrame, so that quarter turns
        // fall on round proportions.
        frame.startAngle = -pi;
        frame.endAngle = pi;
        frame.proportion = c.proportion;
        frame.imageState = c.state;

        const auto image = Render (drawing, 40, frame);
        EXPECT_TRUE (Near (image.getPixelAt (20, 6), c.up)) << image.getPixelAt (20, 6).toString();
        EXPECT_TRUE (Near (image.getPixelAt (34, 20), c.right)) << image.getPixelAt (34, 20).toString();
        EXPECT_TRUE (Near (image.getPixelAt (20, 30), c.below)) << image.getPixelAt (20, 30).toString();
        EXPECT_TRUE (Near (image.getPixelAt (6, 20), c.left)) << image.getPixelAt (6, 20).toString();
        EXPECT_TRUE (Near (image.getPixelAt (3, 37), c.corner)) << image.getPixelAt (3, 37).toString();
    }
}

TEST_F (KnobDrawingTest, FilmStripFrameFollowsTheNormalisedValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected frames agree with rounding the value times 4, the index of the last frame: 0.12
    // gives 0.48 and frame 0, 0.13 gives 0.52 and frame 1, 0.9 gives 3.6 and frame 4. A frame of
    // -1 stands for nothing drawn, which is expected for values outside 0 to 1 and for NaN; they
    // are not clamped to the first or last frame.
    const std::pair<double, int> cases[] = {
        { 0.0, 0 }, { 0.5, 2 }, { 1.0, 4 }, { 0.3, 1 }, { 0.9, 4 }, { 0.12, 0 }, { 0.13, 1 },
        { 1.2, -1 }, { -0.5, -1 }, { nan, -1 },
    };

    auto& skin = FilmStripSkin();
    KnobDrawing drawing (owner);
    drawing.LoadSkinImages (skin);
    ASSERT_TRUE (drawing.IsFilmStrip());

    for (const auto& [value, expectedFrame] : cases)
    {
        SCOPED_TRACE (value);
        KnobDrawing::Frame frame;
        frame.normalisedValue = value;
        frame.proportion = 0.25;   // frames never turn
        const auto pixel = Render (drawing, 20, frame).getPixelAt (10, 10);
        EXPECT_TRUE (Near (pixel, expectedFrame < 0 ? none : FrameColour (expectedFrame))) << pixel.toString();
    }
}

// One drawing takes the layers, then the strip, then the layers again, to show that a load
// replaces the former mode and pictures instead of adding to them.
TEST_F (KnobDrawingTest, TheModeFollowsTheSkinLoadedLast)
{
    auto& layers = LayeredSkin();
    auto& strip = FilmStripSkin();
    KnobDrawing drawing (owner);
    KnobDrawing::Frame frame;
    frame.startAngle = -pi;
    frame.endAngle = pi;
    frame.proportion = frame.normalisedValue = 0.5;

    drawing.LoadSkinImages (layers);
    drawing.LoadSkinImages (strip);
    EXPECT_TRUE (drawing.IsFilmStrip());
    // The value 0.5 selects frame 2 of 5. The sampled point is where the red pointer would lie, so
    // a layer left over from the first load would be seen here.
    EXPECT_TRUE (Near (Render (drawing, 40, frame).getPixelAt (20, 6), FrameColour (2)));

    drawing.LoadSkinImages (layers);
    EXPECT_FALSE (drawing.IsFilmStrip());
    // Both the pointer and the corner of the back must be there again, which rules out a strip
    // frame still covering part of the knob.
    EXPECT_TRUE (Near (Render (drawing, 40, frame).getPixelAt (20, 6), red));
    EXPECT_TRUE (Near (Render (drawing, 40, frame).getPixelAt (3, 37), white));

    // A released skin leaves nothing to draw.
    drawing.ReleaseSkinImages();
    EXPECT_TRUE (Near (Render (drawing, 40, frame).getPixelAt (20, 6), none));
}

TEST_F (KnobDrawingTest, TheRingLightsTheArcFromTheStartOrTheCentre)
{
    struct Case
    {
        const char* name;
        bool panLike, showsOwnValue;
        // The own proportion counts while showsOwnValue is set; otherwise the ring is lit from the
        // display proportion.
        double proportion, displayProportion;
        std::vector<std::pair<float, juce::Colour>> samples;   // angle in degrees, colour
    };

    // Travel from -135 to 135 degrees; 180 lies in the gap and is never lit.
    const std::vector<Case> cases = {
        { "at the minimum nothing is lit", false, true, 0.0, 0.0, { { -90, grey }, { 0, grey }, { 90, grey }, { 180, grey } } },
        { "half way lights up to the top", false, true, 0.5, 0.0, { { -90, orange }, { -45, orange }, { 45, grey }, { 180, grey } } },
        { "at the maximum the travel is lit", false, true, 1.0, 0.0, { { -90, orange }, { 0, orange }, { 90, orange }, { 180, grey } } },
        { "pan-like at the centre lights nothing", true, true, 0.5, 0.0, { { -90, grey }, { -45, grey }, { 45, grey }, { 90, grey } } },
        { "pan-like above the centre", true, true, 0.75, 0.0, { { -45, grey }, { 45, orange }, { 90, grey }, { 180, grey } } },
        { "pan-like below the centre", true, true, 0.25, 0.0, { { -90, grey }, { -45, orange }, { 45, grey } } },
        { "the display value while the own value is not shown", false, false, 1.0, 0.5, { { -45, orange }, { 45, grey }, { 90, grey } } },
    };

    const auto ring = Ring ({});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // No knob skin is loaded, so the samples show the ring alone.
        KnobDrawing drawing (owner);
        ASSERT_TRUE (drawing.LoadDialRing (ring));
        // This has to follow LoadDialRing, because loading a ring sets panLike from the ring's own
        // property and would overwrite a value set earlier.
        drawing.panLike = c.panLike;
        drawing.showsOwnValue = c.showsOwnValue;

        auto frame = RingFrame (c.proportion);
        frame.displayProportion = c.displayProportion;
        frame.imageState = 3;   // the ring ignores the state
        const auto image = Render (drawing, 50, frame);

        for (const auto& [degrees, colour] : c.samples)
        {
            // Radius 15 on a 50-pixel knob lies well inside the picture, whose half width is 25.
            const auto at = OnCircle (50, degrees, 15.0f);
            EXPECT_TRUE (Near (image.getPixelAt (at.x, at.y), colour)) << degrees << ": " << image.getPixelAt (at.x, at.y).toString();
        }
    }
}

// Half way, the arc from -135 to 0 degrees counts as lit. With "dialOff" alone that arc stays
// transparent, so the off picture is drawn on the unlit part only and not as a background under
// the lit one. With "dialOn" alone the unlit part stays transparent.
TEST_F (KnobDrawingTest, ARingWithOnlyOnePartDrawsThatPart)
{
    for (const bool withOff : { false, true })
    {
        SCOPED_TRACE (withOff ? "only dialOff" : "only dialOn");
        KnobDrawing drawing (owner);
        ASSERT_TRUE (drawing.LoadDialRing (Ring ({}, withOff, ! withOff)));
        const auto image = Render (drawing, 50, RingFrame (0.5));
        const auto lit = OnCircle (50, -45, 15.0f), unlit = OnCircle (50, 45, 15.0f);
        EXPECT_TRUE (Near (image.getPixelAt (lit.x, lit.y), withOff ? none : orange));
        EXPECT_TRUE (Near (image.getPixelAt (unlit.x, unlit.y), withOff ? grey : none));
    }
}

TEST_F (KnobDrawingTest, TheLayersAreDrawnInsideTheRing)
{
    struct Case
    {
        const char* name;
        int ringSize;
        // A var, so that a case can pass a number, text, infinity or nothing at all.
        juce::var dialSize;
        int inset;
    };

    // The dial size is measured in pixels of the ring's picture and scaled to the knob: 10 * 50 /
    // 100 is 5, and 10 * 50 / 200 is 2.5, cut to 2. A missing or infinite size gives no inset, so
    // the layers fill the whole knob.
    const Case cases[] = {
        { "dial size 10 of 100 on a 50-pixel knob", 100, 10, 5 },
        { "2.5 pixels are truncated", 200, 10, 2 },
        { "a dial size given as text", 100, "10", 5 },
        { "no dial size", 100, juce::var(), 0 },
        { "a dial size that is no number", 100, std::numeric_limits<double>::infinity(), 0 },
    };

    const auto back = AddImage (Picture (10, { { { 0, 0, 10, 10 }, green } }));
    auto& skin = LoadedSkin ({ { "knobBack", { { "normal", back } } } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::NamedValueSet properties;

        // A void value means that the property is left out of the skin altogether, not stored
        // empty.
        if (! c.dialSize.isVoid())
            properties.set ("dialSize", c.dialSize);

        const auto ring = AddSkin ({ { "dialOff", { { "normal", AddImage (Picture (c.ringSize, { { { 0, 0, c.ringSize, c.ringSize }, grey } })) } } } },
                                   properties);
        KnobDrawing drawing (owner);
        drawing.LoadSkinImages (skin);
        ASSERT_TRUE (drawing.LoadDialRing (ring));

        // At the minimum no part of the ring is lit, so grey is the one ring colour to expect.
        const auto image = Render (drawing, 50, RingFrame (0.0));

        // For an inset of 5 the layers cover pixels 5 to 44: 4 and 45 must still be ring, 6 and 43
        // must be the green back. The edge pixels 5 and 44 are not sampled, as scaling may blend
        // them. With no inset there is no ring pixel outside the layers to look at.
        if (c.inset > 0)
        {
            EXPECT_TRUE (Near (image.getPixelAt (c.inset - 1, 25), grey));
            EXPECT_TRUE (Near (image.getPixelAt (50 - c.inset, 25), grey));
        }

        EXPECT_TRUE (Near (image.getPixelAt (c.inset + 1, 25), green));
        EXPECT_TRUE (Near (image.getPixelAt (48 - c.inset, 25), green));
    }
}

TEST_F (KnobDrawingTest, ARingThatIsNoSkinKeepsThePreviousOne)
{
    const auto panLikeRing = Ring ({ { "panlike", true }, { "dialSize", 4 } });
    const auto plainRing = Ring ({});
    const auto image = AddImage (Picture (10, { { { 0, 0, 10, 10 }, green } }));
    // Stored with the skin type but with bytes that are no value tree, so the type alone does not
    // make it loadable.
    const auto corrupt = AddResource (NorvResource::typeSkin, juce::MemoryBlock ("not a tree", 10));

    KnobDrawing drawing (owner);
    // This id is freshly generated and so belongs to no stored resource.
    EXPECT_FALSE (drawing.LoadDialRing (juce::Uuid())) << "no resource and no ring before";
    EXPECT_TRUE (Near (Render (drawing, 50, RingFrame (0.0)).getPixelAt (25, 10), none));

    ASSERT_TRUE (drawing.LoadDialRing (panLikeRing));
    EXPECT_TRUE (drawing.panLike) << "set by the skin";
    EXPECT_EQ (drawing.GetDialSize(), 4.0f);

    // Three ways to fail: an unknown id, a resource of another type, and a skin that cannot be
    // read.
    for (const auto& id : { juce::Uuid(), image, corrupt })
    {
        // The loaded ring had switched this on. Turning it off by hand first shows whether a
        // failed load applies the old ring's properties again, while the dial size of 4 shows that
        // nothing was reset either.
        drawing.panLike = false;
        EXPECT_FALSE (drawing.LoadDialRing (id));
        EXPECT_FALSE (drawing.panLike) << "untouched";
        EXPECT_EQ (drawing.GetDialSize(), 4.0f);
        const auto at = OnCircle (50, 0, 15.0f);
        EXPECT_TRUE (Near (Render (drawing, 50, RingFrame (0.0)).getPixelAt (at.x, at.y), grey)) << "the ring stays";
    }

    juce::Array<NorvResource*> resources;
    drawing.CollectResources (resources);
    EXPECT_TRUE (resources.contains (ResourceManager::FindResource (panLikeRing, false)));
    // The three pictures are the normal and disabled images of "dialOff" and the normal image of
    // "dialOn".
    EXPECT_EQ (resources.size(), 4) << "the skin and its three pictures";

    // A ring without "panlike" clears what the range set.
    drawing.panLike = true;
    ASSERT_TRUE (drawing.LoadDialRing (plainRing));
    EXPECT_FALSE (drawing.panLike);
    EXPECT_EQ (drawing.GetDialSize(), 0.0f);
    // Emptied first, so that the check sees just what the drawing holds after the change of ring.
    resources.clear();
    drawing.CollectResources (resources);
    EXPECT_FALSE (resources.contains (ResourceManager::FindResource (panLikeRing, false)));
}

TEST_F (KnobDrawingTest, WithoutItsOwnValueTheRingStaysWhileThePointerTurns)
{
    const auto pointer = AddImage (Picture (40, { { { 17, 2, 6, 12 }, red } }));
    auto& skin = LoadedSkin ({ { "knobTop", { { "normal", pointer } } } });
    KnobDrawing drawing (owner);
    drawing.LoadSkinImages (skin);
    ASSERT_TRUE (drawing.LoadDialRing (Ring ({})));
    drawing.showsOwnValue = false;

    // The display proportion is 0.5 in both passes, so the ring must look the same, while the
    // pointer goes from straight up at 0.5 to 135 degrees at 1.0.
    for (const double proportion : { 0.5, 1.0 })
    {
        SCOPED_TRACE (proportion);
        auto frame = RingFrame (proportion);
        frame.displayProportion = 0.5;
        const auto image = Render (drawing, 50, frame);
        const auto lit = OnCircle (50, -45, 15.0f), unlit = OnCircle (50, 45, 15.0f);
        EXPECT_TRUE (Near (image.getPixelAt (lit.x, lit.y), orange));
        EXPECT_TRUE (Near (image.getPixelAt (unlit.x, unlit.y), grey));

        // The 40-pixel pointer is scaled by 1.25, which puts it between 7.5 and 22.5 pixels from
        // the centre; radius 14 falls on it at either angle.
        const auto up = OnCircle (50, 0, 14.0f), downRight = OnCircle (50, 135, 14.0f);
        // Comparing two booleans checks both directions: red has to be present in one pass and
        // absent in the other.
        EXPECT_EQ (Near (image.getPixelAt (up.x, up.y), red), proportion == 0.5);
        EXPECT_EQ (Near (image.getPixelAt (downRight.x, downRight.y), red), proportion == 1.0);
    }
}
