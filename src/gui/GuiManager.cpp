/*
 * Runs the editor root: its life around the engine, the layout of toolbar, tab window and panel,
 * the modified flag, zoom scrolling and timers. The constructor makes the helpers, Initialise the
 * panel and its listeners, LoadModuleCode brings in the engine and queues the work that follows,
 * and OnShutDown takes these down before the destructor runs. Requests from the audio thread
 * arrive as flags that a timer polls, those from a saving host as a posted call. ShowTabWindow and
 * EnableZoomViewport change which parts exist and then call resized, which places them.
 */
#include "GuiManager.h"
#include "windows/prefs/KxPreferencePanel.h"

#include "DialogPresenter.h"
#include "KxComponent.h"
#include "KxContainer.h"
#include "KxLookAndFeel.h"
#include "KxToolTip.h"
#include "ThreadSafeNorvaneComponentManager.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "controls/CableMgr.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"
#include "midi/MTK.h"
#include "midi/TabbedPanel.h"
#include "online/KxInternet.h"
#include "presets/PresetManager.h"
#include "standalone/KxStandaloneFilterApp.h"
#include "windows/AboutBox.h"
#include "windows/KxToolbar.h"
#include "windows/SafeDialogManager.h"
#include "windows/WebStatusNoticeWindow.h"
#include "online/NotificationDialog.h"
#include "online/SoftwareUpdater.h"
#include "core/SharedHelpers.h"

namespace
{
// The first paint of any editor root in the process shows the first server notification.
bool firstPaintDone = false;

}

//==============================================================================
GuiManagerViewport::GuiManagerViewport (KxCore& owner) : core (owner)
{
    setName ("ccview");
}

void GuiManagerViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheeling over a knob, slider or switch adjusts it instead of scrolling.
    auto* prefs = KxPrefs::GetInstanceIfExists();
    auto* gui = core.guiManager.get();

    // Without settings, root or panel the wheel simply scrolls.
    if (prefs != nullptr && prefs->bMouseWheelingOverControlsAdjustsValue && gui != nullptr
        && gui->GetContainer() != nullptr && e.originalComponent != nullptr)
    {
        // A control's widget carries its control id as component id.
        const auto control = gui->GetContainer()->FindControlById (e.originalComponent->getComponentID().getIntValue());

        if (control != nullptr)
        {
            const auto type = control->GetTypeName();

            // Returning here swallows the wheel for the viewport, so the panel stays put under the
            // control being adjusted.
            if (type == "knob" || type == "vert-slider" || type == "horiz-slider" || type == "switch")
                return;
        }
    }

    juce::Viewport::mouseWheelMove (e, wheel);
}

//==============================================================================
GuiManager::GuiManager (KxCore& owner) : core (owner)
{
    // The instance's widget updates from other threads go through the update queue.
    ThreadSafeNorvaneComponentManager::AddUser();
    tooltipManager = std::make_unique<KxToolTipManager> (*this);
    toolbar = std::make_unique<KxToolbar> (core);
    setSize (initialPanelWidth, initialPanelHeight);

    // The reference is taken before the instance is used, and the destructor gives it back after
    // the listener is removed.
    SafeDialogManager::AddRef();
    SafeDialogManager::GetInstance()->addActionListener (this);

    // Command lines of later starts arrive as "APP_NEW_COMMAND_LINE".
    if (auto* app = GetStandaloneApp())
        app->addActionListener (this);

    preferencePanel = std::make_unique<KxPreferencePanel> (&core);

    // Made here, on the message thread: other threads only copy it.
    selfReference = this;
}

