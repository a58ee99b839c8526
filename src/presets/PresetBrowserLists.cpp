/*
 * Shows one long row model as side-by-side list columns and supplies two row models, presets and
 * categories, that ask the preset manager afresh whenever they need something. A click enters a
 * column's list box, its slice model adds the column's first row, and the long model then loads
 * the preset or opens a menu. The hover and selection highlights come from row numbers kept in the
 * lists and models, not from the flag JUCE passes to the painter. Columns exist only after
 * RebuildColumns, which resizing runs; it has to run again when the number of rows changes.
 */
#include "PresetBrowserLists.h"

#include <cmath>

#include "core/KxCore.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "PresetManager.h"

namespace
{
// The SVG bytes stay in place while the image sets hold them.
const char lightStarSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 15 15\"><polygon points=\"7.5 0 9.82 4.7 15 5.45 "
    "11.25 9.1 12.13 14.27 7.5 11.83 2.87 14.27 3.75 9.1 0 5.45 5.18 4.7 7.5 0\" style=\"fill:#ffde17\"/></svg>";
const char darkStarSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 15 15\"><polygon points=\"7.5 0 9.82 4.7 15 5.45 "
    "11.25 9.1 12.13 14.27 7.5 11.83 2.87 14.27 3.75 9.1 0 5.45 5.18 4.7 7.5 0\" style=\"fill:#191121\"/></svg>";

const juce::Colour hoverFill (0xffe4d3ff);

// Looked up on each call and not stored, so the models work before the GUI manager exists and
// after it has gone. Callers have to handle null.
PresetManager* ManagerOf (KxCore* core)
{
    if (core == nullptr || core->guiManager == nullptr)
        return nullptr;

    return core->guiManager->GetPresetManager();
}

juce::Point<int> RoundedScreenPosition (const juce::MouseEvent& e)
{
    const auto p = e.getScreenPosition().toFloat();
    return { juce::roundToInt (p.x), juce::roundToInt (p.y) };
}
}

//==============================================================================
bool NoKeyViewPort::keyPressed (const juce::KeyPress& key)
{
    // With keysEnabled off this reports the key as unused, and JUCE offers it to the parent
    // component. Otherwise the viewport would take the arrow keys for scrolling.
    return keysEnabled && juce::Viewport::keyPressed (key);
}

//==============================================================================
LimitedListModel::LimitedListModel (juce::ListBoxModel& longListModel, MultiColumnListBox& ownerList, int first, int last)
    : firstRow (first), lastRow (last), longList (longListModel), owner (ownerList)
{
}

int LimitedListModel::getNumRows()
{
    // Both ends count, so 20..24 gives 5 rows. An empty long list yields a slice of 0..-1, which
    // gives 0.
    return lastRow < firstRow ? 0 : lastRow - firstRow + 1;
}

void LimitedListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    longList.paintListBoxItem (row + firstRow, g, width, height, selected);
}

void LimitedListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    const int r = row + firstRow;

    // Each column is its own list box, and JUCE clears the old selection only within the one
    // clicked. At 10 rows per column, a click on local row 3 of column 1 makes r 13: a selection
    // on local row 4 of column 0 is cleared, while row 3 of column 1 (3 + 10 = 13) stays.
    for (int i = 0; i < owner.GetNumColumns(); ++i)
    {
        auto* column = owner.GetColumn (i);
        auto* columnModel = owner.GetColumnModel (i);
        const int selected = column->getSelectedRow();

        if (selected >= 0 && selected + columnModel->firstRow != r)
        {
            column->deselectAllRows();

            // The list-wide row is dropped only when it lies in the slice being cleared; one in
            // another column is left alone.
            if (owner.selectedRow >= columnModel->firstRow && owner.selectedRow <= columnModel->lastRow)
                owner.selectedRow = -1;
        }
    }

    // The forward comes last: if the long model's reaction leads to RecreateColumns, this object
    // is deleted, so no member may be touched afterwards.
    longList.listBoxItemClicked (r, e);
}

void LimitedListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    longList.listBoxItemDoubleClicked (row + firstRow, e);
}

void LimitedListModel::deleteKeyPressed (int lastRowSelected)
{
    longList.deleteKeyPressed (lastRowSelected + firstRow);
}

void LimitedListModel::returnKeyPressed (int lastRowSelected)
{
    longList.returnKeyPressed (lastRowSelected + firstRow);
}

juce::String LimitedListModel::getTooltipForRow (int row)
{
    return longList.getTooltipForRow (row + firstRow);
}

//==============================================================================
MultiColumnListBox::MultiColumnListBox (juce::ListBoxModel& longListModel) : model (longListModel)
{
    // The false keeps ownership here: content is a member and must not be deleted by the viewport.
    viewport.setViewedComponent (&content, false);
    // Both scroll bars start hidden, but the last two arguments still let the view scroll without
    // them.
    viewport.setScrollBarsShown (false, false, true, true);
    viewport.setSingleStepSizes (225, 1);
    addAndMakeVisible (viewport);
}

MultiColumnListBox::~MultiColumnListBox()
{
    // The desktop holds a raw pointer to this listener, so it is taken off first. The columns are
    // then cleared before their models because each list box points at its model; left to the
    // members' reverse-order destruction, the models would go first.
    ListenToDesktop (false);
    viewport.setViewedComponent (nullptr, false);
    columns.clear();
    columnModels.clear();
}

// The height fixes the rows per column, and the row count then fixes the number of columns. With
// height 240, rows of 24 and 25 presets that is 10 rows and 3 columns, 675 wide. In a width of 600
// they do not fit, so a second pass gives up height for the bar: 12 pixels of it leave 228 / 24 =
// 9 rows, still 3 columns.
void MultiColumnListBox::RebuildColumns()
{
    int n = model.getNumRows();
    int avail = getHeight() - 2 * margin;

    if (avail < 0)
        avail = 1;

    auto countColumns = [&n] (int rows)
    {
        // Rounds up, and gives an empty list one column: 25 rows at 10 are 2 + 1, 20 are 2, and 0
        // are 0 + 1. The callers keep rows at 1 or more, so the division is defined.
        const int quotient = n / rows;
        return quotient + ((n % rows != 0 || quotient == 0) ? 1 : 0);
    };

    int rows = juce::jmax (1, avail / rowHeight);
    int count = countColumns (rows);
    horizontalBarShown = false;

    // Fewer rows per column can only keep or raise the column count, so the bar is still needed
    // after the second pass.
    if (count * columnWidth > getWidth())
    {
        const int barWidth = getLookAndFeel().getDefaultScrollbarWidth();
        rows = juce::jmax (1, (avail - barWidth) / rowHeight);
        count = countColumns (rows);
        horizontalBarShown = true;
    }

    count = juce::jmax (1, count);
    // The row count has to match too: 21 and 25 rows at 10 per column both need 3 columns, but the
    // last slice is 20..20 in one case and 20..24 in the other, and a slice model's bounds are
    // const.
    const bool sameSlices = count == columns.size() && rows == rowsPerColumn && n == slicedRows;
    rowsPerColumn = rows;
    slicedRows = n;

    // The same slices keep their columns: a clicked column keeps its keyboard focus (and stays
    // alive under the click) when a load refreshes the lists.
    if (sameSlices)
    {
        for (int i = 0; i < count; ++i)
        {
            columns[i]->updateContent();
            // One pixel wider than the column step, so each column reaches under its right
            // neighbour; the content's width cuts the extra pixel off the last one.
            columns[i]->setBounds (i * columnWidth, 0, columnWidth + 1, avail);
        }
    }
    else
    {
        RecreateColumns (count, rows, n, avail);
    }

    // The columns keep the full height and only the content gets shorter, which clips the strip
    // behind the bar. Whole rows stay clear of that strip as long as this thickness matches the
    // look-and-feel width used for the row count.
    if (horizontalBarShown)
        avail -= viewport.getScrollBarThickness();

    content.setSize (count * columnWidth, avail);
    viewport.setBounds (margin, margin, juce::jmax (0, getWidth() - 2 * margin), juce::jmax (0, getHeight() - 2 * margin));
}

