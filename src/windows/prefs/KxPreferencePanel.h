#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "windows/SafeDialog.h"

class KxCore;
class PrefPage;

/** The settings window of one instance: a row of icon tabs over one page, shown as the content of
    a modal SafeDialog titled "Settings". The editor root creates it at start-up and owns it for
    the instance's life. The tabs are built by the first Show: General, Interface and Account,
    Cables in products with patch cables, Audio/MIDI in the application, and one tab per page the
    engine handed over (before or after the built-in ones). The engine tabs follow the engine:
    when it goes, its tabs go; the pages the next engine hands over get their tabs as they come,
    until the next Show. Closing the window remembers the page shown ("lastPrefPage"),
    broadcasts "Prefs_Changed" and writes the settings file.

    The tabs are the panel's own rather than a framework page switcher's: that one cannot take a
    tab away again. Message thread only. */
class KxPreferencePanel : public juce::Component,
                          public SafeDialogListener
{
public:
    /** core may be null (a panel outside an instance): the dialog is then not modal. */
    explicit KxPreferencePanel (KxCore* core);
    ~KxPreferencePanel() override;

    /** Builds the tabs the first time, shows the dialog centred on the editor root and selects
        the page remembered in "lastPrefPage" (General when that page does not exist here). */
    void Show();

    /** The engine's page objects, in the order added; the engine owns them. A page added after
        the first Show gets no tab, unless it comes from an engine that came after the last Show. */
    void AddEnginePage (PrefPage* page);
    /** Removes the first entry equal to page; nothing when it is not listed. */
    void RemoveEnginePage (PrefPage* page);
    /** Forgets every engine page and takes their tabs away (a shown one gives way to General):
        their engine is going, or a new one is coming. The next engine's pages get tabs. */
    void DropEnginePages();
    const juce::Array<PrefPage*>& GetEnginePages() const noexcept { return enginePages; }
    void SetEnginePagesFirst (bool first);
    bool AreEnginePagesFirst() const noexcept { return enginePagesFirst; }

    /** The dialog made by the first Show; null before. */
    SafeDialog* GetDialog() const noexcept { return dialog.getComponent(); }
    /** The names of the tabs, in order. */
    juce::StringArray GetTabNames() const;
    /** The page shown now (the first child, where a page is kept), or null. */
    juce::Component* GetCurrentPage() const;
    const juce::String& GetLastPage() const noexcept { return lastPage; }

    /** Shows the page of that name and toggles its tab on: nothing when it is shown already;
        otherwise the shown page is deleted and createComponentForPage makes the new one, which
        goes behind the tabs in child order. A name without a page leaves the page area empty. */
    void setCurrentPage (const juce::String& pageName);

    /** The page shown for a stored "lastPrefPage". */
    static juce::String ChooseStartPage (const juce::String& stored, bool isApplication, bool hasCables);

    /** A new page for that tab name, or null when there is none. */
    juce::Component* createComponentForPage (const juce::String& pageName);

    // SafeDialogListener
    bool SafeDialogClosing (const juce::String& dialogId) override;
    bool SafeDialogResult (const juce::String& dialogId, int result, juce::var userValue) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int tabSize = 64, panelWidth = 500, panelHeight = 400;

private:
    /** Replaces every tab by the ones the product and the engine pages call for now. */
    void BuildTabs();
    void AddEnginePages();
    void AddBuiltInPage (const juce::String& name, int symbol);
    void AddTab (const juce::String& name, const juce::Drawable* normal, const juce::Drawable* over,
                 const juce::Drawable* down);

    juce::OwnedArray<juce::Drawable> icons;
    juce::OwnedArray<juce::DrawableButton> tabs;
    KxCore* core = nullptr;
    juce::Component::SafePointer<SafeDialog> dialog;
    juce::String lastPage, currentPageName;
    std::unique_ptr<juce::Component> currentPage;
    juce::Array<PrefPage*> enginePages;
    bool pagesBuilt = false;
    bool enginePagesFirst = false;
    /** Set when an engine went after the tabs were built: the next engine's pages get tabs. */
    bool followsNextEngine = false;

    JUCE_DECLARE_NON_COPYABLE (KxPreferencePanel)
};
