// A host that saves its project from its own thread right after automation or a control surface
// moved a control: the save holds the value the engine was given, though the widget shows it only
// once the update queue's next tick has run on the message thread.
#include <gtest/gtest.h>

#include <thread>

#include "TestSupport.h"
#include "DemoEngineProbe.h"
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
}

TEST_F (ProcessorSaveThreads, ASaveRightAfterTheHostSetAParameterRestoresTheValueSet)
{
    struct Case
    {
        const char* name;
        int positions;   // 0 for a continuous control
    };

    const Case cases[] = {
        { DemoEngineProbe::controls[DemoEngineProbe::levelSlider].name, 0 },
        { DemoEngineProbe::knobs[3].name, 0 },
        { DemoEngineProbe::controls[DemoEngineProbe::waveSwitch].name, 3 },
    };

    auto restoring = TestSupport::CreateProcessor();
    ASSERT_NE (restoring->GetCore()->module, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* parameter = ParameterOf (*processor, c.name);
        auto* restored = ParameterOf (*restoring, c.name);
        ASSERT_NE (parameter, nullptr);
        ASSERT_NE (restored, nullptr);
        float value = 0.0f;

        for (int i = 0; i < 100; ++i)
        {
            // Each value differs from the one before, so a save of the old one cannot pass.
            value = c.positions > 0 ? (float) (i % c.positions) / (float) (c.positions - 1) : (float) (i + 1) / 101.0f;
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

// A host that restores from its own thread and then moves a control (automation right after a
// locate): the restore is in force when it returns, and the rest of it, which the message thread
// applies later, does not take the host's newer value back.
TEST_F (ProcessorSaveThreads, ARestoreFromAHostThreadIsInForceAtOnceAndAValueSetAfterItStays)
{
    const auto* name = DemoEngineProbe::controls[DemoEngineProbe::levelSlider].name;
    auto* parameter = ParameterOf (*processor, name);
    auto* control = processor->GetCore()->guiManager->GetContainer()->FindControlByName (name).get();
    ASSERT_NE (parameter, nullptr);

    parameter->setValue (0.25f);
    TestSupport::PumpMessages (100);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    parameter->setValue (1.0f);
    TestSupport::PumpMessages (100);
    ASSERT_NEAR (control->GetNormalizedValue(), 1.0, 1e-3);

    float restored = -1.0f;
    juce::MemoryBlock savedAfter;

    std::thread host ([&]
    {
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        restored = parameter->getValue();
        parameter->setValue (0.75f);
        processor->getStateInformation (savedAfter);
    });
    host.join();

    EXPECT_NEAR (restored, 0.25f, 1e-3) << "read as the restore returned";
    TestSupport::PumpMessages (300);
    EXPECT_NEAR (parameter->getValue(), 0.75f, 1e-3);
    EXPECT_NEAR (control->GetNormalizedValue(), 0.75, 1e-3);

    // Saved while the rest of the restore was still waiting: the host's newer value is in it.
    auto other = TestSupport::CreateProcessor();
    other->setStateInformation (savedAfter.getData(), (int) savedAfter.getSize());
    EXPECT_NEAR (ParameterOf (*other, name)->getValue(), 0.75f, 1e-3);
}
