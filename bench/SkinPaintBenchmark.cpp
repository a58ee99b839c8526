// Paint time of a panel of 100 skinned controls, each drawing its skin image set, at GUI zoom 1.0
// and 1.5 on displays of scale 1 and 2. Each control has both qualities, so zoom and display
// scale decide which bitmap is drawn and how far it is rescaled.
#include <memory>
#include <vector>

#include "BenchmarkMain.h"
#include "gui/SkinImageSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int controlSize = 48;
constexpr int columns = 10, rows = 10;

juce::MemoryBlock KnobPng (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::darkgrey);
        g.fillEllipse (image.getBounds().toFloat().reduced (1.0f));
        g.setColour (juce::Colours::orange);
        g.drawLine ((float) size * 0.5f, (float) size * 0.5f, (float) size * 0.5f, 2.0f, (float) size / 16.0f);
    }

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

class SkinnedControl : public juce::Component
{
public:
    SkinnedControl (const juce::MemoryBlock& low, const juce::MemoryBlock& high, double scale) : displayScale (scale)
    {
        images.SetOwner (this);
        images.LoadRasterState (low.getData(), (int) low.getSize(), SkinImageSet::normal, false, 1.0f, {});
        images.LoadRasterState (high.getData(), (int) high.getSize(), SkinImageSet::normal, true, 1.0f, {});
    }

    void paint (juce::Graphics& g) override
    {
        images.Draw (g, SkinImageSet::normal, true, 0.7f, nullptr, nullptr, 1.0f, 1.0f, displayScale);
    }

private:
    SkinImageSet images;
    const double displayScale;
};

void PaintPanel (benchmark::State& state)
{
    const float zoom = (float) state.range (0) / 100.0f;
    const double displayScale = (double) state.range (1);
    const auto low = KnobPng (controlSize), high = KnobPng (controlSize * 2);

    juce::Component root, panel;
    root.setBounds (0, 0, columns * controlSize * 2, rows * controlSize * 2);
    panel.setBounds (0, 0, columns * controlSize, rows * controlSize);
    panel.setTransform (juce::AffineTransform::scale (zoom));
    root.addAndMakeVisible (panel);

    std::vector<std::unique_ptr<SkinnedControl>> controls;

    for (int i = 0; i < columns * rows; ++i)
    {
        controls.push_back (std::make_unique<SkinnedControl> (low, high, displayScale));
        controls.back()->setBounds ((i % columns) * controlSize, (i / columns) * controlSize, controlSize, controlSize);
        panel.addAndMakeVisible (*controls.back());
    }

    // The device pixels the panel covers on screen.
    const float pixelScale = zoom * (float) displayScale;
    juce::Image canvas (juce::Image::ARGB, (int) ((float) panel.getWidth() * pixelScale),
                        (int) ((float) panel.getHeight() * pixelScale), true);

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        panel.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (canvas.getPixelAt (1, 1));
    }

    state.SetItemsProcessed (state.iterations() * (juce::int64) controls.size());
}

// zoom in percent, display scale; like with like in one run
BENCHMARK (PaintPanel)->ArgNames ({ "zoom%", "displayScale" })
    ->Args ({ 100, 1 })->Args ({ 150, 1 })->Args ({ 100, 2 })->Args ({ 150, 2 })
    ->Unit (benchmark::kMicrosecond);
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceScope;
    return RunBenchmarks (argc, argv);
}
