/*
 * Turns clicks on toolbar items into actions on the editor root and the core, and writes their
 * state back into the items. Clicks arrive as change messages; the sender is matched to an item,
 * whose id selects the action. Refreshing goes the other way: items are looked up by id and cast
 * to their concrete type, so an absent item is skipped. Menus and the file chooser answer later,
 * so their callbacks hold a safe pointer to the toolbar. CreateDefaultItems registers the
 * listeners and ClearItems takes them back, so every item added or removed in between must keep
 * its registration in step.
 */
#include "KxToolbar.h"
#include "prefs/KxPreferencePanel.h"

#include "CableToolbarItems.h"
#include "ToolbarArtwork.h"
#include "ToolbarTempoControl.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "controls/CableMgr.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/SvgDrawableCache.h"
#include "gui/WebPage.h"
#include "online/KxInternet.h"
#include "presets/PresetDB.h"
#include "presets/PresetDropList.h"
#include "presets/PresetManager.h"
#include "presets/SavePresetWindow.h"

#include <utility>

namespace
{
using Ids = KxToolbarItemFactory;

/** Ctrl as the click that is being handled carried it (the display's event, not a fresh query). */
bool IsCtrlHeld()
{
    // On macOS this tests the command key, elsewhere Ctrl.
    return juce::ModifierKeys::currentModifiers.isCommandDown();
}

/** A drawable of the star artwork for the button, which copies it; the cache's use is given back. */
struct CachedStar
{
    // Each instance stands for one use of the cached drawing, so it must live until the button has
    // made its copy and must not be copied itself, or the use would be given back twice.
    explicit CachedStar (ToolbarArtwork::Role role)
    {
        const auto text = ToolbarArtwork::Get (0, role);
        drawable = SvgDrawableCache::GetDrawable (text.data, text.size);
    }

    ~CachedStar() { SvgDrawableCache::Release (drawable); }

    juce::Drawable* drawable = nullptr;
};
}

// The caller owns the button and adds its own listener. The hover and pressed states share one
// drawing: the highlighted star for a favourite, the coloured one otherwise.
std::unique_ptr<juce::DrawableButton> CreateFavouriteStarButton (bool favourite)
{
    using ToolbarArtwork::Role;
    auto star = std::make_unique<juce::DrawableButton> ("fav", juce::DrawableButton::ImageStretched);
    star->setEdgeIndent (3);
    CachedStar normal (favourite ? Role::starFavourite : Role::starPlain);
    CachedStar highlighted (favourite ? Role::starFavouriteHighlighted : Role::starFavouriteColour);
    star->setImages (normal.drawable, highlighted.drawable, highlighted.drawable);
    star->setSize (15, 15);
    star->setTooltip (favourite ? "Unfavorite" : "Set As Favorite");
    return star;
}

//==============================================================================
KxToolbar::KxToolbar (KxCore& owner)
    : core (owner), factory (std::make_unique<KxToolbarItemFactory> (&owner))
{
    setName ("toolbar");
}

// The star sits inside the preset display item, which the Toolbar base deletes after this body has
// run. Resetting it here takes it out of that parent while the parent still exists.
KxToolbar::~KxToolbar()
{
    factory.reset();
    favouriteStar.reset();
}

GuiManager* KxToolbar::GetRoot() const
{
    return core.guiManager.get();
}

// Items that send no change messages are passed over. Adding a listener that is already registered
// has no effect, so a repeated call is harmless.
void KxToolbar::ListenToItem (juce::ToolbarItemComponent* item)
{
    if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (item))
        broadcaster->addChangeListener (this);
}

