#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/SkinImageSet.h"

class KxCore;
class PresetManager;
class MultiColumnListBox;

/** A viewport that lets keys travel on to its owner unless keysEnabled is set. */
class NoKeyViewPort : public juce::Viewport
{
public:
    bool keyPressed (const juce::KeyPress& key) override;
    bool keysEnabled = false;
};

/** One column of a MultiColumnListBox: the rows firstRow..lastRow (both inclusive) of the long
    list, forwarded with the row shifted. Message thread. */
class LimitedListModel : public juce::ListBoxModel
{
public:
    LimitedListModel (juce::ListBoxModel& longList, MultiColumnListBox& owner, int firstRow, int lastRow);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    /** Clears the selection of the other columns first. */
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::String getTooltipForRow (int row) override;

    const int firstRow, lastRow;

private:
    juce::ListBoxModel& longList;
    MultiColumnListBox& owner;
};

/** One long list shown as side-by-side columns of equal height in a horizontally scrolling
    viewport; rows flow top to bottom, then into the next column. Rows are long-list rows
    everywhere. Message thread. */
class MultiColumnListBox : public juce::Component
{
public:
    explicit MultiColumnListBox (juce::ListBoxModel& longListModel);
    ~MultiColumnListBox() override;

    /** Makes as many columns as the row count needs at the current height. */
    void RebuildColumns();
    /** Selects one row (-1 none); scrolls it into view unless dontScroll. */
    void SelectRow (int row, bool dontScroll);
    /** Every column re-reads its rows. */
    void UpdateColumns();

    int GetNumColumns() const noexcept { return columns.size(); }
    juce::ListBox* GetColumn (int index) const noexcept { return columns[index]; }
    LimitedListModel* GetColumnModel (int index) const noexcept { return columnModels[index]; }
    int GetRowsPerColumn() const noexcept { return rowsPerColumn; }
    bool IsHorizontalBarShown() const noexcept { return horizontalBarShown; }
    NoKeyViewPort& GetViewport() noexcept { return viewport; }
    juce::Component& GetContent() noexcept { return content; }
    juce::ListBoxModel& GetLongListModel() noexcept { return model; }
    /** The column whose slice holds the long-list row, or -1. */
    int ColumnOfRow (int row) const;

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    int columnWidth = 225;
    int rowHeight = 24;
    int hoverRow = -1;
    int selectedRow = -1;
    int margin = 0;
    bool selectRowsOnMouseDown = true;
    bool keysEnabled = false;

private:
    void ListenToDesktop (bool listen);
    void RecreateColumns (int count, int rows, int numRows, int available);

    NoKeyViewPort viewport;
    juce::Component content;
    juce::ListBoxModel& model;
    juce::OwnedArray<juce::ListBox> columns;
    juce::OwnedArray<LimitedListModel> columnModels;
    int rowsPerColumn = 1;
    int slicedRows = -1;
    bool horizontalBarShown = false;
    bool listeningToDesktop = false;
    juce::Component::SafePointer<juce::ListBox> lastHoverColumn;

    JUCE_DECLARE_NON_COPYABLE (MultiColumnListBox)
};

/** The presets of the shown category, read from the preset manager while painting: nothing is
    cached. Message thread. */
class PresetListBoxModel : public juce::ListBoxModel
{
public:
    explicit PresetListBoxModel (KxCore* core);

    /** The list whose hover row this model paints; set once by the owner. */
    void SetOwner (MultiColumnListBox* list) noexcept { owner = list; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    /** Loads the row; a popup click opens the preset menu instead. */
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void returnKeyPressed (int row) override;
    void deleteKeyPressed (int) override {}
    /** The shown text of a row: the display name, with "*" for an edited factory preset. */
    juce::String RowText (int row) const;

    int selectedRow = -1;

private:
    PresetManager* Presets() const;

    KxCore* core;
    MultiColumnListBox* owner = nullptr;
    SkinImageSet lightStar, darkStar;
};

/** The category column; hoverRow is kept by the browser. */
class CategoryListBox : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;
    ~CategoryListBox() override = default;

    int hoverRow = -1;
};

/** The category names of the preset manager; a plain click or Return shows that category and
    sends a change message. Message thread. */
class CategoryListBoxModel : public juce::ListBoxModel,
                             public juce::ChangeBroadcaster,
                             public juce::MouseListener
{
public:
    CategoryListBoxModel (KxCore* core, CategoryListBox& list);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void returnKeyPressed (int row) override;
    void deleteKeyPressed (int) override {}

    /** The shown text of a row: the name, with its hit count while a search is set. */
    juce::String RowText (int row) const;

private:
    PresetManager* Presets() const;
    juce::String NameAt (int row) const;
    void Choose (int row);

    KxCore* core;
    CategoryListBox& list;
};
