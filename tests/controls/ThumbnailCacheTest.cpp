// The thumbnail cache file: JUCE's stream form, read with every entry checked before JUCE sees it
// and written atomically, and the sound manager that keeps it between runs.
#include <gtest/gtest.h>

#include "ControlFixture.h"
#include "SoundTestData.h"
#include "TestSupport.h"
#include "controls/KxSound.h"
#include "controls/KxSoundManager.h"

namespace
{
/** A real thumbnail's bytes as juce::AudioThumbnail::saveTo writes them. */
juce::MemoryBlock MakeThumbnailBytes (ThumbnailCache& cache, int channels, int samples)
{
    juce::AudioFormatManager formats;
    // One point stands for 64 samples, so 6400 samples make 100 points per channel.
    juce::AudioThumbnail thumbnail (64, formats, cache);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, std::sin ((float) i * 0.01f));

    // The channel count and length have to be set before a block is added, since they decide how
    // much room the points get.
    thumbnail.reset (channels, 48000.0, samples);
    thumbnail.addBlock (0, buffer, 0, samples);

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    thumbnail.saveTo (out);
    // A memory stream may reserve more than it has written. Flushing trims the block to the real
    // length, which matters because the tests use its size as the entry's length.
    out.flush();
    return bytes;
}

/** A cache file's bytes: magic, count, then the entries as given. */
struct FileBuilder
{
    // Count and magic are written as given and never compared with the entries that follow, so a
    // test can make a header that lies.
    explicit FileBuilder (int count, juce::int32 magic = ThumbnailCache::magic)
    {
        out.writeInt (magic);
        out.writeInt (count);
    }

    // Appends one entry: key, length, data. The default of -2 stands for the data's real size; any
    // other value is written as it is, to declare a length that does not match. Returns the
    // builder so that calls can be chained.
    FileBuilder& Entry (juce::int64 key, const juce::MemoryBlock& data, juce::int64 declaredLength = -2)
    {
        out.writeInt64 (key);
        out.writeInt64 (declaredLength == -2 ? (juce::int64) data.getSize() : declaredLength);
        out.write (data.getData(), data.getSize());
        return *this;
    }

    juce::MemoryBlock Bytes() const { return out.getMemoryBlock(); }

    juce::MemoryOutputStream out;
};

// Overwrites four bytes at an offset. The block is taken by value, so the caller's good thumbnail
// stays intact for other rows.
juce::MemoryBlock WithInt (juce::MemoryBlock bytes, size_t offset, juce::int32 value)
{
    // The fields are little-endian.
    auto v = juce::ByteOrder::swapIfBigEndian ((juce::uint32) value);
    bytes.copyFrom (&v, (int) offset, 4);
    return bytes;
}

/** Whether the cache gives a thumbnail for the key. */
bool CacheHas (ThumbnailCache& cache, juce::int64 key)
{
    // The thumbnail is new and empty, so the answer depends on the cache alone.
    juce::AudioFormatManager formats;
    juce::AudioThumbnail thumbnail (64, formats, cache);
    return cache.loadThumb (thumbnail, key);
}
}

