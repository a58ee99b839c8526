/*
 * Drives KxpluginAudioProcessor the way a host does, through prepare, process, save, restore and
 * destroy, and judges it by the demo engine's counters, the host and core fields and captured log
 * lines. Tests on the fixture start with a bound engine already prepared at 48000 Hz and 480
 * samples; the plain tests put the engine file in place, or take it away, before they create a
 * processor. The counters are running totals, so many checks compare against a reading taken
 * earlier in the same test. Work left for the message thread runs only while a test pumps
 * messages, so the order of call, check and pump is part of what is tested.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "DemoEngineProbe.h"
#include "KxHost.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "TestSupport.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/ResourceManager.h"
#include "gui/SvgDrawableCache.h"
#include "online/KxInternet.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

namespace
{
// The opcode's value is the index into dispatchCounts. The result is a total since the engine
// started, so callers subtract an earlier reading.
int OpcodeCount (KxpluginAudioProcessor& processor, KxModuleOpcode opcode)
{
    return TestSupport::ReadEngineCounters (processor).dispatchCounts[(int) opcode];
}

/** A play-head whose position the test sets before each block. */
struct FakePlayHead : juce::AudioPlayHead
{
    // Fields of info that a test has not set stay unset in the returned position, which lets a
    // test play a host that reports only part of it.
    juce::Optional<PositionInfo> getPosition() const override { return info; }

    // Touches these three fields only, so a time signature or ppq position written straight to
    // info survives a later call.
    void Set (juce::int64 samples, bool playing, double bpm = 120.0)
    {
        info.setTimeInSamples (samples);
        info.setIsPlaying (playing);
        info.setBpm (bpm);
    }

    PositionInfo info;
};

// Adds a prepared processor and a reusable stereo buffer to EngineTest. The buffer outlives each
// block, so a test can still inspect or alter it after processBlock has returned.
class ProcessorTest : public TestSupport::EngineTest
{
protected:
    // The base runs first because it provides the processor. A fatal failure here keeps the test
    // body from running, so the bodies use processor without a null check. The prepare call counts
    // as one Panic, which PrepareSendsPanicEveryTimeAndTheRateOnlyOnChange relies on.
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NE (processor, nullptr);
        processor->prepareToPlay (48000.0, blockSize);
        buffer.setSize (2, blockSize);
    }

    // Clears the buffer first, so any sound found afterwards was written during this block. The
    // MIDI buffer goes both ways: on return it holds what the block gave back instead of what was
    // passed in.
    void Process (juce::MidiBuffer& midi)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    void Process()
    {
        juce::MidiBuffer midi;
        Process (midi);
    }

    // At 48000 Hz this is exactly 10 ms, which at 120 bpm (2 beats per second) is 0.02 beats. The
    // transport tests expect these numbers, so a new value means working them out again.
    static constexpr int blockSize = 480;
    juce::AudioBuffer<float> buffer;
};
}

TEST_F (ProcessorTest, BindsTheEngineAndCallsItOncePerSample)
{
    // Binding and SetUp have already been counted here. The init and host level counts are
    // therefore checked as totals, while the sample calls below are checked as a difference.
    const auto before = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (before.initCalls, 1);
    EXPECT_EQ (before.setHostLevelCalls, 1) << "API level 3 engines are told the host level";
    EXPECT_EQ (before.lastHostLevel, 2);

    Process();
    Process();

    // Two blocks of 480 give 960 calls. The host's sampleCounter can be compared as a total
    // because prepareToPlay in SetUp left it at zero.
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).processSampleCalls - before.processSampleCalls, 2 * blockSize);
    EXPECT_EQ (processor->GetCore()->host->sampleCounter, 2 * blockSize);
}

// Of seven events only the four at positions 0 to 479 may reach the engine; those at 480, 520 and
// -3 are dropped, not moved to the nearest sample. The two notes at 17 must keep the order in
// which they were added.
TEST_F (ProcessorTest, DeliversEachSamplesMidiAtItsOwnSample)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 17);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 17);
    midi.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100), blockSize - 1);
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), blockSize);      // at the block end
    midi.addEvent (juce::MidiMessage::noteOn (1, 74, (juce::uint8) 100), blockSize + 40); // past it
    // MidiBuffer keeps its events sorted by position, so this late addition is the first one the
    // processor meets. Skipping it must not end the walk through the events behind it.
    midi.addEvent (juce::MidiMessage::noteOn (1, 76, (juce::uint8) 100), -3);             // before the start

    Process (midi);

    const auto counters = TestSupport::ReadEngineCounters (*processor);
    // Fatal, because the loop below reads four recorded events and would otherwise compare entries
    // that were never filled.
    ASSERT_EQ (counters.midiEventCount, 4);

    struct Expected { int note; juce::int64 sampleIndex; };
    const Expected expected[] = { { 60, 0 }, { 64, 17 }, { 67, 17 }, { 70, blockSize - 1 } };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (counters.midiEvents[i].data1, expected[i].note) << "event " << i;
        EXPECT_EQ (counters.midiEvents[i].sampleIndex, expected[i].sampleIndex) << "event " << i;
    }

    EXPECT_TRUE (midi.isEmpty()) << "the engine sent no MIDI, so the block returns none";
    EXPECT_GT (buffer.getMagnitude (0, 0, blockSize), 0.0f) << "notes must sound";
}

// A note from OnMidiMessage has no position within a block, so it is held for the next one and
// delivered at sample 0, ahead of the host's note at 10. The empty block at the end shows that the
// held note was removed once delivered.
TEST_F (ProcessorTest, KeyboardNotesArriveInTheNextBlockAtSampleZero)
{
    processor->OnMidiMessage (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 90), 10);
    Process (midi);

    const auto counters = TestSupport::ReadEngineCounters (*processor);
    ASSERT_EQ (counters.midiEventCount, 2);
    EXPECT_EQ (counters.midiEvents[0].data1, 62);
    EXPECT_EQ (counters.midiEvents[0].sampleIndex, 0);
    EXPECT_EQ (counters.midiEvents[1].data1, 65);

    Process();
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).midiEventCount, 2) << "the keyboard note is delivered once";
}

