// The editor opened and closed again and again while an engine thread builds, skins, patches and
// deletes controls and another reads a picture's bytes: every resource use taken on the way is
// given back, no thread meets the resource store half-changed, and nothing waits forever.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DemoArtwork.h"
#include "DemoImagesArtwork.h"
#include "EditorFixture.h"
#include "HangGuard.h"
#include "KxHost.h"
#include "controls/CableMgr.h"
#include "gui/GuiTestControls.h"
#include "gui/KxContainer.h"
#include "gui/ResourceManager.h"
#include "helpers/RecordingEngine.h"

namespace
{
class JackRecord : public KxJackModuleControl
{
};

/** A jack skin whose picture is an image file in the resource folders: every load of the skin
    adds the file to the store, and every unload removes it again. */
constexpr const char* fileJackSkin = "fileJack";

class EditorReopenThreads : public GuiTest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();

        const auto folder = TestSupport::GetTestRoot().getChildFile ("reopen-resources");
        ASSERT_TRUE (folder.createDirectory());
        const auto png = GuiTest::SolidPng (16, 16, juce::Colours::orange);
        ASSERT_TRUE (folder.getChildFile ("jack.png").replaceWithData (png.getData(), png.getSize()));
        ResourceManager::SetResourceFolders ({ folder });

        juce::ValueTree skin ("skin", { { "ID", fileSkin.toString() }, { "Name", fileJackSkin } });
        juce::ValueTree sections ("Sections"), jack ("jack");
        jack.appendChild (juce::ValueTree ("normal", { { "ID", fileImage.toString() }, { "Type", 1 }, { "Data", "jack.png" } }), nullptr);
        sections.appendChild (jack, nullptr);
        skin.appendChild (sections, nullptr);
        juce::ValueTree resources ("resources");
        resources.appendChild (GuiTest::ResourceChild (fileSkin, NorvResource::typeSkin, GuiTest::ToBinary (skin)), nullptr);
        ResourceManager::AddModuleResources (resources);
        Panel().AddSkinLookup (fileJackSkin, fileSkin.toString(), DemoArtwork::jackType);
    }

    void TearDown() override
    {
        ResourceManager::ReleaseResource (fileSkin);
        ResourceManager::SetResourceFolders ({});
        EditorTest::TearDown();
    }

    KxContainer& Panel() { return *root->GetContainer(); }
    KxHost& Host() { return *processor->GetCore()->host; }

    /** The skin resources of that name and type and the image resources they name. */
    std::vector<juce::Uuid> SkinResourceIds (const char* skinName, const char* typeName)
    {
        juce::Uuid skinId;
        Panel().LookupSkinId (skinId, skinName, typeName);
        std::vector<juce::Uuid> ids;

        if (skinId.isNull())
            return ids;

        ControlSkin skin;
        skin.LoadFromResource (skinId);
        juce::Array<NorvResource*> found;
        skin.CollectResources (found);

        for (auto* resource : found)
            ids.push_back (resource->GetId());

        return ids;
    }

    static std::map<juce::String, int> UseCounts (const std::vector<juce::Uuid>& ids)
    {
        std::map<juce::String, int> counts;

        for (const auto& id : ids)
        {
            auto* resource = ResourceManager::FindResource (id, false);
            counts[id.toDashedString()] = resource != nullptr ? resource->getReferenceCount() : 0;
        }

        return counts;
    }

    // Made before the fixture's processor, so its panel has a cable layer.
    TestSupport::ScopedCablesFeature cablesOn;
    const juce::Uuid fileSkin, fileImage;
};

/** Steps a worker thread may take, handed out by the test a few at a time. The message thread
    empties its whole queue before it returns to the test, so a worker that never stopped posting
    would keep the test from ever seeing what it waits for. */
class Allowance
{
public:
    void Grant (int steps)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            granted += steps;
        }
        changed.notify_all();
    }

    void Stop()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            stopped = true;
        }
        changed.notify_all();
    }

    /** Waits for a step; false once stopped. */
    bool Take()
    {
        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [this] { return stopped || granted > 0; });

        if (stopped)
            return false;

        --granted;
        return true;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int granted = 0;
    bool stopped = false;
};
}

