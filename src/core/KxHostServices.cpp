// Host services the engine calls to shape the panel and to reach the editor: undo steps,
// dialogs, the message thread, presets, the popup menu, MIDI output and preference pages.
#include "KxHost.h"

#include <atomic>
#include <cmath>

#include "KxCore.h"
#include "PresetInfo.h"
#include "SharedHelpers.h"
#include "gui/GuiManager.h"
#include "windows/KxToolbar.h"
#include "gui/KxComponent.h"
#include "windows/ToolbarItems.h"
#include "gui/KxContainer.h"
#include "gui/ModuleUndo.h"
#include "gui/TextPopupMenu.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"

namespace
{
/** The engine's dialogs open only on the message thread and not while its file chooser is open. */
GuiManager* EditorRootForDialog (KxCore* core)
{
    auto* gui = FindGui (core);
    return gui != nullptr && juce::MessageManager::existsAndIsCurrentThread() && ! gui->bFileChooserOpen ? gui : nullptr;
}

bool AddModuleUndo (KxCore* core, const char* key, const char* actionName, ModuleUndo::State before, ModuleUndo::State after)
{
    if (core == nullptr || core->guiManager == nullptr)
        return false;

    auto record = [weakCore = juce::WeakReference<KxCore> (core), key = TextFromOutsideBytes (key),
                   name = TextFromOutsideBytes (actionName),
                   before = std::make_shared<ModuleUndo::State> (std::move (before)),
                   after = std::make_shared<ModuleUndo::State> (std::move (after))]
    {
        auto* owner = weakCore.get();
        auto* gui = owner != nullptr ? owner->guiManager.get() : nullptr;

        if (gui == nullptr)
            return false;

        auto& undoManager = gui->GetUndoManager();
        undoManager.beginNewTransaction (name);
        return undoManager.perform (new ModuleUndo (*owner, key, std::move (*before), std::move (*after)));
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        return record();

    // The undo manager belongs to the message thread: the step is recorded there.
    return PostToMessageThread (core, [record] { record(); });
}
}

void KxHost::SetInitialSize (int width, int height)
{
    auto* gui = FindGui (core);

    if (gui != nullptr && gui->GetContainer() != nullptr)
        gui->GetContainer()->SetInitialSize (width, height, false);
}

void KxHost::SetPanelSkin (const char* skinName)
{
    auto* gui = FindGui (core);
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;

    if (panel == nullptr)
        return;

    juce::Uuid id = juce::Uuid::null();
    panel->LookupSkinId (id, TextFromOutsideBytes (skinName), panel->GetTypeName());

    if (! id.isNull())
        panel->SetSkinId (id);
}

bool KxHost::AddModuleUndoData (const char* key, const char* actionName, const void* beforeData, int beforeSize,
                                const void* afterData, int afterSize)
{
    return AddModuleUndo (core, key, actionName, { 0.0, ModuleUndo::CopyData (beforeData, beforeSize) },
                          { 0.0, ModuleUndo::CopyData (afterData, afterSize) });
}

bool KxHost::AddModuleUndoValue (const char* key, const char* actionName, double before, double after)
{
    return AddModuleUndo (core, key, actionName, { before, nullptr }, { after, nullptr });
}

namespace
{
/** The zoom of ZoomToControl itself: onto the control, or back to normal. */
void ApplyZoomToControl (GuiManager& gui, KxContainer& panel, int controlId, double scale)
{
    if (controlId == 0 || scale == 1.0)
    {
        gui.EnableZoomViewport (false);
        panel.setTransform ({});
        return;
    }

    const auto control = panel.FindControlById (controlId);
    auto* widget = control != nullptr ? control->GetComponent() : nullptr;

    if (widget == nullptr)
        return;

    // The control's centre goes to the centre of the view.
    const auto area = widget->getBounds();
    const int e = (int) ((panel.getWidth() / scale - area.getWidth()) * 0.5);
    const int f = (int) ((panel.getHeight() / scale - area.getHeight()) * 0.5);
    const bool alreadyAtScale = panel.GetScale() == scale;

    gui.EnableZoomViewport (true);
    panel.SetScale (scale);
    gui.ScrollZoomViewport ((int) ((area.getX() - e) * scale), (int) ((area.getY() - f) * scale), alreadyAtScale);
}
}

void KxHost::ZoomToControl (int controlId, double scale)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // A widget change: carried to the message thread.
        PostToMessageThread (core, [weakCore = juce::WeakReference<KxCore> (core), controlId, scale]
        {
            if (auto* owner = weakCore.get(); owner != nullptr && owner->host != nullptr)
                owner->host->ZoomToControl (controlId, scale);
        });
        return;
    }

    auto* gui = FindGui (core);
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;

    if (panel == nullptr)
        return;

    if (! std::isfinite (scale) || scale <= 0.0)
    {
        juce::Logger::writeToLog ("ZoomToControl() refused the scale " + juce::String (scale));
        return;
    }

    // The preset browser would be laid out for the view before: it closes, keeping its search,
    // and opens again over the new one.
    const bool browserWasShowing = IsPresetBrowserShowing (core);

    if (auto* presets = gui->GetPresetManager())
        presets->HidePresetDropList();

    ApplyZoomToControl (*gui, *panel, controlId, scale);

    if (browserWasShowing)
        gui->GetToolbar().ShowPresetBrowser (true);
}

