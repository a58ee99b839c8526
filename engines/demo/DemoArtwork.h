#pragma once

// The names under which the demo engine's product data file carries its control skins, by the
// control type they are looked up under.

namespace DemoArtwork
{
    constexpr const char* knobType = "knob";
    constexpr const char* dialRingType = "dial-ring";

    constexpr const char* layeredKnobSkin = "demoKnob";           // back and turning pointer
    constexpr const char* filmStripKnobSkin = "demoStrip";        // 31 frames
    constexpr const char* dialRingSkin = "demoRing";              // lit from the start of the travel
    constexpr const char* centreDialRingSkin = "demoCentreRing";  // lit from its centre

    constexpr const char* verticalSliderType = "vert-slider";
    constexpr const char* switchType = "switch";
    constexpr const char* buttonType = "button";
    constexpr const char* toggleType = "toggle";

    constexpr const char* sliderSkin = "demoSlider";              // track, lit track and handle
    constexpr const char* waveSwitchSkin = "demoWaveSwitch";      // sine, saw, square
    constexpr const char* buttonSkin = "demoButton";              // normal, hover, pushed
    constexpr const char* toggleSkin = "demoToggle";              // off and on, each hover and pushed
    constexpr unsigned int textColour = 0xfff2e6d0;               // of the text on button caps

    constexpr const char* meterType = "vert-vumeter";
    constexpr const char* counterType = "digital-counter";
    constexpr const char* lampType = "led";
    constexpr const char* meterSkin = "demoMeter";                // base and signal
    constexpr const char* counterSkin = "demoCounter";            // unlit cell, digits 0-9, minus
    constexpr const char* lampSkin = "demoLamp";                  // off and on
    constexpr const char* jackType = "jack";
    constexpr const char* polyJackType = "polyjack";
    constexpr const char* jackSkin = "demoJack";                  // section "jack": normal, hover
    constexpr const char* polyJackSkin = "demoPolyJack";
}
