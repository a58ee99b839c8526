/*
 * Runs the Settings window: a row of tab buttons above a single page. BuildTabs makes the buttons
 * from the built-in pages and those added for the engine, setCurrentPage replaces the page by name
 * through createComponentForPage, and Show puts the panel in a dialog and opens the page used
 * last. On closing, SafeDialogClosing stores that page's name and saves the preferences. Engine
 * pages are not owned here, so RemoveEnginePage has to be called before one is deleted. Engine
 * changes rebuild existing tabs only while followsNextEngine is set: Show clears it,
 * DropEnginePages sets it.
 */
#include "KxPreferencePanel.h"

#include "AccountPrefs.h"
#include "AudioPrefs.h"
#include "CablePrefPage.h"
#include "GeneralPrefs.h"
#include "InterfacePrefs.h"
#include "PluginPrefsPage.h"
#include "PrefPage.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "standalone/KxStandaloneFilterWindow.h"
#include "standalone/KxStandalonePluginHolder.h"

namespace
{
enum Symbol { general, interface, account, cables, audio };

/** A 29 x 29 badge with the page's symbol: grey with dark details, or lilac when hovered or
    pressed. */
juce::String MakeTabIcon (int symbol, bool lit)
{
    const juce::String badge = lit ? "#a188b9" : "#79797a";
    const juce::String detail = lit ? "#ffffff" : "#282828";
    juce::String shape;

    switch (symbol)
    {
        case general:   // a cog: a ring with four teeth
            // SVG paints in order, so the last circle, in the badge colour, looks like a hole in
            // the cog.
            shape = "<rect x='13' y='5' width='3' height='19' fill='" + detail + "'/>"
                    "<rect x='5' y='13' width='19' height='3' fill='" + detail + "'/>"
                    "<circle cx='14.5' cy='14.5' r='5.5' fill='" + detail + "'/>"
                    "<circle cx='14.5' cy='14.5' r='2.5' fill='" + badge + "'/>";
            break;
        case interface: // a window with a title bar
            shape = "<rect x='7' y='8' width='15' height='13' fill='none' stroke='" + detail + "' stroke-width='1.6'/>"
                    "<rect x='7' y='8' width='15' height='3' fill='" + detail + "'/>";
            break;
        case account:   // a head and shoulders
            shape = "<circle cx='14.5' cy='11' r='4' fill='" + detail + "'/>"
                    "<path d='M7 23 C7 17 22 17 22 23 Z' fill='" + detail + "'/>";
            break;
        case cables:    // a sagging cable between two plugs
            shape = "<circle cx='8' cy='10' r='2.5' fill='" + detail + "'/><circle cx='21' cy='10' r='2.5' fill='" + detail + "'/>"
                    "<path d='M8 10 C8 24 21 24 21 10' fill='none' stroke='" + detail + "' stroke-width='1.8'/>";
            break;
        default:        // a note beside a wave
            shape = "<path d='M6 15 Q9 8 12 15 T18 15' fill='none' stroke='" + detail + "' stroke-width='1.6'/>"
                    "<rect x='21' y='8' width='1.6' height='11' fill='" + detail + "'/>"
                    "<circle cx='19.6' cy='19.5' r='2.2' fill='" + detail + "'/>";
            break;
    }

    // The badge is written before the shape so that it lies behind it; radius 13.5 around 14.5
    // leaves a margin of 1 on each side.
    return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 29 29' width='29' height='29'>"
           "<circle cx='14.5' cy='14.5' r='13.5' fill='" + badge + "'/>" + shape + "</svg>";
}

std::unique_ptr<juce::Drawable> ParseSvg (const juce::String& text)
{
    return DrawableFromMemory (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

bool HasCables()
{
    // Asks only for an existing instance, so the question does not create the preferences; without
    // them there is no Cables page.
    auto* prefs = KxPrefs::GetInstanceIfExists();
    return prefs != nullptr && prefs->bCablesFeature;
}
}

KxPreferencePanel::KxPreferencePanel (KxCore* owner) : core (owner)
{
}

KxPreferencePanel::~KxPreferencePanel()
{
    // The current page goes first (it may refer to the dialog's owner), then the dialog.
    setCurrentPage ({});

    // Null when the dialog has already been deleted elsewhere, so it is not deleted twice.
    if (auto* d = dialog.getComponent())
    {
        // Cut off first, so that Close cannot call back into a panel that is being destroyed.
        d->listener = nullptr;
        d->Close();
        delete d;
    }

    enginePages.clear();
}

void KxPreferencePanel::AddEnginePage (PrefPage* page)
{
    // Before the first build the page is just kept for BuildTabs. Once Show has run, it gets no
    // tab until the tabs are next rebuilt.
    enginePages.add (page);

    if (pagesBuilt && followsNextEngine)
        BuildTabs();
}

void KxPreferencePanel::RemoveEnginePage (PrefPage* page)
{
    // Off the list first, so that no lookup by title can find it again while the view changes.
    enginePages.removeFirstMatchingValue (page);

    // The engine deletes the object next: a view still mirroring it goes first.
    if (auto* view = dynamic_cast<PluginPrefsPage*> (GetCurrentPage()); view != nullptr && &view->GetEnginePage() == page)
        setCurrentPage ("General");

    if (pagesBuilt && followsNextEngine)
        BuildTabs();
}

void KxPreferencePanel::DropEnginePages()
{
    enginePages.clear();

    if (dynamic_cast<PluginPrefsPage*> (GetCurrentPage()) != nullptr)
        setCurrentPage ("General");

    if (pagesBuilt)
    {
        // Left on after the build, so the pages of the next engine get their tabs as they are
        // added, until Show runs again.
        followsNextEngine = true;
        BuildTabs();
    }
}

void KxPreferencePanel::SetEnginePagesFirst (bool first)
{
    if (first == enginePagesFirst)
        return;

    enginePagesFirst = first;

    if (pagesBuilt && followsNextEngine)
        BuildTabs();
}

// A stored Audio/MIDI gives General in a plug-in. The title of an engine page is passed on
// unchecked.
juce::String KxPreferencePanel::ChooseStartPage (const juce::String& stored, bool isApplication, bool hasCables)
{
    if (stored.isEmpty() || (stored == "Audio/MIDI" && ! isApplication) || (stored == "Cables" && ! hasCables))
        return "General";

    return stored;
}

void KxPreferencePanel::AddBuiltInPage (const juce::String& name, int symbol)
{
    auto* normal = icons.add (ParseSvg (MakeTabIcon (symbol, false)).release());
    auto* lit = icons.add (ParseSvg (MakeTabIcon (symbol, true)).release());
    AddTab (name, normal, lit, lit);
}

void KxPreferencePanel::AddTab (const juce::String& name, const juce::Drawable* normal, const juce::Drawable* over,
                                const juce::Drawable* down)
{
    auto* tab = tabs.add (std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageAboveTextLabel));
    tab->setImages (normal, over, down);
    tab->setRadioGroupId (1);
    tab->setClickingTogglesState (true);
    tab->setWantsKeyboardFocus (false);
    // Keeps the right tab lit when the tabs are rebuilt around an open page.
    tab->setToggleState (name == currentPageName, juce::dontSendNotification);
    tab->onClick = [this, tab]
    {
        // The radio group also sends a click for the tab it switches off; without the test that
        // tab would bring its own page back.
        if (tab->getToggleState())
            setCurrentPage (tab->getName());
    };
    addAndMakeVisible (tab);
    // Adding a child does not change the panel's size, so the layout has to be run by hand.
    resized();

    // The first build opens on the first tab that gives a page, until Show picks its own.
    if (! pagesBuilt && currentPage == nullptr)
        setCurrentPage (name);
}

void KxPreferencePanel::AddEnginePages()
{
    for (auto* page : enginePages)
    {
        const char* title = page != nullptr ? page->GetPageTitle() : nullptr;

        if (title == nullptr)
            continue;

        juce::Drawable* images[3] {};

        // Index 0 is the normal image, 1 hover and 2 pressed. Either of the last two may be null,
        // and the button then draws the normal one.
        for (int i = 0; i < 3; ++i)
            images[i] = icons.add (DrawableFromMemory (page->GetIconData (i), page->GetIconDataSize (i)).release());

        // A tab needs a normal image; without a usable one it shows an empty one.
        if (images[0] == nullptr)
            images[0] = icons.add (new juce::DrawableComposite());

        AddTab (juce::String::fromUTF8 (title), images[0], images[1], images[2]);
    }
}

void KxPreferencePanel::BuildTabs()
{
    tabs.clear();
    icons.clear();

    if (enginePagesFirst)
        AddEnginePages();

    AddBuiltInPage ("General", general);
    AddBuiltInPage ("Interface", interface);
    AddBuiltInPage ("Account", account);

    if (HasCables())
        AddBuiltInPage ("Cables", cables);

    if (IsApplication())
        AddBuiltInPage ("Audio/MIDI", audio);

    if (! enginePagesFirst)
        AddEnginePages();

    // A page whose tab went (an engine's) gives way to General.
    if (pagesBuilt && currentPageName.isNotEmpty() && ! GetTabNames().contains (currentPageName))
        setCurrentPage ("General");

    // Set last, because during the first build AddTab uses the unset flag to open the first page.
    pagesBuilt = true;
}

void KxPreferencePanel::Show()
{
    if (! pagesBuilt)
        BuildTabs();

    // From here on the tabs stay as they are until an engine goes.
    followsNextEngine = false;

    setSize (panelWidth, panelHeight);
    auto* root = core != nullptr ? core->guiManager.get() : nullptr;

    if (dialog == nullptr)
    {
        auto* d = new SafeDialog (core != nullptr, false, false);
        d->listener = this;
        d->scaleToFit = true;
        dialog = d;
    }

    if (root != nullptr)
        dialog->ShowCentred (root, this, juce::translate ("Settings"), "Settings");

    // Refreshes a page left from the last showing, since setCurrentPage below does nothing when
    // the name is unchanged. New pages such as GeneralPrefs and InterfacePrefs call PageShowing in
    // their constructors.
    for (auto* child : getChildren())
        if (auto* page = dynamic_cast<PrefPage*> (child))
            page->PageShowing();

    auto* prefs = KxPrefs::GetInstanceIfExists();
    setCurrentPage (ChooseStartPage (prefs != nullptr ? prefs->lastPrefPage : juce::String(), IsApplication(), HasCables()));
}

juce::StringArray KxPreferencePanel::GetTabNames() const
{
    juce::StringArray names;

    for (auto* tab : tabs)
        names.add (tab->getName());

    return names;
}

juce::Component* KxPreferencePanel::GetCurrentPage() const
{
    return currentPage.get();
}

void KxPreferencePanel::setCurrentPage (const juce::String& pageName)
{
    if (currentPageName == pageName)
        return;

    currentPageName = pageName;
    // Destroys the old page before the new one is made; the next reset alone would build the new
    // one first and have both alive at once.
    currentPage.reset();
    currentPage.reset (createComponentForPage (pageName));

    // A name that matches no page leaves the area empty; the destructor uses this with an empty
    // name.
    if (currentPage != nullptr)
    {
        addAndMakeVisible (currentPage.get());
        // At the back the page is child 0, which is where SafeDialogClosing looks for the name to
        // store.
        currentPage->toBack();
        resized();
    }

    for (auto* tab : tabs)
    {
        if (tab->getName() == pageName)
        {
            // The radio group switches the other tabs off; without a notification onClick does not
            // run and call back here.
            tab->setToggleState (true, juce::dontSendNotification);
            break;
        }
    }
}

void KxPreferencePanel::resized()
{
    for (int i = 0; i < tabs.size(); ++i)
        tabs.getUnchecked (i)->setBounds (i * tabSize, 0, tabSize, tabSize);

    // Starts 5 below the tabs, which leaves room for the line that paint draws 2 below them.
    if (currentPage != nullptr)
        currentPage->setBounds (getLocalBounds().withTop (tabSize + 5));
}

void KxPreferencePanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::grey);
    g.fillRect (0, tabSize + 2, getWidth(), 1);
}

