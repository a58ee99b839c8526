// The sound view: its waveform thumbnail and cache key, the click that moves the play position,
// and its drawing.
#include <gtest/gtest.h>

#include "ControlFixture.h"
#include "DamagedFlac.h"
#include "DamagedSounds.h"
#include "SoundTestData.h"
#include "TestSupport.h"
#include "controls/KxSoundManager.h"
#include "controls/KxSoundView.h"

using ControlTest::ControlFixture;
using ControlTest::MouseAt;

namespace
{
// Gives each test a folder of its own and drives the view both ways: through Host() by id, as a
// sound, and directly through the component pointer. The id that MakeView hands out is what the
// loading helper needs.
class SoundViewTest : public ControlFixture
{
protected:
    SoundViewTest()
    {
        // createTempFile only picks an unused name; nothing exists on disk until the directory is
        // created.
        folder = juce::File::createTempFile ("views");
        folder.createDirectory();
    }

    ~SoundViewTest() override { folder.deleteRecursively(); }

    KxSoundView* MakeView (bool clickable, int resolutionMs, int& id)
    {
        id = Host().CreateSoundView (&Record ("view"), clickable, resolutionMs);
        auto* view = Find<KxSoundView> (id);

        // At 200 pixels wide, one pixel is 0.5 % of the sound, which the expected positions in the
        // tests rely on. The result is null if no view has the id.
        if (view != nullptr)
            view->setBounds (0, 0, 200, 40);

        return view;
    }

    // Calls that keep the default name write to the same path in the folder. Tests that compare or
    // cache several waveforms pass their own names.
    bool LoadFile (int id, double rate, int channels, int samples, const char* name = "sound.wav")
    {
        const auto file = SoundTestData::WriteWavFile (folder.getChildFile (name), rate, channels, samples);
        return Host().LoadSoundFile (id, file.getFullPathName().toRawUTF8());
    }

    static void Click (KxSoundView& view, int x)
    {
        // Calls the handler directly, so hit testing and the click interception flags play no
        // part; those have their own test.
        const juce::Point<float> at ((float) x, 10.0f);
        view.mouseDown (MouseAt (view, at, juce::ModifierKeys::leftButtonModifier, at));
    }

    static juce::Image Snapshot (KxSoundView& view)
    {
        return view.createComponentSnapshot (view.getLocalBounds(), false);
    }

    static int SavedSamplesPerPoint (juce::AudioThumbnail& thumbnail)
    {
        juce::MemoryOutputStream out;
        thumbnail.saveTo (out);
        // Reads the value out of the saved form: a four-byte tag comes first, then the samples per
        // point as a little-endian integer.
        return (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (out.getData()) + 4);
    }

    juce::File folder;
};
}