TEST_F (ProcessorTest, TransportJumpIsReportedOnlyWhilePlayingAndBeyondThirtySamples)
{
    FakePlayHead playHead;
    processor->setPlayHead (&playHead);

    struct Step { juce::int64 position; bool playing; int jumpsAfter; const char* what; };
    // Each position is compared with the previous one plus 480, and then becomes the new reference
    // itself, so offsets do not add up. After 1480 the block at 1990 is 30 past the expected 1960:
    // no jump. Next 2470 is expected and 2501 comes, 31 off: a jump. Then 2981 is expected and
    // 2950 comes, -31: another. The stopped blocks add none however far they move, and neither
    // does the first playing block after them.
    const Step steps[] = {
        { 1000, true, 0, "first block after starting" },
        { 1000 + blockSize, true, 0, "continuous" },
        { 1000 + 2 * blockSize + 30, true, 0, "off by exactly 30" },
        { 1000 + 3 * blockSize + 30 + 31, true, 1, "off by 31" },
        { 1000 + 4 * blockSize + 61 - 31, true, 2, "off by -31" },
        { 99999, false, 2, "stopped" },
        { 5, false, 2, "still stopped, far away" },
        { 77777, true, 2, "starting again" },
    };

    // The jumpsAfter column is a running total from this reading on, so a row that repeats the
    // number above it means no new report.
    const int before = OpcodeCount (*processor, KxModuleOpcode::TransportJumped);

    for (const auto& step : steps)
    {
        playHead.Set (step.position, step.playing);
        Process();
        EXPECT_EQ (OpcodeCount (*processor, KxModuleOpcode::TransportJumped) - before, step.jumpsAfter) << step.what;
    }

    // The play-head is a local of this test while the processor belongs to the fixture and is
    // destroyed later, so the pointer must be withdrawn before the test returns.
    processor->setPlayHead (nullptr);
}

TEST_F (ProcessorTest, PlayHeadTempoAndSignatureReachTheHost)
{
    FakePlayHead playHead;
    playHead.Set (0, true, 97.5);
    // Set has already run; the signature and ppq position are added to the same info, so one block
    // carries all the fields at once.
    playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    playHead.info.setPpqPosition (12.25);
    processor->setPlayHead (&playHead);
    Process();
    // Detaching does not disturb the checks: the host fields keep what the last block wrote until
    // another block runs.
    processor->setPlayHead (nullptr);

    const auto& host = *processor->GetCore()->host;
    EXPECT_EQ (host.tempo, 97.5);
    EXPECT_EQ (processor->GetCore()->GetTempo(), 97.5);
    EXPECT_EQ (host.timeSigNumerator, 7);
    EXPECT_EQ (host.timeSigDenominator, 8);
    EXPECT_EQ (host.ppqPosition, 12.25);
    EXPECT_TRUE (host.isPlaying);
}

TEST_F (ProcessorTest, WithoutPlayHeadTheOwnTransportAdvancesByTheBlockTime)
{
    // Makes the processor behave as the standalone application, where its own transport runs.
    // Without it the transport stays still, as PluginWithoutAPositionSeesJuceDefaultsAndNoJumps
    // checks.
    const TestSupport::ScopedApplication application;
    auto& core = *processor->GetCore();
    core.SetTempo (120.0);

    Process();
    // 480 / 48000 is 0.01 s, and 120 bpm is 2 beats per second, so one block advances 0.02 beats.
    // The tolerance only allows for rounding in the accumulated doubles.
    EXPECT_NEAR (core.beatPosition, 0.02, 1e-12) << "480 samples at 48 kHz and 120 bpm";
    EXPECT_NEAR (core.elapsedMilliseconds, 10.0, 1e-12);

    Process();
    // The host fields are filled before the block moves the transport on. After two blocks they
    // therefore still show the end of the first: 0.02 beats and 0.01 s.
    EXPECT_NEAR (core.host->ppqPosition, 0.02, 1e-12) << "the host sees the position at the block start";
    EXPECT_NEAR (core.host->timeInSeconds, 0.01, 1e-12);
    EXPECT_TRUE (core.host->isPlaying);
}

TEST_F (ProcessorTest, OwnTransportKeepsTimeWhenOversampling)
{
    const TestSupport::ScopedApplication application;
    auto& core = *processor->GetCore();
    core.SetTempo (120.0);
    // With oversampling the engine runs at a higher rate than the host. Time has to be counted in
    // host samples; counting engine samples would push the position beyond 0.02 after one block.
    processor->SetOversamplingQuality (2);

    Process();
    EXPECT_NEAR (core.beatPosition, 0.02, 1e-12) << "480 host samples are 10 ms at any oversampling";
}

TEST_F (ProcessorTest, PluginWithoutAPositionSeesJuceDefaultsAndNoJumps)
{
    // The application's own transport (tempo 90 here) must not run inside a plug-in host.
    auto& core = *processor->GetCore();
    auto& host = *core.host;
    // A marker value that differs from the 120 and 100 expected below: if the application's tempo
    // leaked into the host fields, 90 would show up.
    core.SetTempo (90.0);

    // Differs from having no play-head: the pointer is valid, but the optional position it returns
    // is empty. Both must lead to the same defaults.
    struct PositionlessPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return {}; }
    };

    // Playing without a sample position leaves nothing to measure a jump against, so the tempo and
    // the playing flag are taken over while no jump is reported.
    FakePlayHead playingWithoutSamples;
    playingWithoutSamples.info.setIsPlaying (true);
    playingWithoutSamples.info.setBpm (100.0);
    PositionlessPlayHead positionless;

    struct Case { juce::AudioPlayHead* playHead; bool playing; double tempo; const char* what; };
    const Case cases[] = {
        { nullptr, false, 120.0, "no play-head" },
        { &positionless, false, 120.0, "a play-head without a position" },
        { &playingWithoutSamples, true, 100.0, "playing, but no position in samples" },
    };

    for (const auto& c : cases)
    {
        processor->setPlayHead (c.playHead);
        const int jumpsBefore = OpcodeCount (*processor, KxModuleOpcode::TransportJumped);

        // A jump can only be seen against an earlier block, so a single block would prove nothing.
        // Four also give a transport that wrongly runs the chance to move off zero.
        for (int block = 0; block < 4; ++block)
            Process();

        EXPECT_EQ (host.isPlaying, c.playing) << c.what;
        EXPECT_EQ (host.tempo, c.tempo) << c.what;
        EXPECT_EQ (host.ppqPosition, 0.0) << c.what;
        EXPECT_EQ (host.timeInSeconds, 0.0) << c.what;
        EXPECT_EQ (host.timeSigNumerator, 4) << c.what;
        EXPECT_EQ (OpcodeCount (*processor, KxModuleOpcode::TransportJumped), jumpsBefore) << c.what;
        EXPECT_EQ (core.beatPosition, 0.0) << c.what << ": the application's transport stays still";
    }

    processor->setPlayHead (nullptr);
}