// Repeats part of OnShutDown, so a root that goes without it still leaves no timer, queued update
// or listener behind. Stopping a stopped timer or removing an absent listener does nothing.
GuiManager::~GuiManager()
{
    stopTimer (audioFlagsTimer);
    stopTimer (scrollTimer);
    stopTimer (dragScrollTimer);
    cancelPendingUpdate();

    // Normally gone since OnShutDown; a settings broadcast must never reach a deleted root.
    if (auto* prefs = KxPrefs::GetInstanceIfExists())
        prefs->removeActionListener (this);

    qwertyKeyboard.reset();
    // Its dialog unregisters from the dialog manager.
    preferencePanel.reset();
    aboutBox.reset();
    // Its dialogs unregister from the manager before the manager may go.
    dialogPresenter.reset();

    if (auto* dialogs = SafeDialogManager::GetInstanceIfExists())
        dialogs->removeActionListener (this);

    // Comes after the dialogs and the listener are gone, because the last release may take the
    // manager with it.
    SafeDialogManager::Release();

    if (auto* app = GetStandaloneApp())
        app->removeActionListener (this);

    setLookAndFeel (nullptr);
    // Balances the AddUser in the constructor.
    ThreadSafeNorvaneComponentManager::RemoveUser();
}

// Second stage of construction, to be called before LoadModuleCode, which fails without the panel
// made here. The toolbar and the other helpers exist since the constructor.
void GuiManager::Initialise()
{
    if (auto* lookAndFeel = KxLookAndFeel::GetInstance(); &getLookAndFeel() != lookAndFeel)
        setLookAndFeel (lookAndFeel);

    container = std::make_unique<KxContainer> (core);
    container->setBounds (0, 0, initialPanelWidth, initialPanelHeight);

    storeListening.Set (true);
    presetManager = std::make_unique<PresetManager> (core, *this);
    presetManager->addChangeListener (this);

    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);

    if (auto* keyMappings = commandManager.getKeyMappings())
    {
        // The key listener works on the command manager's own mappings, so the commands are
        // registered first. The lambda asks for the open value field at the time of the call,
        // since fields come and go.
        commandKeys = std::make_unique<CommandKeys> (*this, *keyMappings, [this] { return tooltipManager->GetOpenValueField(); });
        addKeyListener (commandKeys.get());
    }

    // The root takes the focus that a closing field, dialog or page gives up, and a press on the
    // panel: the keys are the editor's commands again at once, not the window's, which knows none.
    setWantsKeyboardFocus (true);

    addAndMakeVisible (*container);

    toolbar->CreateDefaultItems();
    // Added without being shown: OnModuleLoaded makes it visible. From here on it has a parent,
    // which is what GetEditorHeight goes by, so its height counts even while it is hidden.
    addChildComponent (*toolbar);
    GetStatusNotice();

    undoManager.addChangeListener (this);

    // The preferences panel broadcasts "Prefs_Changed" when it closes.
    if (auto* prefs = KxPrefs::GetInstanceIfExists())
        prefs->addActionListener (this);

    // The audio thread only raises flags (posting a message would allocate there);
    // this timer turns them into the deferred update on the message thread.
    startTimer (audioFlagsTimer, 25);
}

// False when Initialise has not made the panel or the code file did not load; the steps that need
// an engine are then skipped.
bool GuiManager::LoadModuleCode()
{
    const bool loaded = container != nullptr && container->LoadModuleFromCodeFile();

    if (loaded)
        OnModuleLoaded();

    return loaded;
}

// Brings the freshly loaded engine in line with the settings. Quick steps run here; loading a
// command line preset, a failed state or global mappings is only flagged.
void GuiManager::OnModuleLoaded()
{
    toolbar->setVisible (true);
    KxInternet::GetInstance();

    if (auto* prefs = KxPrefs::GetInstanceIfExists())
        SetMPEMode (prefs->bMPEMode);

    // A standalone start takes the command line's preset, a plug-in instance the global mappings;
    // a failed state can be pending in either.
    if (IsApplication())
        bLoadCommandLinePreset = true;

    if (HasFailedState())
        bLoadFailedState = true;

    if (! IsApplication())
        bLoadGlobalMappings = true;

    if (auto* cables = GetCableMgr (&core))
        cables->ApplyPrefs();

    if (core.mpeManager != nullptr)
        core.mpeManager->SendSettingsToModule();

    // Triggered after the flags are set. However many there are, one queued update results, and it
    // runs once the present call has returned to the message loop.
    triggerAsyncUpdate();
    // The toolbar gets its strip only when an engine is there, so the layout is made again now.
    resized();
}

