// Cost of painting the preset browser: the whole panel (header, category column, preset list)
// into an image with 96 preset rows visible (four columns of 24) out of 400 presets, 200 of them
// favourites, so half the rows draw a star. Each row asks the preset manager for its record while
// painting. Reports milliseconds per paint (ms). Goal: under 5 ms. Needs a display (xvfb-run),
// as the editor root is a component.
#include <chrono>

#include "BenchmarkMain.h"
#include "PresetBenchLibrary.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/Platform.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetDropList.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int numPresets = 400;
constexpr int numFavourites = 200;

class Library
{
public:
    Library() : files ("velmar-preset-browser")
    {
        for (int i = 0; i < numPresets; ++i)
        {
            PresetInfo info;
            info.collection = "Bench";
            info.category = "Category " + juce::String (i % 8);
            info.name = info.displayName = "Preset with a longer name " + juce::String (i);
            info.presetID = "id" + juce::String (i);
            info.presetType = 2;
            presets.add (files.Add (info));
        }
    }

    juce::Array<PresetInfo> presets;

private:
    PresetBenchLibrary files;
};

void PaintBrowser (benchmark::State& state)
{
    Library library;
    KxCore core (nullptr);
    auto& manager = *core.guiManager->GetPresetManager();

    for (int i = 0; i < numFavourites; ++i)
        PresetManager::SetPresetFavorite (library.presets.getReference (i * 2), true);

    manager.RebuildPresetLists ({});
    manager.SelectCategory (PresetManager::allPresetsList);

    juce::Component parent;
    parent.setSize (1400, 900);
    manager.ShowPresetDropList (parent, { 0, 0 });
    auto& browser = *manager.GetPresetDropList();
    browser.setSize (160 + 4 * 225 + 2, 600);   // four whole columns of the list
    browser.Refresh();
    browser.SelectPresetRow (5);

    juce::Image image (juce::Image::ARGB, browser.getWidth(), browser.getHeight(), true);
    double totalMs = 0;
    int paints = 0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        {
            juce::Graphics g (image);
            browser.paintEntireComponent (g, true);
        }
        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        state.SetIterationTime (ms / 1000.0);
        totalMs += ms;
        ++paints;
    }

    state.counters["rows"] = browser.GetPresetList().GetRowsPerColumn() * 4;
    state.counters["ms"] = totalMs / juce::jmax (1, paints);
    manager.HidePresetDropList();
}
}

BENCHMARK (PaintBrowser)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (50);

int main (int argc, char** argv)
{
    return RunBenchmarksWithoutLog (argc, argv);
}
