#pragma once

// The components the preset browser draws its rows with, for tests that click them.

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetDropList.h"

namespace PresetBrowserRows
{
/** The component a list box draws one of its rows with, null while the row is off screen. */
inline juce::Component* RowComponentOf (juce::ListBox& list, int row)
{
    auto* content = list.getViewport()->getViewedComponent();
    auto* hit = content != nullptr ? content->getComponentAt (5, row * list.getRowHeight() + 2) : nullptr;
    return hit != content ? hit : nullptr;
}

/** A row of the preset columns, counted across the columns; null when it is not shown. */
inline juce::Component* PresetRow (PresetDropList& browser, int row)
{
    auto& list = browser.GetPresetList();
    const int c = list.ColumnOfRow (row);
    return c >= 0 ? RowComponentOf (*list.GetColumn (c), row - list.GetColumnModel (c)->firstRow) : nullptr;
}

inline juce::Component* CategoryRow (PresetDropList& browser, int row)
{
    return RowComponentOf (browser.GetCategoryList(), row);
}
}