void KxToolbar::CreateDefaultItems()
{
    setEditingActive (false);

    // This clears the old items before it adds the factory's default set, so item pointers held
    // from before are no longer valid and the new items have to be listened to again below.
    addDefaultItems (*factory);

    if (auto* root = GetRoot(); root != nullptr && root->GetPresetManager() != nullptr)
        root->GetPresetManager()->addChangeListener (this);

    for (int i = 0; i < getNumItems(); ++i)
        ListenToItem (getItemComponent (i));

    // Undo and redo are missing here because UpdateItems rebuilds their whole tooltip, shortcut
    // included, on every refresh. The texts of the items listed here are extended once, while the
    // items are new; doing it on each refresh would append the key again and again.
    static constexpr std::pair<juce::CommandID, int> shortcuts[] = {
        { GuiManager::cmdNewPresetAsk, Ids::newPresetId },   { GuiManager::cmdSavePreset, Ids::savePresetId },
        { GuiManager::cmdMidiMapping, Ids::midiLearnId },    { GuiManager::cmdNextPreset, Ids::nextPresetId },
        { GuiManager::cmdPreviousPreset, Ids::previousPresetId }, { GuiManager::cmdQwertyKeyboard, Ids::qwertyId },
        { GuiManager::cmdCables, Ids::showCablesId },        { GuiManager::cmdPanic, Ids::panicId },
    };

    for (const auto& [command, itemId] : shortcuts)
    {
        const auto key = GetShortcutText (command);

        if (key.isEmpty())
            continue;

        if (auto* item = dynamic_cast<ClickReportingToolbarItem*> (FindItem (itemId)))
            item->SetTooltipText (item->GetTooltipText() + key);
    }

    // The items are refreshed now in either case. While no engine load has ended, the flag also
    // asks MarkEngineReady for a second refresh.
    updatePending = ! engineReady;
    UpdateItems();
}

juce::String KxToolbar::GetShortcutText (juce::CommandID command, bool displayForm) const
{
    auto* root = GetRoot();

    if (root == nullptr)
        return {};

    const auto* info = root->GetCommandManager().getCommandForID (command);

    if (info == nullptr || info->defaultKeypresses.isEmpty())
        return {};

    // Just the first default key is used, even if the command has several. The leading space lets
    // callers append the result directly to a tooltip, and the empty result for a missing key
    // leaves that text unchanged.
    const auto text = info->defaultKeypresses.getReference (0).getTextDescription();
    return " (" + (displayForm ? KeyPressToDisplayText (text) : text) + ")";
}

int KxToolbar::GetZoomPercentage() const
{
    auto* root = GetRoot();

    if (root == nullptr || ! root->isTransformed())
        return 100;

    const auto t = root->getTransform();
    // The two scale factors are averaged without their sign, and adding 0.5 before the cast rounds
    // to the nearest percent: scales of 1.1 and 1.1 give 110.5, which is cut to 110.
    return (int) ((std::abs (t.mat00) + std::abs (t.mat11)) / 2.0f * 100.0f + 0.5f);
}

// Reads the state afresh each time and keeps nothing of its own, so it can be called after any
// change. Without an editor root the undo and redo items stay as they are; without a cable manager
// the same holds for the three cable items.
void KxToolbar::UpdateItems()
{
    auto* root = GetRoot();

    if (auto* tempo = dynamic_cast<ToolbarTempoControl*> (FindItem (Ids::tempoId)))
        tempo->SetTempo ((float) core.GetTempo());

    if (root != nullptr)
    {
        auto& undo = root->GetUndoManager();

        if (auto* item = dynamic_cast<CustomToolbarButton*> (FindItem (Ids::undoId)))
        {
            item->SetTooltipText ("Undo " + undo.getUndoDescription() + GetShortcutText (GuiManager::cmdUndo));
            item->setEnabled (undo.canUndo());
        }

        if (auto* item = dynamic_cast<CustomToolbarButton*> (FindItem (Ids::redoId)))
        {
            item->SetTooltipText ("Redo " + undo.getRedoDescription() + GetShortcutText (GuiManager::cmdRedo));
            item->setEnabled (undo.canRedo());
        }
    }

    if (auto* item = dynamic_cast<CustomToolbarButton*> (FindItem (Ids::zoomId)))
        item->SetTooltipText ("Zoom (" + juce::String (GetZoomPercentage()) + "%)");

    if (auto* item = dynamic_cast<CustomToolbarButton*> (FindItem (Ids::qualityId)))
    {
        const int quality = core.quality.load();
        item->SetTooltipText ("Oversampling Quality (" + juce::String (quality) + "x)");
        // A quality of 1 is plain processing; the highlight marks 2 and above.
        item->SetQualityHighlighted (quality >= 2);
        item->repaint();
    }

    if (auto* cables = GetCableMgr (&core))
    {
        if (auto* toggle = dynamic_cast<CustomToolbarToggle*> (FindItem (Ids::showCablesId)))
            toggle->SetOn (cables->IsShowingCables());

        if (auto* colour = dynamic_cast<CustomToolbarColorPicker*> (FindItem (Ids::cableColourId)))
            colour->ShowCableColour (cables->GetNewCableColour(), cables->IsRandomColour());

        if (auto* transparency = dynamic_cast<CustomTransparencyButton*> (FindItem (Ids::transparencyId)))
            transparency->GetPopup().SetValue (cables->GetTransparency());
    }

    RefreshFavouriteStar();
}

