/*
 * Opens, sizes and closes the browser panel and links its lists to the preset manager. Header
 * actions become calls on the manager, which answers through the view methods Refresh,
 * SelectPresetRow and SelectCategoryRow. Being a child of a parent component is what counts as
 * open, so Show and Hide pair their listener registrations around that. The pointer is followed
 * through a global mouse listener, which gives category hovering and closing on an outside click.
 */
#include "PresetDropList.h"

#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"

// Members are built in declaration order: categoryModel takes categoryList and presetList takes
// presetModel, so each of those arguments must stay declared ahead of its user.
PresetDropList::PresetDropList (KxCore* coreToUse)
    : core (coreToUse), categoryModel (coreToUse, categoryList), presetModel (coreToUse),
      presetList (presetModel), header (coreToUse)
{
    categoryList.setModel (&categoryModel);
    categoryList.setOutlineThickness (1);
    presetModel.SetOwner (&presetList);
    presetList.margin = 1;
    presetList.keysEnabled = true;

    addAndMakeVisible (presetList);
    addAndMakeVisible (categoryList);
    addAndMakeVisible (header);
    categoryModel.addChangeListener (this);
    header.addActionListener (this);
}

PresetDropList::~PresetDropList()
{
    // Closing comes first, while the members are intact: it takes this object off the desktop's
    // and the parent's listener lists.
    Hide (false);
    header.removeActionListener (this);
    categoryModel.removeChangeListener (this);
    // categoryModel is declared after categoryList and so destroyed before it; the list must let
    // go of the model here.
    categoryList.setModel (nullptr);
}

PresetManager* PresetDropList::Presets() const
{
    // Null while the core has no GUI manager, so callers test the result before use.
    return core != nullptr && core->guiManager != nullptr ? core->guiManager->GetPresetManager() : nullptr;
}

void PresetDropList::RefillCollections()
{
    juce::StringArray names;
    PresetManager::GetCollectionNames (names);
    names.sortNatural();
    // The box names the filter the lists apply, whoever set it.
    auto* presets = Presets();
    header.SetCollections (names, presets != nullptr ? presets->GetSelectedCollection() : juce::String());
}

void PresetDropList::Show (juce::Component& parent, juce::Point<int> point)
{
    if (IsOpen())
        return;

    juce::Desktop::getInstance().addGlobalMouseListener (this);
    globalMouse = true;
    setVisible (true);
    parent.addAndMakeVisible (this);
    setTopLeftPosition (point);

    const int columnWidth = presetList.columnWidth;
    // Rounds 700 up past a multiple of the column width: with 180 the remainder is 160 and the
    // result 720; with 175 the remainder is 0 and a whole column is added, giving 875. The column
    // width must not be zero.
    preferredWidth = 700 + columnWidth - (700 % columnWidth);
    int width = preferredWidth, height = preferredHeight;

    // Cut to end one pixel inside the parent: at x 200 in a parent 800 wide, 720 becomes 599. The
    // height likewise leaves 20 pixels free at the bottom.
    if (point.x + width > parent.getWidth())
        width = parent.getWidth() - point.x - 1;

    if (point.y + height > parent.getHeight() - 20)
        height = parent.getHeight() - point.y - 20;

    setBounds (point.x, point.y, width, height);
    parent.addComponentListener (this);

    presetList.UpdateColumns();
    categoryList.updateContent();

    if (auto* presets = Presets())
    {
        categoryList.selectRow (presets->GetSelectedCategoryIndex());
        presetModel.selectedRow = presets->GetCurrentPresetIndex();
        presetList.SelectRow (presets->GetCurrentPresetIndex(), false);
    }

    auto& search = header.GetSearchBox().GetEditor();
    // The text is emptied without a notification, so the box's change handler is called by hand to
    // take in the empty text.
    search.setText ({}, false);
    header.GetSearchBox().textEditorTextChanged (search);

    // JUCE expects a component to be showing when it grabs the keyboard focus.
    if (search.isShowing())
        search.grabKeyboardFocus();

    RefillCollections();
    sendActionMessage (PresetManager::dropShowingMessage);
}

void PresetDropList::Hide (bool clearSearch)
{
    // Also when the parent went first: the desktop must not call a deleted browser.
    if (globalMouse)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);

    globalMouse = false;
    auto* parent = getParentComponent();

    // Without a parent nothing else is registered, so a second Hide, or the destructor's after a
    // close, ends here.
    if (parent == nullptr)
        return;

    // The manager passes this message on and then empties its search text too; clearSearch does so
    // at once.
    sendActionMessage (PresetManager::dropHidingMessage);

    if (clearSearch)
        if (auto* presets = Presets())
            presets->SetSearchText ({});

    parent->removeComponentListener (this);
    parent->removeChildComponent (this);
}

void PresetDropList::Refresh()
{
    categoryList.updateContent();
    presetList.RebuildColumns();
    presetList.UpdateColumns();
    categoryList.repaint();
    RefillCollections();
}

