/*
 * Keeps a platter's list of sub-jacks, turns mouse input into cable drags, opening and closing,
 * connect mode or a menu, and paints both looks. The list holds weak references and grows by way
 * of the engine: its record is asked, the new sub-jack arrives through AddJack, and the platter
 * then finds it by id. A sub-jack given back leaves the list at once and waits in pendingDeletes
 * for its timer. A press chooses dragJack, a drag passes it to the cable manager, and the release
 * ends the drag or toggles the platter.
 */
#include "KxMultiJack.h"

#include "CableUndo.h"
#include "MultiJackUndo.h"

#include "Cable.h"
#include "CableMgr.h"
#include "ControlOperations.h"
#include "KxJack.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"
#include "gui/ControlSkin.h"
#include "gui/GuiManager.h"
#include "windows/KxToolbar.h"

KxMultiJack::KxMultiJack (KxCore* owner, int type)
    : KxComponent (owner, this), closedImages (this, {}), platterImages (this, "jackplatter"), jackType (type)
{
    // The platter listens to itself, so a change of its own bounds reaches componentMovedOrResized
    // and the cables follow. As it is also buffered to an image, a change of state shows only
    // after repaint().
    addComponentListener (this);
    setBufferedToImage (true);
}

KxMultiJack::~KxMultiJack()
{
    RetireFromEngineThreads();

    for (int id : { dwellTimer, animationTimer, closeWatchTimer, deleteTimer })
        stopTimer (id);

    removeComponentListener (this);

    {
        // The sub-jacks are the engine's controls: they leave, the engine deletes them.
        const CableMgr::ScopedCableChange change (Manager());
        ForEachJack ([this] (KxJack& jack) { removeChildComponent (&jack); });
        jacks.clear();
    }

    // Given back already, they belong to nobody else.
    DeletePendingJacks();
    closedImages.ClearAll();
    platterImages.ClearAll();
}

CableMgr* KxMultiJack::Manager() const
{
    return GetCableMgr (GetCore());
}

void KxMultiJack::ForEachJack (const std::function<void (KxJack&)>& visit) const
{
    // A copy: a visit may change the list.
    const auto copy = jacks;

    // The copied entries are still weak references: a jack destroyed by an earlier visit reads as
    // null and is skipped, while one that only left the list is still visited.
    for (const auto& ref : copy)
        if (auto* jack = ref.get())
            visit (*jack);
}

//==============================================================================
void KxMultiJack::AddJack (KxJack* jack)
{
    if (jack == nullptr)
        return;

    const CableMgr::ScopedCableChange change (Manager());

    // Taken before the jack is appended, so its child order is asked to match its list index: with
    // six sub-jacks present the new one gets index 6 and z 6.
    const int z = jacks.size();
    jack->setVisible (false);
    jacks.add (jack);
    addChildComponent (jack, z);
    jack->setTopLeftPosition (0, 0);

    if (HasSkin())
    {
        // The jack is in the list by now. On an empty platter the first sub-jack is therefore the
        // new one itself, and it keeps its own size.
        if (auto* first = GetJack (0))
            jack->setSize (first->getWidth(), first->getHeight());

        jack->LoadSkinImages (skin);
    }
}

int KxMultiJack::IndexOfJack (const KxJack* jack) const
{
    // Without this test a null argument would match the first entry whose jack no longer exists,
    // because such an entry also reads as null.
    if (jack == nullptr)
        return -1;

    for (int i = 0; i < jacks.size(); ++i)
        if (jacks.getReference (i).get() == jack)
            return i;

    return -1;
}

KxJack* KxMultiJack::GetJack (int index) const
{
    return juce::isPositiveAndBelow (index, jacks.size()) ? jacks.getReference (index).get() : nullptr;
}

KxJack* KxMultiJack::GetJackById (int controlId) const
{
    for (const auto& ref : jacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->GetControlId() == controlId)
            return jack;

    return nullptr;
}

int KxMultiJack::CountConnectedJacks() const
{
    int count = 0;

    for (const auto& ref : jacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->GetCable() != nullptr)
            ++count;

    return count;
}

