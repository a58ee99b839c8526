// The engine's sample player through its host operations: conversions between the sound's rate
// and the host's, block counts, looping, play and stop messages, and the render path's heap use.
#include <gtest/gtest.h>

#include "ControlFixture.h"
#include "DamagedFlac.h"
#include "DamagedSounds.h"
#include "SoundTestData.h"
#include "TestSupport.h"
#include "controls/FlacDecoder.h"
#include "controls/KxSound.h"
#include "controls/KxSoundManager.h"

using ControlTest::ControlFixture;

namespace
{
/** Counts the action messages a sound broadcasts. */
class MessageCounter : public juce::ActionListener
{
public:
    // JUCE delivers action messages through the message queue, so the list fills only while a test
    // pumps messages, not at the moment a sound plays or stops.
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    int Count (const juce::String& message) const
    {
        int count = 0;

        for (auto& m : messages)
            count += m == message ? 1 : 0;

        return count;
    }
    juce::StringArray messages;
};

// Sounds are driven through Host() by id, as the engine does it, and the helpers cover the three
// things that the tests look at: the returned sample counts, the codes sent to the engine record,
// and the KxSound itself for what the host does not answer.
class SoundTest : public ControlFixture
{
protected:
    int MakeSound() { return Host().CreateSound (&Record ("sound")); }

    // Looked up anew on each call, so it also tells whether a sound still exists: the result is
    // null once the sound has been deleted.
    KxSound* Sound (int id) { return Find<KxSound> (id); }

    bool LoadWav (int id, double rate, int channels, int samples)
    {
        // The bytes are freed when this function returns. Tests that render afterwards therefore
        // rely on the load not keeping a pointer into them.
        const auto bytes = SoundTestData::MakeWav (rate, channels, samples);
        return Host().LoadSoundData (id, bytes.getData(), (int) bytes.getSize());
    }

    /** Dispatch codes the sound's engine record received, in order. */
    std::vector<int> DispatchCodes()
    {
        std::vector<int> codes;

        // Reads the newest record only. Once a test makes a second sound, the codes of the first
        // can no longer be seen through this helper.
        for (auto& call : records.back().journal.Of ("Dispatch"))
            codes.push_back ((int) call.numbers[0]);

        return codes;
    }

    /** Renders blocks of blockSize until a call returns less; the counts returned. */
    std::vector<int> RenderAll (int id, int blockSize, int maxCalls = 100000)
    {
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        std::vector<int> counts;

        // A count below the block size marks the end, so a sound whose length is an exact multiple
        // of it takes one more call, which returns 0. The limit on calls ends the loop for a sound
        // that keeps filling its blocks, as a looping one can.
        for (int i = 0; i < maxCalls; ++i)
        {
            const int n = Host().RenderSound (id, blockSize, left.data(), right.data());
            counts.push_back (n);

            if (n < blockSize)
                break;
        }

        return counts;
    }
};
}

TEST_F (SoundTest, AnEmptySoundAnswersNeutrally)
{
    const int id = MakeSound();
    ASSERT_NE (id, 0);
    float left[16] {}, right[16] {};

    EXPECT_EQ (Host().RenderSound (id, 16, left, right), 0);
    EXPECT_EQ (Host().GetSoundLength (id), 0);
    EXPECT_EQ (Host().GetSoundPosition (id), 0);
    // Valid positions run from 0 to the length less one, so an empty sound has none and even 0 is
    // refused.
    EXPECT_FALSE (Host().SetSoundPosition (id, 0));
    EXPECT_FALSE (Host().IsSoundLooping (id));
    EXPECT_EQ (Host().GetSoundMetadata (id, "key"), nullptr);
    EXPECT_DOUBLE_EQ (Host().GetSoundSampleRate (id), 48000.0) << "resampling is on by default";

    // Playing with nothing loaded must have no effect at all: no playing state and no code 11 to
    // the engine.
    Host().PlaySound (id, false);
    EXPECT_FALSE (Host().IsSoundPlaying (id));
    EXPECT_TRUE (DispatchCodes().empty());

    // Ids that name no sound, and bad arguments.
    EXPECT_EQ (Host().RenderSound (99999, 16, left, right), 0);
    EXPECT_FALSE (Host().LoadSoundData (id, nullptr, 100));
    EXPECT_FALSE (Host().LoadSoundData (id, left, 0));
    EXPECT_FALSE (Host().LoadSoundData (id, left, -5));
    EXPECT_FALSE (Host().LoadSoundFile (id, nullptr));
    EXPECT_FALSE (Host().LoadSoundFile (id, "relative/path.wav"));
    // The left array is required. The right one may be null, as the test of sample arrays below
    // shows.
    EXPECT_FALSE (Host().LoadSoundSamples (id, nullptr, left, 16, 48000));
    EXPECT_FALSE (Host().LoadSoundSamples (id, left, right, 0, 48000));
    EXPECT_FALSE (Host().LoadSoundSamples (id, left, right, -1, 48000));
    EXPECT_FALSE (Host().LoadSoundSamples (id, left, right, 16, 0));
    EXPECT_FALSE (Host().LoadSoundResource (id, "no such sound"));
    EXPECT_EQ (Host().GetSoundMetadata (id, nullptr), nullptr);
}