// Empties the mappings and the preset while the engine can still take it. Each part is checked
// because this also runs in the middle of OnShutDown.
void GuiManager::Unload()
{
    // Shutdown is the engine's last call before FreeModule: a shut-down engine may have freed
    // what a new preset would load into.
    if (core.moduleShutDown)
        return;

    if (core.mpeManager != nullptr)
        core.mpeManager->ClearAll (false);

    if (presetManager != nullptr && container != nullptr && core.module != nullptr)
        presetManager->NewPreset();
}

// Takes the editor down while the core still exists. Sources of callbacks are silenced first, then
// the engine is unloaded, then the preset manager, the viewport and the panel go. Changing the
// order risks a callback or a preset reaching an object that has been deleted.
void GuiManager::OnShutDown()
{
    juce::Logger::writeToLog ("GuiManager::OnShutDown() ENTER");
    storeListening.Set (false);
    // Its pages listen to the store client and mirror the engine's pages: both go now.
    preferencePanel.reset();
    stopTimer (audioFlagsTimer);
    stopTimer (installUpdateTimer);
    cancelPendingUpdate();
    // Removed before Unload, so the undo changes of clearing the preset no longer mark the state
    // as modified.
    undoManager.removeChangeListener (this);
    toolbar->ClearItems();
    KxLookAndFeel::GetInstance();

    if (container != nullptr)
    {
        // The new preset needs the engine and the preset manager, so it comes before UnloadModule
        // and before the manager is reset below.
        Unload();
        container->UnloadModule();
    }

    if (presetManager != nullptr)
    {
        // The listener goes first, so that the manager's own teardown is not announced to this
        // root.
        presetManager->removeChangeListener (this);
        presetManager.reset();
    }

    tooltipManager->SetSuppressed (true);
    tooltipManager->HideAll();

    // Takes the panel out of the viewport and stops both scroll timers. It has to precede the
    // reset below, or the viewport would be left showing a deleted component.
    EnableZoomViewport (false);
    container.reset();

    if (auto* prefs = KxPrefs::GetInstanceIfExists())
        prefs->removeActionListener (this);

    // Only the last editor root switches the dimming off: the others keep theirs.
    if (auto* dialogs = SafeDialogManager::GetInstanceIfExists(); dialogs != nullptr && SafeDialogManager::GetUseCount() <= 1)
        dialogs->backgroundEnabled = false;

    // The last instance takes the look and feel with it.
    setLookAndFeel (nullptr);

    // The count still includes this instance, so 1 means that no other one uses the look and feel.
    if (KxpluginAudioProcessor::GetInstanceCount() <= 1)
        KxLookAndFeel::ReleaseInstance();

    juce::Logger::writeToLog ("GuiManager::OnShutDown() EXIT");
}

//==============================================================================
int GuiManager::GetDefaultWidth() const
{
    // The size is unzoomed: the content's width, or the initial one before there is a panel, plus
    // the tab window when it is open.
    const int width = container != nullptr ? container->contentSize.getWidth() : initialPanelWidth;

    if (tabWindow != nullptr)
    {
        juce::Logger::writeToLog ("GuiManager::GetDefaultWidth() has control tab so adding CONTROLLER_WINDOW_WIDTH");
        return width + tabWindowWidth;
    }

    return width;
}

int GuiManager::GetEditorHeight() const
{
    const int height = container != nullptr ? container->contentSize.getHeight() : initialPanelHeight;
    return height + (toolbar->getParentComponent() != nullptr ? toolbarHeight : 0);
}

