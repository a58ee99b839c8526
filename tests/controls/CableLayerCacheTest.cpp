// The cable layer's cached drawing: the drawer's buffered image must show every change to a cable
// or to the look of all cables, and each cable's stroke outlines must follow its curve.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CableFixture.h"
#include "controls/CableDrawing.h"

using namespace ControlTest;

namespace
{
class CableLayer : public CableFixture
{
protected:
    /** The layer as the panel paints it: the cable drawer blits its buffered image. */
    juce::Image Layer() { return Mgr().createComponentSnapshot (Mgr().getLocalBounds()); }

    /** The cable drawer painted afresh, without its image. */
    juce::Image Fresh() { return Mgr().GetCableDrawer().createComponentSnapshot (Mgr().getLocalBounds()); }

    static int DifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds() || a.getFormat() != juce::Image::ARGB || b.getFormat() != juce::Image::ARGB)
            return -1;

        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            const auto* ra = reinterpret_cast<const juce::uint32*> (da.getLinePointer (y));
            const auto* rb = reinterpret_cast<const juce::uint32*> (db.getLinePointer (y));

            for (int x = 0; x < a.getWidth(); ++x)
                count += ra[x] != rb[x] ? 1 : 0;
        }

        return count;
    }

    /** Three cables, two of them crossing, and a free pair of jacks. */
    struct Scene
    {
        KxJack *outA, *inA, *outB, *inB, *outC, *inC, *spareOut, *spareIn;
        Cable *a, *b, *c;
        std::vector<int> jackIds;
    };

    /** The scene, with that many more cables between jacks in the lower right corner: enough of
        them and the drawer paints through its image. */
    Scene Build (int fillers = 0)
    {
        PlainSettings();
        Mgr().SetTransparency (0.8);
        Mgr().SetShowCables (true);
        Mgr().SetHoverJack (0);

        Scene s;
        s.outA = &MakeJack ("outA", 1, 80, 80, 32);
        s.inA = &MakeJack ("inA", 0, 380, 120, 32);
        s.outB = &MakeJack ("outB", 1, 80, 220, 32);
        s.inB = &MakeJack ("inB", 0, 380, 40, 32);
        s.outC = &MakeJack ("outC", 1, 600, 80, 32);
        s.inC = &MakeJack ("inC", 0, 600, 380, 32);
        s.spareOut = &MakeJack ("spareOut", 1, 100, 420, 32);
        s.spareIn = &MakeJack ("spareIn", 0, 450, 480, 32);

        for (auto* jack : { s.outA, s.inA, s.outB, s.inB, s.outC, s.inC, s.spareOut, s.spareIn })
            s.jackIds.push_back (jack->GetControlId());

        const juce::Colour red (0xffe02020), green (0xff20c040), blue (0xff2040f0);
        s.a = Mgr().ConnectJacks (s.outA->GetControlId(), s.inA->GetControlId(), false, &red);
        s.b = Mgr().ConnectJacks (s.outB->GetControlId(), s.inB->GetControlId(), false, &green);
        s.c = Mgr().ConnectJacks (s.outC->GetControlId(), s.inC->GetControlId(), false, &blue);

        for (int i = 0; i < fillers; ++i)
        {
            const int x = 660 + (i % 6) * 20, y = 440 + (i / 6) * 12;
            auto& out = MakeJack ("fillerOut" + std::to_string (i), 1, x, y);
            auto& in = MakeJack ("fillerIn" + std::to_string (i), 0, x + 10, y + 30);
            s.jackIds.push_back (out.GetControlId());
            s.jackIds.push_back (in.GetControlId());
            Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
        }

        // Whatever the last case left in the image, this one starts from a whole drawing.
        Mgr().GetCableDrawer().ReplaceImage();
        return s;
    }

    void TearDown (const Scene& s)
    {
        Mgr().RemoveAllCables();

        for (const int id : s.jackIds)
            if (auto* jack = Panel().FindControlById (id).get())
                KxComponent::Destroy (jack);

        Mgr().SetHoverJack (0);
    }

    void Ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            Mgr().timerCallback (CableMgr::sagTimer);
    }

    juce::Point<int> Middle (const Cable& cable)
    {
        return cable.GetRestPath().getPointAlongPath (cable.GetRestPath().getLength() * 0.5f).roundToInt();
    }
};