TEST_F (SoundTest, BytesInNoKnownFormatFailAndLeaveTheSoundEmpty)
{
    const int id = MakeSound();
    // A good sound goes in first, so the failed load has something to remove and a length of 0
    // means more than that nothing was ever there.
    ASSERT_TRUE (LoadWav (id, 48000.0, 1, 1000));

    // The text begins with the tag of a WAV file, so looking at the first four bytes is not enough
    // to refuse it.
    const char junk[] = "RIFF....this is not a sound at all";
    EXPECT_FALSE (Host().LoadSoundData (id, junk, (int) sizeof (junk)));
    EXPECT_EQ (Host().GetSoundLength (id), 0) << "the previous sound is gone";
}

TEST_F (SoundTest, SoundsFarFasterThanTheirOutputAreRefused)
{
    // Each rendered sample would read more than 64 of the sound's: a file declaring an absurd
    // rate must not make the audio thread convert millions of samples per block.
    const int id = MakeSound();
    Host().sampleRate = 48000.0;
    // The limit itself still loads: 48000 * 64 = 3072000 Hz gives a ratio of exactly 64, and 65 is
    // the first whole ratio beyond it.
    EXPECT_TRUE (LoadWav (id, 48000.0 * 64, 1, 1000));
    EXPECT_FALSE (LoadWav (id, 48000.0 * 65, 1, 1000));
    EXPECT_EQ (Host().GetSoundLength (id), 0);

    float left[16] {}, right[16] {};
    EXPECT_TRUE (Host().LoadSoundSamples (id, left, right, 16, 48000 * 64));
    EXPECT_FALSE (Host().LoadSoundSamples (id, left, right, 16, 48000 * 65));

    ASSERT_TRUE (LoadWav (id, 48000.0, 1, 1000));
    const int length = Host().GetSoundLength (id);
    // The ratio can also pass the limit from the other side: 48000 / 65 is about 738 Hz, and the
    // sound would have to give 65 samples for each one put out. The rate is dropped and the loaded
    // sound stays.
    Host().SetSoundOutputRate (id, 48000.0 / 65.0);
    EXPECT_EQ (Host().GetSoundLength (id), length) << "an output rate that slow is ignored";
    // A ratio of 2 is within the limit and must change the length, which shows that the setter
    // works and that the call before was really refused.
    Host().SetSoundOutputRate (id, 24000.0);
    EXPECT_NE (Host().GetSoundLength (id), length);
}

TEST_F (SoundTest, FilesDeclaringFramesWiderThanAReaderCanTakeAreRefused)
{
    // JUCE's AIFF reader loops without end on frames wider than its buffer and divides by zero
    // on frames narrower than a byte: such a header must not reach the audio thread.
    juce::MemoryBlock aiff;
    {
        juce::AiffAudioFormat format;
        // The writer owns the output stream and completes the header when it is destroyed, so the
        // braces must close before the block is searched and copied.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (aiff, false),
                                                                                 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> tone (1, 500);
        tone.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, 500));
    }

    const auto* start = static_cast<const char*> (aiff.getData());
    const char tag[] = "COMM";
    // The search stops at tag + 4, which leaves out the terminating zero of the string. The
    // position found is where the chunk's four-letter name starts.
    const int comm = (int) (std::search (start, start + aiff.getSize(), tag, tag + 4) - start);
    ASSERT_LT (comm, (int) aiff.getSize());

    // Offsets count from the chunk's name: name and size take 8 bytes, then come the channel count
    // at 8, the frame count at 10 and the bits per sample at 14. Offset 0 means that the file is
    // left as written.
    struct Case { const char* what; int offset; juce::uint16 value; bool loads; };
    const Case cases[] = {
        { "as written", 0, 0, true },
        { "55832 bits per sample", comm + 14, 55832, false },
        { "1000 channels", comm + 8, 1000, false },
        { "4 bits per sample", comm + 14, 4, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = aiff;

        if (c.offset > 0)
        {
            // AIFF stores numbers with the high byte first, so 55832, which is 0xDA18, is written
            // as 0xDA and then 0x18.
            bytes[(size_t) c.offset] = (char) (c.value >> 8);
            bytes[(size_t) c.offset + 1] = (char) (c.value & 0xff);
        }

        const int id = MakeSound();
        EXPECT_EQ (Host().LoadSoundData (id, bytes.getData(), (int) bytes.getSize()), c.loads);
    }
}

