// RenderSound on an audio thread while the sound is loaded, unloaded and deleted on others: the
// audio thread never waits and never sees a half-made sound.
#include <gtest/gtest.h>

#include <cmath>

#include <atomic>
#include <thread>

#include "ControlFixture.h"
#include "SoundTestData.h"
#include "TestSupport.h"
#include "controls/KxSound.h"
#include "controls/KxSoundManager.h"
#include "controls/KxSoundView.h"

using KxSoundThreads = ControlTest::ControlFixture;

TEST_F (KxSoundThreads, RenderAgainstLoadUnloadAndDeleteOnOtherThreads)
{
    // The two files differ in rate, channel count and length, so every switch between them
    // replaces all three under the running reader.
    const auto wav44 = SoundTestData::MakeWav (44100.0, 2, 4000);
    const auto wav48 = SoundTestData::MakeWav (48000.0, 1, 3000);
    std::vector<float> samples (2000, 0.25f);

    for (int round = 0; round < 3; ++round)
    {
        const int id = Host().CreateSound (&Record ("sound"));
        ASSERT_TRUE (Host().LoadSoundData (id, wav44.getData(), (int) wav44.getSize()));

        // Both threads capture these by reference, so they are declared first and outlive the
        // joins below. The only ASSERT of a round also comes before the threads start: it returns
        // from the test, and destroying a thread that is still joinable would end the process.
        std::atomic<bool> stop { false };
        std::atomic<long> rendered { 0 };

        std::thread audio ([&]
        {
            std::vector<float> left (256), right (256);

            while (! stop.load())
            {
                const int n = Host().RenderSound (id, 256, left.data(), right.data());
                rendered += n;

                // A short count means the sound ran out or had nothing to give. Rewinding keeps
                // later passes rendering, and adds a position write that competes with the other
                // threads.
                if (n < 256)
                    Host().SetSoundPosition (id, 0);

                Host().GetSoundPosition (id);
                Host().GetSoundLength (id);
            }
        });

        // An engine thread of its own loading and changing the sound.
        std::thread engine ([&]
        {
            for (int i = 0; i < 40 && ! stop.load(); ++i)
            {
                Host().LoadSoundSamples (id, samples.data(), nullptr, (int) samples.size(), 24000);
                Host().SetSoundLooping (id, true);
                // The rate alternates by twos and resampling is off on every third pass, so passes
                // 0 to 5 go through all four pairings, for example 48000 with it off at 0 and
                // 44100 with it off at 3.
                Host().SetSoundOutputRate (id, i % 2 == 0 ? 48000.0 : 44100.0);
                Host().LoadSoundData (id, wav48.getData(), (int) wav48.getSize());
                Host().SetSoundResampling (id, i % 3 != 0);
            }
        });

        for (int i = 0; i < 40; ++i)
        {
            Host().LoadSoundData (id, wav44.getData(), (int) wav44.getSize());
            Host().SetSoundPosition (id, 100);
            if (auto* sound = Find<KxSound> (id))
                sound->Unload();
        }

        // Joined before the deletion, so that in the last round only the audio thread is still
        // using the id when the sound goes.
        engine.join();

        if (round == 2)
        {
            // Deleted while the audio thread keeps asking for it.
            Host().LoadSoundData (id, wav44.getData(), (int) wav44.getSize());
            KxComponent::Destroy (Find<KxSound> (id));
            EXPECT_EQ (Find<KxSound> (id), nullptr);
        }

        // Set only after the deletion, so the audio thread can go on calling with an id that no
        // longer finds a sound. The amount rendered depends on scheduling, so no exact count is
        // expected.
        stop = true;
        audio.join();
        EXPECT_GE (rendered.load(), 0);
    }

    TestSupport::PumpMessages (50);
}

TEST_F (KxSoundThreads, AViewLoadedOnAnEngineThreadIsDrawnOnTheMessageThread)
{
    // The engine thread only decodes: the thumbnail is made, reset and read on the message
    // thread, which paints meanwhile.
    const auto wavA = SoundTestData::MakeWav (44100.0, 2, 3000);
    // The three sources last 3000 / 44100 = 0.0680 s, 2000 / 48000 = 0.0417 s and 1500 / 24000 =
    // 0.0625 s, so a picture's length alone tells which load it came from.
    const auto wavB = SoundTestData::MakeWav (48000.0, 1, 2000);
    std::vector<float> samples (1500, 0.25f);
    const int id = Host().CreateSoundView (&Record ("view"), true, 5);
    auto* view = Find<KxSoundView> (id);
    ASSERT_NE (view, nullptr);
    view->setBounds (0, 0, 120, 30);

    std::atomic<bool> done { false };
    std::thread engine ([&]
    {
        for (int i = 0; i < 30; ++i)
        {
            const auto& bytes = i % 2 == 0 ? wavA : wavB;
            Host().LoadSoundData (id, bytes.getData(), (int) bytes.getSize());
            Host().LoadSoundSamples (id, samples.data(), nullptr, (int) samples.size(), 24000);
            Host().PlaySound (id, false);
            Host().StopSound (id);
        }

        // The loop ends on a sample array, so this load fixes what the final picture must be. The
        // flag follows it, which keeps the other thread painting until every load has been made.
        Host().LoadSoundData (id, wavB.getData(), (int) wavB.getSize());
        done = true;
    });

    // Joining straight away would leave nothing painting or dispatching messages while the loads
    // run.
    while (! done.load())
    {
        view->createComponentSnapshot (view->getLocalBounds(), false);
        TestSupport::PumpMessages (2);
    }

    engine.join();
    // An earlier load's picture may be complete before the last load reaches the message thread.
    const auto showsLastLoad = [&]
    {
        // Fetched again on each poll rather than kept, since a load that arrives in between may
        // change what the view returns.
        auto* thumbnail = view->GetThumbnail();
        return thumbnail != nullptr && thumbnail->isFullyLoaded()
            && std::abs (thumbnail->getTotalLength() - 2000.0 / 48000.0) < 1e-9;
    };
    EXPECT_TRUE (TestSupport::PumpMessagesUntil (showsLastLoad)) << "the last load's picture";
}

TEST_F (KxSoundThreads, SoundsStartedFromTwoThreadsShareTheMixer)
{
    const auto wav = SoundTestData::MakeWav (48000.0, 1, 1000);
    int ids[2] {};

    for (auto& id : ids)
    {
        id = Host().CreateSound (&Record ("sound"));
        ASSERT_TRUE (Host().LoadSoundData (id, wav.getData(), (int) wav.getSize()));
    }

    // Each thread ends on one unmatched play, so exactly two sounds must remain. A start or stop
    // lost between the threads would show up as another count. Nothing here renders, so the sounds
    // are not played to their end.
    auto playAndStop = [&] (int id)
    {
        for (int i = 0; i < 200; ++i)
        {
            Host().PlaySound (id, false);
            Host().StopSound (id);
        }

        Host().PlaySound (id, false);
    };

    std::thread first (playAndStop, ids[0]);
    std::thread second (playAndStop, ids[1]);
    first.join();
    second.join();

    // Taken from the first sound only: a count of 2 shows that the second one registered with the
    // same manager.
    auto* manager = Find<KxSound> (ids[0])->GetSoundManager();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager->GetNumPlayingSounds(), 2);

    for (auto id : ids)
        Host().StopSound (id);

    EXPECT_EQ (manager->GetNumPlayingSounds(), 0);
    TestSupport::PumpMessages (50);
}