void KxToolbar::MarkEngineReady()
{
    engineReady = true;

    // The flag is read and cleared in one step, so a later engine load does not trigger this
    // refresh again.
    if (std::exchange (updatePending, false))
        UpdateItems();
}

void KxToolbar::RefreshFavouriteStar()
{
    auto* display = dynamic_cast<ToolbarPresetDisplay*> (FindItem (Ids::presetDisplayId));
    auto* root = GetRoot();

    if (display == nullptr || root == nullptr)
        return;

    // Without a preset manager this stays at its defaults, and the display then shows that empty
    // state instead of the last preset.
    PresetInfo current;

    if (auto* presets = root->GetPresetManager())
        current = presets->GetCurrentPreset();

    auto text = current.displayName;
    // The id is tested first, so a preset without one counts as no favourite and is not looked up.
    const bool favourite = current.presetID.isNotEmpty() && PresetManager::IsPresetFavorite (current.presetID);

    if (root->IsDirty() != display->IsModified())
    {
        display->SetModified (root->IsDirty());
        display->repaint();
    }

    if (current.bIsEditedFactoryPreset)
        text += "*";

    display->SetText (text);
    // The parent test covers a display item that was deleted and created again: its star was
    // detached with it, so a new one is built for the new item. Assigning the new star deletes the
    // old one.
    display->repaint();

    // Its drawings are built from artwork: only a change of state makes a new star.
    if (favouriteStar == nullptr || favouriteStarIsOn != favourite || favouriteStar->getParentComponent() != display)
    {
        favouriteStar = CreateFavouriteStarButton (favourite);
        favouriteStarIsOn = favourite;
        favouriteStar->addListener (this);
    }

    display->addAndMakeVisible (*favouriteStar);
    // Integer division centres the star, one pixel up. For a display 37 high, y is 18 - 6 - 1 =
    // 11. These bounds replace the 15 x 15 size the star was created with.
    favouriteStar->setBounds (2, display->getHeight() / 2 - 13 / 2 - 1, 13, 13);
    // A preset without a location cannot be marked, and buttonClicked makes the same test again.
    favouriteStar->setEnabled (current.location.isNotEmpty());
}

void KxToolbar::buttonClicked (juce::Button* button)
{
    if (button != favouriteStar.get())
        return;

    auto* root = GetRoot();
    auto* presets = root != nullptr ? root->GetPresetManager() : nullptr;

    if (presets == nullptr)
        return;

    const auto current = presets->GetCurrentPreset();

    if (current.location.isEmpty())
        return;

    // The new state is the opposite of the stored one, not of what the star shows. Nothing here
    // redraws the star; it follows when RefreshFavouriteStar next runs.
    if (auto* database = PresetDB::GetInstanceIfExists())
        database->SetFavorite (current.presetID, ! PresetManager::IsPresetFavorite (current.presetID));
}

void KxToolbar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The preset manager is compared first because it is not an item. Its message means that the
    // current preset may have changed, so a refresh of the name and star is enough.
    if (auto* root = GetRoot(); root != nullptr && source == root->GetPresetManager())
    {
        RefreshFavouriteStar();
        return;
    }

    for (int i = 0; i < getNumItems(); ++i)
        if (auto* item = getItemComponent (i); dynamic_cast<juce::ChangeBroadcaster*> (item) == source)
            return HandleItemClicked (item);
}

