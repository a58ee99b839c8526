// Slider drawing: where the track, its filled part, the handle and film-strip frames go for a
// given size, value and set of options, and what that looks like rendered from skin images.
#include <gtest/gtest.h>

#include "controls/KxSlider.h"
#include "controls/SliderDrawing.h"
#include "gui/ControlSkin.h"
#include "gui/GuiTestControls.h"
#include "gui/ResourceManager.h"
#include "gui/SvgDrawableCache.h"

#include <cmath>
#include <vector>

namespace SliderDrawingTests
{
namespace
{
using Rect = juce::Rectangle<int>;

// The three colours differ strongly from one another, and their alpha is full. A pixel nothing was
// drawn on, with alpha 0, therefore matches none of them.
const auto red = juce::Colour (0xffe00000), blue = juce::Colour (0xff0000e0), green = juce::Colour (0xff00c000);

// Each channel may be off by up to 3, so 0xe0 matches anything from 0xdd to 0xe3. Alpha is
// compared too, which makes a half-drawn or empty pixel fail even where its colour is right.
bool Near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
           && std::abs (a.getBlue() - b.getBlue()) <= 3 && std::abs (a.getAlpha() - b.getAlpha()) <= 3;
}

// Holds what a drawing needs around it: an owner component, the skins its images come from, and a
// registered use of the resource manager and the SVG cache for the length of one test.
class SliderDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResourceManager::AddUser();
        SvgDrawableCache::AddUser();
    }

    void TearDown() override
    {
        // The skins go first, while both shared services still have this test as a user. Left to
        // the destructor, they would outlive the RemoveUser calls, since members are destroyed
        // only after TearDown has returned.
        skins.clear();
        // The users are taken off in the reverse of the order in which SetUp added them.
        SvgDrawableCache::RemoveUser();
        ResourceManager::RemoveUser();
    }

    /** A loaded skin whose sections each hold one normal picture of one colour. */
    ControlSkin& SolidSkin (const std::vector<std::tuple<juce::String, int, int, juce::Colour>>& sections)
    {
        // Each skin gets a fresh ID, so two skins made in the same test are never mistaken for one
        // another.
        juce::ValueTree skin ("skin", { { "ID", juce::Uuid().toString() }, { "Name", "slider" } });
        juce::ValueTree list ("Sections");

        for (const auto& [name, width, height, colour] : sections)
        {
            // The section does not hold the picture itself. The PNG is stored as a resource, and
            // the section's "normal" child names it by the ID that comes back.
            const auto image = GuiTest::AddStoredResource (NorvResource::typeImage, GuiTest::SolidPng (width, height, colour));
            juce::ValueTree section (name);
            section.appendChild (juce::ValueTree ("normal", { { "ID", image.toString() }, { "Type", "image" } }), nullptr);
            list.appendChild (section, nullptr);
        }

        skin.appendChild (list, nullptr);
        // Held by pointer so that the returned reference stays valid when a later call makes the
        // vector grow.
        skins.push_back (std::make_unique<ControlSkin>());
        skins.back()->Load (skin);
        return *skins.back();
    }

    // Draws onto a canvas cleared to transparent, so a test can read alpha 0 as "nothing was
    // painted here". The drawing is not const because Draw also records where the handle went.
    static juce::Image Render (SliderDrawing& drawing, const SliderDrawing::Frame& frame)
    {
        juce::Image canvas (juce::Image::ARGB, frame.width, frame.height, true);
        juce::Graphics g (canvas);
        drawing.Draw (g, frame);
        return canvas;
    }

    // Gives the position and the value the same number, so one argument drives both the handle
    // layout and the choice of film-strip frame.
    static SliderDrawing::Frame FrameOf (int width, int height, double proportion)
    {
        SliderDrawing::Frame frame;
        frame.width = width;
        frame.height = height;
        frame.proportion = frame.normalisedValue = proportion;
        return frame;
    }

    juce::Component owner;
    std::vector<std::unique_ptr<ControlSkin>> skins;
};
}

