/*
 * Keeps the list of mappings and carries its changes to whatever depends on it. The list is
 * changed under listLock, then Publish builds a new table for the audio thread; without that call
 * the audio thread would go on using the old mappings. Except after a mere refresh of ids,
 * TriggerUpdate then asks for a later save and redraw, and the unlearn functions also record undo
 * steps. Loading and saving convert the same list from and to value trees, with the global file as
 * one user of them.
 */
#include "ControlMappingManager.h"

#include "ControllerMappingUndo.h"
#include "core/BoundedTreeReader.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"
#include "online/Catalog.h"

ControlMappingManager::ControlMappingManager (KxCore& owner)
    : core (owner), keyIsDown ([] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); })
{
    // Starting with an empty table means that table is never null, so HandleMidiBytes can apply it
    // without a check.
    table = std::make_shared<const MidiMappingTable> (mappings, nullptr, nullptr);
}

ControlMappingManager::~ControlMappingManager()
{
    // Both callbacks use members, which are destroyed before the Timer and AsyncUpdater bases, so
    // neither may still be due after this body.
    stopTimer();
    cancelPendingUpdate();
}

//==============================================================================
KxContainer* ControlMappingManager::GetPanel() const
{
    auto* gui = core.guiManager.get();
    return gui != nullptr ? gui->GetContainer() : nullptr;
}

void ControlMappingManager::Publish()
{
    std::shared_ptr<const MidiMappingTable> fresh;

    {
        // The list lock is released before the spin lock is taken. Building the table can take a
        // while, and the audio thread spins on the second lock, which therefore covers just a
        // pointer swap.
        const juce::ScopedLock sl (listLock);
        fresh = std::make_shared<const MidiMappingTable> (mappings, GetPanel(), table.get());
    }

    {
        const juce::SpinLock::ScopedLockType swap (tableLock);
        std::swap (table, fresh);
    }
    // The old table dies on this thread, after the audio thread let go of it.
}

void ControlMappingManager::RecordUndo (int kind, const NorvaneMappingData& data)
{
    if (auto* gui = core.guiManager.get())
        gui->GetUndoManager().perform (new ControllerMappingUndo (core, (ControllerMappingUndo::Kind) kind, data));
}

void ControlMappingManager::RepaintControl (int controlId) const
{
    if (auto* panel = GetPanel())
        if (auto use = panel->UseControlById (controlId))
            use->Repaint ({}, true);
}

//==============================================================================
void ControlMappingManager::AddMapping (const NorvaneMappingData& data)
{
    {
        const juce::ScopedLock sl (listLock);
        mappings.push_back (std::make_unique<NorvaneMapping> (&core, data));
    }

    Publish();
    TriggerUpdate();
}

void ControlMappingManager::AddMappingFromData (const NorvaneMappingData& data)
{
    AddMapping (data);
}

void ControlMappingManager::RemoveMappingBySource (const NorvaneMappingData& data)
{
    std::unique_ptr<NorvaneMapping> gone;

    {
        const juce::ScopedLock sl (listLock);

        // Searched from the end because added mappings are appended: if entries 0 and 4 belong to
        // the same control and have the same source, entry 4 goes and entry 0 stays.
        for (auto i = (int) mappings.size(); --i >= 0;)
        {
            const auto& m = *mappings[(size_t) i];
            const auto& d = m.GetData();

            if (d.controlType != data.controlType || d.controlName != data.controlName)
                continue;

            bool same = false;

            switch (data.controlType)
            {
                case NorvaneMappingData::perform: same = d.perfControllerName == data.perfControllerName; break;
                case NorvaneMappingData::midi: same = data.midiMessage && m.MatchesMessage (*data.midiMessage); break;
                case NorvaneMappingData::keyboard: same = d.keycode == data.keycode; break;
                default: break;
            }

            if (same)
            {
                gone = std::move (mappings[(size_t) i]);
                mappings.erase (mappings.begin() + i);
                break;
            }
        }
    }

    if (gone != nullptr)
        Publish();

    TriggerUpdate();
}

void ControlMappingManager::ApplyMappingData (const NorvaneMappingData& data)
{
    {
        const juce::ScopedLock sl (listLock);

        for (auto i = (int) mappings.size(); --i >= 0;)
        {
            if (mappings[(size_t) i]->GetData().controlId == data.controlId)
            {
                mappings[(size_t) i]->GetData() = data;
                break;
            }
        }
    }

    Publish();
    TriggerUpdate();
}