KxJack* KxMultiJack::GetFirstConnectedJack() const
{
    for (const auto& ref : jacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->GetCable() != nullptr)
            return jack;

    return nullptr;
}

KxJack* KxMultiJack::GetFreeJack()
{
    for (const auto& ref : jacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->GetCable() == nullptr)
            return jack;

    return AddPlatterJack (true);
}

// With no live first entry the answer is worked out from the platter's own type instead.
int KxMultiJack::GetPartnerType() const
{
    auto* first = GetJack (0);
    return first != nullptr ? first->GetPartnerType() : KxJack::PartnerTypeOf (jackType);
}

bool KxMultiJack::MoveJack (KxJack* jack, int newIndex)
{
    const int index = IndexOfJack (jack);

    if (index < 0)
        return true;

    if (newIndex == index || newIndex < 0 || newIndex >= jacks.size())
        return false;

    // The entries in between shift by one place: moving D to index 1 in A B C D gives A D B C.
    // Every shifted jack gets a new index, and saved cables name jacks by index.
    jacks.move (index, newIndex);
    return true;
}

//==============================================================================
KxJack* KxMultiJack::AddPlatterJack (bool withUndo)
{
    // The cast is unchecked: a platter's record has to be a KxPlatterModuleControl, here and in
    // the other methods that use it.
    auto* record = static_cast<KxPlatterModuleControl*> (moduleControl);

    if (record == nullptr)
        return nullptr;

    const int id = record->AddPlatterJack();

    if (id <= 0)
        return nullptr;

    // The engine has already handed the jack over through AddJack while the call above ran, so it
    // is looked up rather than added here. It stays null, and no undo step is recorded, when the
    // id is not in the list.
    auto* jack = GetJackById (id);

    if (jack != nullptr && withUndo)
        RecordJackStep (0, *jack);

    return jack;
}

// The order matters. The engine is asked before anything changes, so a refusal leaves the platter
// as it was. The undo step is recorded while the jack still has its place in the list, and only
// then is the jack cut off from the record, the platter, the cable layer and the panel.
bool KxMultiJack::RemovePlatterJack (int jackControlId, bool withUndo)
{
    // The jacks after it move up a place.
    const CableMgr::ScopedCableChange change (Manager());
    auto* jack = GetJackById (jackControlId);

    if (jack == nullptr)
        return false;

    auto* record = static_cast<KxPlatterModuleControl*> (moduleControl);

    // The engine keeps a sub-jack it will not give up.
    if (record == nullptr || ! record->RemovePlatterJack (jackControlId))
        return false;

    if (withUndo)
        RecordJackStep (1, *jack);

    // The engine may have freed its record already: nothing reaches it through this jack any
    // more, and the cable layer no longer finds the jack by id while its deletion waits.
    jack->moduleControl = nullptr;
    removeChildComponent (jack);
    jacks.remove (IndexOfJack (jack));

    if (auto* mgr = Manager())
    {
        // A cable it still holds goes now, as with any deleted jack (no undo step): only its
        // other end is told, and off the platter its freeing asks the platter for nothing.
        if (const int cableId = jack->GetCableId(); cableId > 0)
            mgr->DeleteCable (cableId, false);

        mgr->RemoveJack (jack);
    }

    if (auto* panel = PanelOf (GetCore()))
        panel->UnregisterControl (jack);

    // Deleted later: this runs inside the jack's own SetCableId.
    pendingDeletes.add (jack);

    // A running timer is not restarted, so jacks given back close together share one run: if a
    // second one follows after 150 ms, both are deleted about 50 ms later.
    if (! isTimerRunning (deleteTimer))
        startTimer (deleteTimer, deleteDelayMs);

    return true;
}

// The shortfall is fixed before the loop: with 6 sub-jacks and n = 9 the engine is asked three
// times. A request that yields nothing is not repeated, so callers must still check the index they
// need. No undo step is recorded, and an n at or below the present count does nothing.
void KxMultiJack::EnsureJackCount (int n)
{
    const int missing = n - jacks.size();

    for (int i = 0; i < missing; ++i)
        if (auto* record = static_cast<KxPlatterModuleControl*> (moduleControl))
            record->AddPlatterJack();
}

