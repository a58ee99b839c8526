// Cost of keeping the preset database in step with the folders, on generated libraries of 5,000
// and 20,000 presets of about 2 KB (collections of 10 categories of 50 presets, in the factory
// tree, in a temporary data folder): a cold scan (no collection files yet), a rescan of the
// unchanged library, and the start-up load of the collection files a scan wrote. Each reports
// the entries in the database (presets), the preset files opened per run (files_opened) and
// the milliseconds per run (ms). The files sit in the page cache: "cold" is the database, not
// the disk.
#include <chrono>

#include "BenchmarkMain.h"
#include "core/KxPrefs.h"
#include "core/Platform.h"
#include "core/SharedHelpers.h"
#include "presets/PresetDB.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetPaths.h"
#include "presets/PresetScanner.h"

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int presetsPerCategory = 50;
constexpr int categoriesPerCollection = 10;

/** A temporary data folder holding a generated factory library of a given size. */
class Library
{
public:
    explicit Library (int numPresets)
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("velmar-preset-scan-" + juce::String (numPresets));
        root.deleteRecursively();
        Platform::setDataFolderOverrideForTests (root);
        KxPrefs::DeleteInstance();
        KxPrefs::GetInstance()->SetProductIdentity ("Velmar", "Velmar", "1.0.0", "1", "2", "3");
        GetPresetRootFolder().createDirectory();

        const auto factory = GetFactoryPresetFolder();
        const auto bytes = PresetBytes();

        for (int i = 0; i < numPresets; ++i)
        {
            const int category = i / presetsPerCategory;
            const auto file = factory.getChildFile ("Collection " + juce::String (category / categoriesPerCollection))
                                  .getChildFile ("Category " + juce::String (category % categoriesPerCollection))
                                  .getChildFile ("Preset " + juce::String (i) + presetFileExtension);
            ReplaceFileWith (file, bytes);
        }
    }

    ~Library()
    {
        PresetDB::DeleteInstance();
        KxPrefs::DeleteInstance();
        root.deleteRecursively();
    }

    /** A database as a new process has it, before Load. */
    static PresetDB& NewDatabase()
    {
        PresetDB::DeleteInstance();
        auto& db = *PresetDB::GetInstance();
        db.SetUserPresetFolder (GetPresetRootFolder().getFullPathName(), PresetDB::FolderSource::storedSetting);
        return db;
    }

    static void ForgetCollectionFiles()
    {
        for (const auto& file : GetPresetRootFolder().findChildFiles (juce::File::findFiles, false,
                                                                      juce::String ("*") + PresetDB::collectionFileExtension))
            file.deleteFile();
    }

    static int CountEntries (const PresetDB& db)
    {
        int count = 0;

        for (int c = 0; c < db.GetNumCollections(); ++c)
            count += db.GetNumPresetsInCollection (c);

        return count;
    }

private:
    /** "main" with a "pd" state blob: about 2 KB on disk. */
    static juce::MemoryBlock PresetBytes()
    {
        juce::ValueTree tree ("main");
        tree.setProperty ("preset_File_Version", 1, nullptr);
        tree.setProperty ("presetType", 2, nullptr);
        tree.setProperty ("presetName", "Generated", nullptr);
        tree.setProperty ("optionalKeywords", "warm soft pad", nullptr);
        juce::ValueTree pd ("pd");
        juce::MemoryBlock state (1900);

        for (size_t i = 0; i < state.getSize(); ++i)
            state[i] = (char) (i * 7);

        pd.setProperty ("state", state, nullptr);
        tree.appendChild (pd, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    juce::File root;
};

double MillisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

void Report (benchmark::State& state, int presets, juce::int64 opened, double totalMs)
{
    const auto runs = (double) state.iterations();
    state.counters["presets"] = presets;
    state.counters["files_opened"] = (double) opened / runs;
    state.counters["ms"] = totalMs / runs;
}

void ColdScan (benchmark::State& state)
{
    Library library ((int) state.range (0));
    juce::int64 opened = 0;
    double totalMs = 0;
    int presets = 0;

    for (auto _ : state)
    {
        Library::ForgetCollectionFiles();
        auto& db = Library::NewDatabase();
        db.Load();

        const auto before = GetPresetFilesOpened();
        const auto start = Clock::now();
        PresetScanner (db, [] { return false; }).Run();
        const auto ms = MillisecondsSince (start);

        state.SetIterationTime (ms / 1000.0);
        totalMs += ms;
        opened += GetPresetFilesOpened() - before;
        presets = Library::CountEntries (db);
    }

    Report (state, presets, opened, totalMs);
}

void UnchangedRescan (benchmark::State& state)
{
    Library library ((int) state.range (0));
    auto& db = Library::NewDatabase();
    db.Load();
    PresetScanner (db, [] { return false; }).Run();

    juce::int64 opened = 0;
    double totalMs = 0;

    for (auto _ : state)
    {
        const auto before = GetPresetFilesOpened();
        const auto start = Clock::now();
        PresetScanner (db, [] { return false; }).Run();
        const auto ms = MillisecondsSince (start);

        state.SetIterationTime (ms / 1000.0);
        totalMs += ms;
        opened += GetPresetFilesOpened() - before;
    }

    Report (state, Library::CountEntries (db), opened, totalMs);
}

void StartupLoad (benchmark::State& state)
{
    Library library ((int) state.range (0));
    {
        auto& db = Library::NewDatabase();
        db.Load();
        PresetScanner (db, [] { return false; }).Run();
    }

    juce::int64 opened = 0;
    double totalMs = 0;
    int presets = 0;

    for (auto _ : state)
    {
        auto& db = Library::NewDatabase();
        const auto before = GetPresetFilesOpened();
        const auto start = Clock::now();
        db.Load();
        const auto ms = MillisecondsSince (start);

        state.SetIterationTime (ms / 1000.0);
        totalMs += ms;
        opened += GetPresetFilesOpened() - before;
        presets = Library::CountEntries (db);
    }

    Report (state, presets, opened, totalMs);
}
}

BENCHMARK (ColdScan)->Arg (5000)->Arg (20000)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (UnchangedRescan)->Arg (5000)->Arg (20000)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (StartupLoad)->Arg (5000)->Arg (20000)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

int main (int argc, char** argv)
{
    return RunBenchmarksWithoutLog (argc, argv);
}