void PresetDropList::SelectPresetRow (int row)
{
    presetModel.selectedRow = row;
    // Row numbers come from the manager's current list; a negative one stands for no listed
    // preset.
    presetList.SelectRow (row, keepScrollPosition);
    keepScrollPosition = false;
}

void PresetDropList::SelectCategoryRow (int row)
{
    categoryList.selectRow (row);
}

// Serves two senders: the header, with the user's requests, and the manager, whose loaded message
// closes the panel unless it is pinned.
void PresetDropList::actionListenerCallback (const juce::String& message)
{
    auto* presets = Presets();

    if (presets == nullptr)
        return;

    if (message == PresetSearchHeader::searchChanged)
        presets->SetSearchText (header.GetSearchBox().GetEditor().getText());
    else if (message == PresetSearchHeader::collectionChanged)
        presets->RebuildPresetLists (header.currentCollection);
    else if (message == PresetSearchHeader::showAll)
        presets->SetTypeFilter (0);
    else if (message == PresetSearchHeader::showEffects)
        presets->SetTypeFilter (1);
    else if (message == PresetSearchHeader::showInstruments)
        presets->SetTypeFilter (2);
    else if (message == PresetSearchHeader::refreshPresets)
        presets->RescanPresets();
    else if (message == PresetManager::presetLoadedMessage)
    {
        if (! KxPrefs::GetInstance()->bPinPresetDrop)
            Hide (true);
    }
}

void PresetDropList::SetCategoryHover (int row)
{
    const int old = categoryList.hoverRow;

    if (old == row)
        return;

    // Repaints are queued, so the old row is drawn after hoverRow has moved on and loses its
    // highlight.
    if (old >= 0)
        categoryList.repaintRow (old);

    categoryList.hoverRow = row;

    if (row >= 0)
        categoryList.repaintRow (row);
}

void PresetDropList::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &categoryModel)
        return;

    // A new category brings other presets, so the columns are rebuilt before the current preset is
    // sought by its id; its old row number means nothing in the new list.
    const int r = categoryList.getSelectedRow();

    if (r >= 0)
        categoryList.scrollToEnsureRowIsOnscreen (r);

    SetCategoryHover (r);
    presetList.RebuildColumns();
    presetList.UpdateColumns();

    auto& search = header.GetSearchBox().GetEditor();

    // The click took the focus to the category list; giving it back lets typing go on in the
    // search box.
    if (search.isShowing())
        search.grabKeyboardFocus();

    if (auto* presets = Presets())
        SelectPresetRow (presets->FindIndexByID (presets->GetCurrentPreset().presetID));
}

void PresetDropList::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized || &component != getParentComponent())
        return;

    auto area = component.getLocalBounds();

    if (component.isTransformed())
        area = area.transformedBy (component.getTransform());

    // Shrinks to fit and grows back towards the preferred size. At x 200 with 720 preferred, a
    // parent 800 wide gives 599, and widening it to 1200 gives 720 again.
    int width = getWidth(), height = getHeight();

    if (getX() + width > area.getRight())
        width = area.getRight() - getX() - 1;
    else if (width < preferredWidth)
        width = juce::jmin (preferredWidth, area.getRight() - getX() - 1);

    if (getY() + height > area.getBottom() - 20)
        height = area.getBottom() - 20 - getY();
    else if (height < preferredHeight)
        height = juce::jmin (preferredHeight, area.getBottom() - 20 - getY());

    setSize (width, height);
}

void PresetDropList::mouseMove (const juce::MouseEvent& e)
{
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return;

    // Events arrive from whatever component is under the pointer, so the position goes through
    // screen coordinates.
    const auto pos = categoryList.getLocalPoint (nullptr, e.getScreenPosition());

    if (! categoryList.getLocalBounds().contains (pos))
    {
        SetCategoryHover (-1);
        return;
    }

    int row = -1;

    if (pos.x < categoryList.getWidth())
    {
        auto* view = categoryList.getViewport();
        // Scroll offset plus pointer position within the viewport, divided by the row height:
        // scrolled by 50, pointer at 31, viewport at 1 and rows of 20 give 80 / 20, row 4. Space
        // below the last row gives -1.
        row = (view->getViewPositionY() + pos.y - view->getY()) / categoryList.getRowHeight();

        if (row >= categoryModel.getNumRows())
            row = -1;
    }

    SetCategoryHover (row);
}

void PresetDropList::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    auto* presets = Presets();

    // These popups can reach outside the panel, and a click in them must not close it.
    if ((presets != nullptr && presets->IsContextMenuShowing()) || header.GetCollectionBox().isPopupActive())
        return;

    if (! getScreenBounds().contains (e.getScreenPosition()))
        Hide (true);
}

void PresetDropList::resized()
{
    // Taking the smaller value keeps the remaining width and height from going negative in a tiny
    // panel.
    const int l = juce::jmin (getWidth(), 160);
    const int h = juce::jmin (getHeight(), header.getHeight());
    header.setBounds (0, 0, l, h);
    categoryList.setBounds (0, h, l, getHeight() - h);
    presetList.setBounds (l, 0, getWidth() - l, getHeight());
}

void PresetDropList::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ListBox::backgroundColourId));
}
