// The canvas: geometry at double resolution, the engine's image drawn at the origin, and the
// mouse events it forwards.
#include <gtest/gtest.h>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/KxCanvas.h"

#include <array>
#include <thread>

using ControlTest::ControlFixture;
using ControlTest::MouseAt;

namespace
{
/** The engine's side of a canvas: hands out an image and writes down what it was asked. */
class CanvasRecord : public KxCanvasModuleControl
{
public:
    // Notes the request before choosing the answer, so a paint that is handed null is still
    // counted. The image is returned by address, which lets a test swap its contents between two
    // paints.
    juce::Image* GetCanvasImage (int x0, int y0, int x1, int y1) override
    {
        requests.push_back ({ x0, y0, x1, y1 });
        return handNull ? nullptr : &image;
    }

    void MouseMove (int x, int y, int) override { moves.push_back ({ x, y }); }
    void MouseDown (int x, int y, int) override { downs.push_back ({ x, y }); }

    std::vector<std::array<int, 4>> requests;
    std::vector<juce::Point<int>> moves, downs;
    // Stays an image without pixels until a test assigns one.
    juce::Image image;
    bool handNull = false;
};

class CanvasTest : public ControlFixture
{
protected:
    // Each call makes a further canvas on the same record, and id then names the newest one. Calls
    // through Host() and the returned pointer therefore refer to the same canvas until the next
    // call.
    KxCanvas* MakeCanvas (int width, int height)
    {
        id = Host().CreateCanvas (&record, width, height);
        return Find<KxCanvas> (id);
    }

    CanvasRecord record;
    int id = 0;
};
}

TEST_F (CanvasTest, GeometryAtDoubleResolution)
{
    struct Case
    {
        // Sizes and positions go in as the engine gives them. With the flag on, the component's
        // own bounds hold twice those numbers, and its bounds in the parent are back at the
        // engine's: 100 x 50 at (10, 20) becomes 200 x 100 at (20, 40), shown as 100 x 50 at (10,
        // 20).
        bool doubled;
        int width, height, x, y;
        juce::Rectangle<int> bounds, onScreen;
    };

    const Case cases[] = {
        { true, 100, 50, 10, 20, { 20, 40, 200, 100 }, { 10, 20, 100, 50 } },
        { false, 100, 50, 10, 20, { 10, 20, 100, 50 }, { 10, 20, 100, 50 } },
        { true, 33, 17, 5, 7, { 10, 14, 66, 34 }, { 5, 7, 33, 17 } },
    };

    for (const auto& c : cases)
    {
        // A new canvas for each case, so the flag and bounds left by the previous case cannot
        // carry over.
        auto* canvas = MakeCanvas (64, 32);
        ASSERT_NE (canvas, nullptr);
        EXPECT_EQ (canvas->getBounds(), juce::Rectangle<int> (0, 0, 64, 32));
        EXPECT_TRUE (canvas->isVisible());

        Host().SetCanvasDoubleResolution (id, c.doubled);
        EXPECT_EQ (canvas->getBounds(), juce::Rectangle<int> (0, 0, 64, 32)) << "the flag alone moves nothing";
        Host().SetControlSize (id, c.width, c.height);
        Host().SetControlPosition (id, c.x, c.y);

        EXPECT_EQ (canvas->getBounds(), c.bounds);
        EXPECT_EQ (canvas->getBoundsInParent(), c.onScreen);
    }

    // Switching on after sizing halves what is shown; switching off shows the doubled bounds.
    auto* canvas = MakeCanvas (100, 50);
    // The 100 x 50 bounds were set with the flag off, so they stay as they are and only the
    // display is halved, to 50 x 25.
    Host().SetCanvasDoubleResolution (id, true);
    EXPECT_EQ (canvas->getBoundsInParent(), juce::Rectangle<int> (0, 0, 50, 25));
    Host().SetControlSize (id, 100, 50);
    // The size set under the flag was stored as 200 x 100. Clearing the flag drops the halving
    // without resizing, so all 200 x 100 become visible.
    Host().SetCanvasDoubleResolution (id, false);
    EXPECT_EQ (canvas->getBoundsInParent(), juce::Rectangle<int> (0, 0, 200, 100));
}

