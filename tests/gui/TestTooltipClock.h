#pragma once

// A tooltip clock whose time and mouse the test moves.

#include <algorithm>
#include <vector>

#include "gui/TooltipClock.h"

namespace GuiTest
{
/** Virtual time: timers fire in order of their due times as the test advances the clock. */
class TestClock : public TooltipClock
{
public:
    void StartTimer (juce::MultiTimer& owner, int id, int intervalMs) override
    {
        StopTimer (owner, id);
        timers.push_back ({ &owner, id, intervalMs, now + intervalMs });
    }

    void StopTimer (juce::MultiTimer& owner, int id) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (const Entry& e) { return e.owner == &owner && e.id == id; }),
                      timers.end());
    }

    bool IsTimerRunning (juce::MultiTimer& owner, int id) override
    {
        return std::any_of (timers.begin(), timers.end(), [&] (const Entry& e) { return e.owner == &owner && e.id == id; });
    }

    void StopAll (juce::MultiTimer& owner) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (const Entry& e) { return e.owner == &owner; }), timers.end());
    }

    juce::Point<int> GetMousePosition() override { return mouse; }

    /** Moves time on by ms, firing every timer that falls due on the way. */
    void Advance (int ms)
    {
        const auto target = now + ms;

        for (;;)
        {
            auto next = std::min_element (timers.begin(), timers.end(), [] (const Entry& a, const Entry& b) { return a.due < b.due; });

            if (next == timers.end() || next->due > target)
                break;

            now = next->due;
            next->due += next->interval;
            auto* owner = next->owner;
            const int id = next->id;
            owner->timerCallback (id);   // may start, stop or delete timers
        }

        now = target;
    }

    /** Advances to an absolute time. */
    void AdvanceTo (int time) { Advance (time - now); }

    int now = 0;
    juce::Point<int> mouse { 120, 115 };

private:
    struct Entry
    {
        juce::MultiTimer* owner;
        int id, interval, due;
    };

    std::vector<Entry> timers;
};
}
