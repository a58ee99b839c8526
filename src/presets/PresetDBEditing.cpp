// Reading entries out of the collection trees, and the edits made after saves, deletions and
// factory restores.
#include "PresetDB.h"

#include "PresetDBFiles.h"
#include "PresetFileReader.h"
#include "PresetPaths.h"

namespace
{
// Turns a stored location into a file. An empty or relative text gives an invalid File, because
// the juce::File constructor expects an absolute path. An invalid File does not exist and has an
// empty name, so callers need no separate check for a missing location.
juce::File FileOf (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool IsExistingFile (const juce::String& path)
{
    return FileOf (path).existsAsFile();
}

/** The name a preset file gives itself, else its file name. */
juce::String ReadPresetDisplayName (const juce::File& file)
{
    // A file that cannot be read as a preset, or one without a "presetName", still gets a usable
    // name from its file name, so the result is not left empty for a normally named file.
    const auto read = ReadPresetFile (file);
    const auto name = read.IsValid() ? read.tree.getProperty ("presetName").toString() : juce::String();
    return name.isNotEmpty() ? name : file.getFileNameWithoutExtension();
}
}

bool PresetDB::GetPresetInfo (int collection, int category, int preset, PresetInfo& out) const
{
    const FairLock::ScopedLockType sl (lock);
    return GetPresetInfoLocked (collection, category, preset, out);
}

// Fills out from the entry's node, with the location as found on disk now. The node is only read,
// so a repaired location lives in the descriptor alone. When the answer is false, out has not been
// touched.
bool PresetDB::GetPresetInfoLocked (int collection, int category, int preset, PresetInfo& out) const
{
    const auto* record = CollectionAt (collection);
    const auto categoryNode = CategoryNode (collection, category);
    // ValueTree::getChild gives an invalid tree for an index out of range. A failed lookup passed
    // on as -1, as DeletePreset does, therefore ends at the check below.
    const auto node = categoryNode.getChild (preset);

    if (record == nullptr || ! node.isValid())
        return false;

    out.collection = record->name;
    out.category = categoryNode.getType().toString();
    out.keywords = node.getProperty ("optionalKeywords").toString();
    out.name = node.getProperty ("displayName").toString();

    // Entries stored without a display name show their node type, which is the file name without
    // extension.
    if (out.name.isEmpty())
        out.name = node.getType().toString();

    out.displayName = out.name;
    out.location = node.getProperty ("location").toString();

    // A file that has gone is looked for where a save of that name puts it, then in the
    // factory tree; the entry itself stays as it is.
    if (! IsExistingFile (out.location))
    {
        const auto folder = GetCategoryFolder (collection, category);
        // The display name may hold characters a file name cannot: "Bass: Deep" loses the colon
        // and is looked for as "Bass Deep" plus the preset extension. The IsPathStep test then
        // keeps the candidate directly inside the category folder.
        const auto fileName = juce::File::createLegalFileName (out.name + presetFileExtension);
        const auto candidate = folder != juce::File() && IsPathStep (fileName) ? folder.getChildFile (fileName) : juce::File();

        if (candidate.existsAsFile())
            out.location = candidate.getFullPathName();
        else
            out.location = candidate != juce::File() ? GetFactoryPathForPreset (candidate.getFullPathName()) : juce::String();
    }

    out.presetID = node.getProperty ("id").toString();
    out.presetType = (juce::int32) (int) node.getProperty ("presetType", 0);

    // A missing "presetType" reads as 0 through the default above, so both a missing and a zero
    // type are reported as 2.
    if (out.presetType == 0)
        out.presetType = 2;

    // Worked out after the repair above, so the flag describes the file out.location names now and
    // not the one stored in the node.
    out.bIsEditedFactoryPreset = IsEditedFactoryPresetPath (out.location);
    out.bIsDeletedFactoryPreset = (bool) node.getProperty ("bFakeDeleted", false);
    return true;
}

bool PresetDB::FindPresetByID (const juce::String& presetID, PresetInfo& out) const
{
    const FairLock::ScopedLockType sl (lock);
    return FindPresetByIDLocked (presetID, out);
}

// A linear walk over collections, categories and presets. When an id occurs twice the first in
// that order wins. The match is handed to GetPresetInfoLocked by its indexes, so the caller gets
// the repaired location too.
bool PresetDB::FindPresetByIDLocked (const juce::String& presetID, PresetInfo& out) const
{
    for (int c = 0; c < (int) collections.size(); ++c)
    {
        const auto& tree = collections[(size_t) c].presetTree;

        for (int category = 0; category < tree.getNumChildren(); ++category)
        {
            const auto node = tree.getChild (category);

            for (int preset = 0; preset < node.getNumChildren(); ++preset)
                if (node.getChild (preset).getProperty ("id").toString() == presetID)
                    return GetPresetInfoLocked (c, category, preset, out);
        }
    }

    return false;
}

//==============================================================================
void PresetDB::UpdatePresetEntry (PresetInfo& info)
{
    const FairLock::ScopedLockType sl (lock);
    UpdatePresetEntryLocked (info);
}

// Matches an entry by file name first, then by info.name, and makes a new node only when both
// fail. The id, keywords, type and display name in info replace the stored ones, so info must be
// complete when it comes in.
void PresetDB::UpdatePresetEntryLocked (PresetInfo& info)
{
    int collection = FindCollectionLocked (info.collection);

    if (collection < 0)
    {
        AddCollection (info.collection);
        collection = FindCollectionLocked (info.collection);
    }

    const int category = FindCategory (collection, info.category, true);
    auto categoryNode = CategoryNode (collection, category);

    // Reached when the collection or category could not be found or made. Nothing has been written
    // by then, and the flags in info keep their old values.
    if (! categoryNode.isValid())
        return;

    // Only the last extension is dropped: a file called "Lead 1.2" plus its extension gives the
    // key "Lead 1.2". That key is also the type of a new node, and DeleteCategory later rebuilds
    // the file name from it.
    const auto key = FileOf (info.location).getFileNameWithoutExtension();
    auto node = IsPathStep (key) ? categoryNode.getChildWithName (key) : juce::ValueTree();

    // An entry found this way keeps its old node type although the file name differs, since a
    // node's type is fixed once it is made.
    if (! node.isValid() && info.name.isNotEmpty())
        node = categoryNode.getChildWithName (info.name);

    // No entry without a file name: its node type is one.
    if (! node.isValid() && ! IsPathStep (key))
        return;

    if (! node.isValid())
        node = juce::ValueTree (juce::Identifier (key));

    node.setProperty ("presetType", (int) info.presetType, nullptr);
    node.setProperty ("optionalKeywords", info.keywords, nullptr);
    node.setProperty ("id", info.presetID, nullptr);
    node.setProperty ("preset_File_Version", 1, nullptr);
    node.setProperty ("displayName", info.displayName, nullptr);
    // Written as false even when the location is a factory file. The methods here tell factory
    // entries by their location, through IsFactoryPresetPath, and not by this property.
    node.setProperty ("isfactorypreset", false, nullptr);
    // Saving or restoring a preset brings a deleted entry back, so the mark set by DeletePreset or
    // DeleteCategory has to go.
    node.removeProperty ("bFakeDeleted", nullptr);

    info.bIsDeletedFactoryPreset = false;
    info.bIsEditedFactoryPreset = IsEditedFactoryPresetPath (info.location);

    // Location and date are written together, so the stored date belongs to the file the entry
    // points at.
    node.setProperty ("location", info.location, nullptr);
    node.setProperty ("file_date", FileDateText (FileOf (info.location)), nullptr);

    // Only a new node lacks a parent; a found one already sits in the category. Appending last
    // means the node joins the tree with all its properties set.
    if (! node.getParent().isValid())
        categoryNode.appendChild (node, nullptr);
}

// Finds the entry by collection name, category and id. On success info is overwritten from the
// database, so the file deleted is the one the entry points at, whatever location the caller
// passed in.
bool PresetDB::DeletePreset (PresetInfo& info, bool notify)
{
    juce::Logger::writeToLog (" PresetDB::DeletePreset - enter for " + info.location + " for collection "
                              + info.collection + " category = " + info.category);
    bool result = false;

    {
        const FairLock::ScopedLockType sl (lock);
        const int collection = FindCollectionLocked (info.collection);
        const int category = FindCategory (collection, info.category, false);
        const int preset = FindPresetIndexById (collection, category, info.presetID);

        if (GetPresetInfoLocked (collection, category, preset, info))
        {
            // Only the user's own files: factory files and links out of the user tree stay.
            if (const auto file = FileOf (info.location); IsDeletableUserPresetFile (file, GetUserPresetFolderLocked()))
                if (! file.deleteFile())
                    juce::Logger::writeToLog (" PresetDB::DeletePreset could not delete " + info.location);

            bool factory = IsFactoryPresetPath (info.location);

            // An edited factory preset: its user copy was the file to delete, and the factory file
            // behind it remains. The descriptor moves to that file and the entry is treated like a
            // factory one. A preset without a counterpart is the user's own and its node is
            // removed.
            if (! factory && HasFactoryCounterpart (info.location))
            {
                info.location = GetFactoryPathForPreset (info.location);
                factory = true;
            }

            auto categoryNode = CategoryNode (collection, category);
            auto node = categoryNode.getChild (preset);

            if (factory)
            {
                // The node stays as a record of the deletion. Were it removed, the next scan would
                // make the entry anew from the factory folder and the preset would reappear.
                node.setProperty ("bFakeDeleted", true, nullptr);
                info.bIsDeletedFactoryPreset = true;
            }
            else
            {
                categoryNode.removeChild (node, nullptr);
            }

            result = true;
        }
    }

    // Sent once the block above has released the lock.
    if (result && notify)
        sendActionMessage (updateEverythingMessage);

    juce::Logger::writeToLog (juce::String (" PresetDB::DeletePreset finished result=") + (result ? "true" : "false"));
    return result;
}

// Works from each node's type and the category folder, not from the stored locations. For each
// entry it finds the factory file worth keeping, if there is one, and then either marks the node
// or removes it.
bool PresetDB::DeleteCategory (int collection, int category)
{
    {
        const FairLock::ScopedLockType sl (lock);
        auto* record = CollectionAt (collection);

        if (record == nullptr)
            return false;

        auto categoryNode = CategoryNode (collection, category);
        const auto folder = GetCategoryFolder (collection, category);

        // Runs backwards because nodes are removed on the way. With three children, removing index
        // 1 moves child 2 down to 1, which has already been handled; counting upwards would skip
        // it.
        for (int i = categoryNode.getNumChildren(); --i >= 0;)
        {
            auto node = categoryNode.getChild (i);
            const auto type = node.getType().toString();
            const auto file = folder != juce::File() && IsPathStep (type + presetFileExtension)
                                  ? folder.getChildFile (type + presetFileExtension) : juce::File();
            const auto path = file.getFullPathName();
            // The factory file the entry falls back to. It stays empty when no file name could be
            // formed, and an empty path does not count as existing below, so such a node is
            // removed.
            juce::String keep;

            if (file != juce::File() && IsFactoryPresetPath (path))
            {
                keep = path;
            }
            else if (file != juce::File())
            {
                // The factory path is looked up for the user file before that file is deleted.
                // Only files passing IsDeletableUserPresetFile are removed from disk.
                keep = GetFactoryPathForPreset (path);

                if (IsDeletableUserPresetFile (file, GetUserPresetFolderLocked()))
                    file.deleteFile();
            }

            if (IsExistingFile (keep))
            {
                node.setProperty ("bFakeDeleted", true, nullptr);
                // The entry now points at the factory file, since the user copy it may have named
                // is gone.
                node.setProperty ("location", keep, nullptr);
            }
            else
            {
                categoryNode.removeChild (i, nullptr);
            }
        }

        // Marked factory entries keep the category alive; it goes only when no node is left.
        if (categoryNode.isValid() && categoryNode.getNumChildren() == 0)
            record->presetTree.removeChild (categoryNode, nullptr);
    }

    sendActionMessage (updateEverythingMessage);
    return true;
}

// Works from info.location as the caller gives it and does nothing when that file is gone. A
// preset without a separate factory file has no file deleted; its entry is just written again from
// info.
void PresetDB::RestoreFactoryPreset (PresetInfo& info)
{
    const FairLock::ScopedLockType sl (lock);

    if (! IsExistingFile (info.location))
        return;

    const auto factoryFile = GetFactoryPathForPreset (info.location);

    if (factoryFile.isNotEmpty() && factoryFile != info.location)
    {
        // Taken before info.location is overwritten, otherwise the deletion below would be aimed
        // at the factory file.
        const auto oldFile = FileOf (info.location);
        // The name comes from the factory file because the edited copy may carry another one. Id
        // and keywords stay as they are in info.
        info.displayName = ReadPresetDisplayName (juce::File (factoryFile));
        info.name = info.displayName;
        info.location = factoryFile;
        info.bIsEditedFactoryPreset = false;
        info.bIsDeletedFactoryPreset = false;

        if (! IsDeletableUserPresetFile (oldFile, GetUserPresetFolderLocked()) || ! oldFile.deleteFile())
            juce::Logger::writeToLog ("Failed to restore factory preset by deleting file " + oldFile.getFullPathName());
    }

    UpdatePresetEntryLocked (info);
}

void PresetDB::RestoreCollectionFromFactory (const juce::String& collectionName, bool manageScanner)
{
    juce::Logger::writeToLog ("PresetDB::RestoreCollectionFromFactory(" + collectionName + ")");

    // The scanner must be stopped before the lock is taken: it swaps its tree in under that lock,
    // so waiting for it while holding the lock could block both threads. A scan still running on
    // an older copy could also replace the restored entries when it swaps.
    if (manageScanner && StopScanner())
        juce::Logger::writeToLog ("PresetDB::ImportCollection thread was running - stopping stopped result:true");

    {
        const FairLock::ScopedLockType sl (lock);
        const int collection = FindCollectionLocked (collectionName);

        if (collection >= 0)
            RestoreCollectionLocked (collection);
    }

    if (manageScanner)
        RequestRescan();
}

// Expects the scanner to be stopped and the lock to be held. It changes location, date and marks
// directly in the nodes, so ids, keywords and display names survive the restore.
void PresetDB::RestoreCollectionLocked (int collection)
{
    const auto userFolder = GetUserPresetFolderLocked();
    const int numCategories = GetNumCategories (collection);

    for (int category = 0; category < numCategories; ++category)
    {
        auto categoryNode = CategoryNode (collection, category);

        for (int preset = categoryNode.getNumChildren(); --preset >= 0;)
        {
            PresetInfo info;

            if (! GetPresetInfoLocked (collection, category, preset, info))
                continue;

            // A factory entry that is not marked deleted is already in its original state.
            if (IsFactoryPresetPath (info.location) && ! info.bIsDeletedFactoryPreset)
                continue;

            // Entries with no factory file are the user's own presets: left for the rescan.
            const auto factoryFile = GetFactoryPathForPreset (info.location);

            if (factoryFile.isEmpty())
                continue;

            // Only an edited preset has a user copy to remove here; for an entry marked deleted
            // just the mark and the location are reset.
            if (! info.bIsDeletedFactoryPreset && factoryFile != info.location)
                if (const auto userFile = FileOf (info.location); IsDeletableUserPresetFile (userFile, userFolder))
                    userFile.deleteFile();

            auto node = categoryNode.getChild (preset);
            node.setProperty ("isfactorypreset", false, nullptr);
            node.removeProperty ("bFakeDeleted", nullptr);
            node.setProperty ("location", factoryFile, nullptr);
            node.setProperty ("file_date", FileDateText (juce::File (factoryFile)), nullptr);
        }
    }
}

void PresetDB::RestoreAllFromFactory()
{
    juce::Logger::writeToLog ("PresetDB::RestoreAllFromFactory()");

    // One stop and one rescan enclose the whole run, and the lock is held across all collections,
    // so other threads see either none or all of the entries restored.
    if (StopScanner())
        juce::Logger::writeToLog ("PresetDB::ImportCollection thread was running - stopping stopped result:true");

    {
        const FairLock::ScopedLockType sl (lock);

        for (int collection = (int) collections.size(); --collection >= 0;)
        {
            juce::Logger::writeToLog ("PresetDB::RestoreCollectionFromFactory(" + collections[(size_t) collection].name + ")");
            RestoreCollectionLocked (collection);
        }
    }

    RequestRescan();
}

void PresetDB::ForgetFactoryEntries (const juce::String& collectionName)
{
    const FairLock::ScopedLockType sl (lock);
    // With true, an unknown collection is made and the loops below find nothing in it. A name that
    // cannot be a folder gives no record and ends at the next check.
    const int collection = FindOrCreateCollectionLocked (collectionName, true);
    auto* record = CollectionAt (collection);

    if (record == nullptr || ! record->presetTree.isValid())
        return;

    // Both loops count down because presets and categories are removed by index while they run.
    for (int category = record->presetTree.getNumChildren(); --category >= 0;)
    {
        auto categoryNode = record->presetTree.getChild (category);

        for (int preset = categoryNode.getNumChildren(); --preset >= 0;)
        {
            const auto node = categoryNode.getChild (preset);
            auto location = node.getProperty ("location").toString();

            // An entry without location is the user's file when that exists, else the factory's.
            if (location.isEmpty())
            {
                const auto folder = GetCategoryFolder (collection, category);
                const auto fileName = node.getType().toString() + presetFileExtension;
                const auto candidate = folder != juce::File() && IsPathStep (fileName) ? folder.getChildFile (fileName) : juce::File();

                // When the user's file exists, location stays empty, which is not a factory path,
                // so the entry is kept below. Otherwise the factory path decides.
                if (! candidate.existsAsFile())
                    location = candidate != juce::File() ? GetFactoryPathForPreset (candidate.getFullPathName()) : juce::String();
            }

            // An edited preset points at its user copy and therefore stays. An entry marked
            // deleted that points at a factory file goes, and its mark goes with it.
            if (IsFactoryPresetPath (location))
                categoryNode.removeChild (preset, nullptr);
        }

        if (categoryNode.getNumChildren() == 0)
            record->presetTree.removeChild (category, nullptr);
    }
}
