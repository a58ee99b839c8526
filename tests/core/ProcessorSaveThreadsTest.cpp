// A host that saves its project from its own thread right after automation or a control surface
// moved a control: the save holds the value the engine was given, though the widget shows it only
// once the update queue's next tick has run on the message thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "UserInput.h"
#include "controls/DemoEditor.h"
#include "DemoDisplays.h"
#include "DemoEngineProbe.h"
#include "KxHost.h"
#include "KxModule.h"
#include "controls/KxLabel.h"
#include "controls/KxToggle.h"
#include "core/AutoParameter.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

namespace
{
using ProcessorSaveThreads = TestSupport::EngineTest;

AutoParameter* ParameterOf (KxpluginAudioProcessor& processor, const char* name)
{
    auto* control = processor.GetCore()->guiManager->GetContainer()->FindControlByName (name).get();
    return control != nullptr ? control->GetAutoParameter() : nullptr;
}

/** The slider, a knob and the switch: the controls whose values a host thread puts in force. */
struct ValueCase
{
    const char* name;
    int positions;   // 0 for a continuous control
};

const ValueCase valueCases[] = {
    { DemoEngineProbe::controls[DemoEngineProbe::levelSlider].name, 0 },
    { DemoEngineProbe::knobs[3].name, 0 },
    { DemoEngineProbe::controls[DemoEngineProbe::waveSwitch].name, 3 },
};

/** The value of round i: each differs from the one before, so a save of the old one cannot pass. */
float ValueOfRound (const ValueCase& c, int i)
{
    return c.positions > 0 ? (float) (i % c.positions) / (float) (c.positions - 1) : (float) (i % 100 + 1) / 101.0f;
}

int TransposeLabelOf (KxpluginAudioProcessor& processor)
{
    DemoDisplaysProbe::DisplayState state {};
    processor.GetCore()->module->Dispatch (nullptr, DemoDisplaysProbe::readDisplays, 0.0, 0, 0, 0, &state);
    return state.transposeId;
}

/** The instance saved with the parameter at one value, then the parameter at another, which the
    widget shows. */
juce::MemoryBlock SaveAtThenSet (KxpluginAudioProcessor& processor, AutoParameter& parameter, KxComponent& control, float saved,
                                 float now)
{
    parameter.setValue (saved);
    TestSupport::PumpMessages (100);
    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    parameter.setValue (now);
    TestSupport::PumpMessages (100);
    EXPECT_NEAR (control.GetNormalizedValue(), now, 1e-3);
    return bytes;
}

KxLabel* LabelOf (KxpluginAudioProcessor& processor, int id)
{
    return dynamic_cast<KxLabel*> (processor.GetCore()->guiManager->GetContainer()->FindControlById (id).get());
}
}

TEST_F (ProcessorSaveThreads, ASaveRightAfterTheHostSetAParameterRestoresTheValueSet)
{
    auto restoring = TestSupport::CreateProcessor();
    ASSERT_NE (restoring->GetCore()->module, nullptr);

    for (const auto& c : valueCases)
    {
        SCOPED_TRACE (c.name);
        auto* parameter = ParameterOf (*processor, c.name);
        auto* restored = ParameterOf (*restoring, c.name);
        ASSERT_NE (parameter, nullptr);
        ASSERT_NE (restored, nullptr);
        float value = 0.0f;

        for (int i = 0; i < 100; ++i)
        {
            value = ValueOfRound (c, i);
            juce::MemoryBlock saved;

            // The message thread waits here and runs no update queue meanwhile.
            std::thread host ([&]
            {
                parameter->setValue (value);
                processor->getStateInformation (saved);
            });
            host.join();

            restoring->setStateInformation (saved.getData(), (int) saved.getSize());
            ASSERT_NEAR (restored->getValue(), value, 1e-3) << "save " << i;
        }

        // Once the widget has caught up, the message thread saves the same value.
        TestSupport::PumpMessages (100);
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        restoring->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_NEAR (restored->getValue(), value, 1e-3);
        EXPECT_NEAR (parameter->getValue(), value, 1e-3);
    }
}