TEST_F (CanvasTest, PaintAsksForTheAreaUpToItsFarEdgesAndDrawsTheImageAtTheOrigin)
{
    auto* canvas = MakeCanvas (100, 50);
    record.image = juce::Image (juce::Image::ARGB, 60, 30, true);
    record.image.clear ({ 0, 0, 60, 30 }, juce::Colours::red);
    // One clear pixel in the far corner tells blending apart from plain copying of the image.
    record.image.setPixelAt (59, 29, juce::Colours::transparentBlack);

    {
        juce::Image target (juce::Image::ARGB, 100, 50, true);
        juce::Graphics g (target);
        // The clip runs from (50, 10) for 20 x 20, so its far edges are 50 + 20 = 70 and 10 + 20 =
        // 30. The request still starts at (0, 0).
        g.reduceClipRegion (50, 10, 20, 20);
        canvas->paint (g);
        ASSERT_EQ (record.requests.size(), 1u);
        EXPECT_EQ (record.requests[0], (std::array<int, 4> { 0, 0, 70, 30 }));
    }

    juce::Image target (juce::Image::ARGB, 100, 50, true);
    {
        juce::Graphics g (target);
        g.fillAll (juce::Colours::blue);
        canvas->paint (g);
    }

    EXPECT_EQ (target.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (target.getPixelAt (58, 28), juce::Colours::red);
    EXPECT_EQ (target.getPixelAt (59, 29), juce::Colours::blue) << "transparent pixels show what is behind";
    EXPECT_EQ (target.getPixelAt (80, 40), juce::Colours::blue) << "so does the area the image misses";

    // No image, or one without pixels: nothing is drawn.
    for (bool handNull : { true, false })
    {
        // The first pass hands out a null pointer, the second a valid pointer to an image without
        // pixels.
        record.handNull = handNull;
        record.image = juce::Image();
        juce::Graphics g (target);
        // The target still holds red from the paint above; the fill removes it, so red at the
        // origin could only come from this paint.
        g.fillAll (juce::Colours::blue);
        canvas->paint (g);
        EXPECT_EQ (target.getPixelAt (0, 0), juce::Colours::blue);
    }
}

TEST_F (CanvasTest, MouseEventsReachTheEngineOnlyWhileTheCanvasTakesThem)
{
    auto* canvas = MakeCanvas (100, 50);
    const juce::Point<float> at (12.0f, 7.0f);
    const auto event = MouseAt (*canvas, at, juce::ModifierKeys::leftButtonModifier, at);

    // The handlers are called directly, past JUCE's own hit testing, so the canvas itself has to
    // decide whether to forward.
    canvas->mouseMove (event);
    canvas->mouseDown (event);
    ASSERT_EQ (record.moves.size(), 1u);
    EXPECT_EQ (record.moves[0], juce::Point<int> (12, 7));
    EXPECT_EQ (record.downs.size(), 1u);

    canvas->setEnabled (false);
    canvas->mouseMove (event);
    EXPECT_EQ (record.moves.size(), 1u) << "a disabled canvas forwards nothing";
    canvas->setEnabled (true);

    Panel().setEnabled (false);
    canvas->mouseMove (event);
    EXPECT_EQ (record.moves.size(), 1u) << "nor one whose parent is disabled";
    Panel().setEnabled (true);

    Host().SetControlInterceptsMouse (id, false);
    canvas->mouseMove (event);
    canvas->mouseDown (event);
    EXPECT_EQ (record.moves.size(), 1u);
    EXPECT_EQ (record.downs.size(), 1u);
}

TEST_F (CanvasTest, RepaintsFromAnyThreadReachTheCanvas)
{
    auto* canvas = MakeCanvas (100, 50);
    record.image = juce::Image (juce::Image::ARGB, 10, 10, true);
    std::thread engine ([this]
    {
        Host().RepaintCanvas (id);
        Host().RepaintCanvasArea (id, 0, 0, 200, 100);
        Host().SetControlSize (id, 80, 40);
    });
    // Nothing pumps messages until the thread has ended, so its calls must return without waiting
    // for the message loop.
    engine.join();

    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return canvas->getWidth() == 80; }));
    EXPECT_EQ (canvas->getHeight(), 40);
    // No control has this id; the call only has to return.
    Host().RepaintCanvas (99999);
}
