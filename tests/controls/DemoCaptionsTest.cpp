// The demo engine's panel in a real editor window (under Xvfb in the test command) names what it
// shows: each knob, the slider, the switch and each jack carries a caption of the engine's own,
// beside it and clear of every other control.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DemoCaptions.h"
#include "DemoEditor.h"
#include "controls/KxLabel.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

TEST (DemoCaptions, EveryKnobSliderSwitchAndJackIsNamedBesideIt)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    ControlTest::DemoEditor demo;
    ASSERT_TRUE (demo.IsOpen());
    auto& panel = *demo.Core().guiManager->GetContainer();

    struct Named
    {
        const char* control;
        const char* caption;
        bool below;   // else above
    };

    std::vector<Named> named;

    for (int i = 0; i < DemoEngineProbe::numKnobs; ++i)
        named.push_back ({ DemoEngineProbe::knobs[i].name, DemoCaptionsProbe::knobCaptions[i], true });

    for (int i = 0; i < DemoEngineProbe::numControls; ++i)
        if (DemoCaptionsProbe::controlCaptions[i][0] != 0)
            named.push_back ({ DemoEngineProbe::controls[i].name, DemoCaptionsProbe::controlCaptions[i], true });

    for (int i = 0; i < DemoEngineProbe::numJacks; ++i)
        named.push_back ({ DemoEngineProbe::jacks[i].name, DemoCaptionsProbe::jackCaptions[i], false });

    ASSERT_EQ (named.size(), 10u) << "four knobs, the slider, the switch and four jacks";
    const auto table = panel.CopyControlTable();

    for (const auto& n : named)
    {
        SCOPED_TRACE (n.control);
        auto control = panel.FindControlByName (n.control);
        auto* caption = dynamic_cast<KxLabel*> (panel.FindControlByName (juce::String (n.control) + DemoCaptionsProbe::nameSuffix).get());
        ASSERT_NE (control, nullptr);
        ASSERT_NE (caption, nullptr) << "the engine made a label for it";

        EXPECT_EQ (caption->getText(), juce::String (n.caption));
        EXPECT_TRUE (caption->isShowing());

        const auto at = caption->getScreenBounds();
        const auto of = control->GetComponent()->getScreenBounds();
        EXPECT_NEAR (at.getCentreX(), of.getCentreX(), 1) << "centred on its control";
        EXPECT_LE (std::abs (n.below ? at.getY() - of.getBottom() : of.getY() - at.getBottom()), 4) << "right beside it";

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