//==============================================================================
TEST_F (SliderDrawingTest, AVerticalHandleTravelsBetweenTheMarginsAndSlantsBetweenItsOffsets)
{
    struct Case { double p; int offsetAtMin, offsetAtMax; Rect handle; Rect filled; };
    // 20 x 200, handle fraction 0.1, margins 10 and 10: travel 200 - 10 - 10 - 20 = 160.
    const Case cases[] = {
        { 0.0, 0, 0, { 0, 170, 20, 20 }, { 0, 0, 20, 180 } },
        { 1.0, 0, 0, { 0, 10, 20, 20 }, { 0, 0, 20, 20 } },
        { 0.5, 0, 0, { 0, 90, 20, 20 }, { 0, 0, 20, 100 } },
        { 0.0, 0, 20, { 0, 170, 20, 20 }, { 0, 0, 20, 180 } },
        { 1.0, 0, 20, { 20, 10, 20, 20 }, { 0, 0, 20, 20 } },
        { 0.5, 0, 20, { 10, 90, 20, 20 }, { 0, 0, 20, 100 } },
        { 1.0, 20, 0, { 0, 10, 20, 20 }, { 0, 0, 20, 20 } },
        { 0.0, 20, 0, { 20, 170, 20, 20 }, { 0, 0, 20, 180 } },
        { 1.0, 5, 5, { 0, 10, 20, 20 }, { 0, 0, 20, 20 } },
    };

    // At p = 0.5 the handle's top is 10 + (1 - 0.5) * 160 = 90, and the filled part ends at the
    // handle's centre, 90 + 10 = 100. With offsets 0 and 20 its x is halfway, 10. The last row has
    // equal offsets of 5 and x stays 0: only a difference between the two moves the handle
    // sideways.
    for (const auto& c : cases)
    {
        SliderDrawing drawing (owner);
        drawing.vertical = true;
        drawing.handleFraction = 0.1f;
        drawing.topMargin = drawing.bottomMargin = 10;
        drawing.offsetAtMin = c.offsetAtMin;
        drawing.offsetAtMax = c.offsetAtMax;

        const auto layout = drawing.ComputeLayout (FrameOf (20, 200, c.p));
        EXPECT_EQ (layout.handle, c.handle) << c.p << " " << c.offsetAtMin << " " << c.offsetAtMax;
        EXPECT_EQ (layout.filled, c.filled) << c.p;
        // The plain part starts where the filled part ends, so together they cover the 200 pixels
        // without a gap or an overlap.
        EXPECT_EQ (layout.plain, Rect (0, c.filled.getBottom(), 20, 200 - c.filled.getBottom())) << c.p;
    }
}

TEST_F (SliderDrawingTest, TrackWidthInsetsAndHandleSizeShapeTheLayout)
{
    struct Case
    {
        bool vertical; int width, height; double p; int trackWidth; int startInset, endInset; int handleW, handleH;
        Rect trackArea, track, handle, filled;
    };
    // In the second row a track 6 wide is centred at (20 - 6) / 2 = 7, the insets leave 300 - 5 -
    // 3 = 292 of its length, and the filled part still starts at 0 and ends at the handle's
    // centre, 270 + 15 = 285. On a vertical slider the end inset is at the top, so the track
    // starts at y 3. In the last row the insets exceed the height, and the track's length stops at
    // 0 instead of going negative.
    const Case cases[] = {
        // The middle of a horizontal 300-pixel slider with a 30-pixel handle.
        { false, 300, 20, 0.5, -1, 0, 0, -1, -1, { 0, 0, 300, 20 }, { 0, 0, 300, 20 }, { 135, 0, 30, 20 }, { 0, 0, 150, 20 } },
        { false, 300, 20, 1.0, 6, 5, 3, -1, -1, { 0, 7, 300, 6 }, { 5, 7, 292, 6 }, { 270, 7, 30, 6 }, { 0, 7, 285, 6 } },
        { false, 300, 20, 0.0, -1, 0, 0, 40, 10, { 0, 0, 300, 20 }, { 0, 0, 300, 20 }, { 0, 5, 40, 10 }, { 0, 0, 20, 20 } },
        { true, 20, 200, 0.0, 6, 5, 3, -1, -1, { 7, 0, 6, 200 }, { 7, 3, 6, 192 }, { 7, 172, 6, 20 }, { 7, 0, 6, 182 } },
        { true, 20, 200, 1.0, -1, 0, 0, 12, 8, { 0, 0, 20, 200 }, { 0, 0, 20, 200 }, { 4, 0, 12, 8 }, { 0, 0, 20, 4 } },
        { true, 20, 10, 0.0, -1, 30, 40, -1, -1, { 0, 0, 20, 10 }, { 0, 10, 20, 0 }, { 0, -1, 20, 1 }, { 0, 0, 20, 0 } },
    };

    for (const auto& c : cases)
    {
        SliderDrawing drawing (owner);
        drawing.vertical = c.vertical;
        drawing.handleFraction = 0.1f;
        // A -1 in the table leaves the custom size off. It is still stored in the width fields
        // below, so these rows also show that the stored numbers are ignored while the flag is
        // off.
        drawing.customTrackWidth = c.trackWidth >= 0;
        drawing.trackWidth = c.trackWidth;
        drawing.trackStartInset = c.startInset;
        drawing.trackEndInset = c.endInset;
        drawing.customHandleSize = c.handleW >= 0;
        drawing.handleWidth = c.handleW;
        drawing.handleHeight = c.handleH;

        const auto layout = drawing.ComputeLayout (FrameOf (c.width, c.height, c.p));
        const auto where = juce::String (c.vertical ? "vertical " : "horizontal ") + juce::String (c.p);
        EXPECT_EQ (layout.trackArea, c.trackArea) << where;
        EXPECT_EQ (layout.track, c.track) << where;
        EXPECT_EQ (layout.handle, c.handle) << where;
        EXPECT_EQ (layout.filled, c.filled) << where;
    }
}

