#pragma once

#include <juce_core/juce_core.h>

/** How much one archive may unpack to: far more than any preset pack needs, far less than a
    disk holds. */
struct PresetArchiveLimits
{
    juce::int64 maxEntryBytes = (juce::int64) 64 * 1024 * 1024;
    juce::int64 maxTotalBytes = (juce::int64) 1024 * 1024 * 1024;
    int maxEntries = 100000;
};

/** A zip of presets as the import reads it: its preset entries, the folder layout judged from
    the first of them, the checks of the archive as a whole, and extraction that writes nothing
    but regular files inside one folder.

    Entry names are outside text. Either slash separates steps. An entry that is a link, names an
    absolute path or a drive, or has a "." or ".." step never becomes a file; neither does one
    whose folder, links resolved, lies outside the destination. Each file is written whole to a
    hidden temporary file beside its target and renamed over it, and must unpack to exactly the
    size its header declares.

    Not thread-safe: one thread uses one archive (the message thread for imports). */
class PresetArchive
{
public:
    enum class Layout { none, flat, category, collection, tooDeep };

    explicit PresetArchive (juce::ZipFile& zip, const PresetArchiveLimits& limits = {});

    /** Entries whose name holds the dotted preset extension anywhere. */
    int GetNumPresetEntries() const noexcept { return numPresetEntries; }
    /** The layout of the first preset entry: a file at the top (flat), in a category folder, in
        a category folder inside a collection folder, or deeper; none without preset entries. */
    Layout GetLayout() const noexcept { return layout; }
    /** Collection layout: the collection folder's name up to its last dot; else empty. */
    juce::String GetCollectionFolderName() const;

    /** Why the archive as a whole is refused (more entries than the limit, an entry or all
        together declared larger than the limits); empty when it is not. */
    juce::String GetRefusal() const { return refusal; }

    struct Outcome
    {
        int written = 0, refused = 0, failed = 0;

        bool Succeeded() const noexcept { return written > 0 && refused == 0 && failed == 0; }
    };

    /** Every entry below folder at its own path (folder entries become folders), stopping at the
        first entry that is refused or fails: a pack goes in whole or not at all. */
    Outcome ExtractEverything (const juce::File& folder);
    /** Only entries whose file name ends in the preset extension; with dropTopFolder each keeps
        just its category folder and file name. Refused and failed entries are skipped and
        counted; the others go on. */
    Outcome ExtractPresets (const juce::File& folder, bool dropTopFolder);

    /** The strict test of the user import: the text from the last dot of the file name is the
        dotted preset extension. */
    static bool HasPresetExtension (const juce::String& entryName);

private:
    enum class Step { written, skipped, refused, failed };

    /** Counts the step; false when it was refused or failed. */
    static bool Tally (Outcome& outcome, Step step);
    juce::String NameOf (int index) const;
    /** The entry's folder and file steps; empty when the name may not become a path. */
    juce::StringArray SafeStepsOf (int index) const;
    Step ExtractEntry (int index, const juce::File& folder, const juce::String& realFolder, juce::StringArray steps);
    bool LiesInside (const juce::File& file, const juce::String& realFolder) const;
    bool CopyEntry (int index, const juce::File& target, juce::int64 declaredSize);

    juce::ZipFile& zip;
    PresetArchiveLimits limits;
    int numPresetEntries = 0;
    Layout layout = Layout::none;
    juce::StringArray firstPresetSteps;
    juce::String refusal;
    juce::int64 bytesWritten = 0;

    JUCE_DECLARE_NON_COPYABLE (PresetArchive)
};