TEST (ThumbnailCacheFile, TablesOfFiles)
{
    ThumbnailCache source;
    const auto good = MakeThumbnailBytes (source, 2, 6400);
    const auto mono = MakeThumbnailBytes (source, 1, 640);
    ASSERT_TRUE (ThumbnailCache::IsValidThumbnail (good.getData(), good.getSize()));

    // Cut short but later declared with the full length, so the file ends inside this entry.
    auto truncatedThumbnail = good;
    truncatedThumbnail.setSize (good.getSize() - 10);

    struct Case
    {
        const char* what;
        juce::MemoryBlock file;
        bool recognised;
        std::vector<juce::int64> keptKeys;
        int dropped;
    };

    // A bad entry is stepped over by its declared length, so the ones behind it survive and
    // dropped goes up by one. Running out of data before the count is reached drops nothing, and a
    // negative count reads no entries. A last entry that declares more than the file holds is kept
    // if the bytes that are there form a whole thumbnail. WithInt's offsets are the samples per
    // point at 4, the points at 24 and the channels at 28.
    const Case cases[] = {
        { "an empty file", {}, false, {}, 0 },
        { "no entries", FileBuilder (0).Bytes(), true, {}, 0 },
        { "a wrong magic", FileBuilder (1, 0x12345678).Entry (1, good).Bytes(), false, {}, 0 },
        { "two good entries", FileBuilder (2).Entry (1, good).Entry (2, mono).Bytes(), true, { 1, 2 }, 0 },
        { "a count above the entries", FileBuilder (5).Entry (1, good).Bytes(), true, { 1 }, 0 },
        { "a negative count", FileBuilder (-3).Entry (1, good).Bytes(), true, {}, 0 },
        { "cut inside the last entry", FileBuilder (2).Entry (1, good).Entry (2, truncatedThumbnail, (juce::int64) good.getSize()).Bytes(), true, { 1 }, 1 },
        { "a huge declared length at the end", FileBuilder (2).Entry (1, mono).Entry (2, good, 1ll << 60).Bytes(), true, { 1, 2 }, 0 },
        { "a corrupt middle entry: channels", FileBuilder (3).Entry (1, good).Entry (2, WithInt (good, 28, 100000)).Entry (3, mono).Bytes(), true, { 1, 3 }, 1 },
        // No points: only the channel bound tells this entry from a good one.
        { "a corrupt middle entry: channels beyond the bound", FileBuilder (3).Entry (1, good).Entry (2, WithInt (WithInt (good, 24, 0), 28, ThumbnailCache::maxChannels + 1)).Entry (3, mono).Bytes(), true, { 1, 3 }, 1 },
        { "a corrupt middle entry: points", FileBuilder (3).Entry (1, good).Entry (2, WithInt (good, 24, 0x7fffffff)).Entry (3, mono).Bytes(), true, { 1, 3 }, 1 },
        { "a corrupt entry: zero samples per point", FileBuilder (2).Entry (1, WithInt (good, 4, 0)).Entry (3, mono).Bytes(), true, { 3 }, 1 },
        { "a corrupt entry: not a thumbnail", FileBuilder (2).Entry (1, juce::MemoryBlock ("junk", 4)).Entry (3, mono).Bytes(), true, { 3 }, 1 },
        { "an empty entry", FileBuilder (2).Entry (1, {}).Entry (3, mono).Bytes(), true, { 3 }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ThumbnailCache cache;
        // Something to lose: a failed read keeps it, a recognised one replaces it.
        juce::AudioFormatManager formats;
        juce::AudioThumbnail earlier (64, formats, cache);
        earlier.reset (1, 48000.0, 0);
        cache.storeThumb (earlier, 999);

        juce::MemoryInputStream in (c.file, false);
        // Starts at -1 so that a load which never sets it fails, even in the rows that expect 0.
        int dropped = -1;
        EXPECT_EQ (cache.LoadFrom (in, &dropped), c.recognised);
        EXPECT_EQ (dropped, c.dropped);

        // The first stream has been read through, so the keys are collected from a second one over
        // the same bytes. Comparing the lists also checks the order of the entries.
        juce::MemoryInputStream again (c.file, false);
        const auto read = ThumbnailCache::ReadEntries (again);
        std::vector<juce::int64> keys;

        for (auto& entry : read.entries)
            keys.push_back (entry.key);

        EXPECT_EQ (keys, c.keptKeys);

        for (auto key : c.keptKeys)
            EXPECT_TRUE (CacheHas (cache, key)) << key;

        // This also covers a recognised file without entries: it empties the cache, while an
        // unrecognised one leaves it alone.
        EXPECT_EQ (CacheHas (cache, 999), ! c.recognised);
    }
}

TEST (ThumbnailCacheFile, SaveAndLoadRoundTripAcrossTwoCaches)
{
    // This only picks an unused path. Neither the folder nor its Cache subfolder exists until the
    // first save.
    const auto folder = juce::File::createTempFile ("thumbs");
    const auto file = folder.getChildFile ("Cache").getChildFile ("KxSoundsThumb.db");

    {
        ThumbnailCache empty;
        ASSERT_TRUE (empty.SaveToFile (file)) << "the folder is created";
        EXPECT_EQ (file.getSize(), 8) << "an empty cache is magic and count";
    }

    ThumbnailCache first;
    juce::AudioFormatManager formats;
    std::vector<std::unique_ptr<juce::AudioThumbnail>> thumbnails;

    // Each thumbnail has its own length and peak, 3200 samples and 0.5 up to 9600 and 0.7, so
    // entries swapped between keys would show.
    for (int i = 0; i < 3; ++i)
    {
        auto& t = *thumbnails.emplace_back (std::make_unique<juce::AudioThumbnail> (32, formats, first));
        juce::AudioBuffer<float> buffer (1, 3200 * (i + 1));
        // A new audio buffer's samples are not initialised, so it is cleared to make the one set
        // sample the peak.
        buffer.clear();
        buffer.setSample (0, 100, 0.5f + 0.1f * (float) i);
        t.reset (1, 48000.0, buffer.getNumSamples());
        t.addBlock (0, buffer, 0, buffer.getNumSamples());
        first.storeThumb (t, 1000 + i);
    }

    ASSERT_TRUE (first.SaveToFile (file));
    // Saved a second time on purpose: the file has to be replaced, not appended to.
    ASSERT_TRUE (first.SaveToFile (file));
    const auto size = file.getSize();

    ThumbnailCache second;
    ASSERT_TRUE (second.LoadFromFile (file));

    for (int i = 0; i < 3; ++i)
    {
        juce::AudioThumbnail loaded (32, formats, second);
        ASSERT_TRUE (second.loadThumb (loaded, 1000 + i));
        EXPECT_EQ (loaded.getNumSamplesFinished(), 3200 * (i + 1));
        // The points are stored in coarse steps, so the peak comes back only approximately.
        EXPECT_NEAR (loaded.getApproximatePeak(), 0.5f + 0.1f * (float) i, 0.01f);
    }

    ASSERT_TRUE (second.SaveToFile (file));
    EXPECT_EQ (file.getSize(), size) << "one image of the cache, not two";
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "*").size(), 1) << "no temporary file left";
    folder.deleteRecursively();
}