TEST_F (SoundTest, DamagedHeadersAreRefusedOrReadOnlyAsFarAsTheBytesGo)
{
    // Each reaches JUCE's readers only after our own check: what would make them misread (or,
    // under the sanitizers, show undefined behaviour) is refused; a length beyond the file is cut.
    Host().sampleRate = 48000.0;

    for (const auto& c : SoundTestData::DamagedSounds())
    {
        SCOPED_TRACE (c.what);
        const int id = MakeSound();
        // An ASSERT, because the checks after it make sense only if the load ended as the table
        // says. The length is compared for refused sounds as well.
        ASSERT_EQ (Host().LoadSoundData (id, c.bytes.getData(), (int) c.bytes.getSize()), c.loads);
        EXPECT_EQ (Host().GetSoundLength (id), c.length);

        if (c.loads)
        {
            // More samples are requested than the sounds hold, so the count that comes back is the
            // sound's real length and must agree with the length reported before.
            std::vector<float> left (2048), right (2048);
            EXPECT_EQ (Host().RenderSound (id, 2048, left.data(), right.data()), c.length);
        }
    }
}

TEST_F (SoundTest, FlacDecodingIsBoundOverAllChannels)
{
    juce::MemoryBlock flac;
    {
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (flac, false),
                                                                                 48000.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> tone (2, 600);
        tone.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, 600));
    }

    // The limit counts samples over both channels: 600 frames of 2 channels need 1200. One less
    // fails, and so does 700, although it would be enough for the 600 frames of a single channel.
    struct Case { juce::int64 cap; bool decodes; };

    for (const auto& c : { Case { 1200, true }, Case { 1199, false }, Case { 700, false } })
    {
        SCOPED_TRACE (c.cap);
        // The stream reads from the block without copying it, and a new one is made for each row
        // because decoding moves its position.
        juce::MemoryInputStream in (flac, false);
        juce::AudioBuffer<float> samples;
        double rate = 0.0;
        EXPECT_EQ (DecodeFlac (in, samples, rate, c.cap), c.decodes);
    }
}

TEST_F (SoundTest, FlacSoundsPlayFromTheirFramesWhateverTheirHeaderClaims)
{
    // Decoded by the frames' own channel counts: a mono stream whose header claims two or three
    // channels plays its one channel on every side instead of reading past the frame.
    Host().sampleRate = 48000.0;
    juce::MemoryBlock flac;
    juce::AudioBuffer<float> tone (1, 5000);

    // A sine wave and not silence, so that a wrong channel or a shifted frame shows up in the
    // comparison below.
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));

    {
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (flac, false),
                                                                                 48000.0, 1, 16, {}, 0));
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
    }

    // The stream header has no checksum: its channel count (less one) sits in bits 1-3 of byte 20.
    for (const int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (channels);
        auto bytes = flac;
        // The mask 0x0e clears the three channel bits and keeps the others, which belong to the
        // sample rate and the bit depth. For a claim of 3 channels, (3 - 1) << 1 = 4 is put in
        // their place.
        bytes[20] = (char) ((bytes[20] & ~0x0e) | ((channels - 1) << 1));
        const int id = MakeSound();
        ASSERT_TRUE (Host().LoadSoundData (id, bytes.getData(), (int) bytes.getSize()));
        EXPECT_EQ (Host().GetSoundLength (id), tone.getNumSamples());

        float left[256] {}, right[256] {};
        ASSERT_EQ (Host().RenderSound (id, 256, left, right), 256);

        for (int i = 0; i < 256; ++i)
        {
            // The samples went through 16 bits, whose steps are about 0.00003, so they come back
            // close to the originals but not equal to them.
            EXPECT_NEAR (left[i], tone.getSample (0, i), 1.0e-4f) << i;
            EXPECT_NEAR (right[i], tone.getSample (0, i), 1.0e-4f) << i;
        }
    }

    // The first four bytes are the real FLAC marker, so the data gets as far as the decoder and
    // must be refused there.
    const char notFlac[] = "fLaC and nothing a decoder can read";
    EXPECT_FALSE (Host().LoadSoundData (MakeSound(), notFlac, (int) sizeof (notFlac)));

    // A damaged stream renders straight and again from its start, reading nothing it should not.
    const int damaged = MakeSound();

    // Either outcome of the load is accepted. If it succeeds, 8 blocks of 256 are rendered twice
    // with a move to the start before each pass, so decoding also has to begin again after it met
    // the damage.
    if (Host().LoadSoundData (damaged, SoundTestData::damagedFlac, (int) sizeof (SoundTestData::damagedFlac)))
    {
        float left[256] {}, right[256] {};

        for (int pass = 0; pass < 2; ++pass)
        {
            Host().SetSoundPosition (damaged, 0);

            for (int i = 0; i < 8; ++i)
                Host().RenderSound (damaged, 256, left, right);
        }
    }
}

