// The demo engine's knobs and its slider, switch, button and toggle: what a control reports to its
// engine record sets a sound parameter, kept in its range, and the sound changes with it; the
// artwork in the demo data file loads by its skin names and draws.
#include <gtest/gtest.h>

#include "DemoArtwork.h"
#include "DemoEngineSound.h"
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
#include "gui/SkinImageSet.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace DemoEngineProbe;

namespace
{
// Turns a knob by setting its engine record, then reads the parameters back or plays a note and
// measures it. DemoEngineControls builds on this class and shares its note, loudness, pitch and
// skin helpers.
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
        // Zeroed first, so a Dispatch that fills nothing leaves null records and not stray
        // pointers. The values are a copy and have to be read again after a turn.
        KnobState state {};
        EXPECT_EQ (processor->GetCore()->module->Dispatch (nullptr, readKnobs, 0.0, 0, 0, 0, &state), 1);
        return state;
    }

    /** Reports a value the way the host reports a knob's edit. */
    void Turn (Knob knob, double value) { Knobs().controls[knob]->SetValue (value, false, true, false); }

    std::vector<float> PlayNote (int holdSamples, int totalSamples) { return DemoEngineSound::PlayNote (*processor, holdSamples, totalSamples); }

    /** The skin id a name has under a control type in the container's lookup; null when none. */
    juce::Uuid LookUpSkin (const char* name, const char* type)
    {
        juce::Uuid id;

        if (auto* container = processor->GetCore()->guiManager->GetContainer())
            container->LookupSkinId (id, name, type);

        return id;
    }

    static double Rms (const std::vector<float>& samples, int from, int to) { return DemoEngineSound::Rms (samples, from, to); }

    // Counts the steps from a negative sample to one at or above zero, one per cycle of a plain
    // wave, so the count over a second is the pitch in cycles a second. The samples -0.5, 0, 0.5,
    // -0.5, 0.5 give 2: a zero counts when it is reached and not again when it is left. Both ends
    // of the range have to lie within the samples.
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

    // The rows depend on their order. Values past an end of the range move to that end: 50 becomes
    // 200 and 1.0e9 becomes 20000. NaN and infinity keep the last good value, so infinity leaves
    // the release at the 2.0 of the row before and does not take it to the top.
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
        // Read anew for each row, because earlier rows have moved parameters away from their
        // defaults.
        const auto prior = Knobs();
        Turn (c.knob, c.sent);
        const auto after = Knobs();
        EXPECT_EQ (after.values[c.knob], c.expected);
        // The record must hold the corrected value too: after 50 is sent to the cutoff, both read
        // 200.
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
    // Lengths in samples: 48000 and 4800 at 48 kHz.
    const int second = rate, tenth = rate / 10;

    // The reference for the blocks below. They put their knob back before checking, so a failed
    // check does not carry over into the next block.
    const auto plain = PlayNote (second, second + tenth);

    {
        SCOPED_TRACE ("a slow attack is quiet at first");
        Turn (attackKnob, 2.0);
        const auto slow = PlayNote (second, second + tenth);
        Turn (attackKnob, knobs[attackKnob].def);
        // The window is the first 50 ms. A straight rise over 2 s would have reached just 0.025 of
        // its height by then.
        EXPECT_LT (Rms (slow, 0, tenth / 2), 0.2 * Rms (plain, 0, tenth / 2));
    }

    {
        SCOPED_TRACE ("a low cutoff takes most of the saw away");
        // Below the note's own 440 cycles, so the fundamental and its overtones all lie above the
        // cutoff.
        Turn (cutoffKnob, 200.0);
        const auto dark = PlayNote (second, second + tenth);
        Turn (cutoffKnob, knobs[cutoffKnob].max);
        // Measured from the first tenth on, to leave the attack out. The lower bound below keeps a
        // silent engine from passing as a dark sound.
        EXPECT_LT (Rms (dark, tenth, second), 0.6 * Rms (plain, tenth, second));
        EXPECT_GT (Rms (dark, tenth, second), 0.05 * Rms (plain, tenth, second));
    }

    {
        SCOPED_TRACE ("a semitone up plays 466 cycles a second instead of 440");
        // The knob counts in cents: 100 of them raise the pitch by a factor of 2^(1/12), and 440
        // times 1.0595 is about 466.2. The tolerance of 2 covers crossings at the ends of the
        // window.
        Turn (tuneKnob, 100.0);
        const auto sharp = PlayNote (second, second + tenth);
        Turn (tuneKnob, 0.0);
        EXPECT_NEAR (RisingZeroCrossings (plain, 0, second), 440, 2);
        EXPECT_NEAR (RisingZeroCrossings (sharp, 0, second), 466, 2);
    }

    {
        SCOPED_TRACE ("a long release still sounds after the note ends");
        Turn (releaseKnob, 4.0);
        // The note ends after one tenth and the last of four tenths is measured, 0.2 to 0.3 s into
        // the release. Over 4 s a straight fall would still stand above 0.92 there, while the
        // default release must be nearly done.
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

    const auto lookUp = [this] (const char* name, const char* type) { return LookUpSkin (name, type); };

    for (const auto& spec : knobs)
    {
        EXPECT_FALSE (lookUp (spec.skin, DemoArtwork::knobType).isNull()) << spec.name;

        if (spec.dialRing[0] != 0)
        {
            EXPECT_FALSE (lookUp (spec.dialRing, DemoArtwork::dialRingType).isNull()) << spec.name;
        }
    }

    EXPECT_TRUE (lookUp (DemoArtwork::dialRingSkin, DemoArtwork::knobType).isNull()) << "rings are no knob skins";

    // Wide colour bounds leave room for shading and soft edges. A pixel cannot pass as both
    // colours, as amber wants red above 180 and teal wants it below 130.
    const auto isAmber = [] (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 120 && c.getBlue() < 130; };
    const auto isTeal = [] (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 130; };
    // Declared ahead of the drawings made with it, so it outlives them.
    juce::Component owner;

    const auto render = [] (const KnobDrawing& drawing, int size, double proportion)
    {
        KnobDrawing::Frame frame;
        // Degrees to radians. The end gets a whole turn added, so that the sweep from the start
        // runs through the top, where the pointer stands at 0.5.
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
        // The centre is (36, 36). At 0.5 the pointer stands upright and covers (36, 14), 22 above
        // it. At 1.0 it has left there for (51, 51), 15 right and 15 down: 135 degrees clockwise
        // from the top.
        EXPECT_TRUE (isAmber (render (drawing, 72, 0.5).getPixelAt (36, 14)));
        EXPECT_FALSE (isAmber (render (drawing, 72, 1.0).getPixelAt (36, 14)));
        EXPECT_TRUE (isAmber (render (drawing, 72, 1.0).getPixelAt (51, 51)));
    }

    {
        SCOPED_TRACE ("the film strip has 31 frames and lights its track");
        ControlSkin skin;
        ASSERT_TRUE (skin.LoadFromResource (lookUp (DemoArtwork::filmStripKnobSkin, DemoArtwork::knobType)));
        // FindSection gives a negative index for a missing section. Frames count from state0, so a
        // present state30 and a missing state31 make the last frame number 30.
        EXPECT_GE (skin.FindSection ("state30"), 0);
        EXPECT_LT (skin.FindSection ("state31"), 0);
        KnobDrawing drawing (owner);
        drawing.LoadSkinImages (skin);
        EXPECT_TRUE (drawing.IsFilmStrip());
        // The pixel lies 23 right of the centre, on the track: dark at the bottom of the range,
        // lit at the top.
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
        // Unlit is not absent: the ring itself has to be drawn at this place in both skins.
        EXPECT_GT (left.getAlpha(), 200);
    }
}

