// The engine's scrollbar: what its operations do to the ranges, what reaches the engine when the
// user moves the thumb, and how it draws.
#include <gtest/gtest.h>

#include <deque>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/KxScrollbar.h"

namespace KxScrollbarTests
{
using namespace ControlTest;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

/** Keeps the scroll position the record held when each notification arrived. */
class ScrollRecord : public RecordingEngine::RecordingControl
{
public:
    using RecordingControl::RecordingControl;

    // Stores the position before handing the call on, so positionsAtDispatch shows whether the
    // record was already up to date when the notification came. Reading it after the test's
    // message pump could not show that order.
    int Dispatch (int opcode, double v, int a, int b, int c, const void* p) override
    {
        positionsAtDispatch.push_back (kind.scrollPosition);
        return RecordingControl::Dispatch (opcode, v, a, b, c, p);
    }

    // Gets one entry per Dispatch, in order of arrival. It is separate from the journal, so
    // journal.Clear() leaves the earlier entries in place.
    std::vector<int> positionsAtDispatch;
};

class Scrollbars : public ControlFixture
{
protected:
    // C++ destroys scrollRecords after this body and before the base destructor runs, so this body
    // is the last place where the controls can be destroyed while their records still exist.
    ~Scrollbars() override
    {
        // The records below go before the base deletes the controls that point to them.
        for (auto* control : Panel().CopyControlTable())
            KxComponent::Destroy (control);
    }

    // Makes a bar with its own record and leaves its id in lastId. The tests pass lastId to the
    // Host calls, so a second call redirects those calls to the newer bar.
    KxScrollbar& MakeBar (bool vertical, bool autoHide, int width, int height)
    {
        auto& record = scrollRecords.emplace_back ("bar", "Bar");
        const int id = Host().CreateScrollbar (&record, vertical, autoHide);
        Host().SetControlSize (id, width, height);
        lastId = id;
        return *Find<KxScrollbar> (id);
    }

    // The cast has no runtime check. It holds for bars from MakeBar, which gives CreateScrollbar a
    // ScrollRecord.
    ScrollRecord& RecordOf (KxScrollbar& bar) { return *static_cast<ScrollRecord*> (bar.moduleControl); }

    /** The thumb's pixels along the bar's middle line: those brighter than half. */
    static int ThumbPixels (KxScrollbar& bar)
    {
        // The image starts out transparent, so a pixel that paint leaves untouched has brightness
        // 0 and is not counted.
        juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
        {
            // The inner scope ends the Graphics before the pixels are read, so drawing is finished
            // by then.
            juce::Graphics g (image);
            bar.paint (g);
        }

        int count = 0;
        const bool vertical = bar.isVertical();

        for (int i = 0; i < (vertical ? image.getHeight() : image.getWidth()); ++i)
        {
            const auto pixel = vertical ? image.getPixelAt (image.getWidth() / 2, i) : image.getPixelAt (i, image.getHeight() / 2);

            // The limit needs a bright thumb on a dark track: a grey of 122 has a brightness of
            // about 0.48 and would not count.
            if (pixel.getBrightness() > 0.5f)
                ++count;
        }

        return count;
    }

    // A deque keeps its elements in place when it grows at the end. The bars hold pointers to
    // these records and some tests make several bars, so a vector's reallocation would leave
    // earlier bars with dangling pointers.
    std::deque<ScrollRecord> scrollRecords;
    int lastId = 0;
};

TEST_F (Scrollbars, TheEnginesOperationsConstrainTheVisibleRangeAndNeverNotify)
{
    // Only 'r' uses b; the other operations carry 0 there.
    struct Step { char op; int a, b; };   // r range limits, t thumb size, p position, s step
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        double totalStart, totalEnd, visibleStart, visibleEnd, step;
        bool visible;
    };

