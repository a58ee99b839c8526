// Zips of presets: the checks made before the user is asked, and the import itself.
#include "PresetDB.h"

#include "PresetArchive.h"
#include "PresetPaths.h"
#include "core/SharedHelpers.h"

// Judges the zip by its folder layout alone and writes nothing to disk. Each false comes with a
// text in error for the user, and true leaves error empty. presetCount is set before the layout is
// judged, so it is filled in either case.
bool PresetDB::ExamineUserZip (juce::ZipFile& zip, juce::String& error, int& presetCount)
{
    const PresetArchive archive (zip);
    error.clear();
    presetCount = archive.GetNumPresetEntries();

    switch (archive.GetLayout())
    {
        case PresetArchive::Layout::none:
            // substring (1) drops the first character of the extension: one written ".abc" appears
            // in the message as 'abc'.
            error = "Could not find any presets in the imported zip file with file extension '"
                  + juce::String (presetFileExtension).substring (1) + "'.";
            return false;

        case PresetArchive::Layout::flat:
        case PresetArchive::Layout::tooDeep:
            error = "Zip file has incorrect folder structure for presets! Ensure that the category folders are at the top "
                    "level of the zip file. Presets should be in the category folders.";
            return false;

        // With no default label, a layout added to the enum but not listed here would be accepted
        // by the return below.
        case PresetArchive::Layout::category:
        case PresetArchive::Layout::collection:
            break;
    }

    return true;
}

// Picks the name a user zip is filed under. If the category folders are at the top, nothing inside
// names the collection, so the zip's own name serves: "Pads.zip" with Warm/x gives "Pads". If one
// folder encloses them, as in Analog/Warm/x, that folder's name wins.
juce::String PresetDB::ZipCollectionName (juce::ZipFile& zip, const juce::String& zipBaseName)
{
    const PresetArchive archive (zip);

    switch (archive.GetLayout())
    {
        case PresetArchive::Layout::category: return zipBaseName;
        case PresetArchive::Layout::collection: return archive.GetCollectionFolderName();
        case PresetArchive::Layout::none:
        case PresetArchive::Layout::flat:
        case PresetArchive::Layout::tooDeep: break;
    }

    // An empty name marks the layouts that ExamineUserZip refuses.
    return {};
}

// Despite its name this extracts nothing: it opens the zip and passes on the verdict of
// ExamineUserZip. The path must be absolute, as juce::File expects.
bool PresetDB::ImportUserZip (const juce::String& zipPath, juce::String& error, int& presetCount)
{
    juce::ZipFile zip { juce::File (zipPath) };
    return ExamineUserZip (zip, error, presetCount);
}

// Only the last extension is cut from the file name, so "Pads.v2.zip" offers "Pads.v2".
juce::String PresetDB::GetZipCollectionName (const juce::String& zipPath)
{
    const juce::File file (zipPath);
    juce::ZipFile zip (file);
    return ZipCollectionName (zip, file.getFileNameWithoutExtension());
}

//==============================================================================
bool PresetDB::ImportCollection (juce::ZipFile& zip, const juce::String& collectionName, bool factory,
                                 const PresetArchiveLimits& limits)
{
    juce::Logger::writeToLog ("PresetDB::ImportCollection - enter ( " + collectionName + " ) ");
    // collectionName stays as given for the database, while folderName is what goes on disk. JUCE
    // removes characters such as ':' and '/', so "Drums: Vol/1" becomes "Drums Vol1".
    const auto folderName = juce::File::createLegalFileName (collectionName);

    // The name becomes a folder beside others: it must not be empty, climb, or hide.
    if (! IsPlainName (folderName))
    {
        juce::Logger::writeToLog ("PresetDB::ImportCollection - refused the collection name ( " + collectionName + " )");
        return false;
    }

    // Everything that can be known of the archive is checked before anything changes.
    PresetArchive archive (zip, limits);

    // An empty refusal means the archive was accepted under limits. Any other text is the reason,
    // which goes to the log while the caller gets just false.
    if (const auto refusal = archive.GetRefusal(); refusal.isNotEmpty())
    {
        juce::Logger::writeToLog ("PresetDB::ImportCollection - refused the zip file: " + refusal);
        return false;
    }

    // An empty pack must stop here, or a factory import would put an empty folder in place of the
    // installed pack. The target is worked out for the log line alone.
    if (archive.GetNumPresetEntries() == 0)
    {
        const auto target = factory ? GetFactoryPresetFolder().getChildFile (folderName) : GetUserPresetFolder().getChildFile (folderName);
        juce::Logger::writeToLog ((factory ? "PresetDB::ImportCollection [factory] - Collection is empty, not extracting to "
                                           : "PresetDB::ImportCollection - no presets in the zip file, not extracting to ")
                                  + target.getFullPathName());
        return false;
    }

    FindOrCreateCollection (collectionName);

    // Waiting is short: the scanner checks between files.
    const bool wasRunning = StopScanner();

    if (wasRunning)
        juce::Logger::writeToLog ("PresetDB::ImportCollection thread was running - stopping stopped result:true");

    // The two kinds differ in what happens to an existing folder: a factory pack replaces it
    // whole, a user pack is added to it. Both need the scanner stopped, so that it does not read
    // files while they are written or moved.
    const bool imported = factory ? InstallFactoryCollection (archive, collectionName, folderName)
                                  : ImportUserCollection (archive, folderName);

    // Reached after a failure too: the scanner was stopped above, and a user import that failed
    // may still have written some presets.
    RequestRescan();

    if (wasRunning)
        juce::Logger::writeToLog ("PresetDB::ImportCollection  - failed to unzip - but restarting thread");

    return imported;
}

