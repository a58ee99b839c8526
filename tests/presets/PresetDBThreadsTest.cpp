// Readers that walk the preset database without pause (browsers of several instances) beside the
// message thread's saves and loads: the database lock lets the message thread in its turn.
#include "PresetTestFixture.h"

#include <atomic>
#include <thread>
#include <vector>

#include "HangGuard.h"

namespace
{
using PresetDBThreads = PresetFixture;

constexpr int cycles = 20;
}

TEST_F (PresetDBThreads, BusyReadersLeaveTheMessageThreadItsSavesAndLoads)
{
    std::vector<PresetInfo> entered;

    for (int i = 0; i < 100; ++i)
        entered.push_back (Enter (UserPreset ("Mine", "Bass", "U" + juce::String (i)), "Mine", "Bass"));

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };

    const auto walk = [&]
    {
        while (! stop.load())
        {
            // A browser's list: a copy of everything, made under the lock.
            const auto copy = Db().CopyCollections();

            for (int c = 0; c < Db().GetNumCollections(); ++c)
            {
                for (int cat = 0; cat < Db().GetNumCategories (c); ++cat)
                {
                    PresetInfo info;

                    for (int p = 0; p < Db().GetNumPresetsInCategory (c, cat); ++p)
                        Db().GetPresetInfo (c, cat, p, info);
                }
            }

            Db().GetNumFavorites();
            Db().GetRecentPresets();
            ++reads;
        }
    };

    // A list's row count, asked again and again: one short hold after another.
    const auto count = [&]
    {
        while (! stop.load())
        {
            for (int c = 0; c < Db().GetNumCollections(); ++c)
                for (int cat = 0; cat < Db().GetNumCategories (c); ++cat)
                    Db().GetNumPresetsInCategory (c, cat);

            Db().IsFavorite (entered.front().presetID);
            ++reads;
        }
    };

    std::thread readers[] = { std::thread (walk), std::thread (walk), std::thread (count), std::thread (count) };

    while (reads.load() < 10)
        std::this_thread::yield();

    // Every cycle ends beside the readers; a loaded machine only takes longer, a starved thread
    // never gets through.
    TestSupport::HangGuard guard ("the message thread's saves and loads beside busy readers");

    for (int done = 0; done < cycles; ++done)
    {
        const auto& info = entered[(size_t) done % entered.size()];
        Db().SetFavorite (info.presetID, done % 2 == 0);
        Db().AddRecent (info.presetID, false);
        Db().Save (true, true);
        Db().LoadFavoritesAndRecents();
        guard.Progress();
    }

    stop = true;

    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (Db().GetNumRecents(), juce::jmin (cycles, PresetDB::maxRecents));
}