// Width to height with the extras included: content of 800 x 600 with both shown gives (800 +
// tabWindowWidth) / (600 + toolbarHeight). 0.0 means that there is no ratio to hold.
double GuiManager::GetAspectRatio() const
{
    if (container == nullptr)
        return 0.0;

    const int width = container->contentSize.getWidth() + (tabWindow != nullptr ? tabWindowWidth : 0);
    const int height = GetEditorHeight();
    return height > 0 ? (double) width / (double) height : 0.0;
}

juce::Rectangle<int> GuiManager::GetSafeDialogMaximumBounds() const
{
    if (container == nullptr)
        return {};

    // Tab window and toolbar are added whether shown or not, so the bounds also hold when one of
    // them appears later.
    const auto& maximum = container->maximumSize;
    return { 0, 0, maximum.getWidth() + tabWindowWidth, maximum.getHeight() + toolbarHeight };
}

juce::Rectangle<int> GuiManager::GetSafeDialogMinimumBounds() const
{
    return container != nullptr ? container->minimumSize : juce::Rectangle<int>();
}

//==============================================================================
void GuiManager::paint (juce::Graphics& g)
{
    if (! firstPaintDone)
    {
        // The flag is set before the update is queued, and paint itself opens nothing: the
        // notification waits for the deferred update.
        firstPaintDone = true;
        bShowServerNotification = true;
        triggerAsyncUpdate();
    }

}

// Cuts the area up in a fixed order: toolbar from the top, tab window from the left of what
// remains, and the rest for the viewport or the panel. Then it notes the zoom the editor now has.
void GuiManager::resized()
{
    auto area = getLocalBounds();

    if (area.getWidth() <= 0)
        return;

    if (auto* dialogs = SafeDialogManager::GetInstanceIfExists())
        dialogs->SetBackgroundSize (this, getWidth(), getHeight());

    // The strip is limited to the height there is, so a very low window gives a squeezed toolbar
    // and an empty rest, not a negative one.
    if ((core.module != nullptr || zoomViewport != nullptr) && toolbar->isVisible())
        toolbar->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), toolbarHeight)));

    if (tabWindow != nullptr)
        tabWindow->setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), tabWindowWidth)));

    // One pixel stays free on each side: an area of 802 x 602 at (0, 40) gives a viewport of 800 x
    // 600 at (1, 41). The panel inside is then placed by the viewport, not here.
    if (zoomViewport != nullptr)
        zoomViewport->setBounds (area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2),
                                 juce::jmax (0, area.getHeight() - 2));
    else if (container != nullptr)
        container->setBounds (area);

    PlaceStatusNotice();

    // The editor shell sets the zoom transform before it lays the root out.
    shownZoom = GetZoom();

    // Layouts before the engine is loaded and the editor has its size do not count as a choice of
    // zoom and must not overwrite the remembered one.
    if (core.module != nullptr && bEditorSized)
    {
        auto* prefs = KxPrefs::GetInstanceIfExists();
        const double current = KeepWantedZoom (GetZoom(), chosenZoom);

        if (IsApplication())
        {
            if (prefs != nullptr)
                prefs->WindowZoom = current;
        }
        else
        {
            // A plug-in instance keeps its own zoom as well as the shared last one, as several can
            // be open with different zooms; the application has just the setting.
            zoom = current;

            if (prefs != nullptr)
                prefs->lastPluginZoom = current;
        }
    }
}