namespace
{
// Adds the slider, switch, button and toggle to the knob helpers. Deriving from the knob fixture
// does not run its tests again.
class DemoEngineControls : public DemoEngineKnobs
{
protected:
    ControlState Controls()
    {
        ControlState state {};
        EXPECT_EQ (processor->GetCore()->module->Dispatch (nullptr, readControls, 0.0, 0, 0, 0, &state), 1);
        return state;
    }

    /** Reports a value the way the host reports a control's edit. */
    void Set (Control control, double value) { Controls().controls[control]->SetValue (value, false, true, false); }

    /** One block's left output, with a note (A4) starting at its first sample when asked. */
    std::vector<float> Block (bool noteOn)
    {
        // No note-off is sent, so a note stays held over later blocks until the panic button ends
        // it.
        juce::MidiBuffer midi;

        if (noteOn)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        processor->processBlock (buffer, midi);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
    }

    static const char* TypeOf (ControlKind kind)
    {
        // Without a default branch, compilers can warn when a kind is added but given no type
        // here. The return below serves values outside the named kinds.
        switch (kind)
        {
            case ControlKind::slider:        return DemoArtwork::verticalSliderType;
            case ControlKind::switchControl: return DemoArtwork::switchType;
            case ControlKind::button:        return DemoArtwork::buttonType;
            case ControlKind::toggle:        return DemoArtwork::toggleType;
        }

        return "";
    }
};
}