TEST_F (EditorReopenThreads, ControlsMadeSkinnedPatchedAndDeletedByAnEngineThreadGiveEveryResourceUseBack)
{
    std::vector<juce::Uuid> watched;

    for (const auto& [skinName, typeName] : { std::pair { DemoArtwork::layeredKnobSkin, DemoArtwork::knobType },
                                              { DemoArtwork::filmStripKnobSkin, DemoArtwork::knobType },
                                              { DemoArtwork::jackSkin, DemoArtwork::jackType },
                                              { DemoArtwork::polyJackSkin, DemoArtwork::polyJackType },
                                              { fileJackSkin, DemoArtwork::jackType } })
    {
        const auto ids = SkinResourceIds (skinName, typeName);
        ASSERT_FALSE (ids.empty()) << skinName;
        watched.insert (watched.end(), ids.begin(), ids.end());
    }

    juce::Uuid spinner;
    Panel().LookupSkinId (spinner, DemoImagesArtwork::spinnerStrip, DemoImagesArtwork::imageType);
    ASSERT_NE (ResourceManager::FindResource (spinner, false), nullptr);
    watched.push_back (spinner);
    watched.push_back (fileImage);

    ASSERT_NE (GetCableMgr (processor->GetCore()), nullptr);
    const auto countsBefore = UseCounts (watched);

    Allowance engineRounds, drawerBursts;
    std::atomic<bool> finished { false };
    std::atomic<int> rounds { 0 };
    std::deque<RecordingEngine::RecordingControl> knobRecords;
    std::deque<JackRecord> jackRecords;
    std::deque<RecordingEngine::RecordingControl> imageRecords;
    std::atomic<int> bytesSeen { 0 };
    unsigned int byteSum = 0;   // the engine thread's own
    std::vector<int> madeIds;   // read once the engine thread has finished

    // A picture the engine's drawing thread reads all the while, in bursts of uses.
    auto& pictureRecord = imageRecords.emplace_back ("picture");
    const int picture = Host().CreateImage (&pictureRecord, false);
    Host().SetImage (picture, DemoImagesArtwork::spinnerStrip);
    ASSERT_EQ (Host().GetImageFrameCount (picture), 1);
    std::atomic<bool> drawerFinished { false };
    std::atomic<int> burstsRead { 0 };

    std::thread drawer ([&]
    {
        constexpr int burst = 16;
        unsigned int sum = 0;
        std::shared_ptr<juce::WaitableEvent> previousGivenBack;

        while (drawerBursts.Take())
        {
            for (int i = 0; i < burst; ++i)
            {
                int byteCount = 0;

                if (const auto* bytes = static_cast<const unsigned char*> (Host().GetImageResource (picture, DemoImagesArtwork::spinnerStrip, &byteCount));
                    bytes != nullptr && byteCount > 0)
                    sum += bytes[byteCount - 1];
            }

            for (int i = 0; i < burst; ++i)
                Host().ReleaseImageResource (picture, DemoImagesArtwork::spinnerStrip);

            // The give-backs run on the message thread while the next burst takes uses; the one
            // after waits for them, so the queue never grows faster than the thread empties it.
            auto givenBack = std::make_shared<juce::WaitableEvent>();
            juce::MessageManager::callAsync ([givenBack] { givenBack->signal(); });

            if (previousGivenBack != nullptr)
                previousGivenBack->wait();

            previousGivenBack = givenBack;
            ++burstsRead;
        }

        if (previousGivenBack != nullptr)
            previousGivenBack->wait();

        juce::ignoreUnused (sum);
        drawerFinished = true;
    });

    std::thread engine ([&]
    {
        // Each round's skins and deletions run on the message thread; the round after next waits
        // for them, so the engine never runs further ahead of the message thread than a round.
        std::shared_ptr<juce::WaitableEvent> previousHandled;

        for (int round = 0; engineRounds.Take(); ++round)
        {
            auto& knobRecord = knobRecords.emplace_back ("knob" + std::to_string (round));
            auto& sendRecord = jackRecords.emplace_back();
            auto& takeRecord = jackRecords.emplace_back();
            auto& imageRecord = imageRecords.emplace_back ("image" + std::to_string (round));
            int knob = 0, send = 0, take = 0, image = 0;
            // Mono jacks one round, poly jacks the next: each finds its skin under its own type.
            const bool poly = (round & 1) != 0;
            const auto* jackSkin = poly ? DemoArtwork::polyJackSkin : DemoArtwork::jackSkin;

            {
                // Controls are made where widgets may be: under the message manager's lock, as a
                // plug-in wrapper's thread holds it. Skins and the patch then apply at once.
                const juce::MessageManagerLock lock;
                knob = Host().CreateKnob (&knobRecord, 0.0, 1.0, 0.5);
                send = Host().CreateJack (&sendRecord, poly ? 5 : 1);
                take = Host().CreateJack (&takeRecord, poly ? 4 : 0);
                image = Host().CreateImage (&imageRecord, false);
                Host().SetImage (image, DemoImagesArtwork::spinnerStrip);
                Host().SetControlSkin (knob, DemoArtwork::layeredKnobSkin);
                Host().SetControlSkin (send, jackSkin);

                if (auto* cables = GetCableMgr (processor->GetCore()))
                    cables->ConnectJacks (send, take, false, nullptr);
            }

            // Without the lock the skins travel to the message thread.
            Host().SetControlSkin (knob, DemoArtwork::filmStripKnobSkin);
            Host().SetControlSkin (take, poly ? jackSkin : fileJackSkin);
            Host().SetControlVisible (knob, ! poly);
            Host().SetControlValue (knob, 0.25, false);

            // The engine reads the picture's bytes through a use of its own and gives it back.
            int byteCount = 0;

            if (const auto* bytes = static_cast<const unsigned char*> (Host().GetImageResource (image, DemoImagesArtwork::spinnerStrip, &byteCount));
                bytes != nullptr && byteCount > 0)
            {
                byteSum += bytes[byteCount - 1];
                ++bytesSeen;
            }

            Host().ReleaseImageResource (image, DemoImagesArtwork::spinnerStrip);

            if (round % 3 == 0)
            {
                const juce::MessageManagerLock lock;
                Host().SetControlSkin (knob, DemoArtwork::layeredKnobSkin);
                Host().SetControlSkin (send, poly ? jackSkin : fileJackSkin);

                // An engine may delete a picture while it still holds its bytes.
                int heldCount = 0;
                juce::ignoreUnused (Host().GetImageResource (image, DemoImagesArtwork::spinnerStrip, &heldCount));

                for (const int id : { knob, send, take, image })
                    Host().DeleteControl (id);
            }
            else
            {
                for (const int id : { take, image, knob, send })
                    Host().DeleteControl (id);
            }

            madeIds.insert (madeIds.end(), { knob, send, take, image });
            ++rounds;

            auto handled = std::make_shared<juce::WaitableEvent>();
            juce::MessageManager::callAsync ([handled] { handled->signal(); });

            if (previousHandled != nullptr)
                previousHandled->wait();

            previousHandled = handled;
        }

        if (previousHandled != nullptr)
            previousHandled->wait();

        finished = true;
    });

    // The engine and the drawer keep working while the editor opens, while it is open and while
    // it closes. Their steps are counted, not timed: only a thread that stopped for good misses
    // them.
    constexpr int hangMs = TestSupport::HangGuard::defaultBoundSeconds * 1000;

    auto letThemWork = [&] (const std::function<void()>& meanwhile)
    {
        const int roundsFrom = rounds.load(), burstsFrom = burstsRead.load();
        engineRounds.Grant (2);
        drawerBursts.Grant (2);
        meanwhile();
        return TestSupport::PumpMessagesUntil ([&] { return rounds.load() >= roundsFrom + 2 && burstsRead.load() >= burstsFrom + 2; },
                                               hangMs);
    };

    int reopened = 0;
    bool working = true;

    for (; reopened < 50 && working; ++reopened)
    {
        working = letThemWork ([this] { OpenEditor(); });
        working = working && letThemWork ([this] { CloseEditor(); });
    }

    // The threads end before any assertion can leave the test.
    engineRounds.Stop();
    drawerBursts.Stop();
    const bool threadsEnded = TestSupport::PumpMessagesUntil ([&] { return finished.load() && drawerFinished.load(); }, hangMs);
    engine.join();
    drawer.join();
    ASSERT_TRUE (working) << "the engine or the drawer stopped at reopening " << reopened;
    ASSERT_TRUE (threadsEnded);

    // Messages run in the order they were posted: once this one has run, every give-back and
    // deletion the engine posted before it has too.
    bool drained = false;
    juce::MessageManager::callAsync ([&drained] { drained = true; });
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return drained; }));
    Host().DeleteControl (picture);

    // Deletions and skins carried to the message thread arrive; the update queue ticks on its own.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&]
    {
        for (const int id : madeIds)
            if (Panel().FindControlById (id) != nullptr)
                return false;

        return true;
    }));

    EXPECT_GT (rounds.load(), 100);
    EXPECT_GT (bytesSeen.load(), 0);
    EXPECT_GT (burstsRead.load(), 0);
    EXPECT_EQ (GetCableMgr (processor->GetCore())->GetNumCables(), 0) << "a deleted jack takes its cable along";
    // Every use the controls and the engine took is given back.
    for (const auto& [id, count] : UseCounts (watched))
        EXPECT_EQ (count, countsBefore.at (id)) << id;
}