//==============================================================================
void GuiManager::ShowTabWindow (bool show, int tab, bool notify)
{
    // Creates or deletes the window only when the wanted state differs from the present one;
    // otherwise an open window just changes its tab. A request to hide what is already hidden
    // falls through to the bookkeeping at the end.
    if (show != (tabWindow != nullptr))
    {
        if (show)
        {
            juce::Logger::writeToLog ("Showing Tab Window + tab =" + juce::String (tab));
            tabWindow = std::make_unique<TabbedPanel> (core);
            addAndMakeVisible (*tabWindow);

            // Action messages are posted, not delivered here, so listeners hear of it after the
            // tab is chosen and the layout is done.
            if (notify)
                sendActionMessage ("TAB_PANEL_SHOWN");

            // Tab 2 stands for none: the panel keeps the tab it has, and the stored one is left
            // alone.
            if (tab != 2)
            {
                tabWindow->SetCurrentTab (tab);

                if (auto* prefs = KxPrefs::GetInstanceIfExists())
                    prefs->lastTabShowing = tab;
            }
        }
        else
        {
            juce::Logger::writeToLog ("Hiding Tab Window");
            tabWindow.reset();

            // Learn mode does not outlast the window: closing it ends a learn in progress.
            if (core.mappingManager != nullptr && core.mappingManager->IsLearnMode())
                core.mappingManager->SetLearnMode (false);

            if (notify)
                sendActionMessage ("TAB_PANEL_HIDDEN");
        }
    }
    else if (tabWindow != nullptr)
    {
        juce::Logger::writeToLog ("Switching to tab " + juce::String (tab));

        if (tab != 2)
        {
            tabWindow->SetCurrentTab (tab);

            // A panel off screen selects the stored tab when its deferred update comes.
            if (auto* prefs = KxPrefs::GetInstanceIfExists())
                prefs->lastTabShowing = tab;
        }
    }

    bShowTab = show;
    lastTab = tab;
    resized();
}

int GuiManager::GetCurrentTab() const
{
    return tabWindow != nullptr ? tabWindow->GetCurrentTab() : 2;
}

// Stores the mode and hands it to the toolbar, the tab window and the panel, as far as the last
// two exist.
void GuiManager::SetMPEMode (bool on)
{
    juce::Logger::writeToLog ("MPE Mode = " + juce::String (on ? "true" : "false"));
    bMPEMode = on;
    toolbar->ShowMPEButton (on);

    if (tabWindow != nullptr)
        tabWindow->SetMPEMode (on);

    if (container != nullptr)
        container->SetMpeMode (on);
}

void GuiManager::ShowQwertyKeyboard (bool on)
{
    // Made on first use, even when that use is to hide it, and kept until the root is destroyed.
    if (qwertyKeyboard == nullptr)
        qwertyKeyboard = std::make_unique<MTK> (core);

    if (on)
    {
        qwertyKeyboard->Show();
        qwertyKeyboard->SetMidiOutput (core.processor);
    }
    else
    {
        qwertyKeyboard->Hide();
        // The hidden keyboard lets go of the processor, so it has nowhere to send notes.
        qwertyKeyboard->SetMidiOutput (nullptr);
    }
}

bool GuiManager::IsQwertyKeyboardShowing() const
{
    return qwertyKeyboard != nullptr && qwertyKeyboard->IsShowing();
}

//==============================================================================
void GuiManager::SetDirty (bool dirty, bool ignoreNextUndoChange)
{
    // Whoever raises the flag has just cleared the undo history or announced a preset: those
    // notifications are still queued. Delivered later they would consume or clear the flag
    // that is meant for the next edit, so they are delivered now, before it is raised.
    if (ignoreNextUndoChange)
    {
        undoManager.dispatchPendingMessages();

        if (presetManager != nullptr)
            presetManager->dispatchPendingMessages();
    }

    // Overwritten by each call: SetDirty (false, false) also drops an ignore that has not been
    // used up yet.
    bIgnoreNextUndoChange = ignoreNextUndoChange;

    if (dirty != bDirty)
    {
        bDirty = dirty;
        UpdateToolbarItems();
    }
}