// The same while the message thread runs: its update ticks show the widgets the values set as
// the host goes on setting, saving and restoring from its own thread, as a renderer does. A save
// or a read made while a tick is showing a value holds the value set, never the one shown before.
TEST_F (ProcessorSaveThreads, ASaveRightAfterTheHostSetAParameterHoldsItWhileTheWidgetCatchesUp)
{
    auto restoring = TestSupport::CreateProcessor();
    ASSERT_NE (restoring->GetCore()->module, nullptr);

    for (const auto& c : valueCases)
    {
        SCOPED_TRACE (c.name);
        auto* parameter = ParameterOf (*processor, c.name);
        auto* restored = ParameterOf (*restoring, c.name);
        ASSERT_NE (parameter, nullptr);
        ASSERT_NE (restored, nullptr);

        std::atomic<bool> done { false };
        std::atomic<int> wrongSaves { 0 }, wrongReads { 0 };
        std::string first;

        std::thread host ([&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                const float value = ValueOfRound (c, i);
                juce::MemoryBlock saved;
                parameter->setValue (value);
                processor->getStateInformation (saved);
                const float readBack = parameter->getValue();
                restoring->setStateInformation (saved.getData(), (int) saved.getSize());
                const float read = restored->getValue();

                if (std::abs (readBack - value) > 1e-3f && wrongReads++ == 0)
                    first = "round " + std::to_string (i) + ": set " + std::to_string (value) + ", read " + std::to_string (readBack);

                if (std::abs (read - value) > 1e-3f && wrongSaves++ == 0 && first.empty())
                    first = "round " + std::to_string (i) + ": set " + std::to_string (value) + ", restored " + std::to_string (read);
            }

            done = true;
        });

        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        host.join();
        EXPECT_EQ (wrongReads.load(), 0) << first;
        EXPECT_EQ (wrongSaves.load(), 0) << first;
    }
}

// The octave toggle's host parameter, and the transpose label's text as an engine sets it on the
// host's thread (from inside a block): the save right after holds the state, though the widgets
// show it only at the update queue's next tick.
TEST_F (ProcessorSaveThreads, ASaveRightAfterAHostThreadSetAToggleOrALabelRestoresThatState)
{
    const auto* toggleName = DemoEngineProbe::controls[DemoEngineProbe::octaveToggle].name;
    auto* toggle = ParameterOf (*processor, toggleName);
    const int labelId = TransposeLabelOf (*processor);
    ASSERT_NE (toggle, nullptr);
    ASSERT_NE (LabelOf (*processor, labelId), nullptr);

    auto restoring = TestSupport::CreateProcessor();
    ASSERT_NE (restoring->GetCore()->module, nullptr);
    auto* restoredToggle = ParameterOf (*restoring, toggleName);
    auto* restoredLabel = LabelOf (*restoring, TransposeLabelOf (*restoring));
    ASSERT_NE (restoredToggle, nullptr);
    ASSERT_NE (restoredLabel, nullptr);

    juce::String text;

    for (int i = 0; i < 100; ++i)
    {
        // Each state differs from the one before, so a save of the old one cannot pass.
        const float on = (float) ((i + 1) % 2);
        text = juce::String (i % 49 - 24);
        juce::MemoryBlock saved;

        // The message thread waits here and runs no update queue meanwhile.
        std::thread host ([&]
        {
            toggle->setValue (on);
            processor->GetCore()->host->SetLabelText (labelId, text.toRawUTF8());
            processor->getStateInformation (saved);
        });
        host.join();
        EXPECT_EQ (TestSupport::ReadEngineControl (*processor, DemoEngineProbe::octaveToggle), on) << "played at " << i;

        restoring->setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_EQ (restoredToggle->getValue(), on) << "save " << i;
        ASSERT_EQ (TestSupport::ReadEngineControl (*restoring, DemoEngineProbe::octaveToggle), on) << "save " << i;
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return restoredLabel->getText() == text; }))
            << "save " << i << ": " << restoredLabel->getText() << " for " << text;
    }

    // Once the widgets have caught up, the message thread saves the same state.
    TestSupport::PumpMessages (100);
    auto* toggleWidget = dynamic_cast<KxToggle*> (processor->GetCore()->guiManager->GetContainer()->FindControlByName (toggleName).get());
    ASSERT_NE (toggleWidget, nullptr);
    EXPECT_FALSE (toggleWidget->IsOn());
    EXPECT_EQ (LabelOf (*processor, labelId)->getText(), text);

    juce::MemoryBlock saved;
    toggle->setValue (1.0f);
    processor->getStateInformation (saved);
    restoring->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restoredToggle->getValue(), 1.0f);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return restoredLabel->getText() == text; }));
}