TEST_F (DemoEngineControls, EachRecordSetsItsParameterWithinTheRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    // The rows run in order, as an unusable number keeps the value before it. The switch rounds
    // 1.4 to 1 and limits 7 to 2; infinity after the row with -3 leaves 0 and not the top step.
    // The toggle rounds 0.3 down and 0.7 up, and NaN then keeps the 1.
    struct Case
    {
        Control control;
        double sent, expected;
    };

    // Stepped controls land on a whole step.
    const Case cases[] = {
        { levelSlider, 0.5, 0.5 }, { levelSlider, nan, 0.5 }, { levelSlider, -1.0, 0.0 }, { levelSlider, 3.0, 1.0 },
        { waveSwitch, 0.0, 0.0 }, { waveSwitch, 2.0, 2.0 }, { waveSwitch, 1.4, 1.0 }, { waveSwitch, 7.0, 2.0 },
        { waveSwitch, -3.0, 0.0 }, { waveSwitch, inf, 0.0 },
        { panicButton, 1.0, 1.0 }, { panicButton, 0.2, 0.0 }, { panicButton, 0.6, 1.0 }, { panicButton, 0.0, 0.0 },
        { octaveToggle, 1.0, 1.0 }, { octaveToggle, 0.3, 0.0 }, { octaveToggle, 0.7, 1.0 }, { octaveToggle, nan, 1.0 },
    };

    const auto before = Controls();

    for (int i = 0; i < numControls; ++i)
        EXPECT_EQ (before.values[i], controls[i].def) << controls[i].name;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (controls[c.control].name) + " " + juce::String (c.sent));
        const auto prior = Controls();
        Set (c.control, c.sent);
        const auto after = Controls();
        EXPECT_EQ (after.values[c.control], c.expected);
        EXPECT_EQ (after.controls[c.control]->GetValue(), c.expected);

        for (int other = 0; other < numControls; ++other)
        {
            if (other != c.control)
            {
                EXPECT_EQ (after.values[other], prior.values[other]) << "only its own parameter moves";
            }
        }
    }

    // The rows above have moved the slider, the switch, the button and the toggle, so a record
    // wired to a knob's parameter by mistake would show here.
    const auto knobState = Knobs();

    for (int i = 0; i < numKnobs; ++i)
        EXPECT_EQ (knobState.values[i], knobs[i].def) << knobs[i].name << " is no control's parameter";
}

