// The browser's multi-column list: how many columns and rows per column a size and a row count
// give, which row a selection lands on and scrolls to, and where the arrow keys go (each move
// running the long list's Return operation, which loads a preset in the browser).
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetBrowserLists.h"

namespace
{
struct CountingModel : juce::ListBoxModel
{
    int getNumRows() override { return rows; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    void returnKeyPressed (int row) override { returned.add (row); }
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { clicked.add (row); }

    int rows = 0;
    juce::Array<int> returned, clicked;
};

struct RebuildCase
{
    int rows, width, height, margin;
    int rowsPerColumn, columns;
    bool horizontalBar;
};

class MultiColumnRebuild : public ::testing::TestWithParam<RebuildCase> {};

TEST_P (MultiColumnRebuild, ColumnsFollowSizeAndRowCount)
{
    const auto& c = GetParam();
    CountingModel model;
    model.rows = c.rows;
    MultiColumnListBox list (model);
    list.margin = c.margin;
    list.setSize (c.width, c.height);

    EXPECT_EQ (list.GetRowsPerColumn(), c.rowsPerColumn);
    ASSERT_EQ (list.GetNumColumns(), c.columns);
    EXPECT_EQ (list.IsHorizontalBarShown(), c.horizontalBar);

    // The slices cover the long list once, in order, the last one cut at the last row.
    int next = 0;

    for (int i = 0; i < list.GetNumColumns(); ++i)
    {
        auto* m = list.GetColumnModel (i);
        EXPECT_EQ (m->firstRow, i * c.rowsPerColumn);
        EXPECT_EQ (list.GetColumn (i)->getName(), "list box " + juce::String (i));
        EXPECT_EQ (list.GetColumn (i)->getX(), i * 225);
        EXPECT_EQ (list.GetColumn (i)->getWidth(), 226);
        next += m->getNumRows();
    }

    EXPECT_EQ (next, c.rows);
    EXPECT_EQ (list.GetViewport().getBounds(), juce::Rectangle<int> (c.margin, c.margin, c.width - 2 * c.margin, c.height - 2 * c.margin));
}

const int bar = juce::LookAndFeel_V4().getDefaultScrollbarWidth();

INSTANTIATE_TEST_SUITE_P (Table, MultiColumnRebuild, ::testing::Values (
    // 600 high with a margin of 1: 598 / 24 = 24 rows; 73 presets need 4 columns in 900 pixels.
    RebuildCase { 73, 900, 600, 1, 24, 4, false },
    RebuildCase { 72, 900, 600, 1, 24, 3, false },
    // An empty list still has one (empty) column.
    RebuildCase { 0, 900, 600, 1, 24, 1, false },
    // Too many columns for the width: the rows shrink by the scroll bar before counting again.
    RebuildCase { 200, 900, 600, 1, (598 - bar) / 24, (200 + (598 - bar) / 24 - 1) / ((598 - bar) / 24), true },
    // Smaller than one row: one row per column.
    RebuildCase { 3, 700, 10, 0, 1, 3, false },
    RebuildCase { 5, 100, 10, 0, 1, 5, true }));

TEST (MultiColumnListBox, SelectRowPicksTheColumnAndScrollsToIt)
{
    CountingModel model;
    model.rows = 200;
    MultiColumnListBox list (model);
    list.setSize (500, 24 * 10 + bar);
    const int r = list.GetRowsPerColumn();
    ASSERT_EQ (r, 10);

    list.SelectRow (r * 5 + 3, false);
    EXPECT_EQ (list.selectedRow, r * 5 + 3);
    EXPECT_EQ (list.GetColumn (5)->getSelectedRow(), 3);
    EXPECT_EQ (list.GetViewport().getViewPositionX(), 225 * 5);

    // A row already in view does not scroll; with dontScroll nothing scrolls.
    list.SelectRow (r * 5, false);
    EXPECT_EQ (list.GetViewport().getViewPositionX(), 225 * 5);
    EXPECT_EQ (list.GetColumn (5)->getSelectedRow(), 0);
    list.SelectRow (0, true);
    EXPECT_EQ (list.GetViewport().getViewPositionX(), 225 * 5);
    EXPECT_EQ (list.GetColumn (5)->getSelectedRow(), -1);
    EXPECT_EQ (list.GetColumn (0)->getSelectedRow(), 0);

    // Past the last column and negative rows leave nothing selected.
    list.SelectRow (100000, false);
    EXPECT_EQ (list.selectedRow, -1);
    EXPECT_EQ (list.GetColumn (0)->getSelectedRow(), -1);
    list.SelectRow (-1, false);
    EXPECT_EQ (list.selectedRow, -1);
}

struct KeyCase
{
    const char* what;
    int selected;
    int key;
    int expected;   // -2: key not used
};

class MultiColumnKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P (MultiColumnKeys, ArrowsMoveAndLoad)
{
    const auto& c = GetParam();
    CountingModel model;
    model.rows = 25;   // 10 rows per column: columns of 10, 10 and 5
    MultiColumnListBox list (model);
    list.keysEnabled = true;
    list.setSize (900, 240);
    ASSERT_EQ (list.GetRowsPerColumn(), 10);
    list.SelectRow (c.selected, true);