TEST_F (SoundViewTest, AClickMovesThePlayPositionAcrossTheWaveform)
{
    int id = 0;
    auto* view = MakeView (true, 10, id);
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (LoadFile (id, 44100.0, 2, 44100));   // host at 48000: 48000 output samples
    ASSERT_NE (view->GetThumbnail(), nullptr);

    struct Case
    {
        int x;
        int position;
    };

    // Position is x / 200 of 48000: 6 gives 3 %, or 1440. The start zone is 2.5 % of 200, or 5
    // pixels, so 4 gives 0 instead of 960.
    const Case cases[] = {
        { 100, 24000 },   // the middle
        { 4, 0 },         // inside the first 2.5 %: the start
        { 6, 1440 },      // just past it
        { 150, 36000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        Click (*view, c.x);
        EXPECT_EQ (Host().GetSoundPosition (id), c.position);
        EXPECT_EQ (view->PlayedWidth(), c.x < 5 ? 0 : c.x);
        EXPECT_FALSE (Host().IsSoundPlaying (id)) << "a click does not start the sound";
    }

    // Without resampling, positions count source samples and the host rate drops out: 100 / 200 of
    // 44100 is 22050.
    Host().SetSoundResampling (id, false);
    Click (*view, 100);
    EXPECT_EQ (Host().GetSoundPosition (id), 22050) << "the source moves to its middle sample";
    EXPECT_TRUE (records.back().journal.Of ("MouseDown").empty()) << "the click is the view's own";
}

TEST_F (SoundViewTest, WithoutASoundOrWidthClicksChangeNothing)
{
    int id = 0;
    auto* view = MakeView (true, 10, id);
    Click (*view, 100);   // no thumbnail
    EXPECT_EQ (Host().GetSoundPosition (id), 0);

    ASSERT_TRUE (LoadFile (id, 48000.0, 1, 4800));
    // A position other than 0, so that a click wrongly taken as a jump to the start would be
    // noticed. With no width there is no fraction x / width to work out, and the click must be
    // ignored.
    ASSERT_TRUE (Host().SetSoundPosition (id, 1000));
    view->setSize (0, 40);
    Click (*view, 0);
    EXPECT_EQ (Host().GetSoundPosition (id), 1000);
    EXPECT_EQ (view->PlayedWidth(), 0);
}

TEST_F (SoundViewTest, AViewThatIsNotClickableTakesNoClicks)
{
    int id = 0;
    auto* clickable = MakeView (true, 10, id);
    int otherId = 0;
    auto* passive = MakeView (false, 10, otherId);
    bool self = false, children = false;

    clickable->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    // self is still true from the first call, so false here shows that the passive view really
    // reported it.
    passive->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST_F (SoundViewTest, SamplesPerThumbnailPoint)
{
    struct Case
    {
        int resolutionMs;
        double rate;
        int samplesPerPoint;
    };

    // Samples per point are the resolution times the rate over 1000: 10 * 44100 / 1000 = 441, and
    // 1 * 22050 / 1000 = 22.05 becomes 22. Zero and negative resolutions end at the lower limit of
    // 1.
    const Case cases[] = {
        { 10, 44100.0, 441 },
        { 10, 48000.0, 480 },
        { 1, 22050.0, 22 },
        { 0, 44100.0, 1 },      // at least one
        { -5, 44100.0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.resolutionMs) + " ms at " + juce::String (c.rate));
        int id = 0;
        auto* view = MakeView (true, c.resolutionMs, id);
        // Resolution and rate are both in the name, so each case has its own file and cannot meet
        // a waveform cached for another.
        const auto name = "points" + juce::String (c.resolutionMs) + "-" + juce::String ((int) c.rate) + ".wav";
        ASSERT_TRUE (LoadFile (id, c.rate, 1, 4410, name.toRawUTF8()));
        ASSERT_NE (view->GetThumbnail(), nullptr);
        EXPECT_EQ (SavedSamplesPerPoint (*view->GetThumbnail()), c.samplesPerPoint);
    }
}

TEST_F (SoundViewTest, TheSameFileTakesItsWaveformFromTheCache)
{
    int id = 0;
    auto* view = MakeView (true, 10, id);
    ASSERT_TRUE (LoadFile (id, 44100.0, 1, 44100, "cached.wav"));
    const auto key = view->GetThumbnailKey();
    // The first reading has to finish before the reload, or there would be no complete waveform
    // for the cache to supply.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return view->GetThumbnail()->isFullyLoaded(); }));

    // The same file, not written again: a new modification time would make it another key.
    ASSERT_TRUE (Host().LoadSoundFile (id, folder.getChildFile ("cached.wav").getFullPathName().toRawUTF8()));
    EXPECT_EQ (view->GetThumbnailKey(), key);
    // No messages are pumped between the load and this check, so a background reading is given no
    // time to finish.
    EXPECT_TRUE (view->GetThumbnail()->isFullyLoaded()) << "taken from the cache, not read again";

    // Bytes are keyed by what they hold.
    const auto a = SoundTestData::MakeWav (48000.0, 1, 1000);
    // Same format, one sample longer. The lengths differ by about 0.00002 s, well above the 1e-9
    // tolerance below, so a picture of the wrong bytes would fail there too.
    const auto b = SoundTestData::MakeWav (48000.0, 1, 1001);
    ASSERT_TRUE (Host().LoadSoundData (id, a.getData(), (int) a.getSize()));
    const auto keyA = view->GetThumbnailKey();
    ASSERT_TRUE (Host().LoadSoundData (id, b.getData(), (int) b.getSize()));
    EXPECT_NE (view->GetThumbnailKey(), keyA);
    ASSERT_TRUE (Host().LoadSoundData (id, a.getData(), (int) a.getSize()));
    EXPECT_EQ (view->GetThumbnailKey(), keyA);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return view->GetThumbnail()->isFullyLoaded(); }));
    EXPECT_NEAR (view->GetThumbnail()->getTotalLength(), 1000.0 / 48000.0, 1e-9);

    // A failed load keeps the picture.
    auto* before = view->GetThumbnail();
    const char junk[] = "junk";
    EXPECT_FALSE (Host().LoadSoundData (id, junk, 4));
    EXPECT_EQ (view->GetThumbnail(), before);
}

