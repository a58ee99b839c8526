#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/KxToggle.h"

class KxCore;

/** One line of editable text with scroll bars, caret and right-click menu, Return starting no
    new line; consumeReturn: whether Return stops at the editor. */
void SetUpSingleLineEditor (juce::TextEditor& editor, bool consumeReturn);

/** The browser's search field: an editor with a "Search..." hint while it is empty and a clear
    button while it is not. Message thread. */
class SearchEditBox : public juce::Component,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener
{
public:
    SearchEditBox();
    ~SearchEditBox() override;

    juce::TextEditor& GetEditor() noexcept { return editor; }
    juce::Label& GetHint() noexcept { return hint; }
    juce::Button& GetClearButton() noexcept { return clearButton; }

    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::TextEditor editor { "Search Box" };
    juce::Label hint { "Search Label", "Search..." };
    juce::ImageButton clearButton { "Stop Search" };
};

/** The top-left corner of the preset browser: collection box, type buttons, search field,
    refresh button and pin. It filters nothing itself: each action is posted to its listeners
    (the browser) as an action message, delivered later, so the receiver sees the header's new
    state. Message thread. */
class PresetSearchHeader : public juce::Component,
                           public juce::ActionBroadcaster,
                           public juce::TextEditor::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Button::Listener
{
public:
    static constexpr const char* searchChanged = "search_changed";
    static constexpr const char* collectionChanged = "search_collection_changed";
    static constexpr const char* showAll = "show_presets_all";
    static constexpr const char* showEffects = "show_presets_fx";
    static constexpr const char* showInstruments = "show_presets_insts";
    static constexpr const char* refreshPresets = "refresh_presets";

    explicit PresetSearchHeader (KxCore* core);
    ~PresetSearchHeader() override;

    /** Refills the collection box and selects the collection the lists are filtered by
        (applied), "<All Collections>" when that is none of names. */
    void SetCollections (const juce::StringArray& names, const juce::String& applied);
    /** Shows one collection: selected now when the box is showing (its change message follows),
        else at the next SetCollections, which names the filter applied. */
    void SetCollection (const juce::String& name);
    /** Hides the type buttons for good and moves the search row up. */
    void HideTypeButtons();

    juce::String currentCollection;

    SearchEditBox& GetSearchBox() noexcept { return searchBox; }
    juce::ComboBox& GetCollectionBox() noexcept { return collectionBox; }
    juce::Button& GetAllButton() noexcept { return allButton; }
    juce::Button& GetEffectsButton() noexcept { return effectsButton; }
    juce::Button& GetInstrumentsButton() noexcept { return instrumentsButton; }
    KxButton& GetRefreshButton() noexcept { return refreshButton; }
    KxToggle& GetPin() noexcept { return pin; }

    void textEditorTextChanged (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    KxCore* core;
    juce::ComboBox collectionBox { "Collection Drop" };
    juce::TextButton allButton { "All Button" }, effectsButton { "FX Button" }, instrumentsButton { "Inst Button" };
    SearchEditBox searchBox;
    KxButton refreshButton { core };
    KxToggle pin { core };

    JUCE_DECLARE_NON_COPYABLE (PresetSearchHeader)
};