// Can also be called directly, without a change message. Most cases check the object they need and
// do nothing when it is missing; ids without a case, such as those of generic items, fall through
// to the default.
void KxToolbar::HandleItemClicked (juce::ToolbarItemComponent* item)
{
    auto* root = GetRoot();

    if (item == nullptr || root == nullptr)
        return;

    auto* presets = root->GetPresetManager();

    switch (item->getItemId())
    {
        case Ids::newPresetId:
            // Holding the modifier passes false, a plain click passes true.
            root->NewPreset (! IsCtrlHeld());
            break;

        case Ids::loadPresetId:
            LoadPresetWithChooser();
            break;

        case Ids::savePresetId:
            if (presets == nullptr)
                break;

            // The modifier saves straight to the preset's present location. A preset that has no
            // location yet goes to the save window even with the modifier held.
            if (auto current = presets->GetCurrentPreset(); IsCtrlHeld() && current.location.isNotEmpty())
                presets->SavePreset (current, true, true);
            else
                presets->ShowSaveWindow();

            break;

        case Ids::presetDisplayId:
            // The item's bounds are relative to the toolbar, so the lower left corner is converted
            // to the root's coordinates, where the list is placed. A click while the browser is
            // showing opens no second one.
            if (presets != nullptr && ! IsPresetBrowserShowing (&core))
                presets->ShowPresetDropList (*root, root->getLocalPoint (this, item->getBounds().getBottomLeft()));

            break;

        case Ids::previousPresetId:
            if (presets != nullptr)
                presets->StepPreset (-1);

            break;

        case Ids::nextPresetId:
            if (presets != nullptr)
                presets->StepPreset (1);

            break;

        case Ids::settingsId:
            if (auto* panel = root->GetPreferencePanel())
                panel->Show();

            break;

        case Ids::undoId: root->GetUndoManager().undo(); break;
        case Ids::redoId: root->GetUndoManager().redo(); break;
        case Ids::zoomId: ShowZoomMenu (item); break;
        case Ids::qualityId: ShowOversamplingMenu (item); break;

        case Ids::midiLearnId:
        case Ids::mpeId:
        {
            // Both items share one window. With tab 0 showing, a click on MIDI Learn passes false
            // for that tab, while a click on MPE passes true for tab 1. With the window hidden,
            // either click passes true.
            const int tab = item->getItemId() == Ids::midiLearnId ? 0 : 1;
            const bool showing = root->IsTabWindowShowing();
            const int current = showing ? root->GetCurrentTab() : 2;
            root->ShowTabWindow (! showing || current != tab, tab, true);
            break;
        }

        case Ids::tempoId:
            if (auto* tempo = dynamic_cast<ToolbarTempoControl*> (item))
            {
                const double bpm = tempo->GetTempo();

                // An unchanged tempo is dropped here, so confirming the same value does not mark
                // the preset as modified.
                if (bpm != core.GetTempo())
                {
                    // The application's own tempo; SetTempo refreshes the items there.
                    core.SetTempo (bpm);
                    root->SetDirty (true, false);
                }
            }

            break;

        case Ids::transparencyId:
            if (auto* cables = GetCableMgr (&core))
                if (auto* transparency = dynamic_cast<CustomTransparencyButton*> (item))
                    cables->SetTransparency (juce::jlimit (0.0, 1.0, transparency->GetPopup().GetValue()));

            break;

        case Ids::cableColourId:
            if (auto* cables = GetCableMgr (&core))
                if (auto* colour = dynamic_cast<CustomToolbarColorPicker*> (item))
                    cables->SetCableColour (colour->IsRandom(), colour->GetColour());

            break;

        case Ids::showCablesId:
            if (auto* cables = GetCableMgr (&core))
            {
                // Read before the switch, since the toggle below needs the negated old state as
                // well.
                const bool shown = cables->IsShowingCables();
                cables->SetShowCables (! shown);

                if (auto* toggle = dynamic_cast<CustomToolbarToggle*> (item))
                    toggle->SetOn (! shown);
            }

            break;

        case Ids::qwertyId:
            root->ShowQwertyKeyboard (! root->IsQwertyKeyboardShowing());
            break;

        case Ids::panicId:
            // Without a module there is nothing to dispatch to, and the click has no effect.
            if (core.module != nullptr)
                core.module->Dispatch (nullptr, (int) KxModuleOpcode::Panic, 0.0, 0, 0, 0, nullptr);

            break;

        case Ids::helpId: OpenHelpPage(); break;
        case Ids::updateId: root->AskToUpdate(); break;

        // Settings: the settings panel opens from here once the editor root holds one.
        default:
            break;
    }
}

