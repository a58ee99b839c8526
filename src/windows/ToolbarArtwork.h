#pragma once

#include <juce_core/juce_core.h>

/** The toolbar's built-in drawings, as SVG text. Each text is built once and stays in place for
    the life of the process, because skin sets and the SVG drawable cache keep its address. Message
    thread (the first call builds the table). */
namespace ToolbarArtwork
{
/** Which drawing of an item. */
enum class Role
{
    normal,
    hover,
    pushed,
    qualityHighlighted,     // item 13 at quality 2 or more (normal state)
    toggleOnNormal, toggleOnHover, toggleOnPushed,
    presetModifiedNormal, presetModifiedHover, presetModifiedPushed,
    tempoNormal, tempoHover,
    ledOff, ledOn,
    starPlain, starFavouriteColour, starFavourite, starFavouriteHighlighted,
    colourItemNormal, colourItemHover, colourItemPushed,
    sliderBar, sliderKnob
};

struct Text
{
    const char* data = nullptr;
    int size = 0;
    bool IsEmpty() const noexcept { return data == nullptr || size <= 0; }
};

/** The drawing of a role for an item id (the preset display is 6, the tempo item 16, the toggle
    19; the LED, star, colour item and slider roles ignore the id). Empty when the item has none. */
Text Get (int itemId, Role role);

/** The 39 x 37 PNG of the items that have no drawing set of their own (4, 25, 26). */
const juce::MemoryBlock& GetRasterIcon();
}