void KxMultiJack::RecordJackStep (int kind, KxJack& jack)
{
    auto* core = GetCore();

    if (core == nullptr || core->guiManager == nullptr)
        return;

    // Joins the transaction of the cable change that caused it; the change is made already.
    core->guiManager->GetUndoManager().perform (new MultiJackUndo (core, kind, &jack));
}

void KxMultiJack::DeletePendingJacks()
{
    // The list is moved out first, so anything given back while these jacks are being destroyed
    // goes into a fresh list and does not disturb the loop.
    auto doomed = std::move (pendingDeletes);
    pendingDeletes = {};

    for (const auto& ref : doomed)
        KxComponent::Destroy (ref.get());
}

//==============================================================================
void KxMultiJack::SetDragHover (bool on)
{
    if (! IsUsable())
        return;

    if (on)
    {
        // Testing isHovered lets repeated calls during one drag pass without restarting the 2 s
        // countdown.
        if (! isOpen && ! isHovered && ! isAnimating && HasConnectedJack())
        {
            isHovered = true;
            repaint();
            startTimer (dwellTimer, dwellMs);
        }
    }
    else if (isHovered)
    {
        // The dwell timer is left running; its callback looks at isHovered before it opens
        // anything. Coming back starts the countdown afresh: leaving after 1 s and returning at
        // 1.5 s puts the opening at about 3.5 s.
        isHovered = false;
        repaint();
    }
}

void KxMultiJack::RepaintCables()
{
    ForEachJack ([] (KxJack& jack)
    {
        if (auto* cable = jack.GetCable())
            cable->RepaintArea();
    });
    repaint();
}

void KxMultiJack::RelayoutCables()
{
    ForEachJack ([] (KxJack& jack)
    {
        if (auto* cable = jack.GetCable())
            cable->UpdatePath (true, true);
    });
}

//==============================================================================
void KxMultiJack::UnloadAndDelete()
{
    UnloadSkin();
    Destroy (this);
}

juce::String KxMultiJack::GetTypeName() const
{
    return KxJack::TypeNameOf (jackType);
}

juce::Uuid KxMultiJack::LookupSkinId (const juce::String& skinName) const
{
    return ControlOperations::LookupSkinIdFor (*this, skinName);
}

void KxMultiJack::LoadSkinImages (ControlSkin& loadedSkin)
{
    // Only the closed look is loaded here, platterImages being left alone. The sub-jacks get the
    // same skin so that they match the platter once it opens.
    closedImages.LoadFromSkin (loadedSkin, "jack");
    ForEachJack ([&loadedSkin] (KxJack& jack) { jack.LoadSkinImages (loadedSkin); });
}

void KxMultiJack::SetName (const juce::String& newName)
{
    KxComponent::SetName (newName);
    ForEachJack ([&newName] (KxJack& jack) { jack.SetName (newName); });
}

juce::String KxMultiJack::getTooltip()
{
    return GetValueText();
}

void KxMultiJack::visibilityChanged()
{
    if (isVisible())
    {
        // Counterpart of the unloading below: a platter that lost its skin while hidden gets it
        // back by name when it is shown.
        if (! HasSkin() && GetCurrentSkinName().isNotEmpty())
            SetSkinByName (GetCurrentSkinName());
    }
    else if (HasSkin() && KxPrefs::GetInstance()->bUnloadSkinsWhenControlsAreHidden)
    {
        UnloadSkin();
    }
}

//==============================================================================
bool KxMultiJack::IsEnabledWithParents() const
{
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;

    return true;
}

bool KxMultiJack::IsUsable() const
{
    return greyedByConnectMode || IsEnabledWithParents();
}

bool KxMultiJack::hitTest (int x, int y)
{
    // ApplyMenuResult also calls this directly, with a mouse position that may lie anywhere.
    if (getLocalBounds().contains (x, y))
        return true;

    for (const auto& ref : jacks)
        if (auto* jack = ref.get(); jack != nullptr && jack->getBounds().contains (x, y))
            return true;

    return false;
}

void KxMultiJack::enablementChanged()
{
    repaint();
}

