#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

#include "NorvaneMapping.h"

/** What the mapping table's Type and Value boxes offer and what a choice there makes of a
    mapping's source. Pure functions of their arguments, apart from the key descriptions. */
namespace MappingTableCells
{
struct Item
{
    juce::String text;
    int id = 0;
};

/** The Type box: "Note" 2, "CC" 3, "MMC" 4, "Pressure" 5, "Key" 6 (NorvaneMapping::SourceKind). */
std::vector<Item> KindItems();

/** The data with a fresh source of the kind chosen in the Type box: 1 unset, 2 note 48, 3
    controller 48, 4 MMC Play, 5 channel pressure, 6 the key A. Other ids change nothing. */
NorvaneMappingData WithSourceKind (const NorvaneMappingData& data, int kindId);

/** The data with the source detail chosen in the Value box (the item id less one) for its kind:
    a note, a controller, an MMC command or a key code. Channel 1 replaces a learned channel. */
NorvaneMappingData WithSourceDetail (const NorvaneMappingData& data, int kind, int detail);

/** The Value box's items for a kind: 128 note names, 128 controllers, the named MMC commands,
    the keys A-Z then 0-9; none for pressure and unset mappings. */
std::vector<Item> DetailItems (int kind);

/** The Value box's selected id for a mapping, 0 when it has none. */
int DetailSelectedId (const NorvaneMapping& mapping);

/** Columns of the Value box's popup: 1 for MMC, 11 for notes, 7 otherwise. */
int DetailPopupColumns (int kind);
}