// The pointer passes over the toggle between the host's automation and the queue's tick: the
// widget's own change of look does not put its old state back in force.
TEST (ProcessorSaveThreadsWithEditor, AToggleHoveredBeforeItShowsTheHostsStateStillSavesThatState)
{
    ControlTest::DemoEditor demo;
    ASSERT_TRUE (demo.IsOpen());
    const auto* name = DemoEngineProbe::controls[DemoEngineProbe::octaveToggle].name;
    auto* toggle = dynamic_cast<KxToggle*> (demo.Core().guiManager->GetContainer()->FindControlByName (name).get());
    auto* parameter = ParameterOf (*demo.processor, name);
    ASSERT_NE (toggle, nullptr);
    ASSERT_NE (parameter, nullptr);
    ASSERT_TRUE (toggle->isShowing());

    const auto centre = toggle->localPointToGlobal (toggle->getLocalBounds().getCentre()) - demo.editor->getScreenPosition();
    const auto away = centre + juce::Point<int> (0, 3 * toggle->getHeight());
    auto restoring = TestSupport::CreateProcessor();
    auto* restored = ParameterOf (*restoring, name);
    ASSERT_NE (restored, nullptr);

    for (const float on : { 1.0f, 0.0f, 1.0f })
    {
        juce::MemoryBlock saved;
        TestSupport::SendMouse (*demo.editor, away.toFloat(), {});
        std::thread automation ([&] { parameter->setValue (on); });
        automation.join();

        TestSupport::SendMouse (*demo.editor, centre.toFloat(), {});
        ASSERT_TRUE (toggle->isOver());
        ASSERT_NE (toggle->IsOn(), on == 1.0f) << "the widget has not caught up yet";

        std::thread host ([&] { demo.processor->getStateInformation (saved); });
        host.join();
        restoring->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (restored->getValue(), on);

        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return toggle->IsOn() == (on == 1.0f); }));
    }

    // A host restores the state the toggle shows already, and then the user switches it: the
    // user's state is the one in force.
    juce::MemoryBlock same;
    demo.processor->getStateInformation (same);
    std::thread host ([&] { demo.processor->setStateInformation (same.getData(), (int) same.getSize()); });
    host.join();
    TestSupport::PumpMessages (300);
    ASSERT_TRUE (toggle->IsOn());

    UserInput::Click (*toggle);
    ASSERT_FALSE (toggle->IsOn());
    EXPECT_EQ (parameter->getValue(), 0.0f);
    juce::MemoryBlock saved;
    std::thread saving ([&] { demo.processor->getStateInformation (saved); });
    saving.join();
    restoring->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored->getValue(), 0.0f);
}

// Host automation of a control its engine disabled is ignored, from whichever thread it comes:
// the engine, the widget and a save all keep the value the control had.
TEST_F (ProcessorSaveThreads, AutomationOfADisabledControlIsIgnoredOnAHostThread)
{
    auto restoring = TestSupport::CreateProcessor();

    for (const auto which : { DemoEngineProbe::levelSlider, DemoEngineProbe::waveSwitch, DemoEngineProbe::octaveToggle })
    {
        const auto* name = DemoEngineProbe::controls[which].name;
        SCOPED_TRACE (name);
        auto* control = processor->GetCore()->guiManager->GetContainer()->FindControlByName (name).get();
        auto* parameter = ParameterOf (*processor, name);
        ASSERT_NE (control, nullptr);
        ASSERT_NE (parameter, nullptr);

        const double value = control->GetValue();
        const float forHost = parameter->getValue();
        const double engineValue = TestSupport::ReadEngineControl (*processor, which);
        control->GetComponent()->setEnabled (false);

        std::thread automation ([&] { parameter->setValue (forHost > 0.5f ? 0.0f : 1.0f); });
        automation.join();

        EXPECT_EQ (TestSupport::ReadEngineControl (*processor, which), engineValue) << "the engine";
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        TestSupport::PumpMessages (100);
        EXPECT_EQ (control->GetValue(), value) << "the widget";

        restoring->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (ParameterOf (*restoring, name)->getValue(), forHost) << "the save";
        control->GetComponent()->setEnabled (true);
    }
}