void ControlMappingManager::UnlearnControl (KxComponent& control)
{
    std::unique_ptr<NorvaneMapping> gone;

    {
        const juce::ScopedLock sl (listLock);

        for (auto it = mappings.begin(); it != mappings.end(); ++it)
        {
            // Takes the first mapping by name, the same one that LearnMapping replaces and
            // PaintLearnOverlay labels; further mappings of the control stay.
            if ((*it)->IsForControl (control.GetName()))
            {
                gone = std::move (*it);
                mappings.erase (it);
                break;
            }
        }
    }

    if (gone == nullptr)
        return;

    Publish();
    RecordUndo (ControllerMappingUndo::removed, gone->GetData());
    control.Repaint ({}, true);
    TriggerUpdate();
    sendChangeMessage();
}

void ControlMappingManager::UnlearnAll()
{
    std::vector<std::unique_ptr<NorvaneMapping>> gone;

    {
        const juce::ScopedLock sl (listLock);
        // The swap empties the list at once and keeps the mappings alive in gone, where the undo
        // steps still need their data. For a list A, B, C the steps are recorded as C, B, A, so
        // undoing them in reverse appends A, B, C.
        gone.swap (mappings);
    }

    Publish();

    // Recorded from the last to the first: undo runs the steps backwards and appends each
    // mapping again, which restores the list in its order.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        RecordUndo (ControllerMappingUndo::removed, (*it)->GetData());

    if (auto* panel = GetPanel())
        panel->RepaintAllControls();

    TriggerUpdate();
    sendChangeMessage();
}

// The index holds only while the list does not change, so a caller that goes on to use it must
// hold listLock across both steps, as FindMappingByControlId does. The lock is re-entrant, which
// makes that nesting possible.
int ControlMappingManager::FindMappingIndexByControlId (int controlId) const
{
    const juce::ScopedLock sl (listLock);

    for (auto i = (int) mappings.size(); --i >= 0;)
        if (mappings[(size_t) i]->GetData().controlId == controlId)
            return i;

    return -1;
}

bool ControlMappingManager::FindMappingByControlId (int controlId, NorvaneMapping& out) const
{
    const juce::ScopedLock sl (listLock);
    const int index = FindMappingIndexByControlId (controlId);

    if (index < 0)
        return false;

    out = *mappings[(size_t) index];
    return true;
}

std::vector<NorvaneMapping> ControlMappingManager::GetMappings() const
{
    const juce::ScopedLock sl (listLock);
    std::vector<NorvaneMapping> copies;
    copies.reserve (mappings.size());

    for (const auto& m : mappings)
        copies.push_back (*m);

    return copies;
}

int ControlMappingManager::GetNumMappings() const
{
    const juce::ScopedLock sl (listLock);
    return (int) mappings.size();
}

void ControlMappingManager::RefreshControlIds()
{
    {
        const juce::ScopedLock sl (listLock);

        for (auto& m : mappings)
            m->RefreshControlId();
    }

    Publish();
}

//==============================================================================
void ControlMappingManager::SaveMappings (juce::ValueTree& tree, int selector) const
{
    const juce::ScopedLock sl (listLock);

    for (size_t i = 0; i < mappings.size(); ++i)
    {
        const auto& d = mappings[i]->GetData();

        if (d.controlType == NorvaneMappingData::unset)
            continue;

        // presetMappings leaves out the global entries and globalMappings the others; allMappings
        // meets neither condition and takes both.
        if ((selector == presetMappings && d.isGlobal) || (selector == globalMappings && ! d.isGlobal))
            continue;

        // The number is the position in the list, so skipped entries leave gaps: with a global
        // mapping at 1 between preset ones at 0 and 2, the preset set is saved as c_0 and c_2.
        juce::ValueTree child ("c_" + juce::String ((int) i));
        mappings[i]->WriteToTree (child);
        tree.appendChild (child, nullptr);
    }
}

