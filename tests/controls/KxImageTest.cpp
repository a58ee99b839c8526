// The picture control: frames from resources, bytes, GIFs and film strips, the animation's modes
// and timer (ticked directly), rotation, quality pairs and the frames that come back after hiding.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/KxImage.h"
#include "gui/GifTestWriter.h"
#include "gui/GuiTestControls.h"
#include "gui/ResourceManager.h"

namespace KxImageTests
{
using namespace ControlTest;

namespace
{
// The last colour is what a cleared canvas holds, so finding it means that nothing was painted
// there.
const juce::Colour red (0xffff0000), green (0xff00ff00), blue (0xff0000ff), none (0x00000000);

// Scaling and drawing may shift a channel slightly, so each may differ by the tolerance. Alpha
// counts as well, which keeps an unpainted pixel from passing for an opaque dark one.
bool Near (juce::Colour a, juce::Colour b, int tolerance = 8)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Neighbouring shades differ by 20 in red and 15 in green, more than the default tolerance of
// Near, so no frame can be taken for the next. Keep i between 0 and 12: at 13 the red value would
// be 270 and wrap round.
juce::Colour Shade (int i)
{
    return juce::Colour ((juce::uint8) (20 * i + 10), (juce::uint8) (200 - 15 * i), (juce::uint8) (i % 2 == 0 ? 40 : 220));
}

/** PNG bytes of cells of columns x rows, each cellWidth x cellHeight, cell n in Shade (n). */
juce::MemoryBlock CellsPng (int columns, int rows, int cellWidth, int cellHeight)
{
    juce::Image image (juce::Image::ARGB, columns * cellWidth, rows * cellHeight, true);
    juce::Graphics g (image);

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            // Cells are numbered row by row: with 3 columns, row 1 and column 1 give cell 4. The
            // grid test relies on this order.
            g.setColour (Shade (r * columns + c));
            g.fillRect (c * cellWidth, r * cellHeight, cellWidth, cellHeight);
        }

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A GIF of that many full pictures, picture n in Shade (n). */
juce::MemoryBlock ShadesGif (int pictures, int width = 8, int height = 8)
{
    std::vector<std::uint32_t> palette;
    std::vector<GifTestWriter::Picture> list;

    for (int i = 0; i < pictures; ++i)
    {
        // Palette entry i is the colour of picture i, and the picture is filled with that index.
        // The mask drops the alpha byte and leaves the plain RGB value.
        palette.push_back (Shade (i).getARGB() & 0xffffff);
        list.push_back (GifTestWriter::Filled (0, 0, width, height, (std::uint8_t) i));
    }

    return GifTestWriter::Write (width, height, palette, list);
}

class Images : public ControlFixture
{
protected:
    // Whether the control is a still image or an animation is settled here at creation; it decides
    // which frame is drawn and which skin sections are read.
    KxImage& MakeImage (bool animated, int width = 40, int height = 30)
    {
        const int id = Host().CreateImage (&Record ("image"), animated);
        Host().SetControlSize (id, width, height);
        return *Find<KxImage> (id);
    }

    /** Stores a resource and names it for images. */
    juce::Uuid AddNamed (const juce::String& name, const juce::MemoryBlock& data)
    {
        // The host's calls take names, so the stored resource needs a lookup entry before an image
        // can load it. The returned id is for counting uses with Uses.
        const auto id = GuiTest::AddStoredResource (NorvResource::typeImage, data);
        Panel().AddSkinLookup (name, id.toString(), "image");
        return id;
    }

    /** Stores a skin of sections, each one "normal" picture of a colour, and names it for that
        control type. */
    juce::String AddSkin (const juce::String& typeName, const std::vector<std::pair<juce::String, juce::Colour>>& sections)
    {
        // The skin is a tree: a "Sections" list, in it one child per section, and in that a
        // "normal" child pointing to a picture stored beforehand. The type name must be that of
        // the control which will wear the skin.
        const juce::Uuid id;
        juce::ValueTree skin ("skin", { { "ID", id.toString() }, { "Name", "pictures" } });
        juce::ValueTree list ("Sections");

        for (const auto& [name, colour] : sections)
        {
            const auto picture = GuiTest::AddStoredResource (NorvResource::typeImage, GuiTest::SolidPng (8, 8, colour));
            juce::ValueTree section (name);
            section.appendChild (juce::ValueTree ("normal", { { "ID", picture.toString() }, { "Type", "image" } }), nullptr);
            list.appendChild (section, nullptr);
        }

        skin.appendChild (list, nullptr);
        juce::ValueTree resources ("resources");
        resources.appendChild (GuiTest::ResourceChild (id, NorvResource::typeSkin, GuiTest::ToBinary (skin)), nullptr);
        ResourceManager::AddModuleResources (resources);

        // Part of the fresh id goes into the name, so several skins can be added in one test
        // without sharing a name.
        const auto name = "skin " + id.toString().substring (0, 8);
        Panel().AddSkinLookup (name, id.toString(), typeName);
        return name;
    }

