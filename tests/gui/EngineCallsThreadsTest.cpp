// An engine thread that calls the host's control functions flat out, with no pause between the
// calls, while cables are patched and the host closes and opens the editor again and again: the
// message loop keeps turning, so every reopening comes up and every patch reaches the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DemoArtwork.h"
#include "DemoEngineProbe.h"
#include "EditorFixture.h"
#include "HangGuard.h"
#include "KxHost.h"
#include "KxModule.h"
#include "controls/CableMgr.h"
#include "gui/KxContainer.h"
#include "helpers/RecordingEngine.h"

namespace
{
using namespace DemoEngineProbe;

class EngineCallsThreads : public GuiTest::EditorTest
{
protected:
    KxHost& Host() { return *processor->GetCore()->host; }
    CableMgr& Cables() { return *GetCableMgr (processor->GetCore()); }

    JackState Jacks()
    {
        JackState state {};
        EXPECT_EQ (processor->GetCore()->module->Dispatch (nullptr, readJacks, 0.0, 0, 0, 0, &state), 1);
        return state;
    }

    /** Opens the editor in a window on the display, as a host shows it. */
    bool ShowEditor()
    {
        auto& shown = OpenEditor();
        shown.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        shown.setVisible (true);
        return TestSupport::PumpMessagesUntil ([&shown] { return shown.isShowing(); }, hangMs);
    }

    void HideEditor()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();

        CloseEditor();
    }

    static constexpr int hangMs = TestSupport::HangGuard::defaultBoundSeconds * 1000;

    // Made before the fixture's processor, so its panel has a cable layer.
    TestSupport::ScopedCablesFeature cablesOn;
};

/** What the engine thread's message-thread calls work on: the knob it makes there and the one it
    made before, which it deletes from its own thread. */
struct EngineThreadControls
{
    KxHost* host = nullptr;
    RecordingEngine::RecordingControl records[2] { RecordingEngine::RecordingControl ("busy knob a"),
                                                   RecordingEngine::RecordingControl ("busy knob b") };
    int made = 0;
    int knob = 0;   // the engine thread's own

    static void* MakeKnob (void* userData)
    {
        auto& self = *static_cast<EngineThreadControls*> (userData);
        auto& record = self.records[self.made++ % 2];
        return reinterpret_cast<void*> ((juce::pointer_sized_int) self.host->CreateKnob (&record, 0.0, 1.0, 0.5));
    }
};
}

TEST_F (EngineCallsThreads, AnEngineThreadCallingWithoutPauseLetsTheEditorReopenAndCablesBePatched)
{
    ASSERT_NE (GetCableMgr (processor->GetCore()), nullptr);
    const auto jacks = Jacks();

    EngineThreadControls controls;
    controls.host = &Host();
    controls.knob = Host().CreateKnob (&controls.records[controls.made++], 0.0, 1.0, 0.5);
    ASSERT_NE (controls.knob, 0);

    std::atomic<bool> stop { false }, finished { false };
    std::atomic<long> calls { 0 };
    std::atomic<int> knobsMade { 0 };

    std::thread engine ([&]
    {
        auto& host = *controls.host;

        for (long call = 0; ! stop.load(); ++call)
        {
            const int knob = controls.knob;
            const bool odd = (call & 1) != 0;

            switch (call % 50)
            {
                case 0:
                {
                    // Now and then the engine needs the message thread: a new knob, and the old one goes.
                    const auto made = (int) reinterpret_cast<juce::pointer_sized_int> (host.CallOnMessageThread (&EngineThreadControls::MakeKnob, &controls));

                    if (made != 0)
                    {
                        host.DeleteControl (knob);
                        controls.knob = made;
                        ++knobsMade;
                    }

                    break;
                }
                case 1: case 8: case 15: case 22: case 29: case 36: case 43: host.SetControlValue (knob, odd ? 0.25 : 0.75, (call & 2) != 0); break;
                case 2: case 9: case 16: case 23: case 30: case 37: case 44: host.SetControlVisible (knob, odd); break;
                case 3: case 10: case 17: case 24: case 31: case 38: case 45: host.SetControlEnabled (knob, odd); break;
                case 4: case 11: case 18: case 25: case 32: case 39: case 46: host.SetControlPosition (knob, (int) (call % 97), (int) (call % 53)); break;
                case 5: case 12: case 19: case 26: case 33: case 40: case 47: host.SetControlSkin (knob, odd ? DemoArtwork::layeredKnobSkin : DemoArtwork::filmStripKnobSkin); break;
                case 6: case 13: case 20: case 27: case 34: case 41: case 48: host.BringControlToFront (knob, false); break;
                default: juce::ignoreUnused (host.GetKnobProportion (knob)); break;
            }

            ++calls;
        }

        host.DeleteControl (controls.knob);
        finished = true;
    });

    // Only a message loop that stopped turning for good misses a step.
    // (Past the waits' own bound, so that a wait that ends unmet reports first.)
    TestSupport::HangGuard guard ("the message loop beside an engine thread calling without pause",
                                  2 * TestSupport::HangGuard::defaultBoundSeconds);
    constexpr int reopenings = 6;
    int reopened = 0, patched = 0;

    for (; reopened < reopenings; ++reopened)
    {
        if (! ShowEditor())
            break;

        // A patch made and undone while the engine thread keeps calling, and one of its calls
        // on the message thread served meanwhile.
        const int knobsBefore = knobsMade.load();
        auto* cable = Cables().ConnectJacks (jacks.ids[lfoOutJack], jacks.ids[vibratoInJack], false, nullptr);

        if (cable == nullptr || ! TestSupport::PumpMessagesUntil ([&] { return Jacks().vibrato && knobsMade.load() > knobsBefore; }, hangMs))
            break;

        ++patched;
        Cables().RemoveAllCables();
        guard.Progress();
        HideEditor();
        guard.Progress();
    }

    // The engine thread ends before any assertion can leave the test; its last call may wait
    // for the message thread.
    guard.Progress();
    stop = true;
    const bool engineEnded = TestSupport::PumpMessagesUntil ([&] { return finished.load(); }, hangMs);
    engine.join();
    HideEditor();

    ASSERT_TRUE (engineEnded);
    EXPECT_EQ (reopened, reopenings) << "the editor did not come up again";
    EXPECT_EQ (patched, reopenings) << "a patch never reached the engine";
    EXPECT_GT (calls.load(), (long) reopenings * 50);
}