TEST_F (ProcessorTest, EngineAudioFunctionsDoNothingOutsideABlock)
{
    Process();
    auto& host = *processor->GetCore()->host;

    // The block's buffer is still alive here, as a host's would be.
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    // Points the host at a valid sample of a buffer that still exists, so a refusal below can only
    // come from being outside a block and not from a bad index.
    host.sampleIndex = 0;
    host.SetAudioOutput (0, 1.0, 1.0);
    // Started at 9.0 so that the zeros checked below prove GetAudioInput wrote to both outputs
    // instead of returning without touching them.
    double left = 9.0, right = 9.0;
    host.GetAudioInput (0, &left, &right);

    EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.0f);
    EXPECT_EQ (left, 0.0);
    EXPECT_EQ (right, 0.0);
}

// The preset index is read only after messages have been pumped, which gives the load time to
// finish on the message thread. Each case shows its list anew, so the expected index does not
// build on the case before.
TEST_F (ProcessorTest, ProgramChangeLoadsAPresetOnlyWhenAllowedAndListed)
{
    auto* presets = processor->GetCore()->guiManager->GetPresetManager();
    auto& prefs = *KxPrefs::GetInstance();

    // The start-up scan's broadcast rebuilds the lists from the database: it comes first.
    TestSupport::PumpMessagesUntil ([] { return ! PresetDB::GetInstance()->IsScanning(); });
    TestSupport::PumpMessages (50);

    // Entries with files of their own: a program change loads the file.
    juce::Array<PresetInfo> three;
    for (const char* name : { "Bass", "Lead", "Pad" })
    {
        PresetInfo info;
        info.name = info.displayName = info.presetID = name;
        info.location = TestSupport::GetTestRoot().getChildFile (juce::String (name) + ".velmarpreset").getFullPathName();
        // SavePreset gets a copy, so whatever it does to its argument cannot change the entry that
        // is listed and whose location is deleted at the end.
        auto written = info;
        ASSERT_TRUE (presets->SavePreset (written, false, false));
        three.add (info);
    }

    struct Case { bool allowed; int listSize; int program; int expectedIndex; const char* what; };
    // With three entries program 4 selects 4 mod 3 = 1. The empty list has to be caught before any
    // such wrap, since there is no size to divide by. An index of -1 stands for no current preset.
    const Case cases[] = {
        { true, 3, 2, 2, "allowed, listed" },
        { true, 3, 4, 1, "a program past the list wraps" },
        { false, 3, 2, -1, "changes switched off" },
        { true, 0, 2, -1, "empty list" },
    };

    for (const auto& c : cases)
    {
        prefs.bProgramChangesChangePresets = c.allowed;
        juce::Array<PresetInfo> list;
        list.addArray (three, 0, c.listSize);
        // Also expected to clear the selection: the third case wants -1 although the second one
        // left index 1 behind.
        presets->ShowPresetList (list);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, c.program), 7);
        Process (midi);
        TestSupport::PumpMessages (80);

        EXPECT_EQ (presets->GetCurrentPresetIndex(), c.expectedIndex) << c.what;
        // Hosts need a program number that is not negative, so an index of -1 is reported to them
        // as program 0.
        EXPECT_EQ (processor->getCurrentProgram(), juce::jmax (0, c.expectedIndex)) << c.what;
    }

    // The preferences object is shared by the whole process, so the switch must not stay as the
    // last case left it.
    prefs.bProgramChangesChangePresets = true;

    for (const auto& info : three)
        juce::File (info.location).deleteFile();
}

TEST_F (ProcessorTest, StateRestoredOffTheMessageThreadIsInForceAtOnceAndTheRestFollowsOnIt)
{
    juce::MemoryBlock saved;
    // Taken while the engine is still at its starting volume, which the checks below expect to be
    // 1.0. Moving it to 0.25 afterwards is what makes the restore visible.
    processor->getStateInformation (saved);

    const double volume = 0.25;
    TestSupport::SetEngineVolume (*processor, volume);
    TestSupport::CapturingLogger log;

    // A restore has two parts: the engine's own state is applied inside the call, the remainder is
    // left to the message thread. This thread is the message thread and is blocked in join, so the
    // deferred part cannot have run before the checks that follow.
    std::thread host ([&] { processor->setStateInformation (saved.getData(), (int) saved.getSize()); });
    host.join();
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, 1.0) << "the engine's state, as the host's call returns";
    EXPECT_EQ (log.Count ("GuiManager::LoadPluginStateFromValueTree() Enter"), 0) << "the rest waits for the message thread";

    TestSupport::PumpMessages (50);
    EXPECT_EQ (log.Count ("GuiManager::LoadPluginStateFromValueTree() Enter"), 1);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, 1.0);
}

