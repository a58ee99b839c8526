// Cost of the preset lists on every search keystroke: RebuildPresetLists over all collections of
// a generated library of 5,000 and 20,000 presets (collections of 10 categories of 50, files in
// the user tree of a temporary data folder), typing search texts of one to three words letter by
// letter. The first rebuild reads the database; each keystroke filters what it read. Reports the
// presets in the library (presets) and the milliseconds per keystroke (ms). Goal: under 20 ms at
// 5,000 and under 80 ms at 20,000. Needs a display (xvfb-run), as the editor root is a component.
#include <chrono>

#include "BenchmarkMain.h"
#include "PresetBenchLibrary.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/Platform.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int presetsPerCategory = 50;
constexpr int categoriesPerCollection = 10;
const char* const words[] = { "warm", "soft", "bright", "dark", "pad", "lead", "bass", "pluck", "wide", "deep" };

class Library
{
public:
    explicit Library (int numPresets) : files ("velmar-preset-lists-" + juce::String (numPresets))
    {
        for (int i = 0; i < numPresets; ++i)
        {
            const int category = i / presetsPerCategory;
            PresetInfo info;
            info.collection = "Collection " + juce::String (category / categoriesPerCollection);
            info.category = "Category " + juce::String (category % categoriesPerCollection);
            info.name = info.displayName = juce::String (words[i % 10]) + " " + words[(i / 10) % 10] + " " + juce::String (i);
            info.keywords = juce::String (words[(i / 3) % 10]) + " " + words[(i / 7) % 10];
            info.presetID = "id" + juce::String (i);
            info.presetType = 2;
            files.Add (info);
        }
    }

private:
    PresetBenchLibrary files;
};

void RebuildPresetListsPerKeystroke (benchmark::State& state)
{
    const int presets = (int) state.range (0);
    Library library (presets);
    KxCore core (nullptr);
    auto& manager = *core.guiManager->GetPresetManager();
    manager.RebuildPresetLists ({});

    const juce::StringArray searches { "warm", "soft pad", "bright lead 12" };
    double totalMs = 0;
    int keystrokes = 0;

    for (auto _ : state)
    {
        double iterationMs = 0;

        for (const auto& search : searches)
        {
            for (int length = 1; length <= search.length(); ++length)
            {
                const auto start = Clock::now();
                manager.SetSearchText (search.substring (0, length));
                iterationMs += std::chrono::duration<double, std::milli> (Clock::now() - start).count();
                ++keystrokes;
            }

            manager.SetSearchText ({});
        }

        state.SetIterationTime (iterationMs / 1000.0);
        totalMs += iterationMs;
    }

    state.counters["presets"] = presets;
    state.counters["ms"] = totalMs / keystrokes;
}
}

BENCHMARK (RebuildPresetListsPerKeystroke)->Arg (5000)->Arg (20000)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);

int main (int argc, char** argv)
{
    return RunBenchmarksWithoutLog (argc, argv);
}