    // The thumb's length is kept where it fits and its start is moved. Position 95 with a thumb of
    // 10 gives 90 to 100, and cutting the limits to 0..50 moves 80..90 to 40..50. The bar is
    // hidden when the visible range is empty or covers the total, as the default 0..1 within 0..1
    // does.
    const Case cases[] = {
        { "defaults stay hidden", {}, 0, 1, 0, 1, 0.1, false },
        { "a longer total range shows it", { { 'r', 0, 100 } }, 0, 100, 0, 1, 0.1, true },
        { "thumb size keeps the start", { { 'r', 0, 100 }, { 't', 10, 0 } }, 0, 100, 0, 10, 0.1, true },
        { "a position past the end stops at the end", { { 'r', 0, 100 }, { 't', 10, 0 }, { 'p', 95, 0 } }, 0, 100, 90, 100, 0.1, true },
        { "a position before the start stops at the start", { { 'r', 0, 100 }, { 't', 10, 0 }, { 'p', -5, 0 } }, 0, 100, 0, 10, 0.1, true },
        { "a thumb longer than the range covers it and hides", { { 'r', 0, 100 }, { 't', 150, 0 } }, 0, 100, 0, 100, 0.1, false },
        { "a negative thumb is empty and hides", { { 'r', 0, 100 }, { 'p', 40, 0 }, { 't', -4, 0 } }, 0, 100, 40, 40, 0.1, false },
        { "new limits move the thumb inside", { { 'r', 0, 100 }, { 't', 10, 0 }, { 'p', 80, 0 }, { 'r', 0, 50 } }, 0, 50, 40, 50, 0.1, true },
        { "a maximum below the minimum is empty at the minimum", { { 'r', 50, 10 } }, 50, 50, 50, 50, 0.1, false },
        { "the step size changes nothing else", { { 'r', 0, 100 }, { 't', 10, 0 }, { 's', 7, 0 } }, 0, 100, 0, 10, 7, true },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh bar, so ranges and journal entries from the case before cannot
        // leak into it.
        auto& bar = MakeBar (false, false, 200, 16);

        for (const auto& s : c.steps)
        {
            // A letter without a branch here would be skipped silently, so a new operation needs
            // one along with its table row.
            switch (s.op)
            {
                case 'r': Host().SetScrollbarRangeLimits (lastId, s.a, s.b); break;
                case 't': Host().SetScrollbarThumbSize (lastId, s.a); break;
                case 'p': Host().SetScrollbarPosition (lastId, s.a); break;
                case 's': Host().SetScrollbarStepSize (lastId, s.a); break;
            }
        }

        // Scrollbar notifications can arrive through the message loop. Without this pump the check
        // for an empty journal would pass even with one still queued.
        TestSupport::PumpMessages (20);
        EXPECT_EQ (bar.getRangeLimit(), juce::Range<double> (c.totalStart, c.totalEnd)) << c.name;
        EXPECT_EQ (bar.getCurrentRange(), juce::Range<double> (c.visibleStart, c.visibleEnd)) << c.name;
        EXPECT_EQ (bar.getSingleStepSize(), c.step) << c.name;
        EXPECT_EQ (bar.isVisible(), c.visible) << c.name;
        EXPECT_TRUE (RecordOf (bar).journal.Of ("Dispatch").empty()) << c.name;
    }
}