// Panic must go out on each prepare, changed or not, while the engine hears of the rate only when
// the rate or the block size differs from the last one. After SetUp the three calls here bring
// Panic to 2, 3 and 4 if all are counted, and the rate calls to +0, +1 and +2.
TEST_F (ProcessorTest, PrepareSendsPanicEveryTimeAndTheRateOnlyOnChange)
{
    // SetUp prepared once at 48000 / 480.
    auto counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.dispatchCounts[(int) KxModuleOpcode::Panic], 1);
    const int rateCalls = counters.setSampleRateCalls;

    processor->prepareToPlay (48000.0, blockSize);
    counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.dispatchCounts[(int) KxModuleOpcode::Panic], 2);
    EXPECT_EQ (counters.setSampleRateCalls, rateCalls) << "same rate and block: no new rate";

    processor->prepareToPlay (44100.0, blockSize);
    counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.dispatchCounts[(int) KxModuleOpcode::Panic], 3);
    EXPECT_EQ (counters.setSampleRateCalls, rateCalls + 1);
    EXPECT_EQ (counters.lastSampleRate, 44100.0);
    EXPECT_EQ (counters.lastBlockSize, blockSize);
    EXPECT_EQ (processor->GetCore()->host->sampleRate, 44100.0);

    processor->prepareToPlay (44100.0, 256);
    counters = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (counters.setSampleRateCalls, rateCalls + 2) << "a new block size prepares again";
    EXPECT_EQ (counters.lastBlockSize, 256);
}

// The rate and block size are the same as in SetUp, so the reset of the counter must not depend on
// a change in either.
TEST_F (ProcessorTest, PrepareResetsTheSampleCounter)
{
    Process();
    ASSERT_EQ (processor->GetCore()->host->sampleCounter, blockSize);

    processor->prepareToPlay (48000.0, blockSize);
    EXPECT_EQ (processor->GetCore()->host->sampleCounter, 0);
    EXPECT_TRUE (processor->GetCore()->host->sampleToggle);
}

TEST_F (ProcessorTest, LoadingFlagLeavesTheBlockUntouched)
{
    {
        // The scope releases the lock before processBlock runs, so it is the flag alone that keeps
        // the block from the engine.
        const juce::ScopedLock lock (processor->GetCore()->host->lock);
        processor->GetCore()->host->isLoading = true;
    }

    buffer.clear();
    // A marker: it would be gone if the block were cleared or rendered. While loading, the audio
    // and the MIDI both stay as the host passed them, whereas a processor with no engine at all
    // returns silence.
    buffer.setSample (0, 3, 0.25f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    const auto callsBefore = TestSupport::ReadEngineCounters (*processor).processSampleCalls;

    processor->processBlock (buffer, midi);

    EXPECT_EQ (buffer.getSample (0, 3), 0.25f);
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).processSampleCalls, callsBefore);
}

TEST_F (ProcessorTest, NoBlockReachesAnEngineOnceItIsShutDown)
{
    Process();
    auto& core = *processor->GetCore();
    const auto before = TestSupport::ReadEngineCounters (*processor);
    ASSERT_EQ (before.shutdownCalls, 0);

    // The way the processor's destructor and the engine replacement shut an engine down.
    core.ShutDownModule();
    // The second call stands for both shutdown paths reaching the same engine. It must do nothing,
    // which the count of exactly 1 below confirms.
    core.ShutDownModule();

    buffer.clear();
    buffer.setSample (0, 3, 0.25f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    processor->processBlock (buffer, midi);

    // The counters can still be read because shutting down does not unload the engine's code;
    // unloading is a separate step through the container's UnloadModule.
    const auto after = TestSupport::ReadEngineCounters (*processor);
    EXPECT_EQ (after.shutdownCalls, 1) << "one Shutdown per engine";
    EXPECT_EQ (after.processSampleCalls, before.processSampleCalls) << "a block after Shutdown reached the engine";
    EXPECT_EQ (buffer.getSample (0, 3), 0.25f);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST_F (ProcessorTest, StateRoundTripsThroughTheEngineBlob)
{
    const double volume = 0.375;
    // 0.375 is 3/8 and exact in binary, so the value can be compared for equality after the round
    // trip.
    TestSupport::SetEngineVolume (*processor, volume);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    // Hands the engine an empty state directly, past the processor. The two counts are taken after
    // it, so they measure only the load that setStateInformation performs.
    processor->GetCore()->module->SetState (nullptr, 0);
    const auto restoringBefore = OpcodeCount (*processor, KxModuleOpcode::BeginStateLoad);
    const auto endsBefore = OpcodeCount (*processor, KxModuleOpcode::EndStateLoad);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, volume);
    // Begin and end must come as a pair, exactly one of each for a load.
    EXPECT_EQ (OpcodeCount (*processor, KxModuleOpcode::BeginStateLoad), restoringBefore + 1);
    EXPECT_EQ (OpcodeCount (*processor, KxModuleOpcode::EndStateLoad), endsBefore + 1);
}

TEST_F (ProcessorTest, CorruptStateChangesNothingAndDoesNotCrash)
{
    const char garbage[] = "not a value tree at all";
    const auto loadsBefore = OpcodeCount (*processor, KxModuleOpcode::BeginStateLoad);
    // The size includes the terminating zero of the literal. Both this and the null block of size
    // 0 have to be turned down before the engine is told that a load begins, hence the unchanged
    // BeginStateLoad count.
    processor->setStateInformation (garbage, (int) sizeof (garbage));
    processor->setStateInformation (nullptr, 0);

    EXPECT_EQ (OpcodeCount (*processor, KxModuleOpcode::BeginStateLoad), loadsBefore);
    Process();
}

namespace
{
/** Saved states a damaged or hostile project could hand over. */
std::vector<std::pair<const char*, juce::MemoryBlock>> HostileStates (const juce::MemoryBlock& good)
{
    // Runs the writer on a fresh stream and returns the bytes, so each entry below can be put
    // together field by field without a real ValueTree behind it.
    const auto make = [] (const std::function<void (juce::MemoryOutputStream&)>& write)
    {
        juce::MemoryOutputStream out;
        write (out);
        return out.getMemoryBlock();
    };

    // A ValueTree is stored as its type name, a property count, the properties, a child count and
    // the children. Each written entry lies in one of these fields: 0x7ffffff0 is 2^31 - 16
    // properties with a single name following, and the next promises 1,000,000,000 children with
    // none present. A reader that reserved memory or looped by the count alone would run out of
    // memory or time.
    return {
        { "cut in half", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "property count near 2^31", make ([] (auto& out) { out.writeString ("savedState"); out.writeCompressedInt (0x7ffffff0); out.writeString ("x"); }) },
        { "child count of 1e9", make ([] (auto& out) { out.writeString ("savedState"); out.writeCompressedInt (0); out.writeCompressedInt (1000000000); }) },
        { "300,000 nested children", make ([] (auto& out)
          {
              // Every round writes a node with no properties and one child, so each node becomes
              // the parent of the next, and the last promises a child that never comes. Reading
              // this by plain recursion would need 300,000 levels of stack.
              for (int i = 0; i < 300000; ++i)
              {
                  out.writeString ("pt");
                  out.writeCompressedInt (0);
                  out.writeCompressedInt (1);
              }
          }) },
    };
}
}

TEST_F (ProcessorTest, AHostileStateIsRefusedAndTheCurrentPatchPlaysOn)
{
    TestSupport::CapturingLogger log;
    // Two volumes tell the outcomes apart: 0.5 is in the saved bytes, 0.25 is the current patch. A
    // refused state has to leave 0.25, and the good one at the end brings back 0.5.
    TestSupport::SetEngineVolume (*processor, 0.5);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    TestSupport::SetEngineVolume (*processor, 0.25);
    const auto loadsBefore = OpcodeCount (*processor, KxModuleOpcode::BeginStateLoad);

    for (const auto& [what, state] : HostileStates (saved))
    {
        SCOPED_TRACE (what);
        // Read anew for each state, so every refusal must be logged exactly once and not merely
        // once for the whole set.
        const int reports = log.Count ("saved state was not restored");
        processor->setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_EQ (log.Count ("saved state was not restored"), reports + 1);
        EXPECT_EQ (OpcodeCount (*processor, KxModuleOpcode::BeginStateLoad), loadsBefore);
        EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, 0.25);
    }

    const auto calls = TestSupport::ReadEngineCounters (*processor).processSampleCalls;
    Process();
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).processSampleCalls, calls + blockSize) << "the instance still plays";

    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, 0.5) << "a good state is taken after bad ones";
}