    // The count covers every holder of the resource, not just images, so tests mostly read it
    // before loading and compare against that. An id that isn't found counts as 0.
    static int Uses (const juce::Uuid& id)
    {
        auto* resource = ResourceManager::FindResource (id, false);
        return resource != nullptr ? resource->getReferenceCount() : 0;
    }

    void AddEmptyFrames (KxImage& image, int n)
    {
        // The pointer must not be null: a length of 0 with a valid pointer adds one empty frame,
        // while a null pointer adds none. Empty frames are enough where only the index is tested.
        const char nothing = 0;

        for (int i = 0; i < n; ++i)
            Host().AddImageData (image.GetControlId(), &nothing, 0);
    }

    // Calls paint directly on a transparent canvas of the control's size, so no window or queued
    // repaint is involved, and a frame callback is asked at each call.
    static juce::Image Render (KxImage& image)
    {
        juce::Image canvas (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g (canvas);
        image.paint (g);
        return canvas;
    }

    static juce::Colour Centre (KxImage& image)
    {
        return Render (image).getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    }

    /** Per frame: its full-quality and low-quality resource ids and what it shows. */
    static std::vector<std::string> Signature (KxImage& image)
    {
        // Ids alone can't tell the pictures of one GIF apart, and pixels alone can't tell which
        // resource a frame uses, so each entry joins both. Equal lists then mean the same frames
        // in the same order.
        std::vector<std::string> frames;

        for (int i = 0; i < image.GetNumFrames(); ++i)
        {
            // Draw can't be called on the const set that the image hands out, hence the cast.
            auto& set = const_cast<SkinImageSet&> (*image.GetFrameImages (i));
            juce::Image canvas (juce::Image::ARGB, 8, 8, true);
            juce::Graphics g (canvas);
            const juce::Rectangle<int> area (0, 0, 8, 8);
            set.Draw (g, 0, false, 0.0f, &area, nullptr, 1.0f, 1.0f);
            frames.push_back ((set.GetHighQualitySlots()[0].resourceId.toString() + "/"
                               + set.GetLowQualitySlots()[0].resourceId.toString() + "/"
                               + juce::String::toHexString ((int) canvas.getPixelAt (4, 4).getARGB())).toStdString());
        }

        return frames;
    }
};

//==============================================================================
TEST_F (Images, PlayModesStepTheFramesTickByTick)
{
    struct Case
    {
        int mode;
        bool loop;
        int frames, start;
        std::vector<int> shown;   // after Play, then after each tick
        int stopsAtTick;          // the tick after which the timer no longer runs; 0: never
        int directionAtEnd;
    };

    // A run that doesn't loop ends on the tick that finds no further frame: from 8 of 10, tick 1
    // shows 9, and tick 2 still shows 9 and stops the timer. Modes 2 and 3 spend one tick on
    // turning, so the end frame appears twice. A start of -1 means the last frame in modes 1 and 2
    // but frame 0 in mode 3, and 40 is limited to 9. Mode 7 keeps the timer running without
    // stepping.
    const Case cases[] = {
        { 0, false, 10, 8, { 8, 9, 9 }, 2, 1 },
        { 0, false, 10, 40, { 9, 9 }, 1, 1 },
        { 0, true, 3, 0, { 0, 1, 2, 0, 1 }, 0, 1 },
        { 1, false, 5, -1, { 4, 3, 2, 1, 0, 0 }, 5, -1 },
        { 1, true, 5, -1, { 4, 3, 2, 1, 0, 4, 3 }, 0, -1 },
        { 2, true, 4, 0, { 0, 1, 2, 3, 3, 2, 1, 0, 0, 1 }, 0, -1 },
        { 2, false, 4, 0, { 0, 1, 2, 3, 3, 2, 1, 0, 0 }, 8, 1 },
        { 2, false, 4, -1, { 3, 3, 2, 1, 0, 0 }, 5, 1 },
        { 3, false, 4, 0, { 0, 1, 2, 3, 3 }, 4, -1 },
        { 3, true, 4, -1, { 0, 1, 2, 3, 3, 2, 1, 0, 0, 1 }, 0, 1 },
        { 7, true, 4, 2, { 2, 2, 2 }, 0, 1 },
    };

    for (const auto& c : cases)
    {
        auto& image = MakeImage (true);
        AddEmptyFrames (image, c.frames);
        Host().PlayImageAnimation (image.GetControlId(), c.mode, c.loop, 50, c.start);

        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " loop " << c.loop << " start " << c.start);
        // The first entry is the frame right after Play, before any tick, which is why the loop
        // below starts at 1.
        std::vector<int> shown { Host().GetImageFrame (image.GetControlId()) };
        EXPECT_TRUE (image.isTimerRunning());
        EXPECT_EQ (image.getTimerInterval(), 50);

        for (size_t tick = 1; tick < c.shown.size(); ++tick)
        {
            image.timerCallback();
            shown.push_back (Host().GetImageFrame (image.GetControlId()));
            EXPECT_EQ (image.isTimerRunning(), c.stopsAtTick == 0 || (int) tick < c.stopsAtTick) << "tick " << tick;
        }

        EXPECT_EQ (shown, c.shown);
        EXPECT_EQ (image.GetAnimation().GetDirection(), c.directionAtEnd);
    }
}

TEST_F (Images, FractionalSteppingRoundsThePositionHalvesToEven)
{
    auto& image = MakeImage (true);
    const int id = image.GetControlId();
    AddEmptyFrames (image, 3);
    // Each tick moves the position by 0.25, and the frame shown is the rounded position. The Play
    // call that follows doesn't put the step back to whole frames.
    Host().SetImageAnimationSpeed (id, 20, 0.25f, true);
    Host().PlayImageAnimation (id, 0, true, 20, 0);

    std::vector<int> shown;

    for (int tick = 0; tick < 11; ++tick)
    {
        image.timerCallback();
        shown.push_back (Host().GetImageFrame (id));
    }

    // 0.5 rounds to 0, 1.5 to 2 and 2.5 to 2, so frame 2 lasts five ticks and frame 1 only three.
    // The eleventh tick reaches 2.75, which rounds to 3, one past the last frame, and wraps to 0.
    EXPECT_EQ (shown, (std::vector<int> { 0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 0 }));
    EXPECT_EQ (image.GetAnimation().GetPosition(), 0.0f);   // restarts at the wrapped frame

    // Whole frames again.
    Host().SetImageAnimationInterval (id, 20, true);
    // Setting an interval brings the step back to 1: this single tick goes from frame 0 to frame
    // 1, where a step of 0.25 would have stayed on 0.
    image.timerCallback();
    EXPECT_EQ (Host().GetImageFrame (id), 1);
}

// The last argument of the interval and speed calls decides whether the timer restarts at once.
// With false, a new interval is stored and taken up by the next tick.
TEST_F (Images, IntervalChangesWaitForTheNextTickAndStartTheTimerOnlyWhereTheyShould)
{
    auto& image = MakeImage (true);
    const int id = image.GetControlId();
    AddEmptyFrames (image, 4);

    // On a stopped image a waiting interval starts nothing, and survives a Play.
    Host().SetImageAnimationInterval (id, 50, false);
    EXPECT_FALSE (image.isTimerRunning());
    Host().PlayImageAnimation (id, 0, true, 100, 0);
    EXPECT_EQ (image.getTimerInterval(), 100);
    image.timerCallback();
    EXPECT_EQ (image.getTimerInterval(), 50);
    // A second tick shows that the stored interval replaced the 100 for good and wasn't a change
    // for one tick.
    image.timerCallback();
    EXPECT_EQ (image.getTimerInterval(), 50);

    // A running one keeps its rate until the next tick.
    Host().SetImageAnimationInterval (id, 70, false);
    EXPECT_EQ (image.getTimerInterval(), 50);
    image.timerCallback();
    EXPECT_EQ (image.getTimerInterval(), 70);

    // Speed starts a stopped timer even without a restart; loop restarts a stopped animation.
    Host().StopImageAnimation (id);
    // The frame is noted so that the check further down can show that starting through the loop
    // flag resumes where the animation stopped instead of going back to the start.
    const int stoppedAt = Host().GetImageFrame (id);
    EXPECT_FALSE (image.isTimerRunning());
    Host().SetImageAnimationSpeed (id, 30, 1.0f, false);
    EXPECT_TRUE (image.isTimerRunning());
    EXPECT_EQ (image.getTimerInterval(), 30);
    Host().StopImageAnimation (id);
    Host().SetImageAnimationLoop (id, true);
    EXPECT_TRUE (image.isTimerRunning());
    EXPECT_EQ (Host().GetImageFrame (id), stoppedAt);

    // The mode alone changes neither the direction nor the timer.
    Host().StopImageAnimation (id);
    Host().SetImageAnimationMode (id, 1);
    EXPECT_FALSE (image.isTimerRunning());
    // Mode 1 runs backwards only once Play has set the direction; choosing the mode alone leaves
    // it at 1.
    EXPECT_EQ (image.GetAnimation().GetDirection(), 1);
}

// Calls from another thread are queued, so their effect may be checked only after messages have
// been pumped.
TEST_F (Images, FrameAndPlayCallsFromAnotherThreadReachTheImageOnTheMessageThread)
{
    auto& image = MakeImage (true);
    const int id = image.GetControlId();
    AddEmptyFrames (image, 6);

    GuiTest::OnOtherThread ([&]
    {
        Host().SetImageFrame (id, 4);
        Host().PlayImageAnimation (id, 1, true, 40, 3);
    });

    EXPECT_EQ (image.GetCurrentFrame(), 0);   // nothing touched the control on that thread
    // Waiting for a condition rather than a fixed time keeps this from depending on the machine's
    // speed. The frame itself isn't checked, since the running 40 ms timer may already have
    // stepped it.
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return image.isTimerRunning(); }));
    EXPECT_EQ (image.GetAnimation().GetMode(), 1);
    EXPECT_EQ (image.getTimerInterval(), 40);
    EXPECT_TRUE (image.GetAnimation().IsLooping());

    GuiTest::OnOtherThread ([&] { Host().SetImageAnimationLoop (id, false); });
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! image.GetAnimation().IsLooping(); }));
}

