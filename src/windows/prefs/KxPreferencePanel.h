#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "windows/SafeDialog.h"

class KxCore;
class PrefPage;

/** The settings window of one instance: a row of icon tabs over one page, shown as the content of
    a modal SafeDialog titled "Settings". The editor root creates it at start-up and owns it for
    the instance's life. The tabs are built by the first Show: General, Interface and Account,
    Cables in products with patch cables, Audio/MIDI in the application, and one tab per page the
    engine handed over (before or after the built-in ones). Closing the window remembers the page
    shown ("lastPrefPage"), broadcasts "Prefs_Changed" and writes the settings file.

    Message thread only. */
class KxPreferencePanel : public juce::PreferencesPanel,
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
        the first Show gets no tab. */
    void AddEnginePage (PrefPage* page);
    /** Removes the first entry equal to page; nothing when it is not listed. */
    void RemoveEnginePage (PrefPage* page);
    /** Forgets every engine page, and leaves a shown one for General: their engine is going. Its
        tabs stay and show an empty page area until an engine adds a page of that title again. */
    void DropEnginePages();
    const juce::Array<PrefPage*>& GetEnginePages() const noexcept { return enginePages; }
    void SetEnginePagesFirst (bool first) noexcept { enginePagesFirst = first; }
    bool AreEnginePagesFirst() const noexcept { return enginePagesFirst; }

    /** The dialog made by the first Show; null before. */
    SafeDialog* GetDialog() const noexcept { return dialog.getComponent(); }
    /** The names of the tabs, in order. */
    juce::StringArray GetTabNames() const;
    /** The page shown now (the first child, where a page is kept), or null. */
    juce::Component* GetCurrentPage() const;
    const juce::String& GetLastPage() const noexcept { return lastPage; }

    /** The page name Show selects for a stored "lastPrefPage". */
    static juce::String ChooseStartPage (const juce::String& stored, bool isApplication, bool hasCables);

    juce::Component* createComponentForPage (const juce::String& pageName) override;

    // SafeDialogListener
    bool SafeDialogClosing (const juce::String& dialogId) override;
    bool SafeDialogResult (const juce::String& dialogId, int result, juce::var userValue) override;

    static constexpr int tabSize = 64, panelWidth = 500, panelHeight = 400;

private:
    void BuildPages();
    void AddEnginePages();
    void AddBuiltInPage (const juce::String& name, int symbol);

    juce::OwnedArray<juce::Drawable> icons;
    KxCore* core = nullptr;
    juce::Component::SafePointer<SafeDialog> dialog;
    juce::String lastPage;
    juce::Array<PrefPage*> enginePages;
    bool pagesBuilt = false;
    bool enginePagesFirst = false;

    JUCE_DECLARE_NON_COPYABLE (KxPreferencePanel)
};
