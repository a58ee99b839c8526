// Pictures and sounds the store client fetches from the local test server and stores: the disk's
// free-space margin, a picture kept to what its pixels need, and the total bound of each cache,
// whose oldest files go first (those of an earlier run too).
#include <gtest/gtest.h>

#include "StoreClientFixture.h"
#include "StoreTestServer.h"
#include "TestSupport.h"
#include "gui/TestImages.h"

namespace MediaCacheTests
{
namespace
{
using namespace StoreClientTest;

juce::MemoryBlock Bytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The two kinds of file the caches hold, as the client fetches and announces them. */
struct Kind
{
    const char* name;
    bool image;

    juce::String Path (const juce::String& id) const { return (image ? "/api/images/" : "/api/sounds/") + id; }
    const char* ContentType() const { return image ? "image/png" : "audio/mpeg"; }
    juce::String FileName (const juce::String& id) const { return id + (image ? ".png" : ".mp3"); }
    juce::String Stored (const juce::String& id) const { return (image ? "downloaded_image_" : "downloaded_sound_") + id; }
    juce::String Refused (const juce::String& id) const
    {
        return image ? "Catalog::SaveImage: image " + id + " is not stored" : "Catalog::SaveSound: sound " + id + " is not stored";
    }
};

/** Whether the client has told of the outcome: a picture's failure is announced after its log
    line, a sound's only logged. */
bool Told (const Kind& kind, const juce::String& id, const juce::StringArray& messages, const TestSupport::CapturingLogger& log)
{
    if (messages.contains (kind.Stored (id)))
        return true;

    return kind.image ? messages.contains ("download_failed_image_" + id) : log.Contains (kind.Refused (id));
}

const Kind picture { "picture", true };
const Kind sound { "sound", false };

/** A picture of 16 x 16 distinct pixels, and a sound of the same size. */
juce::MemoryBlock SampleBytes (const Kind& kind)
{
    static const auto png = TestImages::Encode (juce::PNGImageFormat(), TestImages::Gradient (juce::Image::ARGB, 16, 16));

    if (kind.image)
        return png;

    juce::MemoryBlock mp3 (png.getSize());
    mp3.fillWith ('s');
    mp3.copyFrom ("ID3", 0, 3);
    return mp3;
}

class MediaCacheThreads : public StoreClientFixture
{
protected:
    /** The client with these bounds on storing. */
    KxInternet& StartClient (juce::int64 margin, juce::int64 freeBytes, juce::int64 cacheBytes = MediaCache::defaultMaxTotalBytes)
    {
        auto& client = StoreClientFixture::StartClient();
        client.GetCatalog().addActionListener (&heard);
        auto limits = client.GetLimits();
        limits.minFreeDiskBytes = margin;
        limits.freeDiskBytes = [freeBytes] (const juce::File&) { return freeBytes; };
        limits.maxImageCacheBytes = limits.maxSoundCacheBytes = cacheBytes;
        client.SetLimits (limits);
        return client;
    }

    juce::File Folder (const Kind& kind) const
    {
        auto& catalog = KxInternet::GetInstance()->GetCatalog();
        return kind.image ? catalog.GetImageFolder() : catalog.GetSoundFolder();
    }

    /** Serves the bytes under the id, asks for them and waits until they were stored or refused;
        true when stored. */
    bool Fetch (const Kind& kind, const juce::String& id, const juce::MemoryBlock& bytes)
    {
        auto& client = *KxInternet::GetInstance();
        server->Script (kind.Path (id), StoreTestServer::Download (bytes, kind.ContentType()));

        if (kind.image)
            client.DownloadImage (id);
        else
            client.DownloadSound (id);

        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return Told (kind, id, heard.messages, *log); })) << kind.name << " " << id;
        return heard.messages.contains (kind.Stored (id));
    }

    /** The files of the folder by name, temporaries too. */
    juce::StringArray FilesIn (const Kind& kind) const
    {
        juce::StringArray names;

        for (const auto& file : Folder (kind).findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    }
};
}

//==============================================================================
TEST_F (MediaCacheThreads, APictureOrSoundIsStoredOnlyWhereItLeavesTheFreeSpaceMargin)
{
    const juce::int64 margin = 1000000;

    struct Case
    {
        const Kind& kind;
        juce::int64 spare;      // free bytes beyond the margin and the file
        bool stored;
    };

    const Case cases[] = {
        { picture, -1, false },
        { picture, 0, true },
        { sound, -1, false },
        { sound, 0, true },
    };

    for (const auto& c : cases)
    {
        Restart();
        const auto bytes = SampleBytes (c.kind);
        const auto free = margin + (juce::int64) bytes.getSize() + c.spare;
        StartClient (margin, free);
        const auto what = juce::String (c.kind.name) + ", " + juce::String (c.spare) + " spare";

        EXPECT_EQ (Fetch (c.kind, "cover_1", bytes), c.stored) << what;

        if (c.stored)
        {
            EXPECT_EQ (Bytes (Folder (c.kind).getChildFile (c.kind.FileName ("cover_1"))), bytes) << what;
        }
        else
        {
            EXPECT_TRUE (log->Contains (c.kind.Refused ("cover_1") + " (the disk holds " + juce::String (free) + " free bytes; its "
                                        + juce::String ((juce::int64) bytes.getSize()) + " bytes would leave less than 1000000 free)"))
                << what << "\n" << log->GetLines().joinIntoString ("\n");
            EXPECT_TRUE (FilesIn (c.kind).isEmpty()) << what << ": " << FilesIn (c.kind).joinIntoString (",");
        }

        if (c.kind.image)
            EXPECT_EQ (heard.messages.contains ("download_failed_image_cover_1"), ! c.stored) << what << ": a waiting dialog hears";
    }
}