    const bool used = list.keyPressed (juce::KeyPress (c.key));

    if (c.expected == -2)
    {
        EXPECT_FALSE (used) << c.what;
        EXPECT_TRUE (model.returned.isEmpty()) << c.what;
        EXPECT_EQ (list.selectedRow, c.selected) << c.what;
        return;
    }

    EXPECT_TRUE (used) << c.what;
    EXPECT_EQ (list.selectedRow, c.expected) << c.what;
    EXPECT_EQ (model.returned, juce::Array<int> ({ c.expected })) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Table, MultiColumnKeys, ::testing::Values (
    KeyCase { "left in the first column", 3, juce::KeyPress::leftKey, -2 },
    KeyCase { "left", 13, juce::KeyPress::leftKey, 3 },
    KeyCase { "right", 3, juce::KeyPress::rightKey, 13 },
    KeyCase { "right into the short last column", 17, juce::KeyPress::rightKey, 24 },
    KeyCase { "right in the last column", 22, juce::KeyPress::rightKey, -2 },
    KeyCase { "up with nothing selected", -1, juce::KeyPress::upKey, 24 },
    KeyCase { "up on the first row", 0, juce::KeyPress::upKey, 24 },
    KeyCase { "up", 11, juce::KeyPress::upKey, 10 },
    KeyCase { "down on the last row", 24, juce::KeyPress::downKey, 0 },
    KeyCase { "down across a column", 9, juce::KeyPress::downKey, 10 },
    KeyCase { "another key", 5, 'a', -2 }));

TEST (MultiColumnListBox, KeysAreIgnoredUntilEnabledAndOnAnEmptyList)
{
    CountingModel model;
    model.rows = 5;
    MultiColumnListBox list (model);
    list.setSize (900, 240);
    EXPECT_FALSE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));

    model.rows = 0;
    list.keysEnabled = true;
    list.RebuildColumns();
    EXPECT_FALSE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (model.returned.isEmpty());
}

TEST (MultiColumnListBox, AClickClearsTheOtherColumnsAndPassesTheLongRow)
{
    CountingModel model;
    model.rows = 25;
    MultiColumnListBox list (model);
    list.setSize (900, 240);
    list.SelectRow (4, true);

    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, &list, &list, juce::Time::getCurrentTime(), {},
                                  juce::Time::getCurrentTime(), 1, false);
    list.GetColumn (1)->selectRow (2);
    list.GetColumnModel (1)->listBoxItemClicked (2, click);

    EXPECT_EQ (model.clicked, juce::Array<int> ({ 12 }));
    EXPECT_EQ (list.GetColumn (0)->getSelectedRow(), -1);
    EXPECT_EQ (list.GetColumn (1)->getSelectedRow(), 2);
    EXPECT_EQ (list.selectedRow, -1);
}

TEST (MultiColumnListBox, OneWheelStepMovesOneColumn)
{
    CountingModel model;
    model.rows = 200;
    MultiColumnListBox list (model);
    list.setSize (500, 240 + bar);
    list.GetViewport().setViewPosition (100, 0);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.1f;
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                              0.0f, 0.0f, 0.0f, &list, &list, juce::Time::getCurrentTime(), {},
                              juce::Time::getCurrentTime(), 1, false);
    list.mouseWheelMove (e, wheel);
    EXPECT_EQ (list.GetViewport().getViewPositionX(), 225);   // 100 + 225 lands on the next boundary

    wheel.deltaY = 0.3f;
    list.mouseWheelMove (e, wheel);
    list.mouseWheelMove (e, wheel);
    EXPECT_EQ (list.GetViewport().getViewPositionX(), 0);
}
}