void MultiColumnListBox::RecreateColumns (int count, int rows, int n, int avail)
{
    for (auto* column : columns)
        column->removeMouseListener (this);

    // List boxes go before the models they point at. lastHoverColumn is a safe pointer and turns
    // null here, so the next mouseMove finds no old column.
    columns.clear();
    columnModels.clear();

    for (int i = 0; i < count; ++i)
    {
        // The last slice is cut at the final row: 25 rows at 10 per column give 0..9, 10..19 and
        // 20..24. With no rows the single slice is 0..-1.
        auto* columnModel = columnModels.add (new LimitedListModel (model, *this, i * rows,
                                                                   juce::jmin ((i + 1) * rows - 1, n - 1)));
        auto* column = columns.add (new juce::ListBox ("list box " + juce::String (i), columnModel));
        column->addMouseListener (this, false);
        column->setRowHeight (juce::jmax (1, rowHeight));
        column->updateContent();
        content.addAndMakeVisible (column);
        column->setBounds (i * columnWidth, 0, columnWidth + 1, avail);
        column->setRowSelectedOnMouseDown (selectRowsOnMouseDown);
    }
}

void MultiColumnListBox::UpdateColumns()
{
    for (auto* column : columns)
        column->updateContent();
}

// At 10 rows per column, row 12 gives column 1. A row whose column would lie past the last one
// gives -1.
int MultiColumnListBox::ColumnOfRow (int row) const
{
    if (row < 0)
        return -1;

    const int c = rowsPerColumn <= 0 ? 0 : row / rowsPerColumn;
    return c < columns.size() ? c : -1;
}

void MultiColumnListBox::SelectRow (int row, bool dontScroll)
{
    // All columns are cleared, since each holds a selection of its own. selectedRow stays -1
    // unless a column for the row is found below.
    for (auto* column : columns)
        column->deselectAllRows();

    selectedRow = -1;

    if (row < 0)
        return;

    const int c = juce::jmax (0, rowsPerColumn <= 0 ? 0 : row / rowsPerColumn);

    if (c >= columns.size())
        return;

    columns[c]->selectRow (row - columnModels[c]->firstRow);

    if (! dontScroll)
    {
        const int viewX = viewport.getViewPositionX();
        // The leftmost column in view, rounded to the nearest: a view at 300 gives (300 + 112) /
        // 225 = 1. At 10 rows per column any row below 10 then lies to the left, and the view
        // jumps to that row's column.
        const int first = juce::jmax (0, (viewX + columnWidth / 2) / columnWidth);

        if (row < rowsPerColumn * first
            || row > rowsPerColumn * ((viewport.getWidth() - columnWidth / 2) / columnWidth + first + 1))
            viewport.setViewPosition (columnWidth * c, 0);
    }

    selectedRow = row;
}

