#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The typing-keyboard window's pictures, drawn for a display of twice the pixel density (the
    window shows them at half their size). Message thread. */
namespace MTKArtwork
{
enum class Picture
{
    collapseButton,   // 31 x 169
    expandButton,     // 30 x 168
    controlsPanel,    // 268 x 230
    sustainOff,       // 94 x 34
    sustainOn,        // 94 x 34
    resetButton,      // 86 x 34
    arrowPanel,       // 38 x 170
    octaveDown,       // 34 x 74, and the three below
    octaveUp,
    stepDown,
    stepUp
};

/** State 0 normal, 1 mouse over, 2 pressed; pictures without states ignore it. */
juce::Image Draw (Picture picture, int state = 0);

/** The window's typeface at a height: the family the system substitutes for the one it asks for. */
juce::Font MakeFont (float height);
}