TEST_F (Images, SetFrameKeepsTheIndexInsideTheFrames)
{
    auto& image = MakeImage (true);
    const int id = image.GetControlId();

    // With no frames there is no upper limit to apply, so 7 is kept as it is, while a negative
    // index still becomes 0.
    Host().SetImageFrame (id, 7);   // no frames: an index of 0 or more stays
    EXPECT_EQ (Host().GetImageFrame (id), 7);
    Host().SetImageFrame (id, -2);
    EXPECT_EQ (Host().GetImageFrame (id), 0);

    AddEmptyFrames (image, 10);

    for (auto [asked, got] : { std::pair { 40, 9 }, { -3, 0 }, { 5, 5 } })
    {
        Host().SetImageFrame (id, asked);
        EXPECT_EQ (Host().GetImageFrame (id), got) << asked;
    }

    // A looping tick over no frames does not step.
    auto& empty = MakeImage (true);
    Host().SetImageFilmStrip (empty.GetControlId(), true, 0, 0);
    Host().PlayImageAnimation (empty.GetControlId(), 0, true, 10, 0);
    // Wrapping round needs a frame count above 0, so a looping tick has to leave the index alone
    // when there are no frames.
    empty.timerCallback();
    EXPECT_EQ (Host().GetImageFrame (empty.GetControlId()), 0);
}