TEST_F (CableLayer, TheBufferedImageShowsEveryChangeToACableOrToTheLookOfAll)
{
    struct Case
    {
        const char* name;
        std::function<void (Scene&)> prepare, change;
    };

    const auto nothing = [] (Scene&) {};

    const Case cases[] = {
        { "sag tick",
          [] (Scene& s) { s.inA->setTopLeftPosition (380, 200); s.a->UpdatePath (true, false); },
          [this] (Scene&) { Ticks (1); } },
        { "move away",
          [this] (Scene&) { Settings().movesAway = true; },
          [this] (Scene& s) { Mgr().HandlePointerAt (Middle (*s.c).translated (-3, 0), {}); Ticks (11); } },
        { "colour", nothing, [] (Scene& s) { s.b->SetColour (juce::Colour (0xfff0a000)); } },
        { "transparency", nothing, [this] (Scene&) { Mgr().SetTransparency (0.4); } },
        { "thickness", nothing, [this] (Scene&) { Mgr().SetCableThickness (0.5); } },
        { "3D", nothing, [this] (Scene&) { Settings().threeD = false; Mgr().UpdateAllCables(); } },
        { "shadows", nothing, [this] (Scene&) { Settings().shadows = false; Mgr().UpdateAllCables(); } },
        { "settings changed elsewhere", nothing,
          [this] (Scene&) { Settings().threeD = false; Settings().shadows = false; Ticks (1); } },
        { "hide", nothing, [this] (Scene&) { Mgr().SetShowCables (false); } },
        { "hovered jack", nothing, [this] (Scene& s) { Mgr().SetHoverJack (s.inB->GetControlId()); } },
        { "all cables instead of all but the hovered",
          [this] (Scene& s) { Mgr().SetHoverJack (s.inB->GetControlId()); },
          [this] (Scene&) { Settings().transButCurJack = false; Mgr().UpdateAllCables(); } },
        { "add", nothing,
          [this] (Scene& s) { Mgr().ConnectJacks (s.spareOut->GetControlId(), s.spareIn->GetControlId(), false, nullptr); } },
        { "delete", nothing, [this] (Scene& s) { Mgr().DeleteCable (s.b->GetControlId(), false); } },
        { "remove all", nothing, [this] (Scene&) { Mgr().RemoveAllCables(); } },
        { "jack moves",
          [this] (Scene&) { Settings().animateCables = false; },
          [this] (Scene& s) { s.outB->setTopLeftPosition (120, 300); Mgr().UpdateAllCables(); } },
        { "jack deleted with its cable", nothing, [this] (Scene& s) { Host().DeleteControl (s.inA->GetControlId()); } },
    };

    // Few cables are drawn straight; from the drawer's limit on through the image. The image
    // holds two cables more than the limit, so a deleted cable leaves it in use.
    const struct
    {
        const char* name;
        int fillers;
        bool direct;
    } modes[] = { { "drawn straight", 0, true }, { "through the image", CableMgrCableDrawer::directDrawLimit - 1, false } };

    for (const auto& mode : modes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (mode.name);
            SCOPED_TRACE (c.name);
            auto scene = Build (mode.fillers);
            c.prepare (scene);
            ASSERT_EQ (Mgr().GetCableDrawer().DrawsDirectly(), mode.direct);
            const auto before = Layer();
            ASSERT_EQ (DifferentPixels (before, Fresh()), 0);

            c.change (scene);
            const auto fresh = Fresh();
            EXPECT_GT (DifferentPixels (before, fresh), 0) << "the change is visible";
            EXPECT_EQ (DifferentPixels (Layer(), fresh), 0) << "the image shows it";
            TearDown (scene);
        }
}

// Cables crossing everywhere: after one cable moves, only the parts it covered are drawn again,
// yet every pixel, also where other cables cross the edge of those parts, is as a whole redraw.
TEST_F (CableLayer, AfterOneCableMovesTheImageEqualsAWholeRedrawWhereManyCablesCross)
{
    struct Case
    {
        const char* name;
        bool threeD, shadows;
    };

    const Case cases[] = { { "3D with shadows", true, true }, { "flat", false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto scene = Build();
        Settings().threeD = c.threeD;
        Settings().shadows = c.shadows;
        juce::Random random (4711);

        for (int i = 0; i < CableMgrCableDrawer::directDrawLimit + 10; ++i)
        {
            auto& out = MakeJack ("crossOut" + std::to_string (i), 1, random.nextInt (760), random.nextInt (560), 32);
            auto& in = MakeJack ("crossIn" + std::to_string (i), 0, random.nextInt (760), random.nextInt (560), 32);
            scene.jackIds.push_back (out.GetControlId());
            scene.jackIds.push_back (in.GetControlId());
            Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
        }

        Ticks (200);
        Mgr().GetCableDrawer().ReplaceImage();
        ASSERT_FALSE (Mgr().GetCableDrawer().DrawsDirectly());
        ASSERT_EQ (DifferentPixels (Layer(), Fresh()), 0);

        for (int step = 0; step < 4; ++step)
        {
            SCOPED_TRACE (step);
            scene.inA->setTopLeftPosition (380 - 60 * step, 200 + 50 * step);
            scene.a->UpdatePath (true, false);
            const auto before = Layer();
            Ticks (2);
            const auto fresh = Fresh();
            EXPECT_GT (DifferentPixels (before, fresh), 0) << "the change is visible";
            EXPECT_EQ (DifferentPixels (Layer(), fresh), 0) << "the image shows it";
        }

        TearDown (scene);
    }
}

// A rim or shadow switched off while the curve moves must not come back where the curve was.
TEST_F (CableLayer, ARimOrShadowSwitchedOnAgainFollowsTheCurveThatMovedMeanwhile)
{
    struct Case
    {
        const char* name;
        bool CableSettings::*setting;
    };

    const Case cases[] = { { "3D", &CableSettings::threeD }, { "shadows", &CableSettings::shadows } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto scene = Build();
        Fresh();   // strokes the outlines with the setting on

        Settings().*c.setting = false;
        Fresh();
        scene.inA->setTopLeftPosition (380, 300);
        scene.a->UpdatePath (false, false);
        Settings().*c.setting = true;
        const auto afterSwitch = Fresh();

        scene.a->UpdatePath (false, true);   // rebuilt with the setting on all along
        EXPECT_EQ (DifferentPixels (afterSwitch, Fresh()), 0);
        TearDown (scene);
    }
}
}