TEST_F (SoundTest, ConversionsBetweenTheSoundsRateAndTheHosts)
{
    struct Case
    {
        double fileRate, hostRate;
        int samples;
        double ratio;
        int length;
        int seekTo, sourceAfterSeek;
    };

    // The ratio is the file's rate over the host's, and it gives both other columns: 44100 samples
    // / 0.91875 = 48000 output samples, and output position 24000 * 0.91875 = source sample 22050.
    // The last row seeks to 511, the highest valid position of 512 samples.
    const Case cases[] = {
        { 44100.0, 48000.0, 44100, 0.91875, 48000, 24000, 22050 },
        { 48000.0, 44100.0, 48000, 48000.0 / 44100.0, 44100, 22050, 24000 },
        { 44100.0, 44100.0, 44100, 1.0, 44100, 1000, 1000 },
        { 48000.0, 48000.0, 512, 1.0, 512, 511, 511 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " Hz file, host at " + juce::String (c.hostRate));
        // The host's rate is set before the sound is made and loaded, so the ratio is worked out
        // from this row's rate and not from that of the row before.
        Host().sampleRate = c.hostRate;
        const int id = MakeSound();
        ASSERT_TRUE (LoadWav (id, c.fileRate, 1, c.samples));

        auto* sound = Sound (id);
        EXPECT_NEAR (sound->GetRatio(), c.ratio, 1e-12);
        EXPECT_EQ (Host().GetSoundLength (id), c.length);
        EXPECT_DOUBLE_EQ (Host().GetSoundSampleRate (id), c.hostRate);
        EXPECT_FALSE (Host().SetSoundPosition (id, c.length)) << "the end is not a position";
        EXPECT_FALSE (Host().SetSoundPosition (id, -1)) << "a negative position is refused";

        ASSERT_TRUE (Host().SetSoundPosition (id, c.seekTo));
        EXPECT_EQ (Host().GetSoundPosition (id), c.seekTo);

        // Without resampling the position is the source's own.
        Host().SetSoundResampling (id, false);
        EXPECT_EQ (Host().GetSoundPosition (id), c.sourceAfterSeek);
        EXPECT_EQ (Host().GetSoundLength (id), c.samples);
        EXPECT_DOUBLE_EQ (Host().GetSoundSampleRate (id), c.fileRate);
    }
}