//==============================================================================
TEST_F (Images, AGifGivesOneFramePerPictureAndAStaticImageAlwaysDrawsTheFirst)
{
    const auto gif = ShadesGif (12);
    const auto gifId = AddNamed ("spinner", gif);
    // The count before loading is the base for the checks below: all 12 pictures together add one
    // use, and ClearImage gives it back.
    const int uses = Uses (gifId);

    auto& still = MakeImage (false);
    Host().SetImage (still.GetControlId(), "spinner");
    EXPECT_EQ (Host().GetImageFrameCount (still.GetControlId()), 12);
    EXPECT_EQ (Uses (gifId), uses + 1);   // the first frame holds the one use
    // The index is accepted, but a still image draws its first frame whatever the index says.
    Host().SetImageFrame (still.GetControlId(), 5);
    EXPECT_TRUE (Near (Centre (still), Shade (0)));

    auto& moving = MakeImage (true);
    Host().AddImageData (moving.GetControlId(), gif.getData(), (int) gif.getSize());
    EXPECT_EQ (Host().GetImageFrameCount (moving.GetControlId()), 12);
    Host().SetImageFrame (moving.GetControlId(), 5);
    EXPECT_TRUE (Near (Centre (moving), Shade (5)));
    // Starting at 10 of 12 without looping, one tick reaches 11, the last picture.
    Host().PlayImageAnimation (moving.GetControlId(), 0, false, 10, 10);
    moving.timerCallback();
    EXPECT_TRUE (Near (Centre (moving), Shade (11)));

    // Frames out of range draw nothing.
    Host().SetImageFrameCallback (moving.GetControlId(), [] (void*) { return 12; }, nullptr);
    EXPECT_TRUE (Near (Centre (moving), none));

    Host().ClearImage (still.GetControlId());
    EXPECT_EQ (Uses (gifId), uses);
    EXPECT_EQ (Host().GetImageFrameCount (still.GetControlId()), 0);
}

// The outcome depends on how far the bytes get. Ordinary bytes that fail to decode leave an empty
// frame, while a null pointer, a negative length or data that starts like a GIF but doesn't decode
// adds nothing.
TEST_F (Images, BytesThatDoNotDecodeStillMakeOneEmptyFrameButNoBytesOrABadGifMakeNone)
{
    auto& image = MakeImage (true);
    const int id = image.GetControlId();
    const char junk[] = "not a picture";
    // The signature is enough for the bytes to be handled as a GIF, and the zeros after it leave
    // nothing to decode.
    const char badGif[] = "GIF89a\0\0\0\0";

    Host().AddImageData (id, junk, 0);
    Host().AddImageData (id, junk, (int) sizeof (junk));
    // Both calls count, the one with length 0 too: the pointer was valid in each.
    EXPECT_EQ (Host().GetImageFrameCount (id), 2);

    Host().AddImageData (id, nullptr, 0);
    Host().AddImageData (id, nullptr, 16);
    Host().AddImageData (id, junk, -1);
    Host().AddImageData (id, badGif, (int) sizeof (badGif));
    Host().AddImageData (id, "GIF", 3);   // too short to sniff: a raster attempt, an empty frame
    EXPECT_EQ (Host().GetImageFrameCount (id), 3);
    EXPECT_TRUE (Near (Centre (image), none));
}