void KxMultiJack::paint (juce::Graphics& g)
{
    // Disabled wins over hover. The test is IsEnabledWithParents and not IsUsable, so a disabled
    // platter greyed by connect mode looks disabled although it still takes clicks.
    const int state = ! IsEnabledWithParents() ? SkinImageSet::disabled : (isHovered ? SkinImageSet::hover : SkinImageSet::normal);
    const auto bounds = getLocalBounds();

    if (! isOpen)
    {
        closedImages.Draw (g, state, false, 0.0f, &bounds, nullptr, 1.0f, 1.0f);

        // The sub-jacks are hidden while the platter is closed, so the platter itself draws the
        // plug, and only that of the first connected one. A cable that names this jack at neither
        // end gets no plug.
        if (auto* jack = GetFirstConnectedJack())
        {
            if (auto* cable = jack->GetCable())
            {
                const bool isA = cable->GetJackA() == jack;
                const bool isB = cable->GetJackB() == jack;

                if (isA || isB)
                    cable->DrawPlugs (g, isA, isB, true);
            }
        }

        return;
    }

    // The image serves exactly keptJacks (6) sub-jacks; with 5 or 7 the plain drawing below is
    // used.
    if (jacks.size() == keptJacks)
    {
        platterImages.Draw (g, state, false, 0.0f, &bounds, nullptr, 1.0f, 1.0f);
        return;
    }

    const float w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (bounds, 2);
    g.setColour (juce::Colour (centreColour));
    // The inset is a quarter of the width on all four sides: 100 by 140 gives a rectangle at (25,
    // 25) measuring 50 by 90. jmax keeps the height from going negative on a very flat platter.
    g.fillRect (0.25f * w, 0.25f * w, juce::jmax (0.0f, w - 0.5f * w), juce::jmax (0.0f, h - 0.5f * w));
}

//==============================================================================
void KxMultiJack::resized()
{
    // Bounds set while open or moving are not the closed ones; storing them would lose the place
    // to which the platter belongs.
    if (isOpen || isAnimating)
        return;

    homeBounds = getBounds();

    ForEachJack ([this] (KxJack& jack)
    {
        // Only a jack without a size takes the platter's; one that has its own keeps it.
        if (jack.getWidth() == 0)
            jack.setSize (getWidth(), getHeight());

        jack.setTopLeftPosition (0, 0);
    });
}

void KxMultiJack::moved()
{
    // A move that leaves the size alone does not reach resized(), so the closed position has to be
    // kept here as well.
    if (! isOpen && ! isAnimating)
        homeBounds = getBounds();
}

void KxMultiJack::componentMovedOrResized (juce::Component&, bool, bool)
{
    // Unlike moved() and resized() this has no test for open or animating, so the cables also
    // follow while the platter grows and shrinks.
    RelayoutCables();
}

void KxMultiJack::timerCallback (int timerId)
{
    switch (timerId)
    {
        case dwellTimer:
            // JUCE timers repeat until stopped, and this one is meant to fire once per rest.
            stopTimer (dwellTimer);

            if (isHovered && getLocalBounds().contains (MousePosition()))
                Open (false);

            break;

        case animationTimer:
            AnimateStep();
            break;

        case closeWatchTimer:
            // Polled because mouseExit does not close an open platter.
            if (isOpen && ! getLocalBounds().contains (MousePosition()))
                Close();

            break;

        case deleteTimer:
            // Stopped before the deletions, so that a jack given back during them finds the timer
            // idle and starts a new run.
            stopTimer (deleteTimer);
            DeletePendingJacks();
            break;

        default:
            break;
    }
}

juce::int64 KxMultiJack::NowMs() const
{
    return juce::Time::currentTimeMillis();
}

juce::Point<int> KxMultiJack::MousePosition() const
{
    return getMouseXYRelative();
}

//==============================================================================
juce::Point<float> KxMultiJack::ToCableLayer (const KxJack& from, const juce::MouseEvent& e) const
{
    auto* mgr = Manager();
    // The event is in platter coordinates, hence the two conversions, through the jack and then
    // into the cable layer. Without a manager the point stays in the jack's coordinates; both
    // callers make sure there is one.
    const auto inJack = from.getLocalPoint (this, e.position);
    return mgr != nullptr ? mgr->getLocalPoint (&from, inJack) : inJack;
}