void KxToolbar::LoadPresetWithChooser()
{
    // Kept as a member because the dialog runs after this method has returned and needs its
    // chooser alive. A further call replaces the chooser and so ends an earlier dialog.
    chooser = std::make_unique<juce::FileChooser> ("Choose a file to open...",
                                                   juce::File::getCurrentWorkingDirectory(), "*.norvanepreset");
    juce::Component::SafePointer<KxToolbar> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self] (const juce::FileChooser& fc)
                          {
                              // An empty result means that the dialog was cancelled.
                              if (self == nullptr || fc.getResults().isEmpty())
                                  return;

                              if (auto* root = self->GetRoot(); root != nullptr && root->GetPresetManager() != nullptr)
                                  root->GetPresetManager()->LoadPresetFile (fc.getResult().getFullPathName(), true);
                          });
}

void KxToolbar::OpenHelpPage()
{
    juce::String address;

    // The address from the store catalogue comes first; the one in the preferences is used when
    // there is no client or the catalogue gives none. Neither lookup creates its singleton.
    if (auto* client = KxInternet::GetInstanceIfExists())
        address = client->GetCatalog().GetStoreProduct().help_url;

    if (address.isEmpty())
        if (auto* prefs = KxPrefs::GetInstanceIfExists())
            address = prefs->HelpAddress;

    OpenWebPage (address);
}

//==============================================================================
juce::PopupMenu KxToolbar::BuildOversamplingMenu (int quality)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Oversampling Quality");
    menu.addSeparator();
    const char* texts[] = { "1x (Normal Quality)", "2x", "3x", "4x (Highest Quality)" };

    // The item id is the quality itself, so the menu's answer goes to ApplyQuality unchanged. Ids
    // start at 1 because a popup menu answers 0 when it is dismissed.
    for (int q = 1; q <= 4; ++q)
        menu.addItem (q, texts[q - 1], true, q == quality);

    return menu;
}

void KxToolbar::ShowOversamplingMenu (juce::ToolbarItemComponent* item)
{
    auto* root = GetRoot();

    if (root == nullptr || item == nullptr)
        return;

    juce::Component::SafePointer<KxToolbar> self (this);
    root->GetDialogPresenter().ShowMenuUnderAsync (BuildOversamplingMenu (core.quality.load()), item->getScreenBounds(),
                                                   [self] (int result)
                                                   {
                                                       if (self == nullptr)
                                                           return;

                                                       self->ApplyQuality (result);
                                                       // Runs after a dismissal too, because the button
                                                       // needs its reset whatever was chosen.
                                                       self->AfterMenu (Ids::qualityId);
                                                   });
}

void KxToolbar::ApplyQuality (int quality)
{
    // Rejects 0 from a dismissed menu, values outside 1 to 4, and the quality already set, which
    // would otherwise reach the processor again for nothing.
    if (quality <= 0 || quality > 4 || quality == core.quality.load())
        return;

    // Stored before UpdateItems, which reads this value for the tooltip and the highlight.
    core.quality = quality;

    if (core.processor != nullptr)
        core.processor->SetOversamplingQuality (quality);

    UpdateItems();

    // In a plug-in the choice is not written to the preferences; only the application remembers it
    // there.
    if (IsApplication())
        if (auto* prefs = KxPrefs::GetInstanceIfExists())
            prefs->LastStandaloneQuality = quality;
}