TEST_F (Images, TheFrameCallbackPicksTheFrameOfAnAnimatedImageAtEveryPaint)
{
    auto& image = MakeImage (true);
    const int id = image.GetControlId();
    const auto gif = ShadesGif (4);
    Host().AddImageData (id, gif.getData(), (int) gif.getSize());

    // The image is given only the address of this variable, so it has to outlive every paint that
    // may call the callback.
    int wanted = 2;
    Host().SetImageFrameCallback (id, [] (void* user) { return *static_cast<int*> (user); }, &wanted);
    EXPECT_TRUE (Near (Centre (image), Shade (2)));
    // The number the callback gave at the last paint has become the current frame, so the host
    // reports it without SetImageFrame having been called.
    EXPECT_EQ (Host().GetImageFrame (id), 2);
    wanted = 3;
    EXPECT_TRUE (Near (Centre (image), Shade (3)));
}

//==============================================================================
TEST_F (Images, AFilmStripShowsOneCellOfItsFirstFrameScaledToTheControl)
{
    // The control is half as wide and high as a cell, so a cell has to be scaled by 0.5 to fill
    // it.
    auto& strip = MakeImage (true, 50, 50);
    const int id = strip.GetControlId();
    AddNamed ("strip", CellsPng (6, 1, 100, 100));
    Host().SetImage (id, "strip");
    Host().SetImageFilmStrip (id, true, 100, 100);
    // Only one picture is loaded; the count is its width divided by the frame width, 600 / 100 =
    // 6.
    EXPECT_EQ (Host().GetImageFrameCount (id), 6);

    for (int cell : { 0, 3, 5 })
    {
        Host().SetImageFrame (id, cell);
        const auto shown = Render (strip);
        // Points near two opposite corners are checked, because part of a neighbouring cell would
        // show at the edges first.
        EXPECT_TRUE (Near (shown.getPixelAt (2, 2), Shade (cell))) << cell;
        EXPECT_TRUE (Near (shown.getPixelAt (47, 47), Shade (cell))) << cell;
    }

    // A frame width of 0 leaves no frames.
    Host().SetImageFilmStrip (id, true, 0, 100);
    EXPECT_EQ (Host().GetImageFrameCount (id), 0);
}

TEST_F (Images, AGridFilmStripCountsItsCellsAndFindsEachByRowAndColumn)
{
    // The picture is 300 x 200 with six cells. The grid is told of only five, so the count can't
    // have been worked out from the size alone.
    AddNamed ("grid", CellsPng (3, 2, 100, 100));

    auto& grid = MakeImage (true, 50, 50);
    const int id = grid.GetControlId();
    Host().SetImage (id, "grid");
    Host().SetImageFilmStrip (id, true, 100, 100);
    Host().SetImageFrameGrid (id, 2, 3, 0);
    EXPECT_EQ (Host().GetImageFrameCount (id), 3);   // without its count: the width's cells only
    Host().SetImageFrameGrid (id, 2, 3, 5);
    EXPECT_EQ (Host().GetImageFrameCount (id), 5);
    // The row height is the picture's height divided by the rows, 200 / 2.
    EXPECT_EQ (grid.GetRowHeight(), 100);

    // Cell n lies in column n % 3 and row n / 3.
    for (int cell = 0; cell < 5; ++cell)
    {
        Host().SetImageFrame (id, cell);
        EXPECT_TRUE (Near (Centre (grid), Shade (cell))) << cell;
    }

    // A grid set before the picture has rows of height 0: every row draws as the first.
    auto& early = MakeImage (true, 50, 50);
    Host().SetImageFilmStrip (early.GetControlId(), true, 100, 100);
    Host().SetImageFrameGrid (early.GetControlId(), 2, 3, 5);
    Host().SetImage (early.GetControlId(), "grid");
    Host().SetImageFrame (early.GetControlId(), 4);
    EXPECT_EQ (early.GetRowHeight(), 0);
    // Frame 4 lies in column 1 and row 1. With rows of height 0 it is read from the top row, where
    // column 1 holds cell 1.
    EXPECT_TRUE (Near (Centre (early), Shade (1)));

    // Negative grid values count as 0.
    Host().SetImageFrameGrid (id, -1, -4, -2);
    // A count of -2 becomes 0, so the frames are again those that fit the picture's width: 300 /
    // 100 = 3.
    EXPECT_EQ (Host().GetImageFrameCount (id), 3);
}