void KxMultiJack::mouseMove (const juce::MouseEvent& e)
{
    if (auto* mgr = Manager())
    {
        mgr->HandleMouseMove (e);

        if (! e.mods.isAnyMouseButtonDown() && ! isOpen && ! isAnimating && IsUsable())
            if (auto* jack = GetFirstConnectedJack())
                mgr->SetHoverJack (jack->GetControlId());
    }

    ForwardMouseMove (e);
}

void KxMultiJack::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();

    // A closed platter stands for its first connected sub-jack, so that jack's id is what the
    // cable manager gets as the hovered one. Without a cable the hover jack is left as it was.
    if (! isDraggingCable && ! isOpen && ! isAnimating && IsUsable())
        if (auto* mgr = Manager())
            if (auto* jack = GetFirstConnectedJack())
                mgr->SetHoverJack (jack->GetControlId());
}

void KxMultiJack::mouseExit (const juce::MouseEvent& e)
{
    if (IsUsable())
    {
        // Onto a sub-jack of the open platter: still inside.
        const bool ontoSubJack = isOpen && getLocalBounds().contains (e.getPosition());

        if (! ontoSubJack)
        {
            stopTimer (dwellTimer);

            // An open platter stays hovered here and is left to the close-watch timer.
            if (! isOpen)
            {
                stopTimer (closeWatchTimer);
                isHovered = false;
                repaint();

                if (! isDraggingCable)
                    if (auto* mgr = Manager())
                        mgr->SetHoverJack (0);
            }
        }

        // JUCE delivers the exit of a drag released outside the component after its mouseUp, so
        // EndCableDrag has had its turn before this state is cleared.
        isDraggingCable = false;
        dragJack = nullptr;
    }

    ForwardMouseExit (e);
}

void KxMultiJack::mouseDown (const juce::MouseEvent& e)
{
    // Tells mouseUp whether this very press opened the platter; without it the release could be
    // taken as a click of its own.
    openedByPress = false;

    if (IsUsable() && ! IsPopupClick (e) && ! isOpen && ! isAnimating)
    {
        if (e.mods.isCtrlDown())
        {
            if (auto* mgr = Manager())
                mgr->SetConnectMode (true);
        }
        else if (CountConnectedJacks() >= 2 && ! e.mods.isShiftDown())
        {
            openedByPress = true;
            Open (e.source.isTouch());
        }
        else
        {
            isDraggingCable = false;
            auto* first = GetFirstConnectedJack();
            dragJack = first != nullptr ? first : GetJack (0);
        }
    }

    ForwardMouseDown (e);
}

void KxMultiJack::mouseDrag (const juce::MouseEvent& e)
{
    auto* mgr = Manager();
    auto* jack = dragJack.get();

    // The threshold counts only until the drag has begun: a movement of 2 pixels is still a click
    // and 3 start a cable. After that isDraggingCable keeps the drag alive even when the mouse
    // returns to where it started.
    if (mgr != nullptr && jack != nullptr && IsUsable() && ! IsPopupClick (e) && ! mgr->IsConnectMode()
        && (isDraggingCable || e.getDistanceFromDragStart() > dragThreshold))
    {
        stopTimer (dwellTimer);
        const auto point = ToCableLayer (*jack, e);

        if (! isDraggingCable)
        {
            // With Shift the layer picks up every cable of the platter.
            mgr->BeginCableDrag (jack, point, e.mods.isShiftDown());
            isDraggingCable = true;
        }
        else
        {
            mgr->DragCable (point, e);
        }
    }

    ForwardMouseDrag (e);
}

