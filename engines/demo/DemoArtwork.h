#pragma once

// The names under which the demo engine's product data file carries its knob skins, by the
// control type they are looked up under.

namespace DemoArtwork
{
    constexpr const char* knobType = "knob";
    constexpr const char* dialRingType = "dial-ring";

    constexpr const char* layeredKnobSkin = "demoKnob";           // back and turning pointer
    constexpr const char* filmStripKnobSkin = "demoStrip";        // 31 frames
    constexpr const char* dialRingSkin = "demoRing";              // lit from the start of the travel
    constexpr const char* centreDialRingSkin = "demoCentreRing";  // lit from its centre
}
