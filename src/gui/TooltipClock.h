#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

/** What the value bubbles take from outside: their timers and the mouse position. The system
    clock runs the timers as juce::MultiTimer timers (message thread, juce::Time based) and reads
    the desktop's mouse; tests put in a clock of their own and drive both. Message thread only. */
class TooltipClock
{
public:
    virtual ~TooltipClock() = default;

    /** Starts (or restarts) the owner's timer id; it fires every intervalMs until stopped. */
    virtual void StartTimer (juce::MultiTimer& owner, int id, int intervalMs) = 0;
    virtual void StopTimer (juce::MultiTimer& owner, int id) = 0;
    virtual bool IsTimerRunning (juce::MultiTimer& owner, int id) = 0;
    /** Stops every timer of an owner that is going away. */
    virtual void StopAll (juce::MultiTimer& owner) = 0;
    /** The mouse position in screen coordinates. */
    virtual juce::Point<int> GetMousePosition() = 0;

    /** The clock of real time. */
    static TooltipClock& GetSystemClock();
};