TEST (ThumbnailCacheFile, KeysTellSoundsApart)
{
    // Both texts have the same length and differ only in the last letter, so a key made from the
    // length or the first bytes alone would fail.
    const char a[] = "first sound", b[] = "first sounD";
    EXPECT_NE (ThumbnailCache::KeyForBytes (a, sizeof (a)), ThumbnailCache::KeyForBytes (b, sizeof (b)));
    EXPECT_EQ (ThumbnailCache::KeyForBytes (a, sizeof (a)), ThumbnailCache::KeyForBytes (a, sizeof (a)));

    const auto folder = juce::File::createTempFile ("keys");
    folder.createDirectory();
    const auto file = SoundTestData::WriteWavFile (folder.getChildFile ("a.wav"), 48000.0, 1, 100);
    const auto before = ThumbnailCache::KeyForFile (file);
    EXPECT_EQ (before, ThumbnailCache::KeyForFile (file));
    // Twice the samples also changes the file's size, so the check does not depend on the two
    // writes having different times.
    SoundTestData::WriteWavFile (file, 48000.0, 1, 200);
    EXPECT_NE (before, ThumbnailCache::KeyForFile (file)) << "a changed file gets a new key";

    const juce::Uuid id;
    const auto key = ThumbnailCache::KeyForResource (id);
    EXPECT_GE (key, 0);
    EXPECT_LT (key, 2147483647);
    // The hash is read as unsigned before the remainder is taken, which keeps the key from going
    // negative. A hash of -1 becomes 4294967295, and its remainder is 1.
    EXPECT_EQ (key, (juce::int64) ((juce::uint32) id.toString().hashCode() % 2147483647u));
    folder.deleteRecursively();
}