void GuiManager::MarkClean()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager there is no queue to post to, so the work is done on the spot as
    // well.
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        SetDirty (false, false);
        // SetDirty refreshes the toolbar only when the flag changes; this also covers a save of an
        // unmodified state.
        UpdateToolbarItems();
        return;
    }

    // A host saving on its own thread: the flags and the toolbar belong to the message thread.
    // A host that saves in a loop must not flood the message queue: one posted call at a time.
    if (markCleanPosted.exchange (true))
        return;

    // Copies the safe pointer, which becomes null when the root is deleted before the posted call
    // runs.
    auto root = selfReference;

    juce::MessageManager::callAsync ([root]
    {
        if (root != nullptr)
        {
            // Cleared before the work: a save that comes in meanwhile posts a call of its own and
            // is not lost.
            root->markCleanPosted = false;
            root->MarkClean();
        }
    });
}

void GuiManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &undoManager)
    {
        // After SetDirty (false, true) the first undo change is swallowed here and the second
        // marks the state as modified.
        if (bIgnoreNextUndoChange)
        {
            bIgnoreNextUndoChange = false;
            return;
        }

        if (! bDirty)
        {
            bDirty = true;
            UpdateToolbarItems();
        }
    }
    else if (source == presetManager.get())
    {
        // Rebuilt lists and database scans announce themselves too: the preset manager clears
        // the modified flag itself where a load or a save makes the state unmodified.
        bKeepDirtyOnNextPresetChange = false;
    }

    // Reached for undo changes on a modified state too, so the toolbar keeps up with each further
    // edit.
    UpdateToolbarItems();
}

//==============================================================================
void GuiManager::EnableZoomViewport (bool on)
{
    // Moves the panel between the root and a scrolling viewport. Asking for the state that already
    // exists changes no parent but still lays out again.
    if (on)
    {
        if (zoomViewport == nullptr && container != nullptr)
        {
            zoomViewport = std::make_unique<GuiManagerViewport> (core);
            addAndMakeVisible (*zoomViewport);
            zoomViewport->toFront (false);
            removeChildComponent (container.get());
            // The false leaves ownership with container; a viewport that owned the panel would
            // delete it a second time.
            zoomViewport->setViewedComponent (container.get(), false);
            zoomViewport->setScrollBarsShown (true, true, false, false);
        }
    }
    else if (zoomViewport != nullptr)
    {
        stopTimer (scrollTimer);
        stopTimer (dragScrollTimer);
        // The panel is detached before the viewport is deleted and then becomes a direct child of
        // the root again.
        zoomViewport->setViewedComponent (nullptr, false);
        removeChildComponent (zoomViewport.get());
        zoomViewport.reset();

        if (container != nullptr)
            addAndMakeVisible (*container);
    }

    resized();
}

void GuiManager::ScrollZoomViewport (int x, int y, bool animate)
{
    if (zoomViewport == nullptr)
        return;

    if (! animate)
    {
        // A scroll still under way would pull the view back to its own target at its next tick.
        stopTimer (scrollTimer);
        zoomViewport->setViewPosition (x, y);
        return;
    }

    scrollTarget = { x, y };
    // Starting from the current view lets a new target take over in mid-scroll without a jump.
    scrollStart = zoomViewport->getViewPosition();
    scrollProgress = 0.0;
    startTimer (scrollTimer, 15);
}

void GuiManager::StepScrollAnimation()
{
    if (zoomViewport == nullptr)
    {
        stopTimer (scrollTimer);
        return;
    }

    // Ten ticks of 15 ms make one scroll. From x = 100 to 200 the view stands at 110 after the
    // first tick and at 200 after the tenth.
    scrollProgress += 0.1;

    // Ten additions of 0.1 do not give exactly 1; the snap makes the last step land on the target
    // and lets the timer stop.
    if (scrollProgress >= 0.95)
        scrollProgress = 1.0;

    const auto progress = (float) scrollProgress;
    const int x = scrollStart.x + (int) ((float) (scrollTarget.x - scrollStart.x) * progress);
    const int y = scrollStart.y + (int) ((float) (scrollTarget.y - scrollStart.y) * progress);
    zoomViewport->setViewPosition (x, y);

    if (scrollProgress >= 1.0)
        stopTimer (scrollTimer);
}