TEST_F (SoundTest, SampleArraysAndOutputRates)
{
    std::vector<float> left (4800, 0.25f);
    const int id = MakeSound();

    // 24000 / 48000 = 0.5, so half a source sample is used for each output sample and the length
    // doubles to 9600. At 96000 Hz the ratio is 2 and the same 4800 samples shrink to 2400.
    ASSERT_TRUE (Host().LoadSoundSamples (id, left.data(), nullptr, 4800, 24000));
    EXPECT_DOUBLE_EQ (Sound (id)->GetRatio(), 0.5);
    EXPECT_EQ (Host().GetSoundLength (id), 9600);
    // One array was passed, yet the sound still answers stereo: loading arrays does not touch the
    // flag, whereas loading a mono file clears it.
    EXPECT_TRUE (Host().IsSoundStereo (id)) << "the flag keeps its value";

    ASSERT_TRUE (Host().LoadSoundSamples (id, left.data(), nullptr, 4800, 96000));
    EXPECT_DOUBLE_EQ (Sound (id)->GetRatio(), 2.0);
    EXPECT_EQ (Host().GetSoundLength (id), 2400);

    // The sound's own rate switches resampling off; the sound then reports its own rate.
    Host().SetSoundOutputRate (id, 96000.0);
    EXPECT_DOUBLE_EQ (Sound (id)->GetRatio(), 1.0);
    EXPECT_FALSE (Sound (id)->IsResampling());
    EXPECT_DOUBLE_EQ (Host().GetSoundSampleRate (id), 96000.0);

    // Rates that are not positive numbers are ignored.
    for (double bad : { 0.0, -48000.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        Host().SetSoundOutputRate (id, bad);
        EXPECT_DOUBLE_EQ (Sound (id)->GetRatio(), 1.0);
    }

    // A rate that differs from the sound's own turns resampling back on without a call to
    // SetSoundResampling.
    Host().SetSoundOutputRate (id, 48000.0);
    EXPECT_DOUBLE_EQ (Sound (id)->GetRatio(), 2.0);
    EXPECT_TRUE (Sound (id)->IsResampling());
}

TEST_F (SoundTest, BlockCountsUntilTheEnd)
{
    // Each sound lasts one second, so 48000 samples come out whatever its own rate: 93 blocks of
    // 512 make 47616 and leave 384, and 9 blocks of 5000 leave 3000. With one sample a call there
    // is no rest, and the end shows as a 48001st call that returns 0.
    struct Case
    {
        const char* what;
        bool fromFile;
        double soundRate;
        bool resampling;
        int blockSize;
        int fullBlocks, lastBlock;
    };

    // 48000 samples at the host's 48000 Hz, or 44100 samples of a 44100 Hz sound (48000 output).
    const Case cases[] = {
        { "file, resampling off", true, 48000.0, false, 512, 93, 384 },
        { "arrays, resampling off", false, 48000.0, false, 512, 93, 384 },
        { "file, 44.1 kHz resampled", true, 44100.0, true, 512, 93, 384 },
        { "arrays, 44.1 kHz resampled", false, 44100.0, true, 512, 93, 384 },
        { "file, blocks longer than the resampler's", true, 44100.0, true, 5000, 9, 3000 },
        { "file, one sample a call", true, 48000.0, false, 1, 48000, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int id = MakeSound();
        const int samples = (int) c.soundRate;

        if (c.fromFile)
        {
            ASSERT_TRUE (LoadWav (id, c.soundRate, 2, samples));
        }
        else
        {
            // The vector ends with this block, before anything is rendered, so the counts below
            // rely on the sound not reading from the caller's arrays after the load.
            std::vector<float> left ((size_t) samples, 0.5f);
            ASSERT_TRUE (Host().LoadSoundSamples (id, left.data(), left.data(), samples, (int) c.soundRate));
        }

        Host().SetSoundResampling (id, c.resampling);
        const auto counts = RenderAll (id, c.blockSize);

        ASSERT_EQ ((int) counts.size(), c.fullBlocks + 1);
        EXPECT_EQ (counts.back(), c.lastBlock);
        // At the end the position equals the length, a value that SetSoundPosition itself refuses.
        EXPECT_EQ (Host().GetSoundPosition (id), 48000);

        float left[8] {}, right[8] {};
        EXPECT_EQ (Host().RenderSound (id, 8, left, right), 0) << "nothing after the end";
    }
}

TEST_F (SoundTest, RenderedSamplesFollowTheSound)
{
    // Straight from the source the engine gets the samples themselves.
    const int id = MakeSound();
    ASSERT_TRUE (LoadWav (id, 48000.0, 2, 4000));
    Host().SetSoundResampling (id, false);
    // -9 lies far outside the range of the samples, so places that the render call did not write
    // can be told from silence.
    std::vector<float> left (3000, -9.0f), right (3000, -9.0f);

    ASSERT_TRUE (Host().SetSoundPosition (id, 1500));
    // From 1500 to the end of the 4000 samples there are 2500, although 3000 are asked for.
    ASSERT_EQ (Host().RenderSound (id, 3000, left.data(), right.data()), 2500);
    EXPECT_NEAR (left[0], 0.25f, 1e-3f);        // sample 1500: 500 / 2000
    EXPECT_NEAR (right[0], 0.35f, 1e-3f);
    EXPECT_NEAR (left[600], 0.05f, 1e-3f);      // sample 2100
    EXPECT_EQ (left[2500], -9.0f) << "samples after the end are left as they were";

    // A mono sound through the resampler reaches both sides.
    const int mono = MakeSound();
    ASSERT_TRUE (LoadWav (mono, 44100.0, 1, 4000));
    // The right side still holds the stereo sound's samples, so it is filled again: a mono render
    // that wrote the left side alone would then be noticed.
    std::fill (right.begin(), right.end(), -9.0f);
    const int n = Host().RenderSound (mono, 1000, left.data(), right.data());
    ASSERT_EQ (n, 1000);

    for (int i = 0; i < n; ++i)
        ASSERT_EQ (right[(size_t) i], left[(size_t) i]) << "sample " << i;

    // Output sample 500 lies at source sample 500 * 0.91875 = 459.375, which has the value 0.2297
    // on the ramp. A plain copy would give 0.25, ten times further away than the tolerance allows.
    EXPECT_NEAR (left[500], (float) (500 * 0.91875) / 2000.0f, 2e-3f) << "resampled, not copied";
}

TEST_F (SoundTest, NoSampleFromBeforeAPositionChangeComesOutAfterItWhileResampling)
{
    // The first half of the sound is +0.5, the second -0.5; the resampler reads ahead of what it
    // hands out, so what it holds from the first half must go when the position moves.
    Host().sampleRate = 48000.0;
    constexpr int half = 4000;
    std::vector<float> samples (2 * half, 0.5f);
    std::fill (samples.begin() + half, samples.end(), -0.5f);

    // One rate below the output rate and one above it, so the resampler is tested both when it
    // stretches the sound and when it reads two source samples for each one put out.
    for (const int rate : { 44100, 96000 })
    {
        SCOPED_TRACE (rate);
        const int id = MakeSound();
        ASSERT_TRUE (Host().LoadSoundSamples (id, samples.data(), nullptr, (int) samples.size(), rate));
        Host().SetSoundOutputRate (id, 48000.0);
        ASSERT_TRUE (Sound (id)->IsResampling());

        std::vector<float> left (256), right (256);
        // Rendering from the first half fills the resampler with +0.5. Without this step it would
        // hold nothing old, and the test could not fail.
        ASSERT_EQ (Host().RenderSound (id, 256, left.data(), right.data()), 256);
        ASSERT_GT (left[200], 0.4f);

        // The position is in output samples, so the middle of the sound has to be converted: 4000
        // * 48000 / 44100 gives 4353, and 96000 Hz gives 2000. The extra 100 keeps the start clear
        // of the step between the halves.
        const int secondHalf = (int) ((double) half * 48000.0 / rate) + 100;
        ASSERT_TRUE (Host().SetSoundPosition (id, secondHalf));
        ASSERT_EQ (Host().RenderSound (id, 256, left.data(), right.data()), 256);

        // A cleared resampler starts from silence and goes down to -0.5, so values near 0 are
        // expected at first. The limit of 0.05 leaves room for that but not for a remainder of
        // +0.5.
        for (int i = 0; i < 256; ++i)
            ASSERT_LE (left[(size_t) i], 0.05f) << "sample " << i << " is from before the move";

        EXPECT_LT (left[200], -0.4f);
    }
}

TEST_F (SoundTest, LoopingVariants)
{
    std::vector<float> left (1024), right (1024);

    // A file source with resampling off starts again once a call has reached the end.
    {
        // The call that meets the end returns the 400 samples left and moves the sound back to 0,
        // but does not fill the rest of its block from the start. A looping file therefore gives
        // one short block each time round.
        const int id = MakeSound();
        ASSERT_TRUE (LoadWav (id, 48000.0, 2, 1000));
        Host().SetSoundResampling (id, false);
        Host().SetSoundLooping (id, true);
        EXPECT_TRUE (Host().IsSoundLooping (id));

        EXPECT_EQ (Host().RenderSound (id, 600, left.data(), right.data()), 600);
        EXPECT_EQ (Host().RenderSound (id, 600, left.data(), right.data()), 400) << "up to the end";
        EXPECT_EQ (Host().GetSoundPosition (id), 0);
        EXPECT_EQ (Host().RenderSound (id, 600, left.data(), right.data()), 600) << "again from the start";
        EXPECT_NEAR (left[0], 0.0f, 1e-3f);
    }

    // Sample arrays with resampling off wrap only inside one request: once at the end, nothing.
    {
        const int id = MakeSound();
        std::vector<float> samples (1000, 0.5f);
        ASSERT_TRUE (Host().LoadSoundSamples (id, samples.data(), nullptr, 1000, 48000));
        Host().SetSoundResampling (id, false);
        Host().SetSoundLooping (id, true);

        EXPECT_EQ (Host().RenderSound (id, 600, left.data(), right.data()), 600);
        EXPECT_EQ (Host().RenderSound (id, 600, left.data(), right.data()), 400);
        EXPECT_EQ (Host().RenderSound (id, 600, left.data(), right.data()), 0);
    }

    // Resampled, a looping sound goes on past its length.
    {
        const int id = MakeSound();
        // 4410 samples at 44100 Hz are 4800 at the host's rate. The 40 calls ask for 20480, which
        // is more than the 14400 of three rounds, so the total can be reached only by going round
        // again.
        ASSERT_TRUE (LoadWav (id, 44100.0, 2, 4410));
        Host().SetSoundLooping (id, true);
        int total = 0;

        for (int i = 0; i < 40; ++i)
            total += Host().RenderSound (id, 512, left.data(), right.data());

        EXPECT_GT (total, 3 * Host().GetSoundLength (id));
        // The position goes round with the loop instead of counting on past the length.
        EXPECT_LT (Host().GetSoundPosition (id), Host().GetSoundLength (id));

        // A new load starts with looping off and at the start.
        ASSERT_TRUE (LoadWav (id, 44100.0, 2, 4410));
        EXPECT_FALSE (Host().IsSoundLooping (id));
        EXPECT_EQ (Host().GetSoundPosition (id), 0);
    }
}

TEST_F (SoundTest, PlayAndStopMessagesAndDispatchCodes)
{
    const int id = MakeSound();
    ASSERT_TRUE (LoadWav (id, 48000.0, 1, 1000));
    // The counter is declared after the sound and ends with the test, so it has to be taken off
    // the sound's listeners before then.
    MessageCounter counter;
    Sound (id)->addActionListener (&counter);
    auto* manager = core.soundManager.get();

    Host().PlaySound (id, false);
    // The second call sends its code and message again but must not list the sound twice, or a
    // single stop would leave it in the manager's list.
    Host().PlaySound (id, false);
    EXPECT_TRUE (Host().IsSoundPlaying (id));
    EXPECT_EQ (manager->GetNumPlayingSounds(), 1) << "listed once";

    Host().StopSound (id);
    EXPECT_FALSE (Host().IsSoundPlaying (id));
    Host().StopSound (id);   // not playing: still announced
    EXPECT_EQ (manager->GetNumPlayingSounds(), 0);

    EXPECT_EQ (DispatchCodes(), (std::vector<int> { 11, 11, 12, 12 }));
    // The codes were in the record at once, while the broadcasts still wait in the message queue.
    // The loop pumps until the two plays and two stops have come through.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return counter.messages.size() == 4; }));
    EXPECT_EQ (counter.Count ("sound_played"), 2);
    EXPECT_EQ (counter.Count ("sound_stopped"), 2);
    Sound (id)->removeActionListener (&counter);

    // A playing sound that is loaded again stops first.
    Host().PlaySound (id, false);
    // The load replaces what the sound reads from, so playback ends first and the engine gets its
    // code 12 as if it had called StopSound.
    ASSERT_TRUE (LoadWav (id, 48000.0, 1, 1000));
    EXPECT_FALSE (Host().IsSoundPlaying (id));
    EXPECT_EQ (DispatchCodes().back(), 12);
}

TEST_F (SoundTest, PlayWithDeleteWhenStoppedDeletesOnTheMessageThreadAfterStop)
{
    const int id = MakeSound();
    ASSERT_TRUE (LoadWav (id, 48000.0, 1, 1000));

    Host().PlaySound (id, true);
    Host().StopSound (id);
    // Deletion waits for the message thread, so a caller may still use the sound right after the
    // stop. It is gone once messages have been pumped.
    EXPECT_NE (Sound (id), nullptr) << "the stop's caller still holds the sound";
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return Sound (id) == nullptr; }));
    EXPECT_EQ (DispatchCodes(), (std::vector<int> { 11, 12 })) << "deleting it sends nothing more";

    // Deleting a playing sound stops it once.
    const int other = MakeSound();
    ASSERT_TRUE (LoadWav (other, 48000.0, 1, 1000));
    // With deletion on stop requested, the stop that comes from destroying the sound must not
    // delete it a second time.
    Host().PlaySound (other, true);
    KxComponent::Destroy (Sound (other));
    EXPECT_EQ (DispatchCodes(), (std::vector<int> { 11, 12 }));
    EXPECT_EQ (core.soundManager->GetNumPlayingSounds(), 0);
    // Pumping gives whatever the stop left in the message queue its chance to run now that the
    // sound no longer exists.
    TestSupport::PumpMessages (50);
}