//==============================================================================
TEST_F (Images, RotationTurnsThePictureAboutItsMiddleOrAboutTheCentreGiven)
{
    // Red on the left and blue on the right make a half turn visible as a swap. The picture is 20
    // x 20 in a control of 40 x 40, so everything is drawn at twice its size.
    juce::Image picture (juce::Image::ARGB, 20, 20, true);
    picture.clear ({ 0, 0, 10, 20 }, red);
    picture.clear ({ 10, 0, 10, 20 }, blue);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    AddNamed ("halves", png.getMemoryBlock());

    auto& image = MakeImage (false, 40, 40);
    const int id = image.GetControlId();
    Host().SetImage (id, "halves");

    auto upright = Render (image);
    EXPECT_TRUE (Near (upright.getPixelAt (5, 20), red));
    EXPECT_TRUE (Near (upright.getPixelAt (35, 20), blue));

    // Angles are in radians; half a turn about the middle puts blue on the left.
    Host().SetImageRotation (id, juce::MathConstants<float>::pi);
    auto turned = Render (image);
    EXPECT_TRUE (Near (turned.getPixelAt (5, 20), blue));
    EXPECT_TRUE (Near (turned.getPixelAt (35, 20), red));

    // The centre is in the picture's pixels and stretches with it: (5, 10) is (10, 20) here.
    Host().SetImageRotationCentre (id, { 5.0f, 10.0f });
    auto aboutCentre = Render (image);
    // Half a turn about x = 10 sends x to 20 - x. Red covers 0 to 20 and lands on itself, so 15 is
    // still red; blue lands left of the control, and 30 is left unpainted.
    EXPECT_TRUE (Near (aboutCentre.getPixelAt (15, 20), red));
    EXPECT_TRUE (Near (aboutCentre.getPixelAt (30, 20), none));

    // A quarter turn about the middle: the red left half goes to the top.
    Host().SetImageRotation (id, juce::MathConstants<float>::halfPi);
    Host().SetImageRotationCentre (id, { 10.0f, 10.0f });
    auto quarter = Render (image);
    EXPECT_TRUE (Near (quarter.getPixelAt (20, 5), red));
    EXPECT_TRUE (Near (quarter.getPixelAt (20, 35), blue));
}

TEST_F (Images, AQualityPairDrawsTheFullVersionOnlyWhenTheControlIsLargerThanTheLowOne)
{
    AddNamed ("low", GuiTest::SolidPng (100, 50, red));
    AddNamed ("full", GuiTest::SolidPng (200, 100, blue));

    struct Case
    {
        int width, height;
        juce::Colour shown;
    };

    // The low version is 100 x 50. An equal size still draws it, and so does 150 x 50, because
    // both the width and the height have to be larger before the full version is used. 101 x 51 is
    // the smallest size that switches.
    for (const auto& c : { Case { 150, 80, blue }, Case { 100, 50, red }, Case { 150, 50, red }, Case { 101, 51, blue } })
    {
        auto& image = MakeImage (false, c.width, c.height);
        Host().SetImageQualityPair (image.GetControlId(), "low", "full");
        const auto shown = Render (image);
        // Opposite corners are checked to show that the chosen version is stretched over the whole
        // control and not drawn at its own size.
        EXPECT_TRUE (Near (shown.getPixelAt (1, 1), c.shown)) << c.width << "x" << c.height;
        EXPECT_TRUE (Near (shown.getPixelAt (c.width - 2, c.height - 2), c.shown)) << c.width << "x" << c.height;
    }

    // Without a full-quality partner the one version is drawn, whatever the size.
    auto& single = MakeImage (false, 150, 80);
    Host().SetImageQualityPair (single.GetControlId(), "low", nullptr);
    EXPECT_TRUE (Near (Centre (single), red));
}