bool MultiColumnListBox::keyPressed (const juce::KeyPress& key)
{
    if (! keysEnabled)
        return false;

    const int r = juce::jmax (1, rowsPerColumn);
    const int last = model.getNumRows() - 1;
    // Works on a copy of the selected row; the key handlers below only compute the target, and
    // nothing changes until it proves different.
    int d = selectedRow;

    if (last < 0)
        return false;

    if (key.isKeyCode (juce::KeyPress::leftKey))
    {
        // Keeps the position within the column: at 10 rows per column, row 24 goes to 4 + 10 * 1 =
        // 14. In the first column the row stays as it is.
        if (d / r - 1 >= 0)
            d = d % r + r * (d / r - 1);
    }
    else if (key.isKeyCode (juce::KeyPress::rightKey))
    {
        // The last column may be shorter, so the target is held to the final row: with 25 rows at
        // 10 per column, row 17 aims at 27 and lands on 24.
        if (d / r + 1 < columns.size())
            d = juce::jmin (d % r + r * (d / r + 1), last);
    }
    else if (key.isKeyCode (juce::KeyPress::upKey))
    {
        // Up and down wrap around the long list, passing from column to column. With nothing
        // selected (-1), up starts at the last row and down at the first.
        d = d < 1 ? last : d - 1;
    }
    else if (key.isKeyCode (juce::KeyPress::downKey))
    {
        d = d < last ? d + 1 : 0;
    }

    // Other keys, and moves that lead nowhere, are reported as unused so that a parent can have
    // them.
    if (d == selectedRow || d < 0)
        return false;

    // Load first, select afterwards: if the load causes the columns to be recreated, a selection
    // made before it would vanish with the old ones.
    model.returnKeyPressed (d);
    SelectRow (d, false);
    UpdateColumns();
    return true;
}

void MultiColumnListBox::mouseMove (const juce::MouseEvent& e)
{
    // The hover row is frozen while something modal is open, so the row marked by a popup click
    // keeps its highlight under a modal menu.
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return;

    // Events come from the columns and, through the desktop listener, from any other component,
    // such as a row inside a column. The search upwards finds the list box in that case.
    auto* listBox = dynamic_cast<juce::ListBox*> (e.eventComponent);

    if (listBox == nullptr && e.eventComponent != nullptr)
        listBox = e.eventComponent->findParentComponentOfClass<juce::ListBox>();

    // A list box that is not one of these columns gives -1 and is treated like leaving the list.
    const int index = listBox != nullptr ? columns.indexOf (listBox) : -1;
    const int old = hoverRow;
    const int oldColumnIndex = lastHoverColumn != nullptr ? columns.indexOf (lastHoverColumn.getComponent()) : -1;

    auto repaintOld = [&]
    {
        // hoverRow is a long-list row, so the old column's first row is taken off again. If that
        // column has been deleted its index is -1 and there is nothing to repaint.
        if (old >= 0 && oldColumnIndex >= 0)
            columns[oldColumnIndex]->repaintRow (old - columnModels[oldColumnIndex]->firstRow);
    };

    if (index < 0)
    {
        hoverRow = -1;
        repaintOld();
        lastHoverColumn = nullptr;
        return;
    }

    hoverRow = -1;
    const auto pos = e.getEventRelativeTo (listBox).getPosition();
    int row = -1;

    if (pos.x < listBox->getWidth())
    {
        auto* columnView = listBox->getViewport();
        // The view's scroll offset is added and its own top edge subtracted, so y counts from the
        // first row. At a row height of 24, y = 50 is row 2. In a column with 5 rows, y = 130
        // gives 5, the empty area below, which becomes -1.
        row = (columnView->getViewPositionY() + pos.y - columnView->getY()) / listBox->getRowHeight();

        if (row >= columnModels[index]->getNumRows())
            row = -1;
    }

    if (row >= 0)
    {
        hoverRow = row + columnModels[index]->firstRow;

        // Moves within the same row repaint nothing; only a change of row or column redraws the
        // new row here and the old one below.
        if (hoverRow != old || index != oldColumnIndex)
            listBox->repaintRow (row);
    }

    if (hoverRow != old || index != oldColumnIndex)
        repaintOld();

    lastHoverColumn = listBox;
}

void MultiColumnListBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The desktop listener also delivers wheel moves made elsewhere, and those must not scroll
    // this list.
    if (e.eventComponent == nullptr || ! (e.eventComponent == this || isParentOf (e.eventComponent)))
        return;

    if (wheel.deltaY == 0.0f)
        return;

    // One notch moves one column. From 300, scrolling down gives 525 / 225 + 0.5 = 2.83, so 450;
    // scrolling up gives 75 / 225 + 0.5 = 0.83, so 0. At 0, scrolling up gives -0.5, which trunc
    // turns into 0 and not into a negative column.
    const double viewX = viewport.getViewPositionX();
    const double x = wheel.deltaY > 0 ? viewX - columnWidth : viewX + columnWidth;
    // Rounded to the nearest column boundary, so a step always lands on one.
    viewport.setViewPosition ((int) std::trunc (x / columnWidth + 0.5) * columnWidth, 0);
}