// Installs by swapping folders: unpack into a hidden staging folder, move the installed pack
// aside, move the new one in, then delete the old. Up to the last move a failure leaves the old
// pack in place or tries to put it back. The scanner must be stopped and folderName checked, as
// ImportCollection does.
bool PresetDB::InstallFactoryCollection (PresetArchive& archive, const juce::String& collectionName,
                                         const juce::String& folderName)
{
    const auto factoryRoot = GetFactoryPresetFolder();
    const auto dir = factoryRoot.getChildFile (folderName);

    // The parent check holds folderName to a single step below the root: "a/b" would have root/a
    // as its parent. createDirectory also succeeds when the folder is already there.
    if (dir.getParentDirectory() != factoryRoot || ! factoryRoot.createDirectory())
    {
        juce::Logger::writeToLog ("PresetDB::ImportCollection [factory] - no folder for " + dir.getFullPathName());
        return false;
    }

    // Hidden siblings, which the scanner passes over: the new pack is made complete beside the
    // installed one before it takes its place.
    const auto staging = factoryRoot.getNonexistentChildFile ("." + folderName + ".incoming", {}, false);
    // If the staging folder cannot be made, a ready-made failure takes the place of the extraction
    // result, so one check below handles both.
    const auto outcome = staging.createDirectory() ? archive.ExtractEverything (staging) : PresetArchive::Outcome { 0, 0, 1 };

    if (! outcome.Succeeded())
    {
        staging.deleteRecursively();
        juce::Logger::writeToLog ("PresetDB::ImportCollection [factory] - extraction failed, " + dir.getFullPathName()
                                  + " is left as it was");
        return false;
    }

    // The link test catches a symbolic link whose target is gone, for which exists() is false
    // though the name is taken. An empty File means there is nothing to move aside. If
    // ".Pads.replaced" is left from an earlier run, JUCE picks ".Pads.replaced2".
    const auto replaced = dir.exists() || dir.isSymbolicLink()
                              ? factoryRoot.getNonexistentChildFile ("." + folderName + ".replaced", {}, false)
                              : juce::File();

    if (replaced != juce::File() && ! dir.moveFileTo (replaced))
    {
        staging.deleteRecursively();
        juce::Logger::writeToLog ("PresetDB::ImportCollection [factory] - could not move the installed " + dir.getFullPathName());
        return false;
    }

    if (! staging.moveFileTo (dir))
    {
        // The old pack goes back under its own name before the staging folder is removed.
        if (replaced != juce::File())
            replaced.moveFileTo (dir);

        staging.deleteRecursively();
        juce::Logger::writeToLog ("PresetDB::ImportCollection [factory] - could not put the new pack at " + dir.getFullPathName());
        return false;
    }

    // From here the old pack can no longer be restored, so it is deleted only once the new one is
    // in place.
    if (replaced != juce::File())
        replaced.deleteRecursively();

    // Only now: the entries of the old pack stay valid while it is installed.
    ForgetFactoryEntries (collectionName);
    juce::Logger::writeToLog ("PresetDB::ImportCollection [factory] - Extracted to folder " + dir.getFullPathName());
    return true;
}

// Writes straight into the collection folder, with no staging. False can therefore mean that some
// presets arrived and others did not; those written are not removed here.
bool PresetDB::ImportUserCollection (PresetArchive& archive, const juce::String& folderName)
{
    const auto userFolder = GetUserPresetFolder();
    const auto dest = userFolder.getChildFile (folderName);

    // An existing folder is accepted, so a second import under the same name adds to the first.
    if (dest.getParentDirectory() != userFolder || ! dest.createDirectory())
    {
        juce::Logger::writeToLog ("PresetDB::ImportCollection - no collection folder " + dest.getFullPathName());
        return false;
    }

    const bool collectionLayout = archive.GetLayout() == PresetArchive::Layout::collection;
    juce::Logger::writeToLog (juce::String ("PresetDB::ImportCollection zip contains collection = ")
                              + (collectionLayout ? "true" : "false"));

    {
        // Queued before extraction, so the folder is due for a scan even if only part of the zip
        // gets written. The inner braces release the lock before the slow unpacking starts.
        const FairLock::ScopedLockType sl (lock);
        pendingScanFolders.addIfNotAlreadyThere (dest.getFullPathName());
    }

    const auto outcome = archive.ExtractPresets (dest, collectionLayout);
    juce::Logger::writeToLog ("PresetDB::ImportCollection - Extracted to folder : " + dest.getFullPathName());

    if (! outcome.Succeeded())
        juce::Logger::writeToLog ("PresetDB::ImportCollection - " + juce::String (outcome.written) + " written, "
                                  + juce::String (outcome.refused) + " refused, " + juce::String (outcome.failed) + " failed");

    return outcome.Succeeded();
}
