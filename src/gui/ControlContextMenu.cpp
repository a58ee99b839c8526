/*
 * Builds a control's context menu as plain data, turns that data into a JUCE popup and carries out
 * the id that comes back. Build asks the engine for its own entries first, then adds value, MPE
 * and MIDI entries from the present state of the control and the managers. ToPopupMenu converts
 * the list without touching the control. Act gets nothing but the control and the id, so it reads
 * the state afresh, and both ends must agree on what each id means.
 */
#include "ControlContextMenu.h"

#include <cmath>

#include "GuiManager.h"
#include "KxComponent.h"
#include "KxComponentUndo.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"

namespace ControlContextMenu
{
// Submenus compare recursively through the vector's own ==, so two menus are equal only when their
// nested entries match in the same order.
bool Entry::operator== (const Entry& o) const
{
    return kind == o.kind && id == o.id && text == o.text && besideText == o.besideText && enabled == o.enabled
        && ticked == o.ticked && submenu == o.submenu;
}

Entry Item (int id, const juce::String& text, bool enabled, const juce::String& beside, bool ticked)
{
    Entry e;
    e.id = id;
    e.text = text;
    e.enabled = enabled;
    e.besideText = beside;
    e.ticked = ticked;
    return e;
}

Entry Separator()
{
    Entry e;
    e.kind = Entry::Kind::separator;
    return e;
}

namespace
{
juce::String InBrackets (const juce::String& text) { return text.isNotEmpty() ? " (" + text + ")" : juce::String(); }

/** The control's assignment, or the record of an unassigned control. */
bool CurrentAssignment (KxComponent& control, MPEAssignment& out)
{
    // Cleared first, so that without a core or a manager the caller reads a default record instead
    // of leftovers.
    out = MPEAssignment {};
    auto* core = control.GetCore();
    return core != nullptr && core->mpeManager != nullptr && core->mpeManager->GetAssignmentForControl (control, out);
}

Entry MpeSubmenu (KxComponent& control)
{
    MPEAssignment current;
    const bool assigned = CurrentAssignment (control, current);

    Entry sub;
    sub.kind = Entry::Kind::submenu;
    sub.text = "MPE Assign";
    sub.submenu.push_back (Item (mpeNone, "None", true, {}, ! assigned));
    sub.submenu.push_back (Separator());

    // The id carries the dimension: d = 2 gives 1004, and Act gets the 2 back by subtracting
    // mpeFirstDimension.
    for (int d = 0; d < 3; ++d)
        sub.submenu.push_back (Item (mpeFirstDimension + d, MPEAssignmentManager::GetDimensionName (d, true), true, {},
                                     assigned && current.paramType == d));

    sub.submenu.push_back (Separator());
    // Unlike the dimension ticks, these two do not depend on assigned: they show whatever modes
    // the record holds.
    sub.submenu.push_back (Item (mpeAbsolute, "Absolute", true, {}, current.relativeMode == 1));
    sub.submenu.push_back (Item (mpeBipolar, "Bipolar", true, {}, current.polarity == 1));
    return sub;
}

bool OffersMpe (const KxComponent& control)
{
    auto* prefs = KxPrefs::GetInstance();
    return prefs->bMPEFeature && prefs->bMPEMode && control.moduleControl != nullptr && control.moduleControl->mpeCapable;
}

void AddEngineItems (KxComponent& control, KxModule& module, std::vector<Entry>& entries)
{
    KxContextMenuItems items { nullptr, 0 };
    // The engine answers by filling items through the last argument; a null array afterwards means
    // it has no entries, and then no separator is added either.
    module.Dispatch (control.moduleControl, (int) KxModuleOpcode::GetContextMenuItems, 0.0, 0, 0, 0, &items);

    if (items.items == nullptr)
        return;

    // The id encodes the array index, so the third entry gets 10002 and Act reports 2 to the
    // engine. Leaving an entry out here must not shift the numbers of those after it.
    for (int i = 0; i < items.count; ++i)
        entries.push_back (Item (firstEngineItem + i, TextFromOutsideBytes (items.items[i]), true));

    entries.push_back (Separator());
}
}

std::vector<Entry> Build (KxComponent& control, bool learnItemsOnly)
{
    std::vector<Entry> entries;
    auto* core = control.GetCore();

    // core is tested here as well because the lines below read its members without another check.
    if (control.GetComponent() == nullptr || ! control.bStandardValueControl || control.GetAutomationIndex() < 0
        || core == nullptr)
        return entries;

    auto* module = core->module;
    auto* mappings = core->mappingManager.get();
    const bool learning = mappings != nullptr && mappings->IsLearnMode();
    // False during learning, which greys Unlearn and Unlearn All until the session ends.
    const bool standard = module != nullptr && ! learning;

    // The engine may delete the control while it is asked for its items or its text: no menu then.
    const KxComponent::EngineCall call (control);

    if (module != nullptr)
        AddEngineItems (control, *module, entries);

    // Asked straight after the engine call, before the control is read again; the engine entries
    // already collected are dropped too.
    if (control.IsRetired())
        return {};

    if (! learnItemsOnly && control.IsContinuous())
    {
        juce::String valueText;

        if (module != nullptr)
            if (const char* text = module->GetValueText (control.moduleControl))
                valueText = TextFromOutsideBytes (text);

        // GetValueText was another engine call, so the earlier answer no longer counts.
        if (control.IsRetired())
            return {};

        // A text from the engine keeps this enabled even while learning, when standard is false. A
        // text of "440 Hz" appears as " (440 Hz)" in the shortcut column.
        entries.push_back (Item (editValue, "Edit Value", standard || valueText.isNotEmpty(), InBrackets (valueText)));

        // Compared with a tolerance: for a default of 0.5, a value of 0.5005 counts as already
        // there and greys the entry, while 0.502 enables it.
        const bool awayFromDefault = control.bHasDefaultValue && std::abs (control.GetValue() - control.defaultValue) > 0.001;
        entries.push_back (Item (returnToDefault, "Return To Default Value", awayFromDefault,
                                 InBrackets (control.defaultValueText)));
        entries.push_back (Separator());
    }

    if (! learnItemsOnly && OffersMpe (control))
        entries.push_back (MpeSubmenu (control));

    NorvaneMapping mapping;
    const bool mapped = mappings != nullptr && mappings->FindMappingByControlId (control.GetControlId(), mapping);
    // Needs only a module, not standard, so that learning can be stopped from the same entry that
    // started it.
    entries.push_back (Item (midiLearn, learning ? "Stop Learning" : "MIDI Learn", module != nullptr,
                             module != nullptr && mapped ? InBrackets (mapping.GetDescription()) : juce::String()));
    entries.push_back (Item (unlearn, "Unlearn", standard));

    if (! learnItemsOnly)
        entries.push_back (Separator());

    entries.push_back (Item (unlearnAll, "Unlearn All", standard));
    return entries;
}

// Calls itself for submenus, so nesting can go to any depth the entries have.
juce::PopupMenu ToPopupMenu (const std::vector<Entry>& entries)
{
    juce::PopupMenu menu;

    for (const auto& e : entries)
    {
        if (e.kind == Entry::Kind::separator)
        {
            menu.addSeparator();
        }
        else if (e.kind == Entry::Kind::submenu)
        {
            menu.addSubMenu (e.text, ToPopupMenu (e.submenu), e.enabled, nullptr, e.ticked);
        }
        else
        {
            juce::PopupMenu::Item item (e.text);
            // JUCE reports 0 for a dismissed menu, so an item's id must not be 0.
            item.itemID = e.id;
            item.isEnabled = e.enabled;
            item.isTicked = e.ticked;
            item.shortcutKeyDescription = e.besideText;
            menu.addItem (std::move (item));
        }
    }

    return menu;
}

void Act (KxComponent& control, int chosenId)
{
    auto* core = control.GetCore();

    if (core == nullptr || chosenId == 0)
        return;

    auto* gui = core->guiManager.get();
    auto* mappings = core->mappingManager.get();
    auto* mpe = core->mpeManager.get();

    // This range has no upper end and is handled before the switch, so a new built-in id must stay
    // below firstEngineItem.
    if (chosenId >= firstEngineItem)
    {
        // A retired control's moduleControl must not be handed to the engine, and the choice is
        // then dropped.
        if (core->module != nullptr && ! control.IsRetired())
        {
            const KxComponent::EngineCall call (control);
            core->module->Dispatch (control.moduleControl, (int) KxModuleOpcode::ContextMenuItemChosen, 0.0, 0,
                                    chosenId - firstEngineItem, 0, nullptr);
        }

        return;
    }

    // Read before the switch so that each MPE case can change one setting and pass the others back
    // as they were.
    MPEAssignment current;
    const bool assigned = CurrentAssignment (control, current);

    switch (chosenId)
    {
        case editValue:
            if (gui != nullptr)
                gui->EditControlValue (&control);
            break;

        case returnToDefault:
            if (gui != nullptr && control.bHasDefaultValue)
            {
                gui->GetUndoManager().beginNewTransaction ("Edit " + control.GetDisplayName());
                // The undo manager takes ownership of the new action and performs it at once, so
                // the value changes here; the transaction begun above makes it an undo step of its
                // own.
                gui->GetUndoManager().perform (new KxComponentUndo (core, &control, control.GetValue(), control.defaultValue, false));
            }
            break;

        case midiLearn:
            if (mappings == nullptr)
                break;

            // Begun before the mode changes, so that undoable actions recorded from here on do not
            // join the previous undo step.
            if (gui != nullptr)
                gui->GetUndoManager().beginNewTransaction ("MIDI Learn");

            if (mappings->IsLearnMode())
            {
                mappings->SetLearnMode (false);
            }
            else
            {
                mappings->SetLearnMode (true);
                mappings->SetLearnTarget (&control, true);
            }
            break;

        case unlearn:
            if (mappings == nullptr)
                break;

            if (gui != nullptr)
                gui->GetUndoManager().beginNewTransaction ("Unlearn MIDI");

            mappings->UnlearnControl (control);
            break;

        case unlearnAll:
            // Nothing is unlearned in this case itself; it only puts the question.
            if (gui != nullptr)
                gui->ShowMessage ("unlearnall", "Are You Sure?", "All controls will be unlearned. Click undo if you change your mind.",
                                  1, true, {}, false, {});
            break;

        case mpeNone:
            if (mpe != nullptr && assigned)
                mpe->RemoveAssignment (control, true);
            break;

        case mpeFirstDimension:
        case mpeFirstDimension + 1:
        case mpeFirstDimension + 2:
            // Id 1003 gives dimension 1; polarity and mode carry over from the current record.
            if (mpe != nullptr)
                mpe->AssignControl (control, chosenId - mpeFirstDimension, current.polarity, current.relativeMode);
            break;

        // A toggle: relativeMode 1 becomes 0, and any other value becomes 1. Dimension and
        // polarity are passed on unchanged.
        case mpeAbsolute:
            if (mpe != nullptr)
                mpe->AssignControl (control, current.paramType, current.polarity, current.relativeMode == 1 ? 0 : 1);
            break;

        case mpeBipolar:
            if (mpe != nullptr)
                mpe->AssignControl (control, current.paramType, current.polarity == 1 ? 0 : 1, current.relativeMode);
            break;

        default:
            break;
    }
}
}
