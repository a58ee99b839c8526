// Building and first painting a panel of 100, 500 and 2,000 skinned knobs, as an engine builds
// it: each knob is created, ranged, skinned, placed, sized and given an automation index through
// the host operations, then the panel is painted once into an image of its size. The panel's
// resources (the knob skin and its two images) come from a resource tree read by the developer
// path, as a bound engine's do; reading them is not timed, nor is deleting the knobs afterwards.
#include <deque>
#include <vector>

#include "BenchmarkMain.h"
#include "KxHost.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/ResourceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int knobSize = 40, columns = 50;
constexpr const char* skinName = "bench knob";

struct Record : KxModuleControl
{
};

juce::MemoryBlock Png (juce::Colour colour, bool pointer)
{
    juce::Image image (juce::Image::ARGB, knobSize, knobSize, true);
    {
        juce::Graphics g (image);
        g.setColour (colour);

        if (pointer)
            g.drawLine (knobSize * 0.5f, knobSize * 0.5f, knobSize * 0.5f, 3.0f, 3.0f);
        else
            g.fillEllipse (image.getBounds().toFloat().reduced (1.0f));
    }

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::ValueTree Resource (const juce::Uuid& id, int type, const juce::MemoryBlock& data)
{
    return juce::ValueTree ("resource", { { "id", id.toString() }, { "type", type }, { "data", data } });
}

/** The resource tree of an engine whose one knob skin has a back and a pointer image. */
juce::MemoryBlock RezFileBytes()
{
    const juce::Uuid skinId, backId, topId;
    juce::ValueTree skin ("skin", { { "ID", skinId.toString() }, { "Name", skinName } });
    juce::ValueTree sections ("Sections");

    for (const auto& [section, imageId] : { std::pair { "knobBack", backId }, std::pair { "knobTop", topId } })
    {
        juce::ValueTree tree (section);
        tree.appendChild (juce::ValueTree ("normal", { { "ID", imageId.toString() }, { "Type", "image" } }), nullptr);
        sections.appendChild (tree, nullptr);
    }

    skin.appendChild (sections, nullptr);
    juce::MemoryOutputStream skinBytes;
    skin.writeToStream (skinBytes);

    juce::ValueTree resources ("resources");
    resources.appendChild (Resource (backId, NorvResource::typeImage, Png (juce::Colours::darkgrey, false)), nullptr);
    resources.appendChild (Resource (topId, NorvResource::typeImage, Png (juce::Colours::orange, true)), nullptr);
    resources.appendChild (Resource (skinId, NorvResource::typeSkin, skinBytes.getMemoryBlock()), nullptr);

    juce::ValueTree lookup ("resourceLookup");
    lookup.appendChild (juce::ValueTree ("knob", { { skinName, skinId.toString() } }), nullptr);

    juce::ValueTree rez ("rez", { { "apiVersion", 9 } });
    rez.appendChild (resources, nullptr);
    rez.appendChild (lookup, nullptr);
    juce::MemoryOutputStream out;
    rez.writeToStream (out);
    return out.getMemoryBlock();
}

/** An instance whose panel has read the engine's resources. */
struct Instance
{
    Instance()
    {
        const auto bytes = RezFileBytes();
        rezFile.getFile().replaceWithData (bytes.getData(), bytes.getSize());
        ok = Panel().LoadRezFile (rezFile.getFile().getFullPathName());
    }

    ~Instance() { Panel().UnloadModule(); }

    KxContainer& Panel() const { return *core.guiManager->GetContainer(); }
    KxHost& Host() const { return *core.host; }

    KxCore core { nullptr };
    juce::TemporaryFile rezFile { ".rez" };
    bool ok = false;
};

/** The engine's part: n knobs made and laid out in rows of 50, as an engine's panel build does. */
void BuildKnobs (Instance& instance, int n, std::deque<Record>& records, std::vector<int>& ids)
{
    auto& host = instance.Host();

    for (int i = 0; i < n; ++i)
    {
        auto& record = records.emplace_back();
        const int id = host.CreateKnob (&record, 0.0, 100.0, 50.0);
        host.SetKnobRange (id, 0.0, 100.0, 50.0, false, 0);
        host.SetKnobRotaryRange (id, 225.0f, 495.0f);
        host.SetControlSkin (id, skinName);
        host.SetControlPosition (id, (i % columns) * knobSize, (i / columns) * knobSize);
        host.SetControlSize (id, knobSize, knobSize);
        host.SetControlAutomationIndex (id, i);
        ids.push_back (id);
    }
}

void BuildAndFirstPaint (benchmark::State& state)
{
    const int n = (int) state.range (0);
    Instance instance;

    if (! instance.ok)
    {
        state.SkipWithError ("the resource tree does not read");
        return;
    }

    auto& panel = instance.Panel();
    panel.setBounds (0, 0, columns * knobSize, ((n + columns - 1) / columns) * knobSize);
    juce::Image canvas (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);

    for (auto _ : state)
    {
        std::deque<Record> records;
        std::vector<int> ids;
        BuildKnobs (instance, n, records, ids);

        {
            juce::Graphics g (canvas);
            panel.paintEntireComponent (g, false);
        }

        benchmark::DoNotOptimize (canvas.getPixelAt (knobSize / 2, knobSize / 2));

        state.PauseTiming();

        if ((int) panel.CopyControlTable().size() != n)
            state.SkipWithError ("the panel does not hold every knob");

        for (const int id : ids)
            instance.Host().DeleteControl (id);

        state.ResumeTiming();
    }

    state.SetItemsProcessed (state.iterations() * n);
}
}

BENCHMARK (BuildAndFirstPaint)->ArgName ("knobs")->Arg (100)->Arg (500)->Arg (2000)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceScope;
    return RunBenchmarks (argc, argv);
}
