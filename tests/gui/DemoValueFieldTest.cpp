// The value field a double-click opens in a demo knob's bubble, in a real editor window (under
// Xvfb in the test command): it shows the whole value text with its unit, so a user sees the
// unit a bare number is read in.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "UserInput.h"
#include "controls/DemoEditor.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"
#include "gui/KxToolTip.h"

namespace
{
class DemoValueField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        ASSERT_TRUE (demo.WaitUntilShowing());
    }

    KxToolTip* Bubble (KxComponent& control) { return demo.Core().guiManager->GetToolTipManager().FindTooltip (&control); }

    juce::TextEditor* OpenField (KxComponent& control)
    {
        auto* tip = Bubble (control);
        auto* label = tip != nullptr && tip->IsEditing() ? tip->GetLabel() : nullptr;
        return label != nullptr ? label->getCurrentTextEditor() : nullptr;
    }

    ControlTest::DemoEditor demo;
};
}

TEST_F (DemoValueField, ShowsTheWholeValueTextWithItsUnit)
{
    struct Case
    {
        const char* control;
        double value;
        const char* shown;
    };

    const Case cases[] = {
        { "release", 1.5, "1.50 s" },
        { "attack", 0.05, "50 ms" },
        { "tune", -88.0, "-88.0 ct" },
        { "cutoff", 20000.0, "20000 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        auto control = demo.Core().guiManager->GetContainer()->FindControlByName (c.control);
        ASSERT_NE (control, nullptr);
        control->SetValue (c.value, true, true, true);

        UserInput::DoubleClick (*control->GetComponent());
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return OpenField (*control) != nullptr; }));
        auto& field = *OpenField (*control);
        EXPECT_EQ (field.getText(), c.shown);

        // Every character inside what the field shows, and the field inside its bubble.
        const auto text = field.getTextBounds ({ 0, field.getTotalNumChars() }).getBounds();
        const auto shownArea = field.getBorder().subtractedFrom (field.getLocalBounds());
        EXPECT_TRUE (shownArea.contains (text)) << text.toString() << " in " << shownArea.toString();
        auto* tip = Bubble (*control);
        EXPECT_TRUE (tip->getLocalBounds().contains (tip->getLocalArea (&field, field.getLocalBounds())))
            << tip->getLocalArea (&field, field.getLocalBounds()).toString() << " in " << tip->getLocalBounds().toString();

        UserInput::PressKey (*demo.editor, juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return OpenField (*control) == nullptr; }));
    }
}