juce::Component* KxPreferencePanel::createComponentForPage (const juce::String& pageName)
{
    std::unique_ptr<juce::Component> page;
    auto* root = core != nullptr ? core->guiManager.get() : nullptr;

    if (pageName == "General")
        page = std::make_unique<GeneralPrefs> (core);
    else if (pageName == "Cables")
        page = std::make_unique<CablePrefPage> (core);
    else if (pageName == "Interface")
        page = std::make_unique<InterfacePrefs> (core);
    else if (pageName == "Account")
        page = std::make_unique<AccountPrefs> (root, core, root != nullptr ? &root->GetSoftwareUpdater() : nullptr);
    else if (pageName == "Audio/MIDI" && IsApplication())
    {
        auto& desktop = juce::Desktop::getInstance();

        // The device manager is reached through the standalone window, so that is searched for on
        // the desktop and the first one found decides. Without a window or holder, page stays null
        // and the engine pages are tried.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            if (auto* window = dynamic_cast<KxStandaloneFilterWindow*> (desktop.getComponent (i)))
            {
                if (auto* holder = window->getPluginHolder())
                    page = std::make_unique<AudioPrefs> (&holder->deviceManager, core);

                break;
            }
        }
    }

    if (page == nullptr)
    {
        // Reached only when no built-in page was made, so a built-in page wins over an engine page
        // of the same title.
        for (auto* enginePage : enginePages)
        {
            const char* title = enginePage != nullptr ? enginePage->GetPageTitle() : nullptr;

            if (title != nullptr && juce::String::fromUTF8 (title) == pageName)
            {
                page = std::make_unique<PluginPrefsPage> (*enginePage);
                break;
            }
        }
    }

    // This name is what SafeDialogClosing stores and Show reopens.
    if (page != nullptr)
        page->setName (pageName);

    return page.release();
}

bool KxPreferencePanel::SafeDialogClosing (const juce::String&)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();

    if (dialog != nullptr)
    {
        // Pages are told first, so that what they write on closing is in the preferences when
        // SavePrefs runs.
        for (auto* child : getChildren())
            if (auto* page = dynamic_cast<PrefPage*> (child))
                page->PageClosing();

        if (getNumChildComponents() > 0)
        {
            lastPage = getChildComponent (0)->getName();

            if (prefs != nullptr)
            {
                prefs->lastPrefPage = lastPage;
                prefs->NotifyPrefsChanged();
            }
        }
    }

    if (prefs != nullptr)
        prefs->SavePrefs();

    return true;
}

// Has nothing to apply: pages such as GeneralPrefs and InterfacePrefs store their settings as the
// controls change.
bool KxPreferencePanel::SafeDialogResult (const juce::String&, int, juce::var)
{
    return true;
}
