// The demo engine's knobs: what a knob reports to its engine record sets a sound parameter, kept
// in its range, and the sound changes with it; the knob artwork in the demo data file loads by
// its skin names and draws.
#include <gtest/gtest.h>

#include "DemoArtwork.h"
#include "KxHost.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "TestSupport.h"
#include "controls/KnobDrawing.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/PluginPropertiesFile.h"
#include "gui/ControlSkin.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace DemoEngineProbe;

namespace
{
class DemoEngineKnobs : public TestSupport::EngineTest
{
protected:
    // Every engine start is counted in the shared plug-in properties; leave no count behind. The
    // file's place is known only while the instance exists.
    void TearDown() override
    {
        PluginPropertiesFile::GetDefaultPath().deleteFile();
        EngineTest::TearDown();
    }

    KnobState Knobs()
    {
        KnobState state {};
        EXPECT_EQ (processor->GetCore()->module->Dispatch (nullptr, readKnobs, 0.0, 0, 0, 0, &state), 1);
        return state;
    }

    /** Reports a value the way the host reports a knob's edit. */
    void Turn (Knob knob, double value) { Knobs().controls[knob]->SetValue (value, false, true, false); }

    /** The left output of a note (A4) held for holdSamples, then released, from silence. */
    std::vector<float> PlayNote (int holdSamples, int totalSamples)
    {
        processor->GetCore()->module->Dispatch (nullptr, KxModuleOpcode::Panic, 0.0, 0, 0, 0, nullptr);
        std::vector<float> out;
        constexpr int blockSize = 512;

        for (int start = 0; start < totalSamples; start += blockSize)
        {
            juce::MidiBuffer midi;

            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

            if (holdSamples >= start && holdSamples < start + blockSize)
                midi.addEvent (juce::MidiMessage::noteOff (1, 69), holdSamples - start);

            juce::AudioBuffer<float> buffer (2, blockSize);
            buffer.clear();
            processor->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        return out;
    }

    static double Rms (const std::vector<float>& samples, int from, int to)
    {
        double sum = 0.0;

        for (int i = from; i < to; ++i)
            sum += (double) samples[(size_t) i] * samples[(size_t) i];

        return std::sqrt (sum / (to - from));
    }

    static int RisingZeroCrossings (const std::vector<float>& samples, int from, int to)
    {
        int count = 0;

        for (int i = from + 1; i < to; ++i)
            count += samples[(size_t) i - 1] < 0.0f && samples[(size_t) i] >= 0.0f ? 1 : 0;

        return count;
    }
};
}

TEST_F (DemoEngineKnobs, EachRecordSetsItsParameterWithinTheRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        Knob knob;
        double sent, expected;
    };

    const Case cases[] = {
        { cutoffKnob, 1000.0, 1000.0 }, { cutoffKnob, 50.0, 200.0 }, { cutoffKnob, 1.0e9, 20000.0 },
        { tuneKnob, -30.0, -30.0 }, { tuneKnob, nan, -30.0 }, { tuneKnob, 500.0, 100.0 },
        { attackKnob, 0.5, 0.5 }, { attackKnob, -1.0, 0.001 },
        { releaseKnob, 2.0, 2.0 }, { releaseKnob, inf, 2.0 },
    };

    const auto before = Knobs();

    for (int i = 0; i < numKnobs; ++i)
        EXPECT_EQ (before.values[i], knobs[i].def) << knobs[i].name;

    // In order: a value that is not a number keeps the one before it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (knobs[c.knob].name) + " " + juce::String (c.sent));
        const auto prior = Knobs();
        Turn (c.knob, c.sent);
        const auto after = Knobs();
        EXPECT_EQ (after.values[c.knob], c.expected);
        EXPECT_EQ (after.controls[c.knob]->GetValue(), c.expected);

        for (int other = 0; other < numKnobs; ++other)
        {
            if (other != c.knob)
            {
                EXPECT_EQ (after.values[other], prior.values[other]) << "only its own parameter moves";
            }
        }
    }
}

TEST_F (DemoEngineKnobs, TheKnobsChangeTheSound)
{
    // The engine runs at the host's rate, 48 kHz until a preparation says otherwise.
    const double prepared = TestSupport::ReadEngineCounters (*processor).lastSampleRate;
    const int rate = prepared > 0.0 ? (int) prepared : 48000;
    const int second = rate, tenth = rate / 10;

    const auto plain = PlayNote (second, second + tenth);

    {
        SCOPED_TRACE ("a slow attack is quiet at first");
        Turn (attackKnob, 2.0);
        const auto slow = PlayNote (second, second + tenth);
        Turn (attackKnob, knobs[attackKnob].def);
        EXPECT_LT (Rms (slow, 0, tenth / 2), 0.2 * Rms (plain, 0, tenth / 2));
    }

    {
        SCOPED_TRACE ("a low cutoff takes most of the saw away");
        Turn (cutoffKnob, 200.0);
        const auto dark = PlayNote (second, second + tenth);
        Turn (cutoffKnob, knobs[cutoffKnob].max);
        EXPECT_LT (Rms (dark, tenth, second), 0.6 * Rms (plain, tenth, second));
        EXPECT_GT (Rms (dark, tenth, second), 0.05 * Rms (plain, tenth, second));
    }

    {
        SCOPED_TRACE ("a semitone up plays 466 cycles a second instead of 440");
        Turn (tuneKnob, 100.0);
        const auto sharp = PlayNote (second, second + tenth);
        Turn (tuneKnob, 0.0);
        EXPECT_NEAR (RisingZeroCrossings (plain, 0, second), 440, 2);
        EXPECT_NEAR (RisingZeroCrossings (sharp, 0, second), 466, 2);
    }

    {
        SCOPED_TRACE ("a long release still sounds after the note ends");
        Turn (releaseKnob, 4.0);
        const auto tail = PlayNote (tenth, 4 * tenth);
        Turn (releaseKnob, knobs[releaseKnob].def);
        const auto plainTail = PlayNote (tenth, 4 * tenth);
        EXPECT_GT (Rms (tail, 3 * tenth, 4 * tenth), 0.5 * Rms (tail, 0, tenth));
        EXPECT_LT (Rms (plainTail, 3 * tenth, 4 * tenth), 0.05 * Rms (plainTail, 0, tenth));
    }
}