TEST_F (MediaCacheThreads, APictureLargerThanItsPixelsNeedIsStoredAsItsPixelsAlone)
{
    const auto pixel = TestImages::Gradient (juce::Image::ARGB, 1, 1);
    const auto limit = Catalog::MaxImageBytes (1, 1);

    struct Case
    {
        const char* what;
        juce::MemoryBlock served;
        bool unchanged;
    };

    // A chunk that shows nothing may carry anything; a small one (text, a colour profile) is kept.
    const Case cases[] = {
        { "a small private chunk", TestImages::PngWithPrivateChunk (pixel, 1000), true },
        { "19.5 MB of a private chunk", TestImages::PngWithPrivateChunk (pixel, 19 * 1024 * 1024 + 512 * 1024), false },
    };

    for (const auto& c : cases)
    {
        Restart();
        StartClient (1000000, (juce::int64) 1 << 40);
        const auto stored = Folder (picture).getChildFile ("cover_1.png");

        ASSERT_TRUE (Fetch (picture, "cover_1", c.served)) << c.what;

        EXPECT_LE (stored.getSize(), limit) << c.what;
        EXPECT_EQ (Bytes (stored) == c.served, c.unchanged) << c.what;
        EXPECT_EQ (log->Contains ("Catalog::SaveImage: image cover_1 holds " + juce::String ((juce::int64) c.served.getSize())
                                  + " bytes, more than its 1 x 1 pixels need (" + juce::String (limit) + "); its pixels alone are stored"),
                   ! c.unchanged)
            << c.what;

        // The user sees the picture all the same.
        juce::Image shown;
        ASSERT_TRUE (KxInternet::GetInstance()->GetCatalog().GetImage ("cover_1", shown, false)) << c.what;
        EXPECT_EQ (shown.getWidth(), 1) << c.what;
        EXPECT_EQ (shown.getPixelAt (0, 0), pixel.getPixelAt (0, 0)) << c.what;
    }
}

TEST_F (MediaCacheThreads, EachCacheKeepsItsBoundAndItsOldestFilesGoFirst)
{
    for (const auto* kind : { &picture, &sound })
    {
        Restart();
        const auto bytes = SampleBytes (*kind);
        const auto size = (juce::int64) bytes.getSize();
        // Room for three files and a half.
        const auto bound = 3 * size + size / 2;
        StartClient (1000000, (juce::int64) 1 << 40, bound);

        // Two files of an earlier run, older by their times than by their names.
        const auto folder = Folder (*kind);
        ASSERT_TRUE (folder.createDirectory());
        const auto recent = folder.getChildFile (kind->FileName ("a_recent"));
        const auto old = folder.getChildFile (kind->FileName ("b_old"));

        for (const auto& file : { recent, old })
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        ASSERT_TRUE (old.setLastModificationTime (juce::Time (2001, 0, 1, 0, 0)));
        ASSERT_TRUE (recent.setLastModificationTime (juce::Time (2002, 0, 1, 0, 0)));

        struct Step
        {
            const char* id;
            juce::StringArray kept;
        };

        const Step steps[] = {
            { "c_1", { "a_recent", "b_old", "c_1" } },
            { "c_2", { "a_recent", "c_1", "c_2" } },
            { "c_3", { "c_1", "c_2", "c_3" } },
            { "c_4", { "c_2", "c_3", "c_4" } },
            // Stored again under its name: it replaces itself, counted once, and becomes the newest.
            { "c_3", { "c_2", "c_3", "c_4" } },
            { "c_5", { "c_3", "c_4", "c_5" } },
            { "c_6", { "c_3", "c_5", "c_6" } },
        };

        for (const auto& step : steps)
        {
            heard.messages.clear();
            ASSERT_TRUE (Fetch (*kind, step.id, bytes)) << kind->name << " " << step.id;

            juce::StringArray expected;

            for (const auto& id : step.kept)
                expected.add (kind->FileName (id));

            EXPECT_EQ (FilesIn (*kind), expected) << kind->name << " after " << step.id << ": " << FilesIn (*kind).joinIntoString (",");
        }

        juce::int64 total = 0;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
            total += file.getSize();

        EXPECT_LE (total, bound) << kind->name;
    }
}
}