juce::PopupMenu KxToolbar::BuildZoomMenu (int z, const juce::String& normalKey, const juce::String& inKey,
                                          const juce::String& outKey)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Current Zoom: " + juce::String (z) + "%");
    menu.addSeparator();
    menu.addItem (1001, "Zoom To Normal" + normalKey, true, false);
    menu.addItem (1002, "Zoom In" + inKey, true, false);
    menu.addItem (1003, "Zoom Out" + outKey, true, false);
    menu.addSeparator();

    // Offers 50 to 150 percent in steps of ten, with ids one above the percentage, so 51 to 151
    // stay clear of the three commands from 1001. A zoom between the steps, such as 105, gets no
    // tick.
    for (int p = 50; p <= 150; p += 10)
        menu.addItem (p + 1, juce::String (p) + "%", true, p == z);

    return menu;
}

// Undoes the id scheme of BuildZoomMenu, so the two must change together: 111 gives 110. Zooming
// in from 145 stops at 150, and zooming out from 55 stops at 50. A dismissed menu gives 0, which
// the caller takes as no change.
int KxToolbar::ZoomForMenuResult (int z, int result)
{
    switch (result)
    {
        case 0: return 0;
        case 1001: return 100;
        case 1002: return juce::jmin (150, z + 10);
        case 1003: return juce::jmax (50, z - 10);
        default: return result >= 1 ? result - 1 : 0;
    }
}

void KxToolbar::ShowZoomMenu (juce::ToolbarItemComponent* item)
{
    auto* root = GetRoot();

    if (root == nullptr || item == nullptr)
        return;

    // The callback gets this value too, so Zoom In and Zoom Out count from the percentage shown in
    // the menu's header, even if the zoom changes while the menu is open.
    const int z = GetZoomPercentage();
    const auto menu = BuildZoomMenu (z, GetShortcutText (GuiManager::cmdZoomDefault, false),
                                     GetShortcutText (GuiManager::cmdZoomIn), GetShortcutText (GuiManager::cmdZoomOut));
    juce::Component::SafePointer<KxToolbar> self (this);
    root->GetDialogPresenter().ShowMenuUnderAsync (menu, item->getScreenBounds(),
                                                   [self, z] (int result)
                                                   {
                                                       if (self == nullptr)
                                                           return;

                                                       if (const int percentage = ZoomForMenuResult (z, result); percentage > 0)
                                                           self->ApplyZoom (percentage);

                                                       self->AfterMenu (Ids::zoomId);
                                                   });
}

void KxToolbar::ApplyZoom (int percentage)
{
    if (auto* root = GetRoot())
    {
        // The root takes a factor, so 110 becomes 1.1. The refresh must follow it, since the
        // tooltip is computed from the root's transform.
        root->SetZoom (percentage / 100.0, true);
        UpdateItems();
    }
}

void KxToolbar::AfterMenu (int itemId)
{
    // The release that closed the menu over the item must not open it again.
    if (auto* button = dynamic_cast<CustomToolbarButton*> (FindItem (itemId)))
    {
        // The item is looked up again by id instead of being captured, since it may have been
        // removed while the menu was open. The click is suppressed only with the mouse over the
        // button; elsewhere the flag would swallow a later, intended click.
        button->setState (juce::Button::buttonNormal);

        if (button->isMouseOver (true))
            button->SetSuppressNextClick (true);
    }
}

//==============================================================================
void KxToolbar::ShowPresetBrowser (bool show)
{
    auto* root = GetRoot();
    auto* presets = root != nullptr ? root->GetPresetManager() : nullptr;

    if (presets == nullptr)
        return;

    if (! show)
    {
        if (auto* browser = presets->GetPresetDropList())
            browser->Hide (false);

        return;
    }

    if (! IsPresetBrowserShowing (&core))
        if (auto* display = FindItem (Ids::presetDisplayId))
            presets->ShowPresetDropList (*root, root->getLocalPoint (this, display->getBounds().getBottomLeft()));

    // A browser that was already open skips the step above and still gets the keyboard focus. If
    // there is no display item to open it under, the test for an open browser ends the call.
    if (auto* browser = presets->GetPresetDropList(); browser != nullptr && browser->IsOpen())
        browser->GetPresetList().grabKeyboardFocus();
}