// A host restores from its own thread a state that leaves a switch or a toggle as it is, and the
// user switches it before the update queue's tick shows the restore: the user's state, the later
// one, stays on the widget, in the engine and in the next save, though the tick follows.
TEST (ProcessorSaveThreadsWithEditor, AControlTheUserSwitchesBeforeARestoreShowsKeepsTheUsersState)
{
    ControlTest::DemoEditor demo;
    ASSERT_TRUE (demo.IsOpen());
    auto restoring = TestSupport::CreateProcessor();

    for (const auto which : { DemoEngineProbe::octaveToggle, DemoEngineProbe::waveSwitch })
    {
        const auto* name = DemoEngineProbe::controls[which].name;
        SCOPED_TRACE (name);
        auto* control = demo.Core().guiManager->GetContainer()->FindControlByName (name).get();
        auto* parameter = ParameterOf (*demo.processor, name);
        auto* restored = ParameterOf (*restoring, name);
        ASSERT_NE (control, nullptr);
        ASSERT_NE (parameter, nullptr);
        ASSERT_NE (restored, nullptr);
        ASSERT_TRUE (control->GetComponent()->isShowing());
        TestSupport::PumpMessages (100);

        juce::MemoryBlock same;
        demo.processor->getStateInformation (same);
        const double before = control->GetValue();
        std::thread host ([&] { demo.processor->setStateInformation (same.getData(), (int) same.getSize()); });
        host.join();

        // No message runs between the restore and the click.
        auto& widget = *control->GetComponent();
        const auto at = demo.editor->getLocalPoint (&widget, widget.getLocalBounds().getCentre()).toFloat();
        TestSupport::ClickInWindow (*demo.editor, at, juce::ModifierKeys::leftButtonModifier);
        const double chosen = control->GetValue();
        ASSERT_NE (chosen, before) << "the click switches it";
        const float chosenForHost = parameter->getValue();

        TestSupport::PumpMessages (300);
        EXPECT_EQ (control->GetValue(), chosen) << "the widget";
        EXPECT_EQ (TestSupport::ReadEngineControl (*demo.processor, which), chosen) << "the engine";
        juce::MemoryBlock saved;
        std::thread saving ([&] { demo.processor->getStateInformation (saved); });
        saving.join();
        restoring->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (restored->getValue(), chosenForHost) << "the save";
    }
}