TEST_F (SliderDrawingTest, AnEnabledHitPathWithoutAHandleWidthIsTwoPixelsWide)
{
    SliderDrawing drawing (owner);
    EXPECT_TRUE (drawing.MakeHitPath (40, 100).isEmpty()) << "off";

    drawing.hitPathEnabled = true;
    // With no margins the centre is 40 / 2 = 20, and one pixel on either side gives 19 to 21 over
    // the full height.
    EXPECT_EQ (drawing.MakeHitPath (40, 100).getBounds(), juce::Rectangle<float> (19.0f, 0.0f, 2.0f, 100.0f));

    drawing.handleWidth = 10;
    // The left margin both narrows the path and moves its centre, so the left edge is 22 - 3 = 19
    // again. The top and bottom margins cut the height to 100 - 3 - 7 = 90.
    drawing.hitLeft = 4;
    drawing.hitTop = 3;
    drawing.hitBottom = 7;
    // half = (10 - 4) / 2 = 3, cx = 4 + 36 / 2 = 22.
    EXPECT_EQ (drawing.MakeHitPath (40, 100).getBounds(), juce::Rectangle<float> (19.0f, 3.0f, 6.0f, 90.0f));
}

//==============================================================================
TEST_F (SliderDrawingTest, AVerticalSliderShowsTheFilledTrackAboveTheHandlesCentre)
{
    SliderDrawing drawing (owner);
    drawing.vertical = true;
    drawing.LoadSkinImages (SolidSkin ({ { "slider-track-back", 20, 100, blue }, { "slider-track-filled", 20, 100, red },
                                         { "slider-handle", 20, 10, green } }));
    EXPECT_FALSE (drawing.IsFilmStrip());
    EXPECT_FLOAT_EQ (drawing.handleFraction, 0.1f) << "the handle's height over the track's";

    // Handle 10 high at the middle: from y 45 to 55, split at 50.
    const auto image = Render (drawing, FrameOf (20, 100, 0.5));
    struct Case { int y; juce::Colour colour; };

    // The rows sit on both sides of each edge: 44 and 45 at the handle's top, 54 and 55 below it.
    // The handle has to be drawn over the tracks, or the split at 50 would show through.
    for (const auto& c : { Case { 2, red }, Case { 44, red }, Case { 45, green }, Case { 54, green }, Case { 55, blue }, Case { 98, blue } })
        EXPECT_TRUE (Near (image.getPixelAt (10, c.y), c.colour)) << c.y << " " << image.getPixelAt (10, c.y).toString();

    EXPECT_EQ (drawing.lastHandle, Rect (0, 45, 20, 10)) << "kept for the hit test";

    // Without a handle image the handle has no length.
    SliderDrawing bare (owner);
    // A skin with only a back track is enough to load.
    bare.LoadSkinImages (SolidSkin ({ { "slider-track-back", 100, 20, blue } }));
    EXPECT_EQ (bare.handleFraction, 0.0f);
}