TEST_F (ProcessorTest, ProgramQueriesWithAnEmptyPresetList)
{
    // The count is 1 even with no presets, because some hosts cope badly with a plug-in that
    // reports zero programs. Names for an index that has no preset, including a negative one, come
    // back empty.
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");
    EXPECT_EQ (processor->getProgramName (-1), "");
}

TEST (ProcessorWithoutEngine, BlocksComeBackSilentWithoutAnEngineOrAfterAFailedBind)
{
    struct Case { const char* dataFile; const char* what; };
    const Case cases[] = { { nullptr, "no engine file" }, { "not an engine library", "a file that fails to bind" } };

    // The engine file must be arranged before CreateProcessor, since binding is tried while the
    // instance starts. Replacing the content of an installed engine leaves a file that exists but
    // cannot be bound.
    for (const auto& c : cases)
    {
        if (c.dataFile == nullptr)
            TestSupport::RemoveDemoEngine();
        else
            TestSupport::InstallDemoEngine().replaceWithText (c.dataFile);

        auto processor = TestSupport::CreateProcessor();
        ASSERT_EQ (processor->GetCore()->module, nullptr) << c.what;
        processor->prepareToPlay (48000.0, 64);

        juce::AudioBuffer<float> floats (2, 64);
        juce::AudioBuffer<double> doubles (2, 64);
        juce::MidiBuffer midi;

        for (int block = 0; block < 2; ++block)
        {
            // Refilled for every round, so the second block cannot pass on the silence left by the
            // first. The float and double overloads each get their own buffer and must both clear
            // it.
            for (int ch = 0; ch < 2; ++ch)
            {
                juce::FloatVectorOperations::fill (floats.getWritePointer (ch), 0.5f, 64);
                juce::FloatVectorOperations::fill (doubles.getWritePointer (ch), 0.5, 64);
            }

            processor->processBlock (floats, midi);
            processor->processBlock (doubles, midi);
            EXPECT_EQ (floats.getMagnitude (0, 64), 0.0f) << c.what;
            EXPECT_EQ (doubles.getMagnitude (0, 64), 0.0) << c.what;
        }
    }

    TestSupport::RemoveDemoEngine();
}