TEST_F (Scrollbars, AUsersMoveReachesTheEngineOnceWithTheStartTruncated)
{
    auto& bar = MakeBar (false, false, 200, 16);
    Host().SetScrollbarRangeLimits (lastId, 0, 100);
    Host().SetScrollbarThumbSize (lastId, 10);
    auto& record = RecordOf (bar);

    // Several moves before the message loop runs arrive as one notification with the latest start.
    bar.setCurrentRangeStart (12.0);
    // The start is truncated and not rounded: 37.6 must arrive as 37, where rounding would give
    // 38.
    bar.setCurrentRangeStart (37.6);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! record.journal.Of ("Dispatch").empty(); }));
    // The wait above ends at the first notification. This extra time lets a second one arrive, so
    // that the size check below can catch it.
    TestSupport::PumpMessages (20);

    auto sent = record.journal.Of ("Dispatch");
    ASSERT_EQ (sent.size(), 1u);
    // The numbers follow the order of Dispatch's parameters: opcode, v, a, b, c. The start
    // therefore sits at index 2, which the drag check below reads.
    EXPECT_EQ (sent[0].numbers, (std::vector<double> { 18, 0.0, 37, 0, 0 }));
    EXPECT_EQ (record.positionsAtDispatch, (std::vector<int> { 37 })) << "the record holds the position before the notification";

    // A drag of the thumb: 40 pixels along a 200-pixel track with a tenth of it as thumb.
    record.journal.Clear();
    // The thumb is 20 pixels long, so 180 pixels of travel cover 90 units and a start of 37.6 puts
    // it at about 75 pixels. This point lies near its middle. Dragging by 40 pixels adds about 20
    // units, for a start near 57.6.
    const juce::Point<float> thumbCentre (bar.getWidth() * 0.378f + 10.0f, 8.0f);
    bar.mouseDown (MouseAt (bar, thumbCentre, left, thumbCentre));
    bar.mouseDrag (MouseAt (bar, thumbCentre + juce::Point<float> (40.0f, 0.0f), left, thumbCentre));
    bar.mouseUp (MouseAt (bar, thumbCentre + juce::Point<float> (40.0f, 0.0f), left, thumbCentre));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! record.journal.Of ("Dispatch").empty(); }));

    const double start = bar.getCurrentRangeStart();
    // The limit lies well below the expected 57.6, so small differences in pixel rounding do not
    // matter.
    EXPECT_GT (start, 50.0);
    sent = record.journal.Of ("Dispatch");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].numbers[2], (double) (int) start);
    EXPECT_EQ (record.kind.scrollPosition, (int) start);
    EXPECT_TRUE (record.journal.Of ("MouseDown").empty()) << "mouse events reach the engine only once it asked";
}

TEST_F (Scrollbars, MouseEventsGoToTheEngineOnceItAskedButTheWheelOnlyScrolls)
{
    auto& bar = MakeBar (true, true, 16, 200);
    Host().SetScrollbarRangeLimits (lastId, 0, 100);
    Host().SetScrollbarThumbSize (lastId, 10);
    Host().SetControlInterceptsMouse (lastId, true);
    auto& record = RecordOf (bar);
    // With the start at 0 the thumb covers the top 20 of 200 pixels, so a press at 150 lands on
    // the track below it and pages down by one thumb length.
    const juce::Point<float> at (8.0f, 150.0f);

    bar.mouseMove (MouseAt (bar, at, {}, at));
    bar.mouseDown (MouseAt (bar, at, left, at));
    // No messages are pumped between press and release, so the press pages once and its timed
    // repeat cannot add another page.
    bar.mouseUp (MouseAt (bar, at, left, at));
    bar.mouseExit (MouseAt (bar, at, {}, at));
    bar.mouseWheelMove (MouseAt (bar, at, {}, at), juce::MouseWheelDetails { 0.0f, -1.0f, false, false, false });

    EXPECT_EQ (record.journal.Count ("MouseMove"), 1u);
    EXPECT_EQ (record.journal.Count ("MouseDown"), 1u);
    EXPECT_EQ (record.journal.Count ("MouseUp"), 1u);
    EXPECT_EQ (record.journal.Count ("MouseExit"), 1u);
    // The page adds the thumb size of 10, and the wheel adds ten of the default 0.1 steps, which
    // makes 11.
    EXPECT_DOUBLE_EQ (bar.getCurrentRangeStart(), 11.0) << "the press below the thumb paged down, the wheel a step further";

    // Both start as false, so a true result can come only from the call.
    bool clicks = false, childClicks = false;
    bar.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks);
}

TEST_F (Scrollbars, TheThumbIsATenthOfTheTrackButNeverUnderEightPixelsAndAShortTrackHasNone)
{
    struct Case { int length, thumb, expected; };
    // The drawn thumb is one pixel inside its area on each side.
    const Case cases[] = { { 200, 10, 18 }, { 200, 1, 6 }, { 8, 10, 0 } };

    // A thumb of 10 in 100 takes 20 of 200 pixels and draws 18. A thumb of 1 would take 2 pixels,
    // is raised to 8 and draws 6. The track of 8 pixels shows none.
    for (const auto& c : cases)
    {
        auto& bar = MakeBar (true, false, 16, c.length);
        Host().SetScrollbarRangeLimits (lastId, 0, 100);
        Host().SetScrollbarThumbSize (lastId, c.thumb);
        // Black under white puts the track and the thumb clearly on either side of the brightness
        // limit in ThumbPixels.
        Host().SetScrollbarBackgroundColour (lastId, 0, 0, 0, 255);
        Host().SetScrollbarThumbColour (lastId, 255, 255, 255, 255);
        Host().SetScrollbarThumbCornerSize (lastId, 0.0);
        EXPECT_NEAR (ThumbPixels (bar), c.expected, 1) << c.length << " " << c.thumb;
    }
}