TEST_F (DemoEngineKnobs, TheArtworkLoadsByItsSkinNamesAndDraws)
{
    auto* container = processor->GetCore()->guiManager->GetContainer();
    ASSERT_NE (container, nullptr);

    const auto lookUp = [container] (const char* name, const char* type)
    {
        juce::Uuid id;
        container->LookupSkinId (id, name, type);
        return id;
    };

    for (const auto& spec : knobs)
    {
        EXPECT_FALSE (lookUp (spec.skin, DemoArtwork::knobType).isNull()) << spec.name;

        if (spec.dialRing[0] != 0)
        {
            EXPECT_FALSE (lookUp (spec.dialRing, DemoArtwork::dialRingType).isNull()) << spec.name;
        }
    }

    EXPECT_TRUE (lookUp (DemoArtwork::dialRingSkin, DemoArtwork::knobType).isNull()) << "rings are no knob skins";

    const auto isAmber = [] (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 120 && c.getBlue() < 130; };
    const auto isTeal = [] (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 130; };
    juce::Component owner;

    const auto render = [] (const KnobDrawing& drawing, int size, double proportion)
    {
        KnobDrawing::Frame frame;
        frame.startAngle = knobStartDegrees * juce::MathConstants<float>::pi / 180.0f;
        frame.endAngle = (knobEndDegrees + 360.0f) * juce::MathConstants<float>::pi / 180.0f;
        frame.proportion = frame.normalisedValue = proportion;
        juce::Image canvas (juce::Image::ARGB, size, size, true);
        juce::Graphics g (canvas);
        drawing.Draw (g, { 0, 0, size, size }, frame);
        return canvas;
    };

    {
        SCOPED_TRACE ("the layered knob's pointer turns");
        ControlSkin skin;
        ASSERT_TRUE (skin.LoadFromResource (lookUp (DemoArtwork::layeredKnobSkin, DemoArtwork::knobType)));
        KnobDrawing drawing (owner);
        drawing.LoadSkinImages (skin);
        EXPECT_FALSE (drawing.IsFilmStrip());
        EXPECT_TRUE (isAmber (render (drawing, 72, 0.5).getPixelAt (36, 14)));
        EXPECT_FALSE (isAmber (render (drawing, 72, 1.0).getPixelAt (36, 14)));
        EXPECT_TRUE (isAmber (render (drawing, 72, 1.0).getPixelAt (51, 51)));
    }

    {
        SCOPED_TRACE ("the film strip has 31 frames and lights its track");
        ControlSkin skin;
        ASSERT_TRUE (skin.LoadFromResource (lookUp (DemoArtwork::filmStripKnobSkin, DemoArtwork::knobType)));
        EXPECT_GE (skin.FindSection ("state30"), 0);
        EXPECT_LT (skin.FindSection ("state31"), 0);
        KnobDrawing drawing (owner);
        drawing.LoadSkinImages (skin);
        EXPECT_TRUE (drawing.IsFilmStrip());
        EXPECT_FALSE (isTeal (render (drawing, 64, 0.0).getPixelAt (55, 32)));
        EXPECT_TRUE (isTeal (render (drawing, 64, 1.0).getPixelAt (55, 32)));
    }

    for (const bool centre : { false, true })
    {
        SCOPED_TRACE (centre ? "the centre ring" : "the ring");
        KnobDrawing drawing (owner);
        ASSERT_TRUE (drawing.LoadDialRing (lookUp (centre ? DemoArtwork::centreDialRingSkin : DemoArtwork::dialRingSkin,
                                                   DemoArtwork::dialRingType)));
        EXPECT_EQ (drawing.panLike, centre);
        EXPECT_EQ (drawing.GetDialSize(), 10.0f);

        // Left of the knob: lit from the start at the top of the range, never from the centre.
        const auto left = render (drawing, 72, 1.0).getPixelAt (3, 36);
        EXPECT_EQ (isAmber (left), ! centre) << left.toString();
        EXPECT_GT (left.getAlpha(), 200);
    }
}