void KxHost::AddControlToToolbar (int controlId)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Widgets move on the message thread.
        PostToMessageThread (core, [weakCore = juce::WeakReference<KxCore> (core), controlId]
        {
            if (auto* owner = weakCore.get(); owner != nullptr && owner->host != nullptr)
                owner->host->AddControlToToolbar (controlId);
        });
        return;
    }

    auto* gui = FindGui (core);
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;

    if (panel == nullptr)
        return;

    const auto control = panel->FindControlById (controlId);
    auto* widget = control != nullptr ? control->GetComponent() : nullptr;

    if (widget == nullptr)
        return;

    // From now on the toolbar decides whether it shows.
    control->bInToolbar = true;
    gui->GetToolbar().AddModuleComponent (widget);
}

void KxHost::ShowAboutBox()
{
    if (auto* gui = EditorRootForDialog (core))
        gui->ShowAboutBox();
}

void KxHost::ShowModuleMessage (int iconKind, const char* title, const char* message)
{
    if (auto* gui = EditorRootForDialog (core))
        gui->ShowMessage ("ModuleMessage", TextFromOutsideBytes (title), TextFromOutsideBytes (message), iconKind, false,
                          {}, false, {});
}

void KxHost::ShowModuleQuestion (const char* tag, const char* title, const char* message)
{
    if (auto* gui = EditorRootForDialog (core))
        gui->ShowMessage ("ModuleQuestion", TextFromOutsideBytes (title), TextFromOutsideBytes (message), 1, true,
                          TextFromOutsideBytes (tag), false, {});
}

void KxHost::ShowModuleTextInput (const char* tag, int iconKind, const char* title, const char* prompt,
                                  const char* initialText)
{
    if (auto* gui = EditorRootForDialog (core))
        gui->ShowModuleTextInput ("ModuleText", iconKind, TextFromOutsideBytes (title), TextFromOutsideBytes (prompt),
                                  TextFromOutsideBytes (initialText), TextFromOutsideBytes (tag));
}

void* KxHost::CallOnMessageThread (KxMessageThreadFunction function, void* userData)
{
    if (function == nullptr)
        return nullptr;

    // Inside ProcessSample this thread holds the host lock, which the message thread may be
    // waiting for: waiting here would never end.
    if (KxCore::IsInsideEngineAudio())
    {
        if (core != nullptr)
            core->NoteRefusedMessageThreadCall();

        return nullptr;
    }

    auto* mm = juce::MessageManager::getInstance();

    if (mm->isThisTheMessageThread())
        return function (userData);

    // A thread holding a control must not wait while that control's deletion waits for it: the
    // call is refused before it is posted, or taken back while it has not started.
    const auto refuse = []
    {
        juce::Logger::writeToLog ("CallOnMessageThread() refused: the engine thread holds a control that is being deleted.");
        return nullptr;
    };

    if (KxComponent::MustNotWaitForMessageThread())
        return refuse();

    struct Call : juce::ReferenceCountedObject
    {
        enum { waiting, running, cancelled };
        Call (KxMessageThreadFunction f, void* d) : function (f), data (d) {}

        const KxMessageThreadFunction function;
        void* const data;
        std::atomic<int> state { waiting };
        void* result = nullptr;
        juce::WaitableEvent finished;
    };

    const juce::ReferenceCountedObjectPtr<Call> call (new Call (function, userData));

    // A thread holding the engine's turn waits here with it: the call runs with that turn, and a
    // message thread waiting for the turn runs it, if the message loop has not run it first. The
    // lifetime outlives the call: this thread waits until it has run or is taken back.
    auto* lifetime = core != nullptr && core->lifetime.IsHeldByThisThread() ? &core->lifetime : nullptr;

    const auto run = [call, lifetime]
    {
        if (int expected = Call::waiting; call->state.compare_exchange_strong (expected, Call::running))
        {
            if (lifetime != nullptr)
                lifetime->BeginLoan();

            call->result = call->function (call->data);

            if (lifetime != nullptr)
                lifetime->EndLoan();

            call->finished.signal();
        }
    };

    if (! PostToMessageThread (core, run))
        return nullptr;

    if (lifetime != nullptr)
        lifetime->OfferToWaitingMessageThread (run);

    constexpr int checkMs = 5;

    while (! call->finished.wait (checkMs))
        if (KxComponent::MustNotWaitForMessageThread())
            if (int expected = Call::waiting; call->state.compare_exchange_strong (expected, Call::cancelled))
                return refuse();

    return call->result;
}

