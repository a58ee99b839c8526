#pragma once

// Test access to the demo's platters, through KxModule::Dispatch like the other probes.

class KxModuleControl;

namespace DemoPlatterProbe
{
    /** The platters on page one. The LFO multiple holds LFO outputs (type 1): each sub-jack
        carries the LFO as "lfo out" does. The vibrato multiple, below "vibrato in", holds inputs
        (type 0): each sub-jack bends the pitch as "vibrato in" does once the LFO reaches it. So a
        cable from either LFO patch point to either vibrato patch point makes the vibrato. */
    enum Platter { lfoMult, vibratoMult, numPlatters };

    struct PlatterSpec
    {
        const char* name;           // also the name of each of its sub-jacks
        const char* displayName;
        int jackType;
        int x, y;                   // in page one
    };

    constexpr PlatterSpec platters[numPlatters] = {
        { "lfo mult", "LFO Multiple", 1, 104, 408 },
        { "vibrato mult", "Vibrato Multiple", 0, 184, 408 },
    };

    constexpr int size = 32;            // the platter's and its sub-jacks' width and height
    constexpr int initialJacks = 6;     // sub-jacks each platter is filled with
    constexpr int maxListed = 32;       // sub-jack ids listed in the state, the first ones

    struct State
    {
        int platterId;                  // 0 when the host made none
        KxModuleControl* control;       // the platter's record
        int jackIds[maxListed];         // the engine's live sub-jacks
        int jackCount;                  // live sub-jacks, also beyond maxListed
        int added;                      // sub-jacks made at the host's request (slot 51)
        int removed;                    // sub-jacks given up at the host's request (slot 52)
    };

    /** Dispatch (nullptr, readPlatter, 0.0, platter, 0, 0, &state) fills a State record for that
        Platter and returns 1; 0 for a null p or a number outside the enum. */
    constexpr int readPlatter = 9015;
}
