/*
 * Keeps a jack's one cable in step with the engine and the screen. Mouse presses and drags become
 * calls on the cable manager, and SetCableId takes the outcome: it stores the id, tells the engine
 * and may then grow or shrink the platter around the jack. The stored cableId is what painting,
 * the menu and the destructor go by; the cable itself is looked up in the manager at each use, so
 * no pointer to it can go stale. The menu returns later than it is shown, so its result is applied
 * to whatever the jack holds by then.
 */
#include "KxJack.h"

#include "CableUndo.h"

#include "Cable.h"
#include "CableMgr.h"
#include "ControlOperations.h"
#include "KxModule.h"
#include "KxMultiJack.h"
#include "core/KxCore.h"
#include "core/SharedHelpers.h"
#include "gui/ControlSkin.h"
#include "gui/GuiManager.h"
#include "windows/KxToolbar.h"

namespace
{
constexpr int midiTypeA = 2, midiTypeB = 3;
constexpr int defaultPlugSize = 11;
}

//==============================================================================
KxJack::KxJack (KxCore* owner, int type)
    : KxComponent (owner, this), jackType (type), images (this, {})
{
    // The jack is drawn from a cached image, so a change of hover, cable or enablement shows only
    // after a repaint() call.
    setBufferedToImage (true);

    if (auto* mgr = Manager())
        mgr->AddJack (this);
}

KxJack::~KxJack()
{
    // Comes first, so that engine threads are done with the jack before its cable, its
    // registration and its images are taken down.
    RetireFromEngineThreads();

    if (auto* mgr = Manager())
    {
        // A cable must not outlive the jack it is drawn to.
        if (cableId > 0)
            mgr->DeleteCable (cableId, false);

        // Leaves the manager after the cable is deleted, so the jack is still registered while the
        // manager takes the cable away.
        mgr->RemoveJack (this);
    }

    images.ClearAll();
}

CableMgr* KxJack::Manager() const
{
    // May be null, so callers test the result before they use it.
    return GetCableMgr (GetCore());
}

//==============================================================================
juce::String KxJack::TypeNameOf (int type)
{
    switch (type)
    {
        case 2: case 3: return "midijack";
        case 4: case 5: return "polyjack";
        default:        return "jack";
    }
}

int KxJack::PartnerTypeOf (int type)
{
    // The partners are mutual: 4 gives 5 and 5 gives 4, so for types 0 to 5 asking twice leads
    // back to the start.
    switch (type)
    {
        case 0: return 1;
        case 1: return 0;
        case 2: return 3;
        case 3: return 2;
        case 4: return 5;
        case 5: return 4;
        default: return 2;
    }
}

int KxJack::CableKindOf (int type)
{
    switch (type)
    {
        case 2: case 3: return 1;
        case 4: case 5: return 2;
        default:        return 0;
    }
}

//==============================================================================
void KxJack::SetCableId (int newCableId, bool withUndo)
{
    // Setting the same id again does nothing, so the engine doesn't hear of one connection twice.
    if (cableId == newCableId)
        return;

    // Stored before the engine is told: GetCable below resolves the new id, and code that the
    // engine calls back into already sees the new state.
    cableId = newCableId;
    // A platter may let this jack go below; it still repaints.
    juce::Component::SafePointer<juce::Component> parent (getParentComponent());
    auto* platter = GetMultiJack();
    auto* mgr = Manager();
    // While a cable is carried, its ends come and go without changing the platter; an undo
    // replay leaves the platter to the sub-jack steps beside it (else a freed sub-jack goes and
    // the step's grown one after it).
    const bool idle = mgr != nullptr && mgr->IsIdle() && ! mgr->IsReplayingUndo();

    if (newCableId != 0)
    {
        // An id the manager doesn't know is kept and repainted, but neither the engine nor the
        // platter hears of it.
        if (auto* cable = GetCable())
        {
            TellEngineConnected (*cable);

            // The engine deleted this jack (or its platter) as it heard of the cable.
            if (IsRetired())
                return;

            // Every sub-jack busy: the platter gets a free one.
            if (platter != nullptr && idle && platter->CountConnectedJacks() >= platter->GetNumJacks())
                platter->AddPlatterJack (withUndo);
        }
    }
    else
    {
        TellEngineDisconnected();

        // The id is already 0 here, so this jack counts among the free ones in the test below.
        // With 4 jacks and 2 others connected, 2 + 1 < 4 and this one is removed; with 3 others
        // connected it stays as the single free jack.
        if (IsRetired())
            return;

        // Two or more free on a grown platter: the freed one goes back.
        if (platter != nullptr && idle && platter->GetNumJacks() > KxMultiJack::keptJacks
            && platter->CountConnectedJacks() + 1 < platter->GetNumJacks())
            platter->RemovePlatterJack (GetControlId(), withUndo);
    }

    repaint();

    if (parent != nullptr)
        parent->repaint();
}