// The MIDI is treated differently from the audio here: with no engine to consume or answer it, the
// host's events stay in the buffer while the samples are cleared.
TEST (ProcessorWithoutEngine, FloatBlockComesBackClearedAndMidiStays)
{
    TestSupport::RemoveDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_EQ (processor->GetCore()->module, nullptr);
    processor->prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.5f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

namespace
{
/** The saved bytes hold the kept state: type "failedState", the original's properties and children. */
bool IsKeptCopyOf (const juce::MemoryBlock& saved, const juce::ValueTree& original)
{
    // The type of a ValueTree is fixed when it is made, so the expected tree is built under the
    // new name and filled from the original. The trees are compared, not the bytes, and bytes that
    // cannot be read give an invalid tree, which does not match.
    juce::ValueTree expected ("failedState");
    expected.copyPropertiesAndChildrenFrom (original, nullptr);
    return juce::ValueTree::readFromData (saved.getData(), saved.getSize()).isEquivalentTo (expected);
}
}

TEST (ProcessorWithoutEngine, SavingHandsBackTheStateItCouldNotApply)
{
    TestSupport::RemoveDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_EQ (processor->GetCore()->module, nullptr);

    juce::ValueTree state ("savedState");
    juce::ValueTree pt ("pt");
    pt.setProperty ("presetName", "A patch the user made", nullptr);
    state.appendChild (pt, nullptr);
    juce::MemoryBlock original;
    {
        // The stream may enlarge the block beyond what it has written and trims it when it is
        // destroyed. The inner scope makes sure that has happened before original is used.
        juce::MemoryOutputStream out (original, false);
        state.writeToStream (out);
    }

    // There is no engine to apply this to, so the processor has to keep the whole tree for the
    // next save instead of dropping it.
    processor->setStateInformation (original.getData(), (int) original.getSize());

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_TRUE (IsKeptCopyOf (saved, state)) << "a project saved while the engine is missing keeps its patch";

    // The kept state is checked after each damaged one, so none of them may overwrite it, even for
    // a single save.
    for (const auto& [what, hostile] : HostileStates (original))
    {
        SCOPED_TRACE (what);
        processor->setStateInformation (hostile.getData(), (int) hostile.getSize());
        processor->getStateInformation (saved);
        EXPECT_TRUE (IsKeptCopyOf (saved, state)) << "a damaged state does not replace the patch being kept";
    }
}

TEST (ProcessorWithoutEngine, AStateWaitingForTheEngineIsReplacedByANewerOne)
{
    TestSupport::RemoveDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    auto& root = *processor->GetCore()->guiManager;
    ASSERT_EQ (processor->GetCore()->module, nullptr);

    // Builds the smallest state that carries an engine volume: savedState, then pt, then pd with
    // the blob in ModuleStateData. The blob is nine bytes, a version byte of 1 followed by the raw
    // bytes of the double.
    const auto treeWithVolume = [&] (double volume)
    {
        const juce::uint8 version = 1;
        juce::MemoryBlock blob;
        blob.append (&version, 1);
        blob.append (&volume, sizeof (volume));
        juce::ValueTree pd ("pd");
        pd.setProperty ("ModuleStateData", juce::var (blob), nullptr);
        juce::ValueTree pt ("pt");
        pt.appendChild (pd, nullptr);
        juce::ValueTree state ("savedState");
        state.appendChild (pt, nullptr);
        return state;
    };

    const auto toBytes = [] (const juce::ValueTree& state)
    {
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        state.writeToStream (out);
        // Trims the block to the bytes actually written. It has to happen before the return,
        // because the stream is still alive when bytes is handed back.
        out.flush();
        return bytes;
    };

    const auto olderTree = treeWithVolume (0.25);
    const auto older = toBytes (olderTree);
    // Still no engine at this point, so the state with 0.25 is kept and becomes the failed state
    // that the following steps work on.
    processor->setStateInformation (older.getData(), (int) older.getSize());

    TestSupport::InstallDemoEngine();
    // Binds the engine directly, without running the message loop. That opens the gap this test
    // needs: an engine is present while the older state is still waiting to be applied.
    ASSERT_TRUE (root.LoadModuleCode());
    ASSERT_TRUE (root.HasFailedState());

    // Bound, but the waiting state is not applied yet: a save still hands it back.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_TRUE (IsKeptCopyOf (saved, olderTree));

    const auto newer = toBytes (treeWithVolume (0.75));
    processor->setStateInformation (newer.getData(), (int) newer.getSize());
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, 0.75);

    // Gives any restore still queued for the older state its chance to run. If the newer state had
    // not displaced it, the volume would fall from 0.75 back to 0.25 here.
    TestSupport::PumpMessages (100);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, 0.75) << "the older state must not come back";
    EXPECT_FALSE (root.HasFailedState());

    // The instance goes first, so the bound engine is released before its file is removed.
    processor.reset();
    TestSupport::RemoveDemoEngine();
}

TEST (ProcessorLifecycle, TwoInstancesShareTheProcessWideServicesUntilTheLastGoes)
{
    TestSupport::InstallDemoEngine();
    // Created before the processors, because the start-up lines checked below are written while
    // they are being constructed.
    TestSupport::CapturingLogger log;

    auto first = TestSupport::CreateProcessor();
    auto second = TestSupport::CreateProcessor();

    EXPECT_EQ (KxpluginAudioProcessor::GetInstanceCount(), 2);
    EXPECT_EQ (first->GetCore()->instanceId, 1);
    EXPECT_EQ (second->GetCore()->instanceId, 2);
    EXPECT_TRUE (log.Contains ("Instance ID = (2) STARTING UP Velmar: wrapper type = "));
    EXPECT_EQ (log.Count ("Instance type = "), 2);
    EXPECT_EQ (log.Count ("Zembra Audio Server -> "), 1) << "only the first instance starts the online client";
    EXPECT_EQ (ResourceManager::GetUserCount(), 2);
    EXPECT_EQ (SvgDrawableCache::GetUserCount(), 2);
    EXPECT_NE (first->GetCore()->tooltipWindow, nullptr);
    EXPECT_EQ (second->GetCore()->tooltipWindow, first->GetCore()->tooltipWindow) << "one tooltip window, shared";

    // The instance that brought up the shared services leaves first. They must follow the number
    // of users and not their creator, so all of them have to outlive it.
    first.reset();
    EXPECT_NE (KxPrefs::GetInstanceIfExists(), nullptr);
    EXPECT_NE (KxInternet::GetInstanceIfExists(), nullptr);
    EXPECT_NE (ResourceManager::GetInstance(), nullptr);
    EXPECT_NE (SvgDrawableCache::GetInstance(), nullptr);
    EXPECT_TRUE (log.Contains ("Instance ID = (1) SHUTTING DOWN Velmar"));

    second.reset();
    EXPECT_EQ (KxPrefs::GetInstanceIfExists(), nullptr);
    EXPECT_EQ (KxInternet::GetInstanceIfExists(), nullptr);
    EXPECT_EQ (ResourceManager::GetInstance(), nullptr);
    EXPECT_EQ (SvgDrawableCache::GetInstance(), nullptr);
    EXPECT_EQ (KxpluginAudioProcessor::GetInstanceCount(), 0);

    const auto lines = log.GetLines();
    const int enter = lines.indexOf ("~KxpluginAudioProcessor Enter");
    const int shutting = lines.indexOf ("Instance ID = (1) SHUTTING DOWN Velmar: wrapper type = Undefined");
    const int exit = lines.indexOf ("~KxpluginAudioProcessor EXIT");
    // The search returns the first matching line, or -1 if there is none. With enter at 0 or more
    // and both comparisons strict, all three lines must have been found and be in order.
    EXPECT_TRUE (enter >= 0 && enter < shutting && shutting < exit) << lines.joinIntoString ("\n");

    TestSupport::RemoveDemoEngine();
}

