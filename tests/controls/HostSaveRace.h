#pragma once

// A host that saves on its own thread while the user loads presets on the message thread: what
// each save holds must be one preset's state, never a mix of two.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "presets/PresetManager.h"

namespace HostSaveRace
{
struct Outcome
{
    int lastLoaded = 0;   // the index of the preset loaded last
    int wrongSaves = 0;   // saves that held neither preset whole
};

/** Loads the two presets in turn, at least 200 times and until the host has saved 20 times,
    while a host thread calls save over and over; save returns false for a save that is wrong. */
inline Outcome LoadInTurnWhileAHostSaves (PresetManager& manager, const juce::ValueTree (&presets)[2],
                                          const std::function<bool()>& save)
{
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, wrong { 0 };

    std::thread host ([&]
    {
        while (! stop.load())
        {
            if (! save())
                ++wrong;

            ++saves;
        }
    });

    Outcome outcome;

    for (int i = 0; (i < 200 || saves.load() < 20) && i <= 20000; ++i)
    {
        outcome.lastLoaded = (i + 1) % 2;

        if (! manager.LoadPreset (presets[outcome.lastLoaded], false))
        {
            ADD_FAILURE() << "load " << i << " failed";
            break;
        }
    }

    stop = true;
    host.join();
    outcome.wrongSaves = wrong.load();
    return outcome;
}
}
