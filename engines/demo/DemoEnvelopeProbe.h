#pragma once

// The demo engine's ADSR envelope: its place on page one, its stage ranges, the skin of its
// handles, and test access to what it holds.

class KxModuleControl;

namespace DemoEnvelopeProbe
{
    constexpr const char* name = "envelope";
    constexpr int x = 260, y = 320, width = 260, height = 120;   // in page one

    // The attack and release stages share the knobs' ranges and values (attack and release
    // times in seconds); decay is a time constant in seconds, sustain a level.
    constexpr double decayMin = 0.01, decayMax = 2.0, decayDefault = 0.1;
    constexpr double sustainMin = 0.0, sustainMax = 1.0, sustainDefault = 0.6;
    // Puts about a tenth of each time range in the middle of its stage, as the knobs do.
    constexpr double timeSkew = 0.3;

    /** The skin of the handles: a section "node" with normal, hover and pushed images. */
    constexpr const char* nodeSkinId = "5b0f7a1e-3c2d-4e8f-9a61-d2c4b7e90a13";
    constexpr int nodeSize = 12;
    constexpr unsigned int lineColour = 0xfff2b84b;
    constexpr float lineThickness = 2.0f;

    /** What the envelope is: the host's id (0 when it made none), the engine's record, the four
        values the sound uses, and how many change records the host sent (and how many final). */
    struct EnvelopeState
    {
        int id;
        KxModuleControl* control;
        double attack, decay, sustain, release;
        int changes, finalChanges;
    };

    /** Dispatch (nullptr, readEnvelope, 0.0, 0, 0, 0, &state) fills an EnvelopeState record;
        returns 1 (0 for a null p). */
    constexpr int readEnvelope = 9013;
}