void MultiColumnListBox::ListenToDesktop (bool listen)
{
    // The flag pairs each registration with one removal, so the destructor can call this whatever
    // the state.
    if (listen == listeningToDesktop)
        return;

    listeningToDesktop = listen;

    if (listen)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void MultiColumnListBox::parentHierarchyChanged()
{
    // Listens only while on screen, since the global listener is called for mouse events all over
    // the application.
    ListenToDesktop (isShowing());
}

void MultiColumnListBox::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ListBox::backgroundColourId));

    if (margin >= 1)
    {
        g.setColour (getLookAndFeel().findColour (juce::ListBox::outlineColourId));
        g.drawRect (getLocalBounds(), margin);
    }
}

void MultiColumnListBox::resized()
{
    RebuildColumns();
    UpdateColumns();
}

//==============================================================================
PresetListBoxModel::PresetListBoxModel (KxCore* coreToUse)
    : core (coreToUse), lightStar (nullptr, "lightStar"), darkStar (nullptr, "darkStar")
{
    // The - 1 leaves the string's terminating zero out of the SVG data.
    lightStar.LoadSvg (SkinImageSet::normal, lightStarSvg, (int) sizeof (lightStarSvg) - 1, 1.0f, {});
    darkStar.LoadSvg (SkinImageSet::normal, darkStarSvg, (int) sizeof (darkStarSvg) - 1, 1.0f, {});
}

PresetManager* PresetListBoxModel::Presets() const
{
    return ManagerOf (core);
}

int PresetListBoxModel::getNumRows()
{
    auto* presets = Presets();
    return presets != nullptr ? presets->GetNumPresetsInList() : 0;
}

void PresetListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    auto* presets = Presets();

    if (presets == nullptr)
        return;

    PresetInfo record;
    presets->GetPresetInfoAt (row, record);
    const auto text = RowText (row);

    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    // The selected flag from the list box is ignored: the highlight follows the row this model
    // last loaded, whichever column holds it. Selection wins over hover.
    const bool selected = row == selectedRow;
    const bool hovered = ! selected && owner != nullptr && row == owner->hoverRow;

    g.setColour (selected ? laf.findColour (juce::ListBox::textColourId)
                          : hovered ? hoverFill : laf.findColour (juce::ListBox::backgroundColourId));
    g.fillRect (0, 0, width, height);

    if (PresetManager::IsPresetFavorite (record.presetID))
    {
        // In a row 24 high the top is 24 * 0.5 - 4 - 1 = 7. The star covers x 2 to 10, clear of
        // the text, which starts at 14.
        const juce::Rectangle<int> star (2, juce::jmax (0, (int) std::trunc (height * 0.5 - 4)) - 1, 9, 9);
        (selected || hovered ? darkStar : lightStar).Draw (g, SkinImageSet::normal, false, 0.0f, &star, nullptr, 1.0f, 1.0f);
    }

    g.setColour (selected || hovered ? juce::Colour (0xff000000) : laf.findColour (juce::ListBox::textColourId));

    const int inset = juce::jmin (width, 10);
    // At width 225 the text starts at 14 and is 207 wide, ending 4 pixels short of the right edge.
    // Rows too narrow for that get a width of 0, not a negative one.
    g.drawText (text, inset + 4, 0, juce::jmax (0, width - inset - 8), juce::jmax (0, height),
                juce::Justification::centredLeft, true);
}

juce::String PresetListBoxModel::RowText (int row) const
{
    auto* presets = Presets();

    if (presets == nullptr)
        return {};

    PresetInfo record;
    presets->GetPresetInfoAt (row, record);
    auto text = record.displayName;

    if (record.bIsEditedFactoryPreset)
        text << "*";

    return text;
}

