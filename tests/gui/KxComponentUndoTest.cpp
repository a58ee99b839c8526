// A control's value edit as an undo step of the editor root's undo manager.
#include <gtest/gtest.h>

#include <memory>

#include "GuiTestControls.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxComponentUndo.h"
#include "gui/KxContainer.h"

using namespace GuiTest;

namespace
{
class ValueUndo : public ::testing::Test
{
protected:
    // The caller owns the control; the container is only given a pointer. The name is set before
    // registering because undo steps look the control up by it.
    std::unique_ptr<TestControl> MakeControl (const juce::String& name)
    {
        auto control = std::make_unique<TestControl> (&core);
        control->SetName (name);
        control->moduleControl = &record;
        core.guiManager->GetContainer()->RegisterControl (control.get());
        return control;
    }

    juce::UndoManager& Undo() { return core.guiManager->GetUndoManager(); }

    KxCore core { nullptr };
    FakeModuleControl record;
};
}

TEST_F (ValueUndo, AUserEditIsRecordedThenUndoneAndRedoneThroughTheEditorRoot)
{
    auto control = MakeControl ("Cutoff");
    control->SetValue (0.8, true, true, false);   // the user's edit, already applied
    // Emptied so that whatever is listed afterwards can only come from the undo step.
    control->applied.clear();

    Undo().beginNewTransaction();
    // The undo manager takes ownership of the step and performs it at once. The final `true` makes
    // that first perform do nothing, since the user's edit already set 0.8.
    ASSERT_TRUE (Undo().perform (new KxComponentUndo (&core, control.get(), 0.2, 0.8, true)));
    EXPECT_TRUE (control->applied.empty()) << "recording does not move the control";

    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (control->widgetValue, 0.2);
    EXPECT_EQ (record.GetValueCalls().back().value, 0.2) << "the engine hears the undo";

    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (control->widgetValue, 0.8);
    EXPECT_EQ (record.GetValueCalls().back().value, 0.8);

    control->moduleControl = nullptr;
}

TEST_F (ValueUndo, TheStepFindsARebuiltControlByNameAndSucceedsWithoutOne)
{
    auto control = MakeControl ("Cutoff");
    Undo().beginNewTransaction();
    Undo().perform (new KxComponentUndo (&core, control.get(), 0.1, 0.9, true));

    // The engine rebuilt its controls: the step reaches the new one of the same name.
    control.reset();
    // A different object under the old name, so the step cannot rely on the pointer it was created
    // with.
    auto rebuilt = MakeControl ("Cutoff");
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (rebuilt->widgetValue, 0.1);

    rebuilt.reset();
    // JUCE clears the entire history when a step reports failure. The step therefore reports
    // success without a control, or the `undo()` below would find nothing.
    EXPECT_TRUE (Undo().redo()) << "no control: nothing moves and the history stays whole";
    EXPECT_TRUE (Undo().undo());
    EXPECT_FALSE (Undo().canUndo());
}

TEST_F (ValueUndo, WithoutSkipTheFirstPerformMovesTheControl)
{
    auto control = MakeControl ("Cutoff");
    Undo().beginNewTransaction();
    // Here the step itself applies its new value, 0.0, as soon as it is performed, which is logged
    // as "value 0".
    Undo().perform (new KxComponentUndo (&core, control.get(), 0.3, 0.0, false));
    EXPECT_EQ (control->applied, (std::vector<juce::String> { "value 0" }));
    control->moduleControl = nullptr;
}