TEST_F (SoundViewTest, ThumbnailsHoldWhatTheSoundHolds)
{
    // From the decoded samples: a WAV claiming 4 GB gives a picture of the 32 samples it holds,
    // and a damaged FLAC stream is never read by another decoder.
    Host().sampleRate = 48000.0;
    int id = 0;
    // At 48000 a 1 ms point covers 48 samples, more than the 32 of the shortest picture described
    // above. The length must still be exact, 32 / 48000 s, and not rounded up to a whole point.
    auto* view = MakeView (true, 1, id);

    for (const auto& c : SoundTestData::DamagedSounds())
    {
        if (! c.loads)
            continue;

        SCOPED_TRACE (c.what);
        ASSERT_TRUE (Host().LoadSoundData (id, c.bytes.getData(), (int) c.bytes.getSize()));
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return view->GetThumbnail()->isFullyLoaded(); }));
        EXPECT_NEAR (view->GetThumbnail()->getTotalLength(), c.length / 48000.0, 1e-9);
    }

    // Either outcome of the load is accepted. If it succeeds, the picture must be completed and
    // drawing it must work.
    if (Host().LoadSoundData (id, SoundTestData::damagedFlac, (int) sizeof (SoundTestData::damagedFlac)))
    {
        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return view->GetThumbnail()->isFullyLoaded(); }));
        Snapshot (*view);
    }
}

TEST_F (SoundViewTest, DrawsTheWaveformThePlayedPartAndTheBackground)
{
    int id = 0;
    auto* view = MakeView (true, 1, id);
    const juce::Colour background (0xff102030), wave (0xff00ff00), played (0xffff0000);

    // The triples are played part, wave, background and fourth colour. They carry no alpha, and
    // the fourth reads back as opaque.
    Host().SetSoundViewColours (id, 255, 0, 0, 0, 255, 0, 0x10, 0x20, 0x30, 1, 2, 3);
    EXPECT_EQ (view->GetFourthColour(), 0xff010203u);
    EXPECT_EQ (Snapshot (*view).getPixelAt (100, 20), background) << "without a sound: the background only";

    // A full-scale square wave fills the height; sample arrays are summarised at once.
    std::vector<float> left (4800);

    // The sign flips every 10 samples, so a full swing takes 20. Each pixel covers 4800 / 200 = 24
    // samples and each 1 ms point 48, so every column reaches both +0.9 and -0.9.
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = (i / 10) % 2 == 0 ? 0.9f : -0.9f;

    ASSERT_TRUE (Host().LoadSoundSamples (id, left.data(), nullptr, 4800, 48000));
    // Half of 4800, so the played part ends at x = 100: 50 lies inside it and 150 outside.
    ASSERT_TRUE (Host().SetSoundPosition (id, 2400));

    auto image = Snapshot (*view);
    EXPECT_EQ (image.getPixelAt (50, 20), played);
    EXPECT_EQ (image.getPixelAt (150, 20), wave);
    EXPECT_EQ (image.getPixelAt (150, 0), background) << "0.9 leaves the top row free";

    // The single setters take alpha as the last argument, unlike the combined call: 9, 9, 9, 128
    // reads back as 0x80090909.
    Host().SetSoundViewWaveColour (id, 0, 0, 255, 255);
    Host().SetSoundViewBackgroundColour (id, 0, 0, 0, 255);
    Host().SetSoundViewPlayedColour (id, 255, 255, 255, 255);
    Host().SetSoundViewFourthColour (id, 9, 9, 9, 128);
    EXPECT_EQ (view->GetFourthColour(), 0x80090909u);
    // A snapshot is a fixed image, so the new colours show only in one taken after the setters.
    image = Snapshot (*view);
    EXPECT_EQ (image.getPixelAt (150, 20), juce::Colour (0xff0000ff));
    EXPECT_EQ (image.getPixelAt (50, 20), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (150, 0), juce::Colours::black);
}

TEST_F (SoundViewTest, PlayAndTheTimerTrackThePlayingFlag)
{
    int id = 0;
    auto* view = MakeView (true, 10, id);
    ASSERT_TRUE (LoadFile (id, 48000.0, 1, 4800));

    Host().PlaySound (id, false);
    EXPECT_TRUE (view->HasPlayingFlag());
    Host().StopSound (id);
    EXPECT_FALSE (view->HasPlayingFlag());
    // Exactly two entries after one load, one play and one stop, so an extra or lost one fails.
    EXPECT_EQ (records.back().journal.Of ("Dispatch").size(), 2u);
}