void KxToolbar::ShowMPEButton (bool show)
{
    // With MIDI Learn at index 5 the MPE item goes to 6; without MIDI Learn it goes to the front.
    const int learn = IndexOfItem (Ids::midiLearnId);
    ShowItem (Ids::mpeId, show, learn >= 0 ? learn + 1 : 0);
}

void KxToolbar::ShowUpdateButton (bool show)
{
    ShowItem (Ids::updateId, show, -1);
}

void KxToolbar::ShowItem (int itemId, bool show, int insertIndex)
{
    if (! show)
    {
        RemoveItem (itemId);
        return;
    }

    // An item that is present stays where it is, so repeated calls add no duplicate.
    if (IndexOfItem (itemId) >= 0)
        return;

    addItem (*factory, itemId, insertIndex);

    if (auto* item = FindItem (itemId))
    {
        item->setVisible (true);
        // The loop in CreateDefaultItems saw only the items of that time; without this call,
        // clicks on a later item would not arrive.
        ListenToItem (item);
    }

    resized();
}

void KxToolbar::AddModuleComponent (juce::Component* component)
{
    const int id = factory->TakeGenericId();

    if (id > Ids::lastGenericId)
        return;

    // Generic items follow Help in id order. With 10000 as the first id and Help at index 20, id
    // 10000 goes to 21 and 10001 to 22.
    addItem (*factory, id, IndexOfItem (Ids::helpId) + (id - (Ids::firstGenericId - 1)));

    if (auto* generic = dynamic_cast<CustomGenericToolbarItem*> (FindItem (id)); generic != nullptr && component != nullptr)
    {
        generic->SetComponent (component);
        resized();
    }
}

void KxToolbar::RemoveGenericItems()
{
    // Taking one more id yields the end of the range in use: after 10000 and 10001 it is 10002,
    // and the loop removes those two. The reset below gives the extra id back. Ids whose item is
    // already gone are skipped by RemoveItem.
    const int last = factory->TakeGenericId();

    for (int id = Ids::firstGenericId; id < last; ++id)
        RemoveItem (id);

    factory->ResetGenericIds();
}

bool KxToolbar::RemoveItem (int itemId)
{
    const int index = IndexOfItem (itemId);

    if (index < 0)
        return false;

    // Must come before the removal, which deletes the component.
    if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (getItemComponent (index)))
        broadcaster->removeChangeListener (this);

    removeToolbarItem (index);
    resized();
    return true;
}

int KxToolbar::IndexOfItem (int itemId) const
{
    for (int i = 0; i < getNumItems(); ++i)
        if (getItemId (i) == itemId)
            return i;

    return -1;
}

// The pointer stays valid only until the item is removed or the set is rebuilt, so callers look it
// up for each use.
juce::ToolbarItemComponent* KxToolbar::FindItem (int itemId) const
{
    const int index = IndexOfItem (itemId);
    return index >= 0 ? getItemComponent (index) : nullptr;
}

void KxToolbar::FlashMidiLed()
{
    if (auto* button = dynamic_cast<MIDIButton*> (FindItem (Ids::midiLearnId)))
        button->FlashLed (30);
}

void KxToolbar::ClearItems()
{
    if (auto* root = GetRoot(); root != nullptr && root->GetPresetManager() != nullptr)
        root->GetPresetManager()->removeChangeListener (this);

    // The listeners go first, while the items still exist, then the star, which is a child of one
    // of them, and last the items.
    for (int i = 0; i < getNumItems(); ++i)
        if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (getItemComponent (i)))
            broadcaster->removeChangeListener (this);

    favouriteStar.reset();
    clear();
    resized();
}

void KxToolbar::resized()
{
    // False places the items at once, without animation.
    updateAllItemPositions (false);
}