TEST (ProcessorLifecycle, EngineTimersTickOnTheMessageThread)
{
    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    auto& host = *processor->GetCore()->host;
    // Stopped so that the GUI timer lines and the running timers below stem only from this test's
    // own calls.
    host.StopTimer (0);   // the demo engine starts its own refresh timer

    {
        TestSupport::CapturingLogger log;

        host.StartTimer (3, 5);
        host.StartTimer (0, 30);
        EXPECT_TRUE (host.IsTimerRunning (3));
        EXPECT_TRUE (log.Contains ("Starting GUI timer (30 ms)."));
        EXPECT_EQ (log.Count ("Starting GUI timer"), 1) << "only timer 0 is logged";

        // Ticks are delivered through the message loop, so none would arrive if this thread merely
        // slept. 200 ms leaves ample room for timers of 5 and 30 ms.
        TestSupport::PumpMessages (200);
        host.StopTimer (3);
        host.StopTimer (0);
        EXPECT_FALSE (host.IsTimerRunning (3));
        EXPECT_TRUE (log.Contains ("Stopping GUI timer."));
    }

    DemoEngineProbe::Counters counters {};
    // Asks the engine for its counters through a probe opcode; the last argument is the struct it
    // fills in.
    processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, &counters);
    // Only more than zero is asked for, since the number of ticks within 200 ms depends on the
    // load of the machine.
    EXPECT_GT (counters.timerCallCount, 0);
    EXPECT_EQ (counters.lastTimerThread, std::hash<std::thread::id>() (std::this_thread::get_id()))
        << "ticks arrive on the message thread (this test's thread)";

    processor.reset();
    TestSupport::RemoveDemoEngine();
}

TEST (ProcessorWithoutEngine, NoiseHandedInComesOutSilent)
{
    // The last case keeps its host: the engine went after it had run, as an update unloads it.
    struct Case { const char* dataFile; bool unloadAfterBinding; const char* what; };
    // Three ways to end up without a module. In the first two it was never bound; in the third it
    // was bound, shut down and unloaded, which leaves other objects behind.
    const Case cases[] = { { nullptr, false, "no engine file" }, { "not an engine library", false, "a file that fails to bind" },
                           { nullptr, true, "an engine unloaded again" } };
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (7);

    for (const auto& c : cases)
    {
        if (c.unloadAfterBinding)
            TestSupport::InstallDemoEngine();
        else if (c.dataFile == nullptr)
            TestSupport::RemoveDemoEngine();
        else
            TestSupport::InstallDemoEngine().replaceWithText (c.dataFile);

        auto processor = TestSupport::CreateProcessor();

        if (c.unloadAfterBinding)
        {
            auto& core = *processor->GetCore();
            ASSERT_NE (core.module, nullptr) << c.what;
            // Shutdown runs code inside the engine, so it has to come before UnloadModule takes
            // that code away.
            core.ShutDownModule();
            core.guiManager->GetContainer()->UnloadModule();
            // The host object outlives the engine in this case. A block that looked only at the
            // host would take the engine for present, so the decision has to rest on the module.
            ASSERT_NE (core.host, nullptr) << c.what;
        }

        ASSERT_EQ (processor->GetCore()->module, nullptr) << c.what;
        processor->prepareToPlay (48000.0, 64);

        juce::AudioBuffer<float> floats (2, 64);
        juce::AudioBuffer<double> doubles (2, 64);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                const float noise = random.nextFloat() * 2.0f - 1.0f;
                floats.setSample (ch, i, noise);
                doubles.setSample (ch, i, (double) noise);
            }

        // Guards the test itself: the zeros below mean something only if the input was clearly
        // loud. The samples are spread over -1 to 1.
        ASSERT_GT (floats.getMagnitude (0, 64), 0.5f);
        juce::MidiBuffer midi;
        processor->processBlock (floats, midi);
        processor->processBlock (doubles, midi);
        EXPECT_EQ (floats.getMagnitude (0, 64), 0.0f) << c.what;
        EXPECT_EQ (doubles.getMagnitude (0, 64), 0.0) << c.what;
    }

    TestSupport::RemoveDemoEngine();
}

TEST (ProcessorWithoutEngine, AStateSavedWithNothingToKeepReadsBackAndChangesNothing)
{
    TestSupport::RemoveDemoEngine();
    auto empty = TestSupport::CreateProcessor();
    ASSERT_EQ (empty->GetCore()->module, nullptr);

    juce::MemoryBlock saved;
    // There is neither an engine nor a kept state, so these bytes say that there is nothing to
    // restore. Loading them must not count as a failed restore.
    empty->getStateInformation (saved);
    TestSupport::CapturingLogger log;

    // Read back by the same instance, many times as hosts do: it still has nothing to keep.
    for (int i = 0; i < 3; ++i)
        empty->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_FALSE (empty->GetCore()->guiManager->HasFailedState());
    juce::MemoryBlock again;
    empty->getStateInformation (again);
    // Compared byte for byte, so repeated loading and saving must not wrap the state in another
    // layer or let it grow.
    EXPECT_EQ (again, saved);

    // Read by an instance with an engine: its patch plays on.
    TestSupport::InstallDemoEngine();
    auto bound = TestSupport::CreateProcessor();
    ASSERT_NE (bound->GetCore()->module, nullptr);
    TestSupport::SetEngineVolume (*bound, 0.375);
    const auto loads = OpcodeCount (*bound, KxModuleOpcode::BeginStateLoad);
    bound->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (TestSupport::ReadEngineCounters (*bound).volume, 0.375);
    // The engine is not even told of a load, so the running patch is left alone instead of being
    // replaced by an empty one. Unlike a damaged state, this one is passed over without a log
    // entry, as the count at the end checks.
    EXPECT_EQ (OpcodeCount (*bound, KxModuleOpcode::BeginStateLoad), loads);

    EXPECT_EQ (log.Count ("saved state was not restored"), 0) << log.GetLines().joinIntoString ("\n");

    bound.reset();
    empty.reset();
    TestSupport::RemoveDemoEngine();
}

