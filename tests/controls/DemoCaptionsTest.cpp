// The demo engine's panel in a real editor window (under Xvfb in the test command) names what it
// shows: each knob, the slider, the switch, each jack, platter, display and lamp carries a caption
// of the engine's own, beside it and clear of every other control.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DemoCaptions.h"
#include "DemoEditor.h"
#include "controls/KxLabel.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

TEST (DemoCaptions, EveryKnobSliderSwitchJackAndDisplayIsNamedBesideIt)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    ControlTest::DemoEditor demo;
    ASSERT_TRUE (demo.IsOpen());
    auto& panel = *demo.Core().guiManager->GetContainer();

    using DemoCaptionsProbe::Side;

    struct Named
    {
        const char* control;
        const char* caption;
        Side side;
    };

    std::vector<Named> named;

    for (int i = 0; i < DemoEngineProbe::numKnobs; ++i)
        named.push_back ({ DemoEngineProbe::knobs[i].name, DemoCaptionsProbe::knobCaptions[i], Side::below });

    for (int i = 0; i < DemoEngineProbe::numControls; ++i)
        if (DemoCaptionsProbe::controlCaptions[i][0] != 0)
            named.push_back ({ DemoEngineProbe::controls[i].name, DemoCaptionsProbe::controlCaptions[i], Side::below });

    for (int i = 0; i < DemoEngineProbe::numJacks; ++i)
        named.push_back ({ DemoEngineProbe::jacks[i].name, DemoCaptionsProbe::jackCaptions[i], Side::above });

    ASSERT_EQ (named.size(), 10u) << "four knobs, the slider, the switch and four jacks";

    for (const auto& widget : DemoCaptionsProbe::widgetCaptions)
        named.push_back ({ widget.control, widget.text, widget.side });

    const auto table = panel.CopyControlTable();

    for (const auto& n : named)
    {
        SCOPED_TRACE (n.control);
        auto* caption = dynamic_cast<KxLabel*> (panel.FindControlByName (juce::String (n.control) + DemoCaptionsProbe::nameSuffix).get());
        ASSERT_NE (caption, nullptr) << "the engine made a label for it";

        EXPECT_EQ (caption->getText(), juce::String (n.caption));
        EXPECT_TRUE (caption->isShowing());
        const auto at = caption->getScreenBounds();

        // Controls may share a name (a platter's sub-jacks, the transpose scrollbar and entry):
        // the caption names the showing one nearest to it.
        KxComponent* control = nullptr;
        const auto distance = [&at] (KxComponent* c) { return c->GetComponent()->getScreenBounds().getCentre().getDistanceFrom (at.getCentre()); };

        for (auto* c : table)
            if (c != nullptr && c->GetName() == n.control && c->GetComponent() != nullptr && c->GetComponent()->isShowing()
                && (control == nullptr || distance (c) < distance (control)))
                control = c;

        ASSERT_NE (control, nullptr);
        const auto of = control->GetComponent()->getScreenBounds();

        if (n.side == Side::right)
        {
            EXPECT_NEAR (at.getCentreY(), of.getCentreY(), 1) << "centred on its control";
            EXPECT_LE (std::abs (at.getX() - of.getRight()), 4) << "right beside it";
        }
        else
        {
            EXPECT_NEAR (at.getCentreX(), of.getCentreX(), 1) << "centred on its control";
            EXPECT_LE (std::abs (n.side == Side::below ? at.getY() - of.getBottom() : of.getY() - at.getBottom()), 4) << "right beside it";
        }

        // Clear of every other control but the containers it lies in.
        for (auto* other : table)
        {
            auto* widget = other != nullptr ? other->GetComponent() : nullptr;

            if (other == caption || widget == nullptr || ! widget->isShowing() || widget->isParentOf (caption))
                continue;

            EXPECT_FALSE (widget->getScreenBounds().intersects (at)) << "covers " << other->GetName();
        }
    }
}
