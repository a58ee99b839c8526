// Host-automation parameters: registration in automation-index order, the placeholders' hand-over,
// refused indices, and values travelling between the host and the controls.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "gui/GuiTestControls.h"
#include "TestSupport.h"
#include "core/AutoParameter.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace AutoParameterTests
{
using namespace GuiTest;

namespace
{
/** Just a parameter list and its listeners. */
class ParameterProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "parameters"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** What the host hears. */
struct HostEar : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // Entries are kept in order of arrival and nothing is merged, so a test that compares the
        // whole list also notices a report that came twice.
        changes.push_back ({ index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The flag latches: once one notification carried a parameter-info change, a later one
        // without it does not clear it.
        infoChanged = infoChanged || details.parameterInfoChanged;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.push_back ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.push_back ("end " + juce::String (index)); }

    std::vector<std::pair<int, float>> changes;
    std::vector<juce::String> gestures;
    bool infoChanged = false;
};

// The fixture pairs a core with a bare processor, so the tests decide themselves when parameters
// are created and bound. Parameters belong to the processor and controls to the fixture, which
// lets a test delete a control and go on using its parameter.
class AutomationFixture : public ::testing::Test
{
protected:
    AutomationFixture() { core.CreateHost (9); }

    ~AutomationFixture() override
    {
        // Controls go before the parameters that point at them.
        controls.clear();
    }

    KxContainer& Panel() { return *core.guiManager->GetContainer(); }

    /** A registered control marked for automation through the host, as engines mark them. */
    TestControl& AddControl (const juce::String& name, int automationIndex, bool knobLike = false)
    {
        // The vector owns the controls through pointers, so the reference returned here stays
        // valid when later calls make the vector grow. It ends when the control is removed from
        // the vector.
        controls.push_back (std::make_unique<TestControl> (&core, knobLike));
        auto& control = *controls.back();
        control.SetName (name);
        control.SetDisplayName (name);
        Panel().RegisterControl (&control);
        core.host->SetControlAutomationIndex (control.GetControlId(), automationIndex);
        return control;
    }

    // Gives null for an index outside the list as well as for a parameter of another class,
    // because JUCE's array answers null out of range and the cast passes null on.
    AutoParameter* Parameter (int index) { return dynamic_cast<AutoParameter*> (processor.getParameters()[index]); }

    // Members are destroyed from the last to the first, so the processor with its parameters goes
    // before the core.
    KxCore core { nullptr };
    ParameterProcessor processor;
    std::vector<std::unique_ptr<TestControl>> controls;
};
}

// The three empty classes only give the tests separate suite names; the set-up is the same for all
// of them.
class AutomationBinding : public AutomationFixture {};
class AutomationValues : public AutomationFixture {};
class AutomationThreads : public AutomationFixture {};

TEST_F (AutomationBinding, ParametersFollowTheAutomationIndicesWithPlaceholdersInTheGaps)
{
    // Table order (by control id) differs from automation-index order.
    auto& drive = AddControl ("Drive", 4);
    auto& cutoff = AddControl ("Cutoff", 0);
    auto& reso = AddControl ("Reso", 1);
    AddControl ("Unmarked", -1);

    Panel().BindAutomationParameters (processor);

    // The highest index in use is 4, so the list runs from 0 to 4. Three entries belong to
    // controls, 2 and 3 are filled with placeholders, and the control marked -1 takes no place at
    // all.
    ASSERT_EQ (processor.getParameters().size(), 5);
    EXPECT_EQ (Parameter (0), cutoff.GetAutoParameter());
    EXPECT_EQ (Parameter (1), reso.GetAutoParameter());
    EXPECT_EQ (Parameter (4), drive.GetAutoParameter());
    EXPECT_EQ (Parameter (4)->getName (100), "Drive");

    for (int gap : { 2, 3 })
    {
        EXPECT_EQ (Parameter (gap)->getName (100), "") << gap;
        EXPECT_FALSE (Parameter (gap)->isMetaParameter()) << gap;
    }

    // Parameters are registered once per processor.
    AddControl ("Late", 5);
    // Index 5 would need a sixth parameter, so a size that is still five shows that the second
    // call added nothing.
    Panel().BindAutomationParameters (processor);
    EXPECT_EQ (processor.getParameters().size(), 5);
}

TEST_F (AutomationBinding, PlaceholdersAreHandedOverToTheControlsAndRenamed)
{
    Panel().CreatePlaceholderParameters (processor);
    // The second call must change nothing: the size checked next is 512, not 1024.
    Panel().CreatePlaceholderParameters (processor);
    ASSERT_EQ (processor.getParameters().size(), 512);

    for (auto* parameter : processor.getParameters())
    {
        EXPECT_EQ (parameter->getName (100), "");
        EXPECT_FALSE (parameter->isMetaParameter());
    }

    HostEar ear;
    // The listener joins after the placeholders exist, so what it hears comes from the controls
    // and the binding, not from the creation of the list.
    processor.addListener (&ear);

    auto& cutoff = AddControl ("Cutoff", 0, true);
    auto& drive = AddControl ("Drive", 4, true);
    auto* ownOfCutoff = cutoff.GetAutoParameter();
    ASSERT_NE (ownOfCutoff, nullptr);
    EXPECT_EQ (ownOfCutoff->getParameterIndex(), -1) << "the control's own parameter is not registered";

    Panel().BindAutomationParameters (processor);
    // The listener is a local object and the processor outlives it, so it has to be taken off
    // before the test ends.
    processor.removeListener (&ear);

    EXPECT_EQ (processor.getParameters().size(), 512) << "the host keeps the same indices";
    EXPECT_TRUE (ear.infoChanged) << "the host is told the names changed";
    // The whole list is emptied, not only the two entries that found a control. The other 510 stay
    // registered with the processor as nameless parameters.
    EXPECT_TRUE (Panel().GetPlaceholderParameters().isEmpty());

    // Binding swapped the control's pointer: it held a parameter with index -1 before and now
    // holds the registered one at index 0. A pointer fetched before binding, such as ownOfCutoff,
    // is therefore no longer the control's parameter.
    EXPECT_EQ (cutoff.GetAutoParameter(), Parameter (0));
    EXPECT_EQ (drive.GetAutoParameter(), Parameter (4));
    EXPECT_EQ (Parameter (0)->getName (100), "Cutoff");
    EXPECT_EQ (Parameter (4)->getName (100), "Drive");
    EXPECT_TRUE (Parameter (4)->isMetaParameter());
    EXPECT_EQ (Parameter (2)->getName (100), "");
    EXPECT_FALSE (Parameter (2)->isMetaParameter());

    Parameter (4)->setValue (0.75f);
    // No tick is needed here, since the value is set on the test's own thread. 0.75 is exact in a
    // float, so the text can be written out literally.
    EXPECT_EQ (drive.applied.back(), "normalized 0.75") << "the placeholder drives its new control";
}

TEST_F (AutomationBinding, RefusesIndicesOf512AndMoreAndSecondControlsOnATakenIndex)
{
    for (bool withPlaceholders : { false, true })
    {
        SCOPED_TRACE (withPlaceholders ? "with placeholders" : "without placeholders");
        // Each pass needs its own processor, because parameters are registered only once per
        // processor and a second binding to the same one would add nothing.
        ParameterProcessor fresh;
        controls.clear();

        if (withPlaceholders)
            Panel().CreatePlaceholderParameters (fresh);

        auto& first = AddControl ("First", 0);
        auto& second = AddControl ("Second", 0);
        // 512 is the first index past the end, as the highest valid one is 511.
        auto& far = AddControl ("Far", 512);
        auto& farther = AddControl ("Farther", 100000);

        // The logger has to be in place before binding, which is when the refusals are reported.
        TestSupport::CapturingLogger log;
        Panel().BindAutomationParameters (fresh);

        // A refused index must not stretch the list: without placeholders only index 0 counts and
        // the size is 1, not 513 or 100001. With placeholders it stays at 512.
        EXPECT_EQ (fresh.getParameters().size(), withPlaceholders ? 512 : 1);
        // Of two controls with the same index, the one added first keeps it.
        EXPECT_EQ (first.GetAutoParameter(), fresh.getParameters()[0]);

        for (auto* refused : { &second, &far, &farther })
            EXPECT_FALSE (refused->HasAutomationParameter()) << refused->GetName();

        EXPECT_TRUE (log.Contains ("Automation index 0 of control \"Second\" is already taken by control \"First\"; it gets no host parameter"));
        EXPECT_TRUE (log.Contains ("Automation index 512 of control \"Far\" is above the highest (511); it gets no host parameter"));
        EXPECT_TRUE (log.Contains ("Automation index 100000 of control \"Farther\" is above the highest (511); it gets no host parameter"));

        // The processor of this pass ends with the loop body, while the controls would live on in
        // the fixture. They are cleared first so that none of them outlives the parameter it
        // points at.
        controls.clear();
    }
}

TEST_F (AutomationBinding, StartUpWithoutAnEngineRegisters512Placeholders)
{
    // The engine has to be gone before the processor is created, as the test looks at the state
    // that creation leaves behind.
    TestSupport::RemoveDemoEngine();
    auto plugin = TestSupport::CreateProcessor();

    ASSERT_EQ (plugin->getParameters().size(), 512);
    // With no engine there are no controls to bind, so the placeholders are still waiting in the
    // container's list instead of having been handed over.
    EXPECT_EQ (plugin->GetCore()->guiManager->GetContainer()->GetPlaceholderParameters().size(), 512);
    EXPECT_EQ (plugin->getParameters()[511]->getName (100), "");
}

TEST_F (AutomationBinding, TheApplicationOnlyStoresTheIndex)
{
    // Must exist before the control is added. Elsewhere in these tests marking a control already
    // gives it a parameter of its own; while this object lives, the same call stores the index and
    // creates none.
    const TestSupport::ScopedApplication application;
    auto& control = AddControl ("Cutoff", 3);

    EXPECT_EQ (control.GetAutomationIndex(), 3);
    EXPECT_FALSE (control.HasAutomationParameter());
}

//==============================================================================
TEST_F (AutomationValues, ButtonsTakeOnOrOffAndARepeatedValueReachesTheControlOnce)
{
    auto& button = AddControl ("Button", 0);
    button.typeName = "button";
    Panel().BindAutomationParameters (processor);
    auto* parameter = Parameter (0);
    parameter->SetControl (&button);   // the flag is read when binding; the type was set after

    // The applied list is the control's whole history up to that case, not just the newest entry,
    // so a case that expects the same list as the one before it expects no further call.
    struct Case { float sent, stored; std::vector<juce::String> applied; };
    // The switch point is 0.5 and belongs to the upper side: 0.49 is stored as 0 and 0.5 as 1. The
    // last two cases send 0.5 and 0.9, which both become the 1 already held, so the history stays
    // at three entries.
    const Case cases[] = {
        { 1.0f, 1.0f, { "normalized 1" } },
        { 0.49f, 0.0f, { "normalized 1", "normalized 0" } },
        { 0.5f, 1.0f, { "normalized 1", "normalized 0", "normalized 1" } },
        { 0.5f, 1.0f, { "normalized 1", "normalized 0", "normalized 1" } },
        { 0.9f, 1.0f, { "normalized 1", "normalized 0", "normalized 1" } },
    };

    for (const auto& c : cases)
    {
        parameter->setValue (c.sent);
        EXPECT_EQ (parameter->getValue(), c.stored) << c.sent;
        EXPECT_EQ (button.applied, c.applied) << c.sent;
    }
}

TEST_F (AutomationValues, NamesCombineAndAreCut)
{
    struct Case { const char* name; const char* secondary; int maximum; const char* expected; };
    // The second name is added in brackets only if it is neither empty nor equal to the first. The
    // cut comes after that and counts characters of the combined text, so a maximum of 3 leaves
    // "Cut"; zero and negative maxima leave nothing.
    const Case cases[] = {
        { "Cutoff", "Filter", 100, "Cutoff (Filter)" },
        { "Cutoff", "Cutoff", 100, "Cutoff" },
        { "Cutoff", "", 100, "Cutoff" },
        { "Cutoff", "Filter", 3, "Cut" },
        { "Cutoff", "Filter", 0, "" },
        { "Cutoff", "Filter", -1, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AutoParameter (c.name, c.secondary, nullptr).getName (c.maximum), c.expected) << c.name << "/" << c.secondary << "/" << c.maximum;
}

TEST_F (AutomationValues, UnboundParametersKeepTheirValueAndAnswerDefaults)
{
    auto& control = AddControl ("Cutoff", 0);
    control.defaultValue = 0.25;
    Panel().BindAutomationParameters (processor);
    auto* parameter = Parameter (0);

    EXPECT_EQ (parameter->getDefaultValue(), 0.25f);
    // This is the largest int, the number JUCE uses for a parameter without distinct steps.
    EXPECT_EQ (parameter->getNumSteps(), 0x7fffffff) << "a continuous control";

    // The parameter belongs to the processor and survives this. From here on it has no control to
    // ask: the default falls from 0.25 to 0, while the value and the name come from what the
    // parameter holds itself.
    controls.clear();   // the engine went: its controls with it

    EXPECT_FALSE (parameter->isMetaParameter());
    EXPECT_EQ (parameter->getDefaultValue(), 0.0f);
    parameter->setValue (0.4f);
    EXPECT_EQ (parameter->getValue(), 0.4f);
    EXPECT_EQ (parameter->getName (100), "Cutoff");
}

TEST_F (AutomationValues, ControlChangesReachTheHostOnlyWhenTheValueMoved)
{
    auto& control = AddControl ("Cutoff", 0);
    Panel().BindAutomationParameters (processor);
    HostEar ear;
    processor.addListener (&ear);

    control.SetNormalizedValue (0.5, true, false, false);
    // The first call finds the parameter at another value and reports 0.5; the second finds 0.5
    // already there and stays silent. The values used in this test are exact in binary, so floats
    // can be compared for equality.
    control.NotifyHost();
    control.NotifyHost();
    EXPECT_EQ (ear.changes, (std::vector<std::pair<int, float>> { { 0, 0.5f } }));

    // With a gesture around it; an unchanged value opens none.
    control.SetNormalizedValue (0.25, true, false, false);
    control.SendValueToHost (true);
    control.SendValueToHost (true);
    EXPECT_EQ (ear.gestures, (std::vector<juce::String> { "begin 0", "end 0" }));
    EXPECT_EQ (Parameter (0)->getValue(), 0.25f);

    // The engine moving the control silently: the parameter holds the value, the host hears nothing.
    ear.changes.clear();
    core.host->SetControlValue (control.GetControlId(), 0.125, false);
    EXPECT_EQ (Parameter (0)->getValue(), 0.125f);
    EXPECT_TRUE (ear.changes.empty());

    // Off the message thread the report waits for the update queue.
    control.SetNormalizedValue (0.875, true, false, false);
    OnOtherThread ([&] { control.NotifyHost(); });
    EXPECT_TRUE (ear.changes.empty());
    Tick();
    EXPECT_EQ (ear.changes, (std::vector<std::pair<int, float>> { { 0, 0.875f } }));

    // The second end has no open gesture to close and must be ignored. The total of four is the
    // pair from SendValueToHost above plus one begin and one end from here.
    control.BeginParameterGesture();
    control.EndParameterGesture();
    control.EndParameterGesture();
    EXPECT_EQ (ear.gestures.size(), 4u) << "one begin, one end";

    processor.removeListener (&ear);
}

TEST_F (AutomationValues, AHostValueFromAnotherThreadReachesTheEngineAtOnceAndTheWidgetAtTheNextTick)
{
    auto& knob = AddControl ("Cutoff", 0, true);
    FakeModuleControl record;
    knob.moduleControl = &record;
    Panel().BindAutomationParameters (processor);

    std::thread::id hostThread;
    // The results are read right after this call without any lock, so the test relies on the other
    // thread having finished by the time it returns.
    OnOtherThread ([&]
    {
        hostThread = std::this_thread::get_id();
        Parameter (0)->setValue (0.3f);
    });

    const auto calls = record.GetValueCalls();
    ASSERT_EQ (calls.size(), 1u) << "the engine heard it on the host's thread";
    EXPECT_FLOAT_EQ ((float) calls[0].value, 0.3f);
    EXPECT_EQ (calls[0].thread, hostThread);
    EXPECT_TRUE (knob.applied.empty()) << "the widget waits for the message thread";

    Tick();
    ASSERT_FALSE (knob.applied.empty());
    // 0.3 is not exact in a float, and widening it to double shows the difference. The expected
    // text is therefore built from the same conversion instead of being written as "0.3".
    EXPECT_EQ (knob.applied.back(), "normalized " + juce::String ((double) 0.3f));
    // Still the one call from the host's thread. A second one would mean that the delayed widget
    // update had gone back to the engine.
    EXPECT_EQ (record.GetValueCalls().size(), 1u) << "the widget update does not tell the engine again";
    // The record is a local object and dies before the fixture's control does, so the control must
    // let go of it first.
    knob.moduleControl = nullptr;
}

//==============================================================================
TEST_F (AutomationThreads, HostSetsParametersWhileTheMessageThreadTicksAndDeletesControls)
{
    auto& kept = AddControl ("Kept", 0, true);
    AddControl ("Deleted", 1, true);
    Panel().BindAutomationParameters (processor);
    auto* keptParameter = Parameter (0);
    // Both pointers are fetched before the thread starts and stay valid throughout, because the
    // processor owns the parameters. Only the control behind the second one goes away.
    auto* deletedParameter = Parameter (1);

    std::atomic<bool> stop { false };
    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // The loop sends hundredths from 0 to 0.99, so the 0.995 sent after it is always a
            // change and cannot be dropped as a repeated value.
            keptParameter->setValue ((float) (i % 100) / 100.0f);
            deletedParameter->setValue ((float) (i % 50) / 50.0f);
            (void) deletedParameter->isMetaParameter();
            (void) keptParameter->getName (64);
        }

        // A value none of the loop's: it cannot be the one already held.
        keptParameter->setValue (0.995f);
    });

    for (int i = 0; i < 200; ++i)
    {
        Tick();
        // Reports in the other direction while the host thread is writing, so both paths to the
        // same parameter run at once.
        kept.NotifyHost();

        // Halfway through, the control added last, "Deleted", is destroyed while the host thread
        // keeps setting and querying its parameter.
        if (i == 100)
            controls.pop_back();
    }

    // The order matters: the thread sends its final value only after it has seen the flag, join
    // makes sure that this has happened, and the last tick then brings the value to the control.
    stop = true;
    host.join();
    Tick();

    EXPECT_EQ (kept.applied.back(), "normalized " + juce::String ((double) 0.995f));
    EXPECT_FALSE (deletedParameter->isMetaParameter());
}
}