TEST_F (SoundTest, FilesAndMetadata)
{
    // createTempFile only chooses a free name. The test makes a folder of it, so the files inside
    // can have fixed names and go away together at the end.
    const auto folder = juce::File::createTempFile ("sounds");
    folder.createDirectory();
    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::bwavDescription, "a short ramp");
    const auto bytes = SoundTestData::MakeWav (44100.0, 2, 441, metadata);
    const auto file = folder.getChildFile ("ramp.wav");
    file.replaceWithData (bytes.getData(), bytes.getSize());

    const int id = MakeSound();
    ASSERT_TRUE (Host().LoadSoundFile (id, file.getFullPathName().toRawUTF8()));
    // 441 samples at 44100 Hz last 10 ms, which is 480 samples at the host's 48000 Hz.
    EXPECT_EQ (Host().GetSoundLength (id), 480);
    EXPECT_TRUE (Host().IsSoundStereo (id));
    ASSERT_NE (Host().GetSoundMetadata (id, juce::WavAudioFormat::bwavDescription), nullptr);
    EXPECT_STREQ (Host().GetSoundMetadata (id, juce::WavAudioFormat::bwavDescription), "a short ramp");
    EXPECT_EQ (Host().GetSoundMetadata (id, "no such key"), nullptr);

    // A failed load of a file empties the sound just as bad bytes do, so the ramp loaded before
    // must not remain.
    EXPECT_FALSE (Host().LoadSoundFile (id, folder.getChildFile ("missing.wav").getFullPathName().toRawUTF8()));
    EXPECT_EQ (Host().GetSoundLength (id), 0);

    // Mono files clear the stereo flag.
    SoundTestData::WriteWavFile (file, 44100.0, 1, 441);
    ASSERT_TRUE (Host().LoadSoundFile (id, file.getFullPathName().toRawUTF8()));
    EXPECT_FALSE (Host().IsSoundStereo (id));
    folder.deleteRecursively();
}