//==============================================================================
TEST_F (Images, HidingAndShowingBringsBackExactlyTheFramesThatWereLoaded)
{
    // With this preference on, hiding a control lets go of its frames and their resource uses, and
    // showing it loads them again.
    prefs->bUnloadSkinsWhenControlsAreHidden = true;
    const auto a = AddNamed ("a", GuiTest::SolidPng (8, 8, red));
    const auto low = AddNamed ("low", GuiTest::SolidPng (8, 8, green));
    const auto full = AddNamed ("full", GuiTest::SolidPng (16, 16, blue));
    const auto gif = AddNamed ("gif", ShadesGif (2));
    const auto bytes = GuiTest::SolidPng (8, 8, juce::Colours::yellow);
    const std::vector<juce::Uuid> ids { a, low, full, gif };
    // The counts before any load go in the same order as the ids, since the loops below match them
    // by index.
    std::vector<int> unused;

    for (const auto& id : ids)
        unused.push_back (Uses (id));

    auto& image = MakeImage (true);
    const int id = image.GetControlId();
    // The same picture is added twice on purpose: both frames have to come back, each with its own
    // place in the order.
    Host().AddImage (id, "a");
    Host().AddImage (id, "a");
    Host().AddImageQualityPair (id, "low", "full");
    Host().AddImageData (id, bytes.getData(), (int) bytes.getSize());
    Host().AddImage (id, "gif");

    const auto loaded = Signature (image);
    // Two frames of "a", one pair, one from bytes and two from the GIF make 6.
    ASSERT_EQ (loaded.size(), 6u);
    std::vector<int> inUse;

    for (const auto& r : ids)
        inUse.push_back (Uses (r));

    Host().SetControlVisible (id, false);
    EXPECT_EQ (image.GetNumFrames(), 0);

    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (Uses (ids[i]), unused[i]) << i;

    Host().SetControlVisible (id, true);
    // The frame made from bytes has no name to be looked up by, yet it has to return in its old
    // place like the others.
    EXPECT_EQ (Signature (image), loaded);

    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (Uses (ids[i]), inUse[i]) << i;

    // A load while hidden waits for the show, and keeps its place after the earlier loads.
    Host().SetControlVisible (id, false);
    Host().AddImage (id, "a");
    EXPECT_EQ (image.GetNumFrames(), 0);
    Host().SetControlVisible (id, true);
    auto withLate = loaded;
    // The late load is "a" again, so its entry must equal the first one, now at the end of the
    // list.
    withLate.push_back (loaded.front());
    EXPECT_EQ (Signature (image), withLate);

    // Cleared frames stay cleared.
    Host().ClearImage (id);
    Host().SetControlVisible (id, false);
    Host().SetControlVisible (id, true);
    EXPECT_EQ (image.GetNumFrames(), 0);

    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (Uses (ids[i]), unused[i]) << i;
}

TEST_F (Images, WithoutTheReleaseSettingHidingKeepsTheFrames)
{
    prefs->bUnloadSkinsWhenControlsAreHidden = false;
    AddNamed ("a", GuiTest::SolidPng (8, 8, red));
    auto& image = MakeImage (false);
    const int id = image.GetControlId();
    Host().SetImage (id, "a");
    Host().AddImage (id, "a");

    Host().SetControlVisible (id, false);
    EXPECT_EQ (image.GetNumFrames(), 2);
    // Even with the preference off, a load on a hidden control waits: the two frames stay, and the
    // third appears when the control is shown.
    Host().AddImage (id, "a");
    EXPECT_EQ (image.GetNumFrames(), 2);
    Host().SetControlVisible (id, true);
    EXPECT_EQ (image.GetNumFrames(), 3);
}

TEST_F (Images, TheEnginesOwnResourceUsesAreGivenBackOnlyAsOftenAsTaken)
{
    const auto data = GuiTest::SolidPng (8, 8, red);
    const auto a = AddNamed ("a", data);
    auto& image = MakeImage (false);
    const int id = image.GetControlId();
    Host().SetImage (id, "a");
    // This count already includes the use held by the frame, the one that too many releases must
    // not take away.
    const int withFrame = Uses (a);

    int count = -1;
    // A successful call hands out the stored bytes with their length and takes one use, which
    // ReleaseImageResource gives back.
    const void* bytes = Host().GetImageResource (id, "a", &count);
    ASSERT_NE (bytes, nullptr);
    EXPECT_EQ (count, (int) data.getSize());
    EXPECT_EQ (std::memcmp (bytes, data.getData(), data.getSize()), 0);
    EXPECT_EQ (Uses (a), withFrame + 1);

    Host().ReleaseImageResource (id, "a");
    Host().ReleaseImageResource (id, "a");   // not the engine's to give back: the frame's
    Host().ReleaseImageResource (id, "a");
    // One use was taken and three releases were made; the first gave it back and the other two had
    // no effect.
    EXPECT_EQ (Uses (a), withFrame);
    EXPECT_EQ (Host().GetImageFrameCount (id), 1);

    // Starting from -1 shows that a failed lookup really writes 0 to the count, for an unknown
    // name and for an unknown control id alike.
    count = -1;
    EXPECT_EQ (Host().GetImageResource (id, "missing", &count), nullptr);
    EXPECT_EQ (count, 0);
    count = -1;
    EXPECT_EQ (Host().GetImageResource (999999, "a", &count), nullptr);
    EXPECT_EQ (count, 0);
}