void KxMultiJack::mouseUp (const juce::MouseEvent& e)
{
    auto* mgr = Manager();

    if (IsPopupClick (e))
    {
        ShowMenu (e.mouseDownPosition.roundToInt());
    }
    else if (IsUsable())
    {
        // In connect mode the release is the click. Holding Ctrl keeps the mode on for further
        // clicks; without it one click ends the mode.
        if (mgr != nullptr && mgr->IsConnectMode())
        {
            mgr->ConnectModeClickPlatter (this);

            if (! e.mods.isCtrlDown())
                mgr->SetConnectMode (false);
        }
        else if (isDraggingCable)
        {
            if (auto* jack = dragJack.get(); jack != nullptr && mgr != nullptr)
                mgr->EndCableDrag (ToCableLayer (*jack, e));

            isDraggingCable = false;
            dragJack = nullptr;
        }
        else
        {
            // Reached by a press that never became a drag, so a plain click toggles the platter.
            // One that was opened by the press itself stays open.
            if (! openedByPress && ! isAnimating)
            {
                if (isOpen)
                    Close();
                else
                    Open (e.source.isTouch());
            }

            dragJack = nullptr;
        }
    }

    ForwardMouseUp (e);
}

void KxMultiJack::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE calls this after the mouseUp of the second click. If that release has set an animation
    // going, the isAnimating test keeps the platter from being toggled straight back.
    if (IsUsable() && ! isAnimating)
    {
        if (isOpen)
            Close();
        else
            Open (e.source.isTouch());
    }

    ForwardMouseDoubleClick (e);
}

void KxMultiJack::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Called for a change of any modifier key, hence the test. Letting go of Ctrl ends the connect
    // mode that a Ctrl press began in mouseDown, even with no further click.
    if (! modifiers.isCtrlDown())
        if (auto* mgr = Manager(); mgr != nullptr && mgr->IsConnectMode())
            mgr->SetConnectMode (false);
}

//==============================================================================
juce::PopupMenu KxMultiJack::BuildMenu (juce::ReferenceCountedObjectPtr<PopupColorPicker>& picker)
{
    const bool connected = HasConnectedJack();
    juce::PopupMenu menu;
    menu.addSubMenu (connected ? TRANS ("Set Cable Color") : TRANS ("Set Global Cable Color"),
                     KxJack::ColourSubmenu (picker), true);
    menu.addItem (disconnectItem, TRANS ("Disconnect Cables"), connected, false);
    return menu;
}

void KxMultiJack::ShowMenu (juce::Point<int> position)
{
    if (HasContextMenu())
        ShowCableMenu (*this, position);
}

void KxMultiJack::ApplyMenuResult (int result, bool randomColour, juce::Colour colour)
{
    auto* core = GetCore();
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;
    auto* mgr = Manager();
    // Read afresh, since the menu is asynchronous and cables may have come or gone since BuildMenu
    // chose its captions. The current state decides whether the colour goes to the platter's
    // cables or to the global setting.
    const bool connected = HasConnectedJack();

    if (result == colourItem && mgr != nullptr)
    {
        if (connected)
        {
            // One transaction around the loop makes recolouring all the cables a single undo step.
            // randomColour plays no part here; it counts only when nothing is connected.
            if (gui != nullptr)
                gui->GetUndoManager().beginNewTransaction (TRANS ("Set Cable Color"));

            ForEachJack ([core, colour] (KxJack& jack)
            {
                if (auto* cable = jack.GetCable())
                    CableUndo::Recolour (core, *cable, colour);
            });
        }
        else
        {
            mgr->SetCableColour (randomColour, colour);

            if (gui != nullptr)
                gui->GetToolbar().UpdateItems();
        }
    }
    else if (result == disconnectItem && connected && mgr != nullptr)
    {
        if (gui != nullptr)
            gui->GetUndoManager().beginNewTransaction (TRANS ("Disconnect Cables"));

        // Collected first: each disconnection may give a sub-jack back.
        juce::Array<int> cableIds;
        ForEachJack ([&cableIds] (KxJack& jack)
        {
            // A cable with both ends on this platter is met twice but must be deleted once.
            if (auto* cable = jack.GetCable())
                cableIds.addIfNotAlreadyThere (cable->GetControlId());
        });

        // These deletions are undoable, and a sub-jack step recorded on the way joins the
        // transaction begun above, so one undo covers both.
        for (const int id : cableIds)
            mgr->DeleteCable (id, true);
    }

    // The mouse may have moved anywhere while the menu was up, so the hover state is taken from
    // its present position.
    const auto mouse = MousePosition();
    isHovered = hitTest (mouse.x, mouse.y);
    repaint();
}
