// The cable layer with 3D cables and shadows: a full repaint of N cables through the layer's
// component paint (the buffered image from the drawer's direct-draw limit on, the stored
// outlines drawn straight below it), a frame after one cable's sag moved, the same frames
// drawn the straightforward way (every stroke outline rebuilt each frame), an idle sag tick and
// the layer's share of one mouse move, with "Move Cables Away" on and off.
#include <memory>
#include <vector>

#include "BenchmarkMain.h"
#include "controls/Cable.h"
#include "controls/CableDrawing.h"
#include "controls/CableMgr.h"
#include "controls/KxJack.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int panelWidth = 800, panelHeight = 600, jackSize = 32;

/** A panel with a cable layer and n cables between jacks spread over it. */
struct Patch
{
    explicit Patch (int n)
    {
        root.setBounds (0, 0, panelWidth, panelHeight);
        mgr = std::make_unique<CableMgr> (nullptr);
        root.addAndMakeVisible (*mgr);
        mgr->setBounds (root.getLocalBounds());

        auto& s = mgr->GetCableSettings();
        s.threeD = true;
        s.shadows = true;
        juce::Random random (4711);

        for (int i = 0; i < n; ++i)
        {
            auto& out = MakeJack (1, random);
            auto& in = MakeJack (0, random);
            mgr->ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
        }
    }

    ~Patch()
    {
        mgr->RemoveAllCables();
        jacks.clear();
    }

    KxJack& MakeJack (int type, juce::Random& random)
    {
        auto* jack = jacks.emplace_back (std::make_unique<KxJack> (nullptr, type)).get();
        root.addAndMakeVisible (*jack);
        jack->setBounds (random.nextInt (panelWidth - jackSize), random.nextInt (panelHeight - jackSize), jackSize, jackSize);
        mgr->AddJack (jack);
        return *jack;
    }

    juce::Component root;
    std::unique_ptr<CableMgr> mgr;
    std::vector<std::unique_ptr<KxJack>> jacks;
    juce::Image frame { juce::Image::ARGB, panelWidth, panelHeight, true };
};

/** A whole frame of the layer as the panel paints it: the drawers through their component
    paint, so the cable drawer blits its buffered image (or, below its limit, draws directly). */
void DrawFrame (Patch& patch)
{
    juce::Graphics g (patch.frame);
    patch.mgr->paintEntireComponent (g, false);
}

void LayerRepaint (benchmark::State& state)
{
    Patch patch ((int) state.range (0));
    DrawFrame (patch);

    for (auto _ : state)
        DrawFrame (patch);

    state.SetItemsProcessed (state.iterations() * state.range (0));
}

/** One sag tick in which one cable's curve moves, then the frame: the buffered image redraws
    that cable's area and is blitted. Each time a curve settles, the next cable's jack moves (not
    timed) so that its sag animates in the ticks that follow. */
void LayerRepaintAfterChange (benchmark::State& state)
{
    Patch patch ((int) state.range (0));
    DrawFrame (patch);
    int next = 0, offset = 20;
    Cable* moving = nullptr;

    for (auto _ : state)
    {
        if (moving == nullptr || moving->GetControlPoint() == moving->GetTargetControl())
        {
            state.PauseTiming();
            moving = patch.mgr->GetCable (next);
            next = (next + 1) % patch.mgr->GetNumCables();
            offset = -offset;
            auto* jack = moving->GetJackA();
            jack->setTopLeftPosition (jack->getPosition().translated (offset, offset));
            moving->UpdatePath (true, false);
            DrawFrame (patch);
            state.ResumeTiming();
        }

        patch.mgr->timerCallback (CableMgr::sagTimer);
        DrawFrame (patch);
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}

/** The same cables drawn as a plain implementation would: each stroke built from the curve in
    every frame. */
void StraightforwardRepaint (benchmark::State& state)
{
    Patch patch ((int) state.range (0));
    const float opacity = patch.mgr->GetTransparency();
    const auto alpha = (juce::uint8) juce::roundToInt (opacity * 255.0f);
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::mitered;

    for (auto _ : state)
    {
        juce::Graphics g (patch.frame);

        for (int i = 0; i < patch.mgr->GetNumCables(); ++i)
        {
            const auto* cable = patch.mgr->GetCable (i);
            const float w = cable->GetWidth();
            juce::Path path;
            path.startNewSubPath (cable->GetPointA());
            path.quadraticTo (cable->GetControlPoint(), cable->GetPointB());
            const float length = path.getLength ({}, Cable::flatness);

            juce::Path shadow (path);
            shadow.applyTransform (juce::AffineTransform::translation (Cable::shadowOffset, Cable::shadowOffset));
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (opacity * 0.15f * 255.0f)));
            g.strokePath (shadow, juce::PathStrokeType (w, joint, juce::PathStrokeType::butt));

            juce::Path rim;
            rim.startNewSubPath (path.getPointAlongPath (3.0f, {}, Cable::flatness));
            rim.quadraticTo (cable->GetControlPoint(), path.getPointAlongPath (juce::jmax (0.0f, length - 3.0f), {}, Cable::flatness));
            g.setColour (cable->GetBaseColour().withMultipliedBrightness (0.71428573f).withAlpha (alpha));
            g.strokePath (rim, juce::PathStrokeType (w, joint, juce::PathStrokeType::butt));

            g.setColour (cable->GetDisplayColour().withAlpha (alpha));
            g.strokePath (path, juce::PathStrokeType (Cable::CoreWidth (w, true), joint, juce::PathStrokeType::butt));
        }
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}

void IdleSagTick (benchmark::State& state)
{
    Patch patch ((int) state.range (0));

    // Let every curve settle first: afterwards a tick finds nothing to move.
    for (int i = 0; i < 200; ++i)
        patch.mgr->timerCallback (CableMgr::sagTimer);

    const auto builds = [&patch]
    {
        int sum = 0;

        for (int i = 0; i < patch.mgr->GetNumCables(); ++i)
            sum += patch.mgr->GetCable (i)->GetPathBuildCount();

        return sum;
    };

    const int before = builds();

    for (auto _ : state)
        patch.mgr->timerCallback (CableMgr::sagTimer);

    // Must stay 0: a resting cable builds no curve.
    state.counters["pathBuilds"] = builds() - before;
}

void MouseMove (benchmark::State& state)
{
    Patch patch (200);
    patch.mgr->GetCableSettings().movesAway = state.range (0) != 0;
    juce::Random random (99);
    std::vector<juce::MouseEvent> events;

    for (int i = 0; i < 256; ++i)
    {
        const juce::Point<float> at ((float) random.nextInt (panelWidth), (float) random.nextInt (panelHeight));
        const auto now = juce::Time::getCurrentTime();
        events.emplace_back (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &patch.root, &patch.root, now, at, now, 0, false);
    }

    size_t next = 0;

    for (auto _ : state)
    {
        patch.mgr->HandleMouseMove (events[next]);
        next = (next + 1) % events.size();
    }
}
}

BENCHMARK (LayerRepaint)->Arg (10)->Arg (50)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (LayerRepaintAfterChange)->Arg (10)->Arg (50)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (StraightforwardRepaint)->Arg (10)->Arg (50)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (IdleSagTick)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (MouseMove)->ArgName ("moveAway")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    return RunBenchmarks (argc, argv);
}