// A plain click loads the preset. A popup click leaves the loaded row alone and only marks the
// clicked one as hovered, to show which row the menu belongs to.
void PresetListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    auto* presets = Presets();

    if (presets == nullptr)
        return;

    if (! IsPopupClick (e))
    {
        // Set before the load, so anything repainted during it already shows the new row.
        selectedRow = row;
        presets->LoadPresetByIndex (row);
        return;
    }

    if (owner != nullptr)
    {
        owner->hoverRow = row;
        owner->repaint();
    }

    PresetInfo record;
    presets->GetPresetInfoAt (row, record);
    presets->ShowPresetMenu (RoundedScreenPosition (e), record);
}

// Reached from a column's Return key and also from the arrow keys in
// MultiColumnListBox::keyPressed, so stepping through the list loads each preset. The row is a
// long-list row in both cases.
void PresetListBoxModel::returnKeyPressed (int row)
{
    selectedRow = row;

    if (auto* presets = Presets())
        presets->LoadPresetByIndex (row);
}

//==============================================================================
CategoryListBoxModel::CategoryListBoxModel (KxCore* coreToUse, CategoryListBox& listToServe)
    : core (coreToUse), list (listToServe)
{
}

PresetManager* CategoryListBoxModel::Presets() const
{
    return ManagerOf (core);
}

int CategoryListBoxModel::getNumRows()
{
    auto* presets = Presets();
    return presets != nullptr ? presets->GetCategoryNames().size() : 0;
}

juce::String CategoryListBoxModel::NameAt (int row) const
{
    auto* presets = Presets();
    return presets != nullptr ? presets->GetCategoryNames()[row] : juce::String();
}

// With a search set, "Bass" with 12 hits reads "Bass (12)". This text is for display only;
// choosing and the menu use NameAt, so the count never reaches the manager as part of a name.
juce::String CategoryListBoxModel::RowText (int row) const
{
    auto* presets = Presets();
    const auto name = NameAt (row);

    if (presets != nullptr && presets->GetSearchText().isNotEmpty())
        return name + " (" + juce::String (presets->GetCategoryPresetCount (name)) + ")";

    return name;
}

void CategoryListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    auto* presets = Presets();

    if (presets == nullptr)
        return;

    const auto names = presets->GetCategoryNames();
    const auto name = names[row];
    const auto shownName = presets->GetSelectedCategoryName (false);
    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();

    // Compared by name and not by row, so the highlight stays on the shown category when the rows
    // move.
    if (name == shownName)
    {
        g.setColour (laf.findColour (juce::ListBox::textColourId));
        g.fillRect (0, 0, width, height);
        g.setColour (juce::Colour (0xff000000));
    }
    else if (row == list.hoverRow)
    {
        g.setColour (hoverFill);
        g.fillRect (0, 0, width, height);
        g.setColour (juce::Colour (0xff000000));
    }
    else
    {
        g.setColour (laf.findColour (juce::ListBox::textColourId));
    }

    g.drawText (RowText (row), 4, 0, juce::jmax (0, width - 8), juce::jmax (0, height),
                juce::Justification::centredLeft, true);
}

void CategoryListBoxModel::Choose (int row)
{
    if (auto* presets = Presets())
        presets->SelectCategory (NameAt (row));

    // Sent after the manager has switched, and delivered later on the message thread, so listeners
    // read the new category.
    sendChangeMessage();
}

void CategoryListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! IsPopupClick (e))
    {
        Choose (row);
        return;
    }

    const int old = list.hoverRow;
    list.hoverRow = row;
    // Both rows are redrawn, the old one to lose the hover fill and the new one to gain it.
    list.repaintRow (old);
    list.repaintRow (row);

    if (auto* presets = Presets())
        presets->ShowCategoryMenu (RoundedScreenPosition (e), NameAt (row));
}

void CategoryListBoxModel::returnKeyPressed (int row)
{
    Choose (row);
}
