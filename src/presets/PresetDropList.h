#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PresetBrowserLists.h"
#include "PresetManager.h"
#include "PresetSearchHeader.h"

/** The preset browser: a panel over the editor with the search header and the category column
    on the left and the multi-column preset list on the right. It shows the preset manager's
    lists and passes every request back to it. It closes on a left click outside it, and after a
    load unless pinned. Message thread. */
class PresetDropList : public juce::Component,
                       public juce::ChangeListener,
                       public juce::ActionListener,
                       public juce::ComponentListener,
                       public juce::ActionBroadcaster,
                       public PresetBrowserView
{
public:
    explicit PresetDropList (KxCore* core);
    ~PresetDropList() override;

    /** Opens over the parent at the point (parent's coordinates), at most 900 x 600 and clamped
        to the parent; ignored while open. */
    void Show (juce::Component& parent, juce::Point<int> point);
    /** Closes it; with clearSearch the manager's search text is emptied too. */
    void Hide (bool clearSearch);
    bool IsOpen() const { return getParentComponent() != nullptr; }

    // PresetBrowserView
    void Refresh() override;
    void SelectPresetRow (int row) override;
    void SelectCategoryRow (int row) override;
    void KeepScrollPosition() override { keepScrollPosition = true; }

    CategoryListBox& GetCategoryList() noexcept { return categoryList; }
    MultiColumnListBox& GetPresetList() noexcept { return presetList; }
    PresetListBoxModel& GetPresetModel() noexcept { return presetModel; }
    PresetSearchHeader& GetHeader() noexcept { return header; }
    int GetPreferredWidth() const noexcept { return preferredWidth; }

    void actionListenerCallback (const juce::String& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    PresetManager* Presets() const;
    void RefillCollections();
    void SetCategoryHover (int row);

    KxCore* core;
    CategoryListBox categoryList { "Category List Box" };
    CategoryListBoxModel categoryModel;
    PresetListBoxModel presetModel;
    MultiColumnListBox presetList;
    PresetSearchHeader header;
    int preferredWidth = 700, preferredHeight = 600;
    /** One reselection keeps the scroll position; reset once used. */
    bool keepScrollPosition = false;
    bool globalMouse = false;

    JUCE_DECLARE_NON_COPYABLE (PresetDropList)
};