TEST_F (DemoEngineControls, TheControlsChangeTheSound)
{
    const double prepared = TestSupport::ReadEngineCounters (*processor).lastSampleRate;
    const int rate = prepared > 0.0 ? (int) prepared : 48000;
    const int second = rate, tenth = rate / 10;

    const auto plain = PlayNote (second, second + tenth);
    const double plainRms = Rms (plain, tenth, second);

    {
        SCOPED_TRACE ("half the level is half the signal");
        Set (levelSlider, 0.5);
        const auto half = PlayNote (second, second + tenth);
        Set (levelSlider, 1.0);
        // The level has to act as a plain factor: the result may miss one half by no more than a
        // hundredth of the full signal.
        EXPECT_NEAR (Rms (half, tenth, second), 0.5 * plainRms, 0.01 * plainRms);
    }

    {
        // At one amplitude a square's RMS is sqrt 3 times a saw's, a sine's sqrt 1.5 times.
        SCOPED_TRACE ("the switch picks the wave");
        Set (waveSwitch, squareWave);
        const auto square = PlayNote (second, second + tenth);
        Set (waveSwitch, sineWave);
        const auto sine = PlayNote (second, second + tenth);
        Set (waveSwitch, sawWave);
        // For amplitude A the RMS is A for the square, A / sqrt 2 for the sine and A / sqrt 3 for
        // the saw, which gives ratios of about 1.732 and 1.225. The envelope is the same in the
        // three notes and cancels out.
        EXPECT_NEAR (Rms (square, tenth, second) / plainRms, std::sqrt (3.0), 0.1);
        EXPECT_NEAR (Rms (sine, tenth, second) / plainRms, std::sqrt (1.5), 0.1);
        EXPECT_NEAR (RisingZeroCrossings (sine, 0, second), 440, 2);
    }

    {
        SCOPED_TRACE ("an octave down plays 220 cycles a second");
        Set (octaveToggle, 1.0);
        const auto low = PlayNote (second, second + tenth);
        Set (octaveToggle, 0.0);
        EXPECT_NEAR (RisingZeroCrossings (low, 0, second), 220, 2);
    }

    {
        SCOPED_TRACE ("pushing the button silences the held note; letting go of it does not");
        const auto peak = [] (const std::vector<float>& block)
        {
            float most = 0.0f;

            for (const auto sample : block)
                most = std::max (most, std::abs (sample));

            return most;
        };

        // Starts the note and runs a second block, so it is sounding before the button is touched.
        Block (true);
        Block (false);
        Set (panicButton, 0.0);
        EXPECT_GT (peak (Block (false)), 0.01f) << "a release without a push";
        Set (panicButton, 1.0);
        // The block right after the push is left unchecked, which gives the voice time to stop;
        // the next one has to be exactly silent.
        Block (false);
        EXPECT_EQ (peak (Block (false)), 0.0f);
        // The button still stands at 1 here. A new note must sound, and setting 1 again is no step
        // from 0 to 1, so it may silence nothing.
        Block (true);
        Set (panicButton, 1.0);
        EXPECT_GT (peak (Block (false)), 0.01f) << "held down, it pushes no more";
        Set (panicButton, 0.0);
    }
}