// A host that restores from its own thread and then moves a control (automation right after a
// locate): the restore is in force when it returns, for the engine and the host parameter alike,
// and the rest of it, which the message thread applies later, does not take the host's newer
// value back.
TEST_F (ProcessorSaveThreads, ARestoreFromAHostThreadIsInForceAtOnceAndAValueSetAfterItStays)
{
    struct Case
    {
        DemoEngineProbe::Control which;
        float saved, before, after;   // the state saved, the one in force at the restore, the one set after it
    };

    const Case cases[] = {
        { DemoEngineProbe::levelSlider, 0.25f, 1.0f, 0.75f },
        { DemoEngineProbe::octaveToggle, 1.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto* name = DemoEngineProbe::controls[c.which].name;
        SCOPED_TRACE (name);
        auto* parameter = ParameterOf (*processor, name);
        auto* control = processor->GetCore()->guiManager->GetContainer()->FindControlByName (name).get();
        ASSERT_NE (parameter, nullptr);
        ASSERT_NE (control, nullptr);
        const auto saved = SaveAtThenSet (*processor, *parameter, *control, c.saved, c.before);

        float restored = -1.0f;
        double played = -1.0;
        juce::MemoryBlock savedAfter;

        std::thread host ([&]
        {
            processor->setStateInformation (saved.getData(), (int) saved.getSize());
            restored = parameter->getValue();
            played = TestSupport::ReadEngineControl (*processor, c.which);
            parameter->setValue (c.after);
            processor->getStateInformation (savedAfter);
        });
        host.join();

        EXPECT_NEAR (restored, c.saved, 1e-3) << "read as the restore returned";
        EXPECT_NEAR (played, c.saved, 1e-3) << "played as the restore returned";
        TestSupport::PumpMessages (300);
        EXPECT_NEAR (parameter->getValue(), c.after, 1e-3);
        EXPECT_NEAR (control->GetNormalizedValue(), c.after, 1e-3);
        EXPECT_NEAR (TestSupport::ReadEngineControl (*processor, c.which), c.after, 1e-3);

        // Saved while the rest of the restore was still waiting: the host's newer value is in it.
        auto other = TestSupport::CreateProcessor();
        other->setStateInformation (savedAfter.getData(), (int) savedAfter.getSize());
        EXPECT_NEAR (ParameterOf (*other, name)->getValue(), c.after, 1e-3);
    }
}

// A restore is not automation: a control its engine disabled takes the saved value too, from a
// restore on the message thread or on a host thread, in the engine, for the host and in the next
// save, and its widget shows it.
TEST_F (ProcessorSaveThreads, ARestoreGivesADisabledControlItsSavedValueOnEveryThread)
{
    struct Case
    {
        const char* name;
        int engineControl;   // a DemoEngineProbe::Control, or -1 for the knob
        float saved, other;
    };

    const Case cases[] = {
        { DemoEngineProbe::controls[DemoEngineProbe::levelSlider].name, DemoEngineProbe::levelSlider, 0.25f, 1.0f },
        { DemoEngineProbe::controls[DemoEngineProbe::waveSwitch].name, DemoEngineProbe::waveSwitch, 1.0f, 0.0f },
        { DemoEngineProbe::knobs[DemoEngineProbe::releaseKnob].name, -1, 0.75f, 0.125f },
        { DemoEngineProbe::controls[DemoEngineProbe::octaveToggle].name, DemoEngineProbe::octaveToggle, 1.0f, 0.0f },
    };

    auto restoring = TestSupport::CreateProcessor();

    for (const bool fromHostThread : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (fromHostThread ? " from a host thread" : " from the message thread"));
            auto* control = processor->GetCore()->guiManager->GetContainer()->FindControlByName (c.name).get();
            auto* parameter = ParameterOf (*processor, c.name);
            ASSERT_NE (control, nullptr);
            ASSERT_NE (parameter, nullptr);

            const auto saved = SaveAtThenSet (*processor, *parameter, *control, c.saved, c.other);
            control->GetComponent()->setEnabled (false);

            if (fromHostThread)
            {
                std::thread host ([&] { processor->setStateInformation (saved.getData(), (int) saved.getSize()); });
                host.join();
            }
            else
            {
                processor->setStateInformation (saved.getData(), (int) saved.getSize());
            }

            EXPECT_NEAR (parameter->getValue(), c.saved, 1e-3) << "the host";
            ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return std::abs (control->GetNormalizedValue() - c.saved) < 1e-3; }))
                << "the widget shows " << control->GetNormalizedValue();

            if (c.engineControl >= 0)
                EXPECT_NEAR (TestSupport::ReadEngineControl (*processor, (DemoEngineProbe::Control) c.engineControl), control->GetValue(), 1e-6)
                    << "the engine";

            juce::MemoryBlock next;
            processor->getStateInformation (next);
            restoring->setStateInformation (next.getData(), (int) next.getSize());
            EXPECT_NEAR (ParameterOf (*restoring, c.name)->getValue(), c.saved, 1e-3) << "the next save";
            control->GetComponent()->setEnabled (true);
        }
}