void ControlMappingManager::LoadMappings (const juce::ValueTree& tree, bool clearPresetFirst)
{
    if (clearPresetFirst)
        ClearMappings (true);

    int index = 0;

    {
        const juce::ScopedLock sl (listLock);

        for (const auto& child : tree)
        {
            // Counts each child, also those that fail to read, so the limit bounds the work and
            // not just the result: children 0 to 9999 are tried, and the one at index 10000 ends
            // the loop.
            if (index++ >= maxMappingsRead)
            {
                juce::Logger::writeToLog ("Mappings after the first " + juce::String (maxMappingsRead) + " not read ("
                                          + juce::String (tree.getNumChildren()) + " given)");
                break;
            }

            auto mapping = std::make_unique<NorvaneMapping> (&core);
            juce::String problem;

            if (! mapping->ReadFromTree (child, [this] (const juce::String& name)
                                         {
                                             // Gives 0 when there is no panel or no control of
                                             // that name; RefreshControlIds can supply the id
                                             // later, once the control exists.
                                             auto* panel = GetPanel();
                                             auto control = panel != nullptr ? panel->FindControlByName (name) : nullptr;
                                             return control != nullptr ? control->GetControlId() : 0;
                                         },
                                         &problem))
            {
                // One bad child does not stop the rest. The limit check has already advanced
                // index, hence the 1 taken off.
                juce::Logger::writeToLog ("Mapping " + juce::String (index - 1) + " not read: " + problem);
                continue;
            }

            mappings.push_back (std::move (mapping));
        }
    }

    Publish();
    TriggerUpdate();
}

void ControlMappingManager::ClearMappings (bool presetOnly)
{
    {
        const juce::ScopedLock sl (listLock);

        if (presetOnly)
            mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                            [] (const std::unique_ptr<NorvaneMapping>& m)
                                            {
                                                // Mappings of unset type survive this along with the
                                                // global ones.
                                                const auto& d = m->GetData();
                                                return d.controlType != NorvaneMappingData::unset && ! d.isGlobal;
                                            }),
                            mappings.end());
        else
            mappings.clear();
    }

    Publish();
    TriggerUpdate();
}

void ControlMappingManager::ClearMappingList()
{
    ClearMappings (false);
}

//==============================================================================
juce::File ControlMappingManager::GetGlobalMappingsFile (bool application)
{
    return Catalog::GetSettingsFolder()
        .getChildFile (application ? "controllers" : "controllers-new-plugins");
}

void ControlMappingManager::LoadGlobalMappings (bool application)
{
    if (! application && ! KxPrefs::GetInstance()->bRememberLastPluginControllerInfo)
        return;

    const auto file = GetGlobalMappingsFile (application);

    if (! file.existsAsFile())
        return;

    auto fail = [&file] (const juce::String& why)
    {
        juce::Logger::writeToLog ("Global mappings not read from " + file.getFullPathName() + ": " + why);
    };

    // Checked before reading, so an oversized file is not loaded into memory. The limit is 16 *
    // 1024 * 1024 = 16777216 bytes, and a file of exactly that size is still accepted.
    if (file.getSize() > maxMappingFileBytes)
        return fail ("larger than " + juce::String (maxMappingFileBytes) + " bytes");

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return fail ("cannot be read");

    const auto read = ParseGlobalMappings (bytes.getData(), bytes.getSize());

    if (! read.IsValid())
        return fail (read.error);

    LoadMappings (read.tree, false);
}

BoundedTreeResult ControlMappingManager::ParseGlobalMappings (const void* data, size_t size)
{
    auto read = ReadBoundedTree (data, size);

    // A tree that reads well but has another type is refused too, so a valid result is sure to
    // have the expected root.
    if (read.IsValid() && ! read.tree.hasType ("mappings"))
        return { {}, "not a mappings file" };

    return read;
}

bool ControlMappingManager::SaveGlobalMappings (bool application)
{
    if (! application && ! KxPrefs::GetInstance()->bRememberLastPluginControllerInfo)
        return false;

    juce::ValueTree tree ("mappings");
    // The tree is built in memory first, so listLock, held inside SaveMappings, is free again
    // during the file access. Without global mappings an empty tree is still written, which clears
    // earlier entries from the file.
    SaveMappings (tree, globalMappings);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);

    const auto file = GetGlobalMappingsFile (application);
    file.getParentDirectory().createDirectory();

    if (ReplaceFileWith (file, out.getMemoryBlock()))
        return true;

    juce::Logger::writeToLog ("Global mappings not written to " + file.getFullPathName());
    return false;
}

void ControlMappingManager::handleAsyncUpdate()
{
    // Several triggers before the message loop gets here lead to one call, so a run of changes
    // costs one save. Loading mappings in a plug-in ends here as well.
    if (! IsApplication())
        SaveGlobalMappings (false);

    if (auto* box = tableBox.getComponent())
    {
        box->updateContent();
        box->repaint();
    }
}
