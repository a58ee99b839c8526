/*
 * Forwards the timer calls to the juce::MultiTimer passed in and reads the mouse from the desktop,
 * keeping no state of its own.
 */
#include "TooltipClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class SystemTooltipClock final : public TooltipClock
{
public:
    void StartTimer (juce::MultiTimer& owner, int id, int intervalMs) override { owner.startTimer (id, intervalMs); }
    void StopTimer (juce::MultiTimer& owner, int id) override { owner.stopTimer (id); }
    bool IsTimerRunning (juce::MultiTimer& owner, int id) override { return owner.isTimerRunning (id); }
    // juce::MultiTimer's destructor stops its timers.
    void StopAll (juce::MultiTimer&) override {}
    juce::Point<int> GetMousePosition() override { return juce::Desktop::getMousePosition(); }
};
}

TooltipClock& TooltipClock::GetSystemClock()
{
    // Built on the first call; having no state, one object can serve every owner.
    static SystemTooltipClock clock;
    return clock;
}
