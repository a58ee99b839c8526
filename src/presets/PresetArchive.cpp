/*
 * Unpacks presets from a zip into one folder and judges the archive beforehand. The constructor
 * walks the entries once to set the refusal, the preset count and the layout; extraction does not
 * consult the refusal, so callers read it first. Both extraction methods turn an entry's name into
 * checked steps, pass them to ExtractEntry, which checks the destination with links resolved, and
 * let CopyEntry write the bytes. The byte total lives in the object, so repeated extractions share
 * one limit.
 */
#include "PresetArchive.h"

#include "PresetPaths.h"
#include "core/SharedHelpers.h"

namespace
{
/** An entry's path as folder and file steps, empty steps dropped; either slash separates them. */
juce::StringArray StepsOf (const juce::String& entryName)
{
    // "Pack\Bass//a" gives Pack, Bass and a. Passing false keeps steps made only of blanks, since
    // they are still names.
    auto steps = juce::StringArray::fromTokens (entryName.replaceCharacter ('\\', '/'), "/", {});
    steps.removeEmptyStrings (false);
    return steps;
}

juce::String WithoutExtension (const juce::String& name)
{
    return name.contains (".") ? name.upToLastOccurrenceOf (".", false, false) : name;
}

void LogRefusal (const juce::String& why, const juce::String& entryName)
{
    juce::Logger::writeToLog ("Preset zip: refused " + why + ": " + entryName);
}
}

// The zip is held by reference and must outlive this object; the limits are copied.
PresetArchive::PresetArchive (juce::ZipFile& archive, const PresetArchiveLimits& archiveLimits)
    : zip (archive), limits (archiveLimits)
{
    const int numEntries = zip.getNumEntries();
    juce::int64 declaredTotal = 0;

    if (numEntries > limits.maxEntries)
        refusal = "the zip file holds " + juce::String (numEntries) + " entries, more than "
                + juce::String (limits.maxEntries);

    for (int i = 0; i < numEntries; ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr)
            continue;

        // Only the first reason found is kept, but the loop goes on because the preset count and
        // layout are still needed.
        if (refusal.isEmpty() && entry->uncompressedSize > limits.maxEntryBytes)
            refusal = "the entry " + NameOf (i) + " unpacks to " + juce::String (entry->uncompressedSize)
                    + " bytes, more than " + juce::String (limits.maxEntryBytes);

        // A negative declared size counts as 0, so it cannot lower the total and hide other
        // entries.
        declaredTotal += juce::jmax ((juce::int64) 0, entry->uncompressedSize);

        if (! NameOf (i).contains (presetFileExtension))
            continue;

        // The old count is tested: the first preset entry sees 0 and sets the layout, later ones
        // are only counted.
        if (numPresetEntries++ > 0)
            continue;

        firstPresetSteps = StepsOf (NameOf (i));

        // "Bass/a" has two steps and is category; "Pack/Bass/a" has three and is collection.
        switch (firstPresetSteps.size())
        {
            case 0:
            case 1: layout = Layout::flat; break;
            case 2: layout = Layout::category; break;
            case 3: layout = Layout::collection; break;
            default: layout = Layout::tooDeep; break;
        }
    }

    if (refusal.isEmpty() && declaredTotal > limits.maxTotalBytes)
        refusal = "the zip file unpacks to " + juce::String (declaredTotal) + " bytes, more than "
                + juce::String (limits.maxTotalBytes);
}

juce::String PresetArchive::GetCollectionFolderName() const
{
    return layout == Layout::collection ? WithoutExtension (firstPresetSteps[0]) : juce::String();
}

bool PresetArchive::HasPresetExtension (const juce::String& entryName)
{
    // Only the last step is tested, and case matters. This is stricter than the constructor's
    // count, which also takes the extension inside a folder name.
    const auto steps = StepsOf (entryName);
    const auto fileStep = steps[steps.size() - 1];
    return fileStep.contains (".") && fileStep.fromLastOccurrenceOf (".", true, false) == presetFileExtension;
}

juce::String PresetArchive::NameOf (int index) const
{
    // The archive stores bytes, which need not be valid UTF-8.
    const auto* entry = zip.getEntry (index);
    return entry != nullptr ? TextFromOutsideBytes (entry->filename.toRawUTF8()) : juce::String();
}

juce::StringArray PresetArchive::SafeStepsOf (int index) const
{
    const auto* entry = zip.getEntry (index);
    const auto name = NameOf (index).replaceCharacter ('\\', '/');
    const auto steps = StepsOf (name);

    // The leading slash is looked for in the name because StepsOf drops empty steps: "/x/a" would
    // otherwise pass as the relative "x/a".
    if (entry == nullptr || entry->isSymbolicLink || name.startsWithChar ('/') || steps.isEmpty()
        || steps[0].containsChar (':'))
        return {};

    // One bad step rejects the whole name; dropping just that step would put the file somewhere
    // the archive did not name.
    for (const auto& step : steps)
        if (! IsPathStep (step))
            return {};

    return steps;
}