void KxJack::TellEngineConnected (Cable& cable)
{
    auto* core = GetCore();

    // Without its record (a sub-jack given back) the engine has no side of this jack to tell.
    if (core == nullptr || moduleControl == nullptr)
        return;

    // Must live until the engine call below has returned. That call can retire the jack, which is
    // why SetCableId asks IsRetired right afterwards.
    const EngineCall call (*this);

    // From API 2 on the module gets both records and the cable's may be null; the older route
    // calls the jack's own record and is skipped when the cable has none.
    if (core->moduleApiVersion >= 2)
    {
        if (core->module != nullptr)
            core->module->ConnectCable (moduleControl, cable.moduleControl);
    }
    else if (cable.moduleControl != nullptr)
    {
        static_cast<KxJackModuleControl*> (moduleControl)->ConnectCable (cable.moduleControl);
    }
}

void KxJack::TellEngineDisconnected()
{
    auto* core = GetCore();

    // A shut-down engine gets no call but FreeModule.
    if (core == nullptr || moduleControl == nullptr || core->moduleShutDown)
        return;

    const EngineCall call (*this);

    if (core->moduleApiVersion >= 2)
    {
        if (core->module != nullptr)
            core->module->DisconnectCable (moduleControl);
    }
    else
    {
        static_cast<KxJackModuleControl*> (moduleControl)->DisconnectCable();
    }
}

Cable* KxJack::GetCable() const
{
    // Zero and negative ids mean no cable, so the manager isn't asked.
    if (cableId <= 0)
        return nullptr;

    auto* mgr = Manager();
    return mgr != nullptr ? mgr->FindCable (cableId) : nullptr;
}

KxMultiJack* KxJack::GetMultiJack() const
{
    return dynamic_cast<KxMultiJack*> (getParentComponent());
}

//==============================================================================
void KxJack::UnloadAndDelete()
{
    // The skin is unloaded while the jack is still whole; Destroy comes last, since the jack must
    // not be used after it.
    UnloadSkin();
    Destroy (this);
}

juce::Uuid KxJack::LookupSkinId (const juce::String& skinName) const
{
    return ControlOperations::LookupSkinIdFor (*this, skinName);
}

void KxJack::LoadSkinImages (ControlSkin& loadedSkin)
{
    // Every type draws the "jack" section; the type chose which skin was loaded.
    images.LoadFromSkin (loadedSkin, "jack");
    // A MIDI plug follows the jack's width at the moment the skin loads, so a 45 pixel jack gets
    // 15; a later resize alone doesn't change it. Until a skin is loaded, initialPlugSize applies.
    plugSize = (jackType == midiTypeA || jackType == midiTypeB) ? getWidth() / 3 : defaultPlugSize;
}

bool KxJack::IsEnabledWithParents() const
{
    // One disabled component anywhere up the chain is enough to disable the jack.
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;

    return true;
}

void KxJack::paint (juce::Graphics& g)
{
    // Disabled wins over hovered, so a jack that is disabled under the pointer shows image 3.
    const int state = ! IsEnabledWithParents() ? 3 : (isHovered ? 1 : 0);
    const auto bounds = getLocalBounds();
    images.Draw (g, state, false, 0.0f, &bounds, nullptr, 1.0f, 1.0f);

    if (auto* cable = GetCable())
    {
        // The cable may be found by id while neither of its ends is this jack; then no plug is
        // drawn here.
        const bool isA = cable->GetJackA() == this;
        const bool isB = cable->GetJackB() == this;

        if (isA || isB)
            cable->DrawPlugs (g, isA, isB, true);
    }
}

void KxJack::enablementChanged()
{
    repaint();
}

//==============================================================================
juce::Point<float> KxJack::ToCableLayer (const juce::MouseEvent& e) const
{
    // The manager's drag calls take points in its own coordinates, not the jack's.
    auto* mgr = Manager();
    return mgr != nullptr ? mgr->getLocalPoint (this, e.position) : e.position;
}

void KxJack::mouseMove (const juce::MouseEvent& e)
{
    // With a button down, the hover jack is left to the drag in progress.
    if (! e.mods.isAnyMouseButtonDown())
        if (auto* mgr = Manager())
            mgr->SetHoverJack (GetControlId());

    ForwardMouseMove (e);
}

void KxJack::mouseEnter (const juce::MouseEvent&)
{
    if (! IsEnabledWithParents())
        return;

    isHovered = true;
    repaint();

    // The flag belongs to this jack, so only a drag that began here keeps it from setting the
    // hover jack.
    if (! isDraggingCable)
        if (auto* mgr = Manager())
            mgr->SetHoverJack (GetControlId());
}

void KxJack::mouseExit (const juce::MouseEvent& e)
{
    if (IsEnabledWithParents())
    {
        isHovered = false;
        repaint();

        if (! isDraggingCable)
            if (auto* mgr = Manager())
                mgr->SetHoverJack (0);
    }

    ForwardMouseExit (e);
}

void KxJack::mouseDown (const juce::MouseEvent& e)
{
    isDraggingCable = false;

    // Ctrl turns the press into a connect-mode click: mouseDrag then carries no cable, and mouseUp
    // hands the jack to the manager.
    if (! IsPopupClick (e) && e.mods.isCtrlDown())
        if (auto* mgr = Manager())
            mgr->SetConnectMode (true);

    ForwardMouseDown (e);
}