//==============================================================================
namespace
{
// The hooks exist only in some builds, so these tests are skipped elsewhere instead of passing
// with a count that was not taken.
class SoundAllocation : public SoundTest
{
protected:
    void SetUp() override
    {
        if (! TestSupport::InstallAllocationHooks())
            GTEST_SKIP() << "allocation hooks need a sanitizer build";
    }

    /** Heap allocations made by rendering the whole sound in blocks of blockSize. */
    int CountRenderAllocations (int id, int blockSize)
    {
        // The buffers come first because they allocate themselves. Counting covers this thread and
        // nothing but the render loop, and it is off again before the check of the total, so
        // gtest's own allocations stay out of the result.
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        TestSupport::ResetAllocationCount();
        TestSupport::CountAllocationsOnThisThread (true);
        int total = 0;

        // Starting n at blockSize lets the loop begin, and the first short block ends it. The
        // sound must not loop: a resampled one would go on filling its blocks and the loop would
        // not end.
        for (int n = blockSize; n == blockSize;)
        {
            n = Host().RenderSound (id, blockSize, left.data(), right.data());
            total += n;
        }

        TestSupport::CountAllocationsOnThisThread (false);
        EXPECT_EQ (total, Host().GetSoundLength (id));
        return TestSupport::GetAllocationCount();
    }
};
}