TEST_F (Images, UsesTheEngineStillHoldsGoBackWithTheImage)
{
    const auto a = AddNamed ("a", GuiTest::SolidPng (8, 8, red));
    const int stored = Uses (a);
    auto& image = MakeImage (false);
    const int id = image.GetControlId();
    Host().SetImage (id, "a");

    int count = 0;
    ASSERT_NE (Host().GetImageResource (id, "a", &count), nullptr);
    ASSERT_NE (Host().GetImageResource (id, "a", &count), nullptr);
    // Two uses taken and one given back leave one with the engine; together with the frame's use
    // that makes two above the stored count.
    Host().ReleaseImageResource (id, "a");
    EXPECT_EQ (Uses (a), stored + 2) << "the frame's use and one of the engine's";

    // Deleting the control ends the life of the object behind the reference, so only the id is
    // used from here on.
    Host().DeleteControl (id);
    EXPECT_EQ (Uses (a), stored) << "the id names no control now: nothing else could give the use back";
    Host().ReleaseImageResource (id, "a");
    EXPECT_EQ (Uses (a), stored);
}

TEST_F (Images, AGifOrAMissingPictureInAQualityPairKeepsNoUseOfItsPartner)
{
    const auto gif = AddNamed ("gif", ShadesGif (3));
    const auto full = AddNamed ("full", GuiTest::SolidPng (16, 16, blue));
    const int unused = Uses (full);

    auto& image = MakeImage (true);
    // A GIF brings its own three frames, so there is no pair to form, and the full version must
    // not be left with a use that no frame would ever release.
    Host().SetImageQualityPair (image.GetControlId(), "gif", "full");
    EXPECT_EQ (Host().GetImageFrameCount (image.GetControlId()), 3);
    EXPECT_EQ (Uses (full), unused);
    EXPECT_GT (Uses (gif), 1);

    // Nor does a pair whose picture has left the store.
    Panel().AddSkinLookup ("gone", juce::Uuid().toString(), "image");
    Host().SetImageQualityPair (image.GetControlId(), "gone", "full");
    EXPECT_EQ (Host().GetImageFrameCount (image.GetControlId()), 0);
    EXPECT_EQ (Uses (full), unused);
}

TEST_F (Images, SkinsGiveAStaticImageItsImageSectionAndAnAnimationItsNumberedFrames)
{
    prefs->bUnloadSkinsWhenControlsAreHidden = true;

    auto& still = MakeImage (false);
    // Both sections are present, so the red result shows that a still image takes "image" and
    // leaves "frame0" alone.
    Host().SetControlSkin (still.GetControlId(), AddSkin ("image", { { "image", red }, { "frame0", blue } }).toRawUTF8());
    EXPECT_EQ (still.GetNumFrames(), 1);
    EXPECT_TRUE (Near (Centre (still), red));

    // The frame is there even when the section is not.
    auto& bare = MakeImage (false);
    Host().SetControlSkin (bare.GetControlId(), AddSkin ("image", { { "other", red } }).toRawUTF8());
    EXPECT_EQ (bare.GetNumFrames(), 1);
    EXPECT_TRUE (Near (Centre (bare), none));

    auto& moving = MakeImage (true);
    const int id = moving.GetControlId();
    // Frame 3 is left out on purpose: counting stops at the gap, so "frame4" is never reached.
    const auto skin = AddSkin ("animation", { { "frame0", Shade (0) }, { "frame1", Shade (1) }, { "frame2", Shade (2) }, { "frame4", Shade (4) } });
    Host().SetControlSkin (id, skin.toRawUTF8());
    EXPECT_EQ (Host().GetImageFrameCount (id), 3);   // up to the first missing number
    Host().SetImageFrame (id, 2);
    EXPECT_TRUE (Near (Centre (moving), Shade (2)));

    // Hidden and shown: the skin's frames first, then the loads.
    AddNamed ("a", GuiTest::SolidPng (8, 8, red));
    Host().AddImage (id, "a");
    Host().AddImage (id, "a");
    const auto shown = Signature (moving);
    // Three frames from the skin and two loads. The skin's come first, which makes index 3 the
    // first "a" further down.
    ASSERT_EQ (shown.size(), 5u);
    Host().SetControlVisible (id, false);
    EXPECT_EQ (moving.GetNumFrames(), 0);
    Host().SetControlVisible (id, true);
    EXPECT_EQ (Signature (moving), shown);

    // The frames' resources are collected once each.
    juce::Array<NorvResource*> resources;
    // Two frames use "a", but the list should name it only once. The loop finds it by the id of
    // the resource behind frame 3.
    moving.CollectResources (resources);
    int ofA = 0;

    for (auto* r : resources)
        ofA += r->GetId() == ResourceManager::FindResource (moving.GetFrameImages (3)->GetHighQualitySlots()[0].resourceId, false)->GetId() ? 1 : 0;

    EXPECT_EQ (ofA, 1);
}

// Skins are looked up under these type names, so they have to match the ones passed to AddSkin for
// a still image and an animation.
TEST_F (Images, TheTypeNameFollowsTheChoiceMadeAtCreation)
{
    EXPECT_EQ (MakeImage (false).GetTypeName(), "image");
    EXPECT_EQ (MakeImage (true).GetTypeName(), "animation");
}
}
}