TEST_F (DemoEngineControls, TheArtworkLoadsByItsSkinNamesAndDraws)
{
    for (const auto& spec : controls)
    {
        EXPECT_FALSE (LookUpSkin (spec.skin, TypeOf (spec.kind)).isNull()) << spec.name;
        EXPECT_TRUE (LookUpSkin (spec.skin, DemoArtwork::knobType).isNull()) << spec.name << " is no knob skin";
    }

    const auto isAmber = [] (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 120 && c.getBlue() < 130; };
    const auto isTeal = [] (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 130; };

    // A section's state as a picture of the size the panel gives the control.
    const auto render = [] (const ControlSkin& skin, const char* section, int state, int width, int height)
    {
        SkinImageSet set;
        // EXPECT and not ASSERT, because this lambda returns an image and ASSERT needs a void
        // function.
        EXPECT_TRUE (set.LoadFromSkin (skin, section)) << section;
        juce::Image canvas (juce::Image::ARGB, width, height, true);
        juce::Graphics g (canvas);
        const juce::Rectangle<int> area (0, 0, width, height);
        set.Draw (g, state, false, 0.0f, &area, nullptr, 1.0f, 1.0f, 1.0);
        return canvas;
    };

    // Hands the result back so that the caller can stop its own test with ASSERT before it draws
    // from a skin that failed to load.
    const auto load = [this] (ControlSkin& skin, Control control)
    {
        return skin.LoadFromResource (LookUpSkin (controls[control].skin, TypeOf (controls[control].kind)));
    };

    {
        SCOPED_TRACE ("the slider: a plain track, a lit one and a handle a fifth of its length");
        const auto& spec = controls[levelSlider];
        ControlSkin skin;
        ASSERT_TRUE (load (skin, levelSlider));
        EXPECT_LT (skin.FindSection ("state0"), 0) << "no film strip";
        EXPECT_FALSE (isAmber (render (skin, "slider-track-back", SkinImageSet::normal, spec.width, spec.height).getPixelAt (12, 60)));
        EXPECT_TRUE (isAmber (render (skin, "slider-track-filled", SkinImageSet::normal, spec.width, spec.height).getPixelAt (12, 60)));

        SkinImageSet track, handle;
        ASSERT_TRUE (track.LoadFromSkin (skin, "slider-track-back"));
        ASSERT_TRUE (handle.LoadFromSkin (skin, "slider-handle"));
        // Multiplied and not divided, to stay exact in whole pixels: a handle 48 high goes with a
        // track of 240.
        EXPECT_EQ (handle.GetHighQualitySize().getHeight() * 5, track.GetHighQualitySize().getHeight());
        EXPECT_NE (render (skin, "slider-handle", SkinImageSet::hover, 24, 24).getPixelAt (12, 6),
                   render (skin, "slider-handle", SkinImageSet::normal, 24, 24).getPixelAt (12, 6)) << "it lights up under the mouse";
    }

    {
        SCOPED_TRACE ("the switch: three positions, each lighting its own cell");
        const auto& spec = controls[waveSwitch];
        ControlSkin skin;
        ASSERT_TRUE (load (skin, waveSwitch));
        EXPECT_LT (skin.FindSection ("state3"), 0);

        for (int position = 0; position < 3; ++position)
        {
            // The temporary string lives until the end of the whole statement, so the raw pointer
            // stays valid during the render.
            const auto image = render (skin, ("state" + juce::String (position)).toRawUTF8(), SkinImageSet::normal, spec.width, spec.height);

            for (int cell = 0; cell < 3; ++cell)
            {
                // The corners are read at x 6, 46 and 86, 40 apart. Position 1 has to give dark,
                // lit, dark.
                const auto corner = image.getPixelAt (cell * 40 + 6, 6);
                EXPECT_EQ (corner.getBrightness() > 0.2f, cell == position) << "position " << position << ", cell " << cell;
            }
        }
    }

    {
        SCOPED_TRACE ("the button: pushed looks other than normal and hover");
        const auto& spec = controls[panicButton];
        ControlSkin skin;
        ASSERT_TRUE (load (skin, panicButton));
        const auto at = [&] (int state) { return render (skin, "button", state, spec.width, spec.height).getPixelAt (44, 6); };
        EXPECT_NE (at (SkinImageSet::normal), at (SkinImageSet::hover));
        EXPECT_NE (at (SkinImageSet::normal), at (SkinImageSet::pushed));
    }

    {
        SCOPED_TRACE ("the toggle: its lamp is dark while off and lit while on");
        const auto& spec = controls[octaveToggle];
        ControlSkin skin;
        ASSERT_TRUE (load (skin, octaveToggle));

        // The lamp follows the section, button for off and buttonDown for on, and the mouse state
        // must not change what it tells.
        for (const int state : { SkinImageSet::normal, SkinImageSet::hover, SkinImageSet::pushed })
        {
            EXPECT_FALSE (isTeal (render (skin, "button", state, spec.width, spec.height).getPixelAt (11, 16))) << state;
            EXPECT_TRUE (isTeal (render (skin, "buttonDown", state, spec.width, spec.height).getPixelAt (11, 16))) << state;
        }
    }
}