TEST_F (Scrollbars, ATransparentTrackIsNotDrawnAndTheThumbStillIs)
{
    auto& bar = MakeBar (false, false, 100, 16);
    Host().SetScrollbarRangeLimits (lastId, 0, 100);
    Host().SetScrollbarThumbSize (lastId, 20);
    Host().SetScrollbarBackgroundColour (lastId, 10, 20, 30, 0);
    Host().SetScrollbarThumbColour (lastId, 0, 0, 255, 0x180);   // only the low 8 bits count: alpha 0x80

    juce::Image image (juce::Image::ARGB, 100, 16, true);
    {
        juce::Graphics g (image);
        // Red takes the place of the panel behind the bar, so a pixel that stays exactly red shows
        // that nothing was painted there.
        g.fillAll (juce::Colours::red);
        bar.paint (g);
    }

    EXPECT_EQ (image.getPixelAt (80, 8), juce::Colours::red.getPixelARGB()) << "the panel shows through the track";
    // A thumb of 20 in 100 covers the first 20 of 100 pixels, so x 10 is inside it and x 80 is
    // bare track. Blue at alpha 0x80 over red leaves both channels near 128, which the two limits
    // below allow for.
    const auto thumb = image.getPixelAt (10, 8);
    EXPECT_GT (thumb.getBlue(), 100) << "the thumb is drawn over it";
    EXPECT_LT (thumb.getRed(), 160);
}

TEST_F (Scrollbars, TheThumbLightensUnderTheMouseAndItsCornersFollowTheCornerSize)
{
    struct Case { juce::uint32 thumb, hovered; };
    // Each colour channel moves a fifth of the way to 255, truncated: 122 + 133 / 5 is 148.6 and
    // gives 148. A channel already at 255 stays there.
    const Case cases[] = {
        { 0xff7a7a7a, 0xff949494 },   // 122 -> 148
        { 0xff000000, 0xff333333 },   // 0 -> 51
        { 0x80ff0000, 0x80ff3333 },   // alpha kept
    };

    for (const auto& c : cases)
        EXPECT_EQ (KxScrollbarLookAndFeel::HoverThumbColour (juce::Colour (c.thumb)).getARGB(), c.hovered) << std::hex << c.thumb;

    auto& bar = MakeBar (false, false, 100, 16);
    Host().SetScrollbarRangeLimits (lastId, 0, 100);
    Host().SetScrollbarThumbSize (lastId, 50);
    Host().SetScrollbarThumbColour (lastId, 255, 255, 255, 255);

    // Calls the look directly instead of bar.paint, so the hover flag can be chosen without moving
    // a mouse. The thumb is given as starting at 0 and 50 long.
    auto corner = [&] (bool over)
    {
        juce::Image image (juce::Image::ARGB, 100, 16, true);
        {
            juce::Graphics g (image);
            bar.GetLook().drawScrollbar (g, bar, 0, 0, 100, 16, false, 0, 50, over, false);
        }
        // The thumb is drawn one pixel inside its area, so (1, 1) is its corner pixel, and (25, 8)
        // is its middle.
        return std::pair { image.getPixelAt (1, 1), image.getPixelAt (25, 8) };
    };

    EXPECT_LT (corner (false).first.getBrightness(), 0.5f) << "rounded by 4 by default: the track shows in the corner";
    Host().SetScrollbarThumbCornerSize (lastId, -3.0);
    // A negative corner size is stored as 0.
    EXPECT_EQ (bar.GetLook().GetThumbCornerSize(), 0.0f);
    EXPECT_GT (corner (false).first.getBrightness(), 0.9f) << "square corners";

    Host().SetScrollbarThumbColour (lastId, 122, 122, 122, 255);
    EXPECT_EQ (corner (true).second.getRed(), 148);
    // Drawn after the hovered one, this shows that hovering does not change the stored colour.
    EXPECT_EQ (corner (false).second.getRed(), 122);
}
}
}