//==============================================================================
PresetArchive::Outcome PresetArchive::ExtractEverything (const juce::File& folder)
{
    Outcome outcome;
    const auto realFolder = RealPath (folder);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        if (! Tally (outcome, ExtractEntry (i, folder, realFolder, SafeStepsOf (i))))
            break;
    }

    return outcome;
}

PresetArchive::Outcome PresetArchive::ExtractPresets (const juce::File& folder, bool dropTopFolder)
{
    Outcome outcome;
    const auto realFolder = RealPath (folder);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        if (! HasPresetExtension (NameOf (i)))
            continue;

        auto steps = SafeStepsOf (i);

        // Four steps "Pack/Bass/Deep/a" become "Deep/a". The name was checked before the cut, so a
        // bad step among the dropped ones still refuses the entry, and an empty list stays empty.
        if (dropTopFolder && steps.size() > 2)
            steps.removeRange (0, steps.size() - 2);

        Tally (outcome, ExtractEntry (i, folder, realFolder, steps));
    }

    return outcome;
}

bool PresetArchive::Tally (Outcome& outcome, Step step)
{
    if (step == Step::written)
        ++outcome.written;
    else if (step == Step::refused)
        ++outcome.refused;
    else if (step == Step::failed)
        ++outcome.failed;

    // A skipped step lets extraction continue but adds to no count, so an archive of folder
    // entries alone does not count as succeeded.
    return step == Step::written || step == Step::skipped;
}

PresetArchive::Step PresetArchive::ExtractEntry (int index, const juce::File& folder, const juce::String& realFolder,
                                                 juce::StringArray steps)
{
    const auto* entry = zip.getEntry (index);
    const auto name = NameOf (index);

    if (entry == nullptr || steps.isEmpty())
    {
        LogRefusal (entry != nullptr && entry->isSymbolicLink ? "a link entry" : "an entry outside the folder", name);
        return Step::refused;
    }

    const auto target = folder.getChildFile (steps.joinIntoString ("/"));

    // This compares path text only; links are dealt with by LiesInside. An empty realFolder leaves
    // nothing to compare with, so the entry is refused.
    if (! target.isAChildOf (folder) || realFolder.isEmpty())
    {
        LogRefusal ("an entry outside the folder", name);
        return Step::refused;
    }

    const bool isFolderEntry = name.endsWithChar ('/') || name.endsWithChar ('\\');
    const auto parent = isFolderEntry ? target : target.getParentDirectory();

    // Checked before anything is created: a link already in the folder must not lead out of it.
    if (! LiesInside (parent, realFolder))
    {
        LogRefusal ("an entry whose folder lies outside", name);
        return Step::refused;
    }

    // Checked again after creation because the first check could only resolve the part of the path
    // that already existed.
    if (! parent.createDirectory() || ! LiesInside (parent, realFolder))
    {
        juce::Logger::writeToLog ("Preset zip: could not make the folder of " + name);
        return Step::failed;
    }

    if (isFolderEntry)
        return Step::skipped;

    if (target.isDirectory() || ! CopyEntry (index, target, entry->uncompressedSize))
    {
        juce::Logger::writeToLog ("Preset zip: could not extract " + name + " to " + target.getFullPathName());
        return Step::failed;
    }

    return Step::written;
}

// Links can only be resolved on a path that exists, so this climbs to the nearest existing
// ancestor. The loop ends at the root, which is its own parent.
bool PresetArchive::LiesInside (const juce::File& file, const juce::String& realFolder) const
{
    auto existing = file;

    while (! existing.exists() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    const auto real = RealPath (existing);
    // Equality is tested separately because a folder is not a child of itself, and files at the
    // top have the destination as their parent.
    return real.isNotEmpty() && (real == realFolder || juce::File (real).isAChildOf (juce::File (realFolder)));
}

bool PresetArchive::CopyEntry (int index, const juce::File& target, juce::int64 declaredSize)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

    // bytesWritten covers all earlier copies from this object: with 1000 MiB written and a 1024
    // MiB limit, a 30 MiB entry fails before anything is created.
    if (in == nullptr || declaredSize < 0 || bytesWritten + declaredSize > limits.maxTotalBytes)
        return false;

    // Its destructor deletes the temporary file, so each early return below leaves an existing
    // target untouched.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner scope closes the stream before the rename, as Windows does not replace a file
        // from one that is still open.
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return false;

        // The header's size is not trusted: a compressed entry may unpack to more than it says.
        juce::HeapBlock<char> buffer (65536);
        juce::int64 copied = 0;

        for (;;)
        {
            const int got = in->read (buffer, 65536);

            // A read error ends the loop just as the end of the data does; the size comparison
            // after the loop tells them apart.
            if (got <= 0)
                break;

            copied += got;

            // Tested before writing, so the file never grows past the declared size. With 100000
            // declared, a second full block makes 131072 and fails unwritten.
            if (copied > declaredSize || ! out.write (buffer, (size_t) got))
                return false;
        }

        // Flushed first so that an error in writing the buffered bytes shows in the status.
        out.flush();

        if (copied != declaredSize || out.getStatus().failed())
            return false;

        bytesWritten += copied;
    }

    return temp.overwriteTargetFileWithTemporary();
}