TEST_F (SoundAllocation, RenderSoundAllocatesNothingWithOrWithoutResampling)
{
    struct Case
    {
        const char* what;
        bool fromFile;
        double rate;
        int channels;
        bool resampling;
        bool looping;
    };

    // The rows cross the two kinds of source with the two ways to render, since files and arrays
    // are read differently and the resampler has working memory of its own. The mono row adds the
    // copying of one channel to both sides.
    const Case cases[] = {
        { "file, resampled 44.1 to 48 kHz", true, 44100.0, 2, true, false },
        { "mono file, resampled", true, 44100.0, 1, true, false },
        { "file, straight", true, 48000.0, 2, false, false },
        { "arrays, resampled 24 to 48 kHz", false, 24000.0, 2, true, false },
        { "arrays, straight", false, 48000.0, 2, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int id = MakeSound();

        if (c.fromFile)
        {
            ASSERT_TRUE (LoadWav (id, c.rate, c.channels, 20000));
        }
        else
        {
            std::vector<float> samples (20000, 0.5f);
            ASSERT_TRUE (Host().LoadSoundSamples (id, samples.data(), samples.data(), 20000, (int) c.rate));
        }

        Host().SetSoundResampling (id, c.resampling);

        // Sizes from a single sample up to 9000, so buffers that grow with the request would show
        // up as allocations in the larger blocks.
        for (int blockSize : { 1, 64, 512, 4096, 9000 })
        {
            SCOPED_TRACE (blockSize);
            // The pass before left the sound at its end, where a render call returns 0 and the
            // loop would measure nothing.
            ASSERT_TRUE (Host().SetSoundPosition (id, 0));
            EXPECT_EQ (CountRenderAllocations (id, blockSize), 0);
        }

        // Stopping asks for a clean resampler, which must not allocate either.
        Host().PlaySound (id, false);
        // The next render has to clear the resampler that the passes above have used, and it does
        // so within the counted loop, where a newly built one would be noticed.
        Host().StopSound (id);
        ASSERT_TRUE (Host().SetSoundPosition (id, 0));
        EXPECT_EQ (CountRenderAllocations (id, 256), 0);
    }

    // Playing and stopping have posted action messages, which are delivered here while the sounds
    // still exist.
    TestSupport::PumpMessages (100);
}
