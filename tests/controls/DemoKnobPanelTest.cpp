// The demo engine's knob panel in a real editor window (under Xvfb in the test command): the
// user turns a knob and the engine's sound parameter and the host's parameter follow.
#include <gtest/gtest.h>

#include <cstdlib>
#include "ControlFixture.h"
#include "DemoEngineProbe.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/KxKnob.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

using ControlTest::MouseAt;

namespace
{
// Copies the engine's knob ids and values at this moment, so the snapshots before and after the
// drag can be compared.
DemoEngineProbe::KnobState ReadKnobs (KxModule& module)
{
    DemoEngineProbe::KnobState state {};
    module.Dispatch (nullptr, DemoEngineProbe::readKnobs, 0.0, 0, 0, 0, &state);
    return state;
}
}

TEST (DemoKnobPanel, DraggingAKnobChangesTheEnginesParameterAndTheHostsParameter)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    // Installed before the processor is created, since the module is expected to be bound as soon
    // as CreateProcessor returns.
    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    auto* core = processor->GetCore();
    ASSERT_NE (core->module, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    // Gives the window time to come up, as the knob is later expected to be showing.
    TestSupport::PumpMessages (200);

    const auto before = ReadKnobs (*core->module);
    constexpr int attack = DemoEngineProbe::attackKnob;
    const auto& spec = DemoEngineProbe::knobs[attack];

    // The ids are used for lookups below, so each knob must have been given one.
    for (int i = 0; i < DemoEngineProbe::numKnobs; ++i)
        EXPECT_GT (before.ids[i], 0) << DemoEngineProbe::knobs[i].name;

    // Every control of the panel found its skin under its own type.
    DemoEngineProbe::ControlState others {};
    // The controls that are not knobs report their ids through a request of their own.
    core->module->Dispatch (nullptr, DemoEngineProbe::readControls, 0.0, 0, 0, 0, &others);

    for (int i = 0; i < DemoEngineProbe::numKnobs; ++i)
        if (auto* control = core->guiManager->GetContainer()->FindControlById (before.ids[i]).get())
            EXPECT_TRUE (control->HasSkin()) << DemoEngineProbe::knobs[i].name;

    for (int i = 0; i < DemoEngineProbe::numControls; ++i)
    {
        auto* control = core->guiManager->GetContainer()->FindControlById (others.ids[i]).get();
        // Stops the test at a missing control, because the next line calls through the pointer.
        ASSERT_NE (control, nullptr) << DemoEngineProbe::controls[i].name;
        EXPECT_TRUE (control->HasSkin()) << DemoEngineProbe::controls[i].name;
    }

    auto* knob = dynamic_cast<KxKnob*> (core->guiManager->GetContainer()->FindControlById (before.ids[attack]).get());
    ASSERT_NE (knob, nullptr);
    EXPECT_TRUE (knob->isShowing());
    EXPECT_EQ (knob->GetName(), juce::String (spec.name));
    // The knob starts at its default, which the drag then has to exceed.
    EXPECT_DOUBLE_EQ (before.values[attack], spec.def);

    // The engine's table says which of the host's parameters belongs to this knob.
    auto* parameter = processor->getParameters()[spec.automationIndex];
    ASSERT_NE (parameter, nullptr);
    // The host's value runs from 0 to 1 while the engine's is in its own units, so each is
    // compared only with its own earlier reading.
    const auto parameterBefore = parameter->getValue();

    const auto centre = knob->getLocalBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    knob->mouseDown (MouseAt (*knob, centre, left, centre));

    // Each step moves 4 pixels right and 8 up from the centre, so the tenth is at (40, -80), where
    // the button is then released. Every event is given the centre as the place of the press.
    for (int step = 1; step <= 10; ++step)
    {
        const auto at = centre + juce::Point<float> (4.0f * (float) step, -8.0f * (float) step);
        knob->mouseDrag (MouseAt (*knob, at, left, centre));
    }

    knob->mouseUp (MouseAt (*knob, centre + juce::Point<float> (40.0f, -80.0f), {}, centre));
    // Lets updates posted during the drag be delivered before the engine and the parameter are
    // read.
    TestSupport::PumpMessages (100);

    const auto after = ReadKnobs (*core->module);
    EXPECT_GT (after.values[attack], before.values[attack]) << "the engine's attack time follows the knob";
    // However far the drag goes, the value has to stay within the knob's range.
    EXPECT_LE (after.values[attack], spec.max);
    EXPECT_GT (parameter->getValue(), parameterBefore) << "the host's parameter follows the knob";

    // Turning one knob must leave the others at the very values they had, which would catch a
    // change sent to the wrong parameter.
    for (int i = 0; i < DemoEngineProbe::numKnobs; ++i)
        if (i != attack)
            EXPECT_DOUBLE_EQ (after.values[i], before.values[i]) << DemoEngineProbe::knobs[i].name;

    // The order matters: the window closes, the processor is told that its editor is going, and
    // the editor is destroyed while the processor it refers to still exists. The engine is removed
    // last, once no processor is using it.
    editor->removeFromDesktop();
    processor->editorBeingDeleted (editor.get());
    editor.reset();
    processor.reset();
    TestSupport::RemoveDemoEngine();
}