bool KxHost::SaveUserPreset (const char* name, const char* category)
{
    auto* gui = FindGui (core);
    auto* presets = gui != nullptr ? gui->GetPresetManager() : nullptr;

    if (presets == nullptr)
        return false;

    PresetInfo info;
    info.collection = "User Presets";
    info.category = TextFromOutsideBytes (category);
    info.name = info.displayName = TextFromOutsideBytes (name);
    info.presetID = juce::Uuid().toDashedString().removeCharacters ("-").toLowerCase();
    info.presetType = 2;
    // Both parts become single legal names: the engine's texts never steer the path elsewhere.
    const auto categoryFolder = juce::File::createLegalFileName (info.category).trim();

    if (! IsPlainName (categoryFolder))
    {
        juce::Logger::writeToLog ("SaveUserPreset() refused: the category '" + info.category + "' cannot be a folder name");
        return false;
    }

    info.location = GetUserPresetFilePath (info.collection, categoryFolder, PresetFileBaseName (info.name, info.presetID), true);

    // A factory file of that name is saved as its user copy by the save itself.
    if (! IsInsideUserPresetFolder (info.location) && ! IsFactoryPresetPath (info.location))
    {
        juce::Logger::writeToLog ("SaveUserPreset() refused: " + info.location + " is not inside the user preset folder");
        return false;
    }

    return presets->SavePreset (info, true, true);
}

void KxHost::AppendModuleString (const char* text)
{
    if (auto* gui = FindGui (core); gui != nullptr && text != nullptr)
        gui->AddModuleFileType (TextFromOutsideBytes (text));
}

int KxHost::ShowPopupMenu (const char* const* items, int count, int tickedIndex, int controlId)
{
    auto* gui = FindGui (core);
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;

    if (panel == nullptr || ! juce::MessageManager::existsAndIsCurrentThread())
        return -1;

    juce::StringArray texts;

    for (int i = 0; items != nullptr && i < count; ++i)
        texts.add (TextFromOutsideBytes (items[i]));

    // The engine waits for the index, so this one menu runs its own modal loop. On the message
    // thread, so the control cannot be deleted by another thread while the menu is built.
    const auto target = panel->FindControlById (controlId);
    return ShowTextPopupMenuAndWait (*panel, texts, tickedIndex, target.get());
}

void KxHost::SendMidiMessage (const juce::MidiMessage& message)
{
    // Audio thread: the buffer has room reserved for a block's output (see KxCore).
    if (outgoingMidi != nullptr)
        outgoingMidi->addEvent (message, (int) sampleIndex);
}

void KxHost::AddPreferencePage (PrefPage* page)
{
    if (auto* gui = FindGui (core))
        gui->AddEnginePreferencePage (page);
}

void KxHost::SetPreferencePagesFirst (bool first)
{
    if (auto* gui = FindGui (core))
        gui->SetEnginePreferencePagesFirst (first);
}

void KxHost::RemovePreferencePage (PrefPage* page)
{
    if (auto* gui = FindGui (core))
        gui->RemoveEnginePreferencePage (page);
}

bool KxHost::HasPresetCategory (const char* categoryName)
{
    auto* gui = FindGui (core);
    auto* presets = gui != nullptr ? gui->GetPresetManager() : nullptr;

    // A null name is an empty one, and matches an empty entry.
    return presets != nullptr && presets->GetCategoryNames().contains (TextFromOutsideBytes (categoryName), true);
}
