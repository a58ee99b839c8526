#pragma once

// Test access to the demo's platter, through KxModule::Dispatch like the other probes.

class KxModuleControl;

namespace DemoPlatterProbe
{
    /** An LFO multiple on page one: a platter of LFO outputs (type 1) between the jacks, filled
        with six sub-jacks; each carries the LFO, so any of them patched into "vibrato in" bends
        the pitch as "lfo out" does. */
    constexpr int x = 104, y = 408, size = 32, jackType = 1, initialJacks = 6;
    constexpr int maxListed = 32;   // sub-jack ids listed in the state, the first ones

    struct State
    {
        int platterId;                  // 0 when the host made none
        KxModuleControl* control;       // the platter's record
        int jackIds[maxListed];         // the engine's live sub-jacks
        int jackCount;                  // live sub-jacks, also beyond maxListed
        int added;                      // sub-jacks made at the host's request (slot 51)
        int removed;                    // sub-jacks given up at the host's request (slot 52)
    };

    /** Dispatch (nullptr, readPlatter, 0.0, 0, 0, 0, &state) fills a State record; returns 1 (0
        for a null p). */
    constexpr int readPlatter = 9015;
}