void KxJack::mouseDrag (const juce::MouseEvent& e)
{
    auto* mgr = Manager();

    if (mgr != nullptr && ! IsPopupClick (e) && ! mgr->IsConnectMode())
    {
        const auto point = ToCableLayer (e);

        // The first drag event only starts the cable and later ones move it, so a press without
        // movement never picks one up.
        if (isDraggingCable)
        {
            mgr->DragCable (point, e);
        }
        else
        {
            mgr->BeginCableDrag (this, point, false);
            isDraggingCable = true;
        }
    }

    ForwardMouseDrag (e);
}

void KxJack::mouseUp (const juce::MouseEvent& e)
{
    auto* mgr = Manager();

    if (IsPopupClick (e))
    {
        // The menu opens where the button went down, even if the pointer has moved since.
        ShowMenu (e.mouseDownPosition.roundToInt());
    }
    else if (mgr != nullptr && mgr->IsConnectMode())
    {
        mgr->ConnectModeClickJack (this);

        // With Ctrl still held, connect mode stays on for a click on the next jack;
        // modifierKeysChanged ends it when the key is let go.
        if (! e.mods.isCtrlDown())
            mgr->SetConnectMode (false);
    }
    else if (mgr != nullptr && isDraggingCable)
    {
        mgr->EndCableDrag (ToCableLayer (e));
        isDraggingCable = false;
    }

    ForwardMouseUp (e);
}

void KxJack::mouseDoubleClick (const juce::MouseEvent& e)
{
    ForwardMouseDoubleClick (e);
}

void KxJack::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (! modifiers.isCtrlDown())
        if (auto* mgr = Manager(); mgr != nullptr && mgr->IsConnectMode())
            mgr->SetConnectMode (false);
}

//==============================================================================
juce::PopupMenu KxJack::ColourSubmenu (juce::ReferenceCountedObjectPtr<PopupColorPicker>& picker)
{
    // The palette is reference counted. The caller's reference is taken before the move empties
    // item, and it keeps the palette alive after the menu closes, when its colour is read.
    auto item = std::make_unique<PopupColorPicker>();
    picker = item.get();   // the menu and the caller share it
    juce::PopupMenu colours;
    colours.addCustomItem (colourItem, std::move (item), nullptr, TRANS ("Cable Color"));
    return colours;
}

juce::PopupMenu KxJack::BuildMenu (juce::ReferenceCountedObjectPtr<PopupColorPicker>& picker)
{
    juce::PopupMenu menu;
    menu.addSubMenu (cableId > 0 ? TRANS ("Set Cable Color") : TRANS ("Set Global Cable Color"),
                     ColourSubmenu (picker), true);
    menu.addItem (disconnectItem, TRANS ("Disconnect Cable"), cableId > 0, false);
    return menu;
}

void ShowCableMenuAt (KxComponent& owner, const juce::PopupMenu& menu, juce::Point<int> screen,
                      std::function<void (int)> onClosed)
{
    auto* core = owner.GetCore();

    if (auto* gui = core != nullptr ? core->guiManager.get() : nullptr)
    {
        gui->GetDialogPresenter().ShowMenuAsync (menu, screen, std::move (onClosed));
        return;
    }

    // Showing needs a menu that isn't const, hence the copy.
    auto shown = menu;
    shown.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y, 1, 1 }),
                         std::move (onClosed));
}

void KxJack::ShowMenu (juce::Point<int> position)
{
    if (HasContextMenu())
        ShowCableMenu (*this, position);
}

void KxJack::ApplyMenuResult (int result, bool randomColour, juce::Colour colour)
{
    auto* core = GetCore();
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;
    auto* mgr = Manager();

    // A dismissed menu returns 0, which matches neither branch and only refreshes the hover state
    // at the end.
    if (result == colourItem && mgr != nullptr)
    {
        if (cableId > 0)
        {
            // Opens a new undo step, so that the recolouring isn't merged with the edit before it.
            if (gui != nullptr)
                gui->GetUndoManager().beginNewTransaction (TRANS ("Set Cable Color"));

            // Looked up again, because the cable may have gone while the menu was open. The random
            // flag plays no part for a single cable, only for the global colour below.
            if (auto* cable = GetCable())
                CableUndo::Recolour (core, *cable, colour);
        }
        else
        {
            mgr->SetCableColour (randomColour, colour);

            if (gui != nullptr)
                gui->GetToolbar().UpdateItems();
        }
    }
    else if (result == disconnectItem && cableId > 0)
    {
        if (gui != nullptr)
            gui->GetUndoManager().beginNewTransaction (TRANS ("Disconnect Cable"));

        if (GetCable() != nullptr && mgr != nullptr)
            mgr->DeleteCable (cableId, true);
    }

    // The pointer may have moved on or off the jack while the menu was up, so hover is worked out
    // from its present position.
    isHovered = getLocalBounds().contains (getMouseXYRelative());
    repaint();
}