TEST_F (SliderDrawingTest, AFilmStripDrawsTheFramePickedByTheValueCentredAtTheCustomSize)
{
    const juce::Colour frames[] = { red, green, blue };
    SliderDrawing drawing (owner);
    // Sections named state0, state1 and so on make the drawing a film strip; no track or handle
    // section is needed.
    drawing.LoadSkinImages (SolidSkin ({ { "state0", 10, 10, frames[0] }, { "state1", 10, 10, frames[1] },
                                         { "state2", 10, 10, frames[2] } }));
    ASSERT_TRUE (drawing.IsFilmStrip());
    EXPECT_EQ (drawing.GetFrameCount(), 3);
    drawing.customHandleSize = true;
    drawing.handleWidth = drawing.handleHeight = 40;

    // The frame is centred in the slider: (100 - 40) / 2 = 30 across and (60 - 40) / 2 = 10 down.
    EXPECT_EQ (drawing.ComputeLayout (FrameOf (100, 60, 0.5)).frame, Rect (30, 10, 40, 40));

    struct Case { double p; int frame; };

    // The full value has to land on the last frame, index 2, and not one past it.
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.24, 0 }, Case { 0.5, 1 }, Case { 0.75, 2 }, Case { 1.0, 2 } })
    {
        const auto image = Render (drawing, FrameOf (100, 60, c.p));
        EXPECT_TRUE (Near (image.getPixelAt (50, 30), frames[c.frame])) << c.p;
        // x 20 lies left of the frame's edge at 30, and y 55 in the next check lies below its
        // bottom at 50, so a picture stretched over the whole slider would fail.
        EXPECT_EQ (image.getPixelAt (20, 30).getAlpha(), 0) << "outside the frame";
        EXPECT_EQ (image.getPixelAt (50, 55).getAlpha(), 0) << "outside the frame";
    }

    // A value far out of range draws nothing; it is not pulled back to the last frame.
    EXPECT_EQ (Render (drawing, FrameOf (100, 60, 7.0)).getPixelAt (50, 30).getAlpha(), 0) << "no such frame";
}

TEST_F (SliderDrawingTest, TheEnginesSizesSwitchCustomSizesOffWhenTheyMatchTheImages)
{
    KxSlider slider (nullptr);
    slider.SetStyle (1);
    slider.setSize (20, 100);
    slider.LoadSkinImages (SolidSkin ({ { "slider-track-back", 20, 100, blue }, { "slider-handle", 16, 10, green } }));
    const auto& drawing = slider.GetDrawing();

    struct Step { int handleW, handleH; bool customHandle; int track; bool customTrack; };

    // The steps run on one slider, so the second shows both flags going off again after the first
    // turned them on. In the third only the handle's width differs from the 16 x 10 image, which
    // is enough to make the size custom.
    for (const auto& s : { Step { 30, 12, true, 8, true }, Step { 16, 10, false, 20, false }, Step { 17, 10, true, 19, true } })
    {
        slider.SetHandleSize (s.handleW, s.handleH);
        slider.SetTrackWidth (s.track);
        EXPECT_EQ (drawing.customHandleSize, s.customHandle) << s.handleW;
        EXPECT_EQ (drawing.customTrackWidth, s.customTrack) << s.track;
    }

    EXPECT_EQ (drawing.handleWidth, 17) << "the last custom size is stored";
    EXPECT_EQ (drawing.trackWidth, 19);
}

TEST_F (SliderDrawingTest, TheBuiltInLookSizesTheSliderToItsBar)
{
    KxSlider slider (nullptr);
    slider.setBounds (5, 6, 10, 10);
    slider.LoadBuiltInSkin();
    // The position is kept and only the size changes, from 10 x 10 to that of the built-in bar.
    EXPECT_EQ (slider.getBounds(), Rect (5, 6, 121, 33));
    EXPECT_TRUE (slider.GetDrawing().HasHandleImages());
    EXPECT_EQ (slider.GetDrawing().GetHandleImageSize().getWidth(), 15);
}
}