namespace
{
// Leaves the engine at the given volume, so a caller that needs another one afterwards has to set
// it again.
juce::MemoryBlock StateWithVolume (KxpluginAudioProcessor& processor, double volume)
{
    TestSupport::SetEngineVolume (processor, volume);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
}

TEST_F (ProcessorTest, StatesSetOffTheMessageThreadAreAppliedOnceTheLatestAndSavedUntilThen)
{
    std::vector<juce::MemoryBlock> states;

    // Entry k holds the volume (k + 1) / 32, so the first is 1/32 and the last 20/32.
    // Thirty-seconds are exact in binary, which allows the equality checks below.
    for (int i = 1; i <= 20; ++i)
        states.push_back (StateWithVolume (*processor, i / 32.0));

    // 1.0 is not among the saved volumes, so the value checked later can only have come from a
    // restore. The pump then clears what is still pending before the logger starts to count.
    TestSupport::SetEngineVolume (*processor, 1.0);
    TestSupport::PumpMessages (20);
    TestSupport::CapturingLogger log;

    // All twenty calls are made while the message thread waits in join, so no restore can slip in
    // between. They have to collapse into a single one that carries the last state.
    std::thread host ([&]
    {
        for (const auto& state : states)
        {
            processor->setStateInformation (state.getData(), (int) state.getSize());

            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            EXPECT_EQ (saved, state) << "a save before the restore hands back the state just set";
        }
    });
    host.join();

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_EQ (saved, states.back());
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, 20 / 32.0) << "the latest state in force as the host's calls return";
    EXPECT_EQ (log.Count ("GuiManager::LoadPluginStateFromValueTree() Enter"), 0) << "the rest waits for the message thread";

    TestSupport::PumpMessages (100);
    EXPECT_EQ (log.Count ("GuiManager::LoadPluginStateFromValueTree() Enter"), 1) << "one restore";
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, 20 / 32.0) << "of the latest state";

    // Applied: saving builds the instance's own state again.
    TestSupport::SetEngineVolume (*processor, 0.5);
    // The engine now stands at 0.5 while the last state holds 20/32 = 0.625, so the bytes must
    // differ unless the old state were still being handed back.
    processor->getStateInformation (saved);
    EXPECT_NE (saved, states.back());

    // A state set on the message thread replaces one still waiting.
    processor->setStateInformation (states.front().getData(), (int) states.front().getSize());
    std::thread later ([&] { processor->setStateInformation (states[5].getData(), (int) states[5].getSize()); });
    later.join();
    // The entry with 6/32 is still waiting from the other thread. This call, with 10/32, has to
    // cancel it, or the pump would apply the older state last.
    processor->setStateInformation (states[9].getData(), (int) states[9].getSize());
    TestSupport::PumpMessages (100);
    EXPECT_EQ (TestSupport::ReadEngineCounters (*processor).volume, 10 / 32.0);
}

TEST (ProductStartUp, SetsThisProductsFeatureFlags)
{
    TestSupport::RemoveDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    const auto& prefs = *KxPrefs::GetInstance();

    struct Case { const char* flag; bool value, expected; };
    // The values are copied when the array is built, after the processor exists, because starting
    // an instance is what sets these flags.
    const Case cases[] = {
        { "bCablesFeature", prefs.bCablesFeature, false },
        { "bMPEFeature", prefs.bMPEFeature, false },
        { "bPanicFeature", prefs.bPanicFeature, true },
        { "bOpenGLFeature", prefs.bOpenGLFeature, false },
        { "bQwertyKeyboardFeature", prefs.bQwertyKeyboardFeature, true },
        { "bPresetFeature", prefs.bPresetFeature, true },
        { "bUndoFeature", prefs.bUndoFeature, true },
        { "bZoomFeature", prefs.bZoomFeature, true },
        { "bTempoFeature", prefs.bTempoFeature, true },
        { "bMidiLearnFeature", prefs.bMidiLearnFeature, true },
        { "bOversamplingFeature", prefs.bOversamplingFeature, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.value, c.expected) << c.flag;

    EXPECT_EQ (processor->GetCore()->guiManager->GetContainer()->GetCableMgr(), nullptr) << "no cable layer";

    {
        // The seam the cable tests use switches the layer on for the processors started meanwhile.
        const TestSupport::ScopedCablesFeature cablesOn;
        // Started while the first processor is still alive: the flag is looked at when an instance
        // starts, so the first one keeps running without the layer.
        auto withCables = TestSupport::CreateProcessor();
        EXPECT_NE (withCables->GetCore()->guiManager->GetContainer()->GetCableMgr(), nullptr);
    }

    // Created after the scope has ended, to show that switching the layer on leaves no trace for
    // later instances.
    auto after = TestSupport::CreateProcessor();
    EXPECT_FALSE (KxPrefs::GetInstance()->bCablesFeature);
    EXPECT_EQ (after->GetCore()->guiManager->GetContainer()->GetCableMgr(), nullptr);
}

// Once per process (a start): ctest runs each test in a process of its own.
TEST (ProductStartUp, ABadDataFileIsPutAsideForADownloadAndTheInstanceRunsWithoutAnEngine)
{
    TestSupport::RemoveDemoEngine();
    const auto file = TestSupport::GetPluginDataFile();
    // The folder may not exist yet, and writing the file needs it.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("not a data file"));
    const auto aside = file.getSiblingFile ("plugindatafile_failed");
    // Removes a copy left by an earlier run, so the content found later must come from this start.
    aside.deleteFile();

    TestSupport::CapturingLogger log;
    auto processor = TestSupport::CreateProcessor();

    EXPECT_EQ (processor->GetCore()->module, nullptr);
    EXPECT_TRUE (log.Contains ("Failed to load module. Deleting and attempting redownload."));
    // The bad file has to leave its usual place, so that the missing engine is noticed and fetched
    // again, while its content lives on in the sibling.
    EXPECT_FALSE (file.exists()) << "a download is due";
    EXPECT_EQ (aside.loadFileAsString(), "not a data file") << "kept until a good file replaces it";

    processor.reset();
    aside.deleteFile();
}