void GuiManager::SetViewportDragScroll (bool on)
{
    if (zoomViewport == nullptr)
        return;

    if (on)
    {
        // JUCE then repeats the drag event every 50 ms while the mouse is held still, so the
        // dragged item follows the view scrolling beneath it. An interval of 0 ends the repeats.
        juce::Desktop::getInstance().beginDragAutoRepeat (50);
        startTimer (dragScrollTimer, 50);
    }
    else
    {
        juce::Desktop::getInstance().beginDragAutoRepeat (0);
        stopTimer (dragScrollTimer);
    }
}

void GuiManager::StepDragScroll()
{
    if (zoomViewport == nullptr || ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    // autoScroll expects the mouse relative to the viewport. It acts within 30 pixels of an edge
    // and moves at most 40 pixels a step.
    const auto mouse = getMouseXYRelative() - zoomViewport->getPosition();
    zoomViewport->autoScroll (mouse.x, mouse.y, 30, 40);
}

void GuiManager::timerCallback (int timerId)
{
    switch (timerId)
    {
        case scrollTimer: StepScrollAnimation(); break;
        case dragScrollTimer: StepDragScroll(); break;
        case installUpdateTimer:
            // Stopped before the call, which makes this a one-shot timer: a slow update cannot be
            // started twice.
            stopTimer (installUpdateTimer);
            InstallModuleUpdate (false);
            break;
        case audioFlagsTimer:
            // Timers tick on the message thread, so the update runs directly and need not be
            // queued. With no flag raised a tick costs three atomic reads here.
            if (midiReceived.load() || programChangePending.load() || tempoChanged.load())
                handleAsyncUpdate();

            core.RestoreMidiOutputReserve();
            core.LogRefusedMessageThreadCall();
            break;
        default: break;
    }
}

//==============================================================================
void GuiManager::AttachToEditor (juce::Component& host, juce::ActionListener& listener)
{
    setVisible (true);
    host.addAndMakeVisible (this);
    addActionListener (&listener);

    // The panel broadcasts separately from the root, and the editor listens to both.
    if (container != nullptr)
        container->addActionListener (&listener);
}

void GuiManager::DetachFromEditor (juce::Component& host, juce::ActionListener& listener)
{
    // Undoes AttachToEditor. The root is taken out of the host but not deleted, so it can be
    // attached to another editor.
    removeActionListener (&listener);

    if (container != nullptr)
        container->removeActionListener (&listener);

    host.removeChildComponent (this);
}

juce::AudioProcessorEditor* GuiManager::FindParentEditor() const
{
    // Null while the root is not inside an editor.
    return findParentComponentOfClass<juce::AudioProcessorEditor>();
}

juce::DocumentWindow* GuiManager::FindParentDocumentWindow() const
{
    return findParentComponentOfClass<juce::DocumentWindow>();
}

// Calls quit at once when nothing is downloading, else only after a Yes. With No, Cancel or a
// dialog that goes with the editor it is not called, so a caller must not count on it.
void GuiManager::CanQuit (std::function<void()> quit)
{
    auto* internet = KxInternet::GetInstanceIfExists();

    if (internet == nullptr || ! internet->IsDownloading())
    {
        quit();
        return;
    }

    DialogPresenter::Request request;
    request.dialogId = "quitWhileDownloading";
    request.kind = DialogPresenter::Request::Kind::yesNo;
    request.iconKind = 2;
    request.title = "Downloads In Progress";
    request.text = "One or more downloads are in progress. If you exit now, the downloads will be incomplete. Are you sure you want to exit?";
    // Show returns before the user answers, so the callback takes quit over and keeps it until
    // then.
    GetDialogPresenter().Show (request, [quit = std::move (quit)] (int result, const juce::String&)
    {
        if (result == DialogPresenter::yes)
            quit();
    });
}

//==============================================================================
void GuiManager::UpdateToolbarItems()
{
    toolbar->UpdateItems();
}