//==============================================================================
using SoundManagerTest = ControlTest::ControlFixture;

TEST_F (SoundManagerTest, TheCacheFileLivesInTheUserDataFolderBetweenRuns)
{
    auto* manager = core.soundManager.get();
    ASSERT_NE (manager, nullptr);
    const juce::File file (manager->GetThumbCacheFile());
    EXPECT_EQ (file.getFileName(), "KxSoundsThumb.db");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Cache");
    // Makes sure the clearing and overwriting below stay inside the test's own folder.
    EXPECT_TRUE (file.isAChildOf (TestSupport::GetTestRoot())) << file.getFullPathName();

    manager->ClearThumbCache();
    ASSERT_FALSE (file.exists());

    // A run that drew a waveform leaves it for the next run.
    {
        // The cache is written when the core is destroyed at the end of this block, so the file is
        // checked only after it. The thumbnail is declared after the core and so goes first, while
        // the cache it refers to still exists.
        KxCore run (nullptr);
        auto& cache = run.soundManager->GetThumbnailCache();
        juce::AudioThumbnail t (16, run.soundManager->GetFormatManager(), cache);
        juce::AudioBuffer<float> buffer (1, 1600);
        buffer.clear();
        t.reset (1, 48000.0, 1600);
        t.addBlock (0, buffer, 0, 1600);
        cache.storeThumb (t, 77);
    }

    ASSERT_TRUE (file.existsAsFile());

    {
        // A new core reads the file as it starts, so the key is there without any call to load it.
        KxCore next (nullptr);
        EXPECT_TRUE (CacheHas (next.soundManager->GetThumbnailCache(), 77));
    }

    // A file that is not a cache is ignored and then replaced.
    file.replaceWithText ("not a cache");
    {
        KxCore broken (nullptr);
        EXPECT_FALSE (CacheHas (broken.soundManager->GetThumbnailCache(), 77));
    }
    // Read after the block above, because it is that core's destruction that replaces the text
    // with a real cache.
    juce::FileInputStream in (file);
    EXPECT_EQ (in.readInt(), ThumbnailCache::magic);

    manager->ClearThumbCache();
    EXPECT_FALSE (file.exists());
}

TEST_F (SoundManagerTest, PlayingListKeepsEachSoundOnce)
{
    auto* manager = core.soundManager.get();
    auto* a = new KxSound (&core);
    auto* b = new KxSound (&core);

    manager->AddPlayingSound (a);
    // Adding the same sound again has no effect, so the count below is 2 and a single removal is
    // enough to take a sound out.
    manager->AddPlayingSound (a);
    manager->AddPlayingSound (b);
    EXPECT_EQ (manager->GetNumPlayingSounds(), 2);
    EXPECT_TRUE (manager->IsSoundPlaying (a));

    manager->RemovePlayingSound (b);
    // Removing a sound that is no longer listed must leave the other one in place.
    manager->RemovePlayingSound (b);
    EXPECT_EQ (manager->GetNumPlayingSounds(), 1);
    EXPECT_FALSE (manager->IsSoundPlaying (b));
    manager->AddPlayingSound (nullptr);
    EXPECT_FALSE (manager->IsSoundPlaying (nullptr));

    // The sound is destroyed while still listed. It has to take itself out, or the manager would
    // keep a dangling pointer.
    KxComponent::Destroy (a);
    EXPECT_EQ (manager->GetNumPlayingSounds(), 0) << "a deleted sound leaves the list";
    KxComponent::Destroy (b);
    TestSupport::PumpMessages (20);
}
