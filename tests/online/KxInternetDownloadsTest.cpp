// Product downloads end to end against the local test server: the first engine build becomes the
// live data file, a newer one waits for the next start, every kind of failed reply leaves no
// partial file and says so, server names stay inside their folders, and engine data that fails
// its signature never becomes live.
#include <gtest/gtest.h>

#include "StoreClientFixture.h"
#include "StoreTestServer.h"
#include "DownloadTestData.h"
#include "TestSupport.h"
#include "core/ProductDataFile.h"
#include "core/SharedHelpers.h"
#include "gui/TestImages.h"

namespace KxInternetDownloadsTests
{
namespace
{
using namespace DownloadTestData;

using namespace StoreClientTest;

// Scripts and checks compare this with the request's path alone; the query string, such as
// api_version=9, is kept apart in the recorded request and checked separately.
const juce::String enginePath ("/api/products/7093/builds/latest/download");

// The terminating zero is left out, so a stored file can be compared byte for byte with what was
// sent. Data with a zero inside would be cut there, which is why the cut PNG signature further
// down builds its block with an explicit size.
juce::MemoryBlock Text (const char* text) { return juce::MemoryBlock (text, strlen (text)); }

class DownloadsThreads : public StoreClientFixture
{
protected:
    /** The client, whose catalog is heard too: it announces stored engine data and installers. */
    KxInternet& StartClient (const juce::String& tokenToUse = token, int connectMs = 5000, int stallMs = 5000)
    {
        // The method hides the base class's StartClient, hence the qualified call. The listener
        // has to be added before a download starts, or the catalog's own announcements, such as
        // plugin_downloaded, would be missing from heard.messages.
        auto& client = StoreClientFixture::StartClient (tokenToUse, connectMs, stallMs);
        client.GetCatalog().addActionListener (&heard);
        return client;
    }

    // The instance is looked up on each call instead of being kept as a reference, because a test
    // may call Restart() and start a client again halfway through.
    Catalog& TheCatalog() { return KxInternet::GetInstance()->GetCatalog(); }

    // Besides returning the product this puts it into the catalog, so each call also sets what
    // counts as installed: Engine (0, 1) is a first install, Engine (1, 2) an update from build 1
    // to build 2. It writes no data file; a test that needs a live one has to place it.
    CatalogProduct Engine (int installed, int onServer) { return EngineProduct (TheCatalog(), installed, onServer); }

    CatalogProduct Software (const juce::String& id)
    {
        CatalogProduct product;
        product.productID = id;
        product.name = "Installer " + id;
        product.productType = "software";
        product.compatibleBuild = 3;
        TheCatalog().SetProduct (product);
        return product;
    }

    // This gives the path only, and the file may not exist. Several tests use exactly that to tell
    // whether an engine became live.
    juce::File DataFile() { return juce::File (TheCatalog().GetPluginDataFile()); }

    /** Waits until the client has nothing pending and sent what it had to say about the id. */
    bool WaitForOutcome (const juce::String& productId)
    {
        auto& client = *KxInternet::GetInstance();
        // An outcome heard earlier counts as well, so a test that downloads the same id twice must
        // clear heard.messages before the second request, or the wait can end on the old message.
        // On a timeout the && stops at false; otherwise messages are pumped for another 100 ms, so
        // that late ones are in the list too, and the comma operator makes the result true.
        return TestSupport::PumpMessagesUntil ([&] {
            return ! client.IsDownloading()
                && (heard.messages.contains ("downloaded_file_" + productId) || heard.messages.contains ("download_failed_file_" + productId)
                    || heard.messages.contains ("done"));
        }, 30000) && (TestSupport::PumpMessages (100), true);
    }

};
}

//==============================================================================
TEST_F (DownloadsThreads, AFirstEngineDownloadBecomesTheLiveDataFile)
{
    auto& client = StartClient();
    const auto data = Build1();
    // 3 * 32768 is 98304 bytes. The early-close case below relies on the same file being well over
    // 40000 bytes.
    ASSERT_GT (data.getSize(), (size_t) 3 * 32768) << "the download takes several passes";
    server->Script (enginePath, StoreTestServer::Download (data));

    ASSERT_TRUE (client.DownloadProduct (Engine (0, 1)));
    EXPECT_EQ (client.GetProductsAddedCount(), 1);
    EXPECT_TRUE (client.IsProductDownloading ("7093"));
    ASSERT_TRUE (WaitForOutcome ("7093"));

    EXPECT_EQ (Bytes (DataFile()), data);
    EXPECT_TRUE (heard.messages.contains ("plugin_downloaded"));
    EXPECT_FALSE (heard.messages.contains ("plugin_updated"));
    // In the order the status strip follows them.
    const auto started = heard.messages.indexOf ("download_started_file_7093");
    const auto reading = heard.messages.indexOf ("downloading_item");
    const auto finished = heard.messages.indexOf ("downloaded_file_7093");
    // indexOf gives -1 for a message that was not heard. With started at 0 or more and each
    // position greater than the one before, the line also proves that all three messages arrived.
    EXPECT_TRUE (started >= 0 && started < reading && reading < finished) << heard.messages.joinIntoString (",");
    EXPECT_TRUE (heard.messages.contains ("all_product_downloads_done"));
    // 100 alone does not prove a download, since an id that was never asked for gives 100 too; the
    // file and the messages checked above carry the proof.
    EXPECT_EQ (client.GetDownloadProgress ("7093"), 100);
    EXPECT_EQ (client.GetProductsAddedCount(), 0) << "the counters start again with the next product";

    CatalogProduct stored;
    ASSERT_GE (TheCatalog().GetProduct ("7093", stored), 0);
    // Engine (0, 1) put the entry in with revision 0, so a 1 here was written when the download
    // was stored.
    EXPECT_EQ (stored.revisionNumber, 1);
    EXPECT_EQ (stored.filePath, DataFile().getFullPathName());
    EXPECT_FALSE (TheCatalog().GetProductDownloadFolder ("7093").exists()) << "the partial file and its folder are gone";
    EXPECT_TRUE (log->Contains ("Finished Download for => Velmar engine product id = 7093"));

    const auto request = server->GetRequests().back();
    EXPECT_EQ (request.path, enginePath);
    EXPECT_EQ (request.query, "api_version=9");
    EXPECT_EQ (request.headers["Authorization"], "Bearer " + token);
}

TEST_F (DownloadsThreads, ANewerBuildWaitsAndTheNextStartInstallsIt)
{
    auto& client = StartClient();
    // Engine (1, 2) only tells the catalog that build 1 is installed. The file itself has to be in
    // place before the download, so that there is a live engine which the new build must leave
    // alone.
    ASSERT_TRUE (ReplaceFileWith (DataFile(), Build1()));
    server->Script (enginePath, StoreTestServer::Download (Build2()));

    ASSERT_TRUE (client.DownloadProduct (Engine (1, 2)));
    ASSERT_TRUE (WaitForOutcome ("7093"));

    EXPECT_TRUE (heard.messages.contains ("plugin_updated"));
    EXPECT_EQ (Bytes (DataFile()), Build1()) << "the running engine's file is untouched";
    EXPECT_EQ (Bytes (TheCatalog().GetPluginDataFileUpdate()), Build2());
    CatalogProduct stored;
    TheCatalog().GetProduct ("7093", stored);
    EXPECT_EQ (stored.revisionNumber, 2);
    EXPECT_EQ (stored.filePath, DataFile().getFullPathName());

    // The next start.
    Catalog next;
    // A second Catalog plays the restarted program: its Init puts the waiting build in place of
    // the live file and leaves no update file behind. The client's own catalog serves below only
    // to name the two paths.
    next.Init();

    EXPECT_EQ (Bytes (DataFile()), Build2());
    EXPECT_FALSE (TheCatalog().GetPluginDataFileUpdate().exists());
    EXPECT_TRUE (log->Contains ("Updated plugin successfully replaced!"));
}

//==============================================================================
TEST_F (DownloadsThreads, EveryFailedReplySaysSoAndLeavesNoPartialFile)
{
    struct Case
    {
        const char* name;
        // An empty function selects the refused connection: the loop then points the client at a
        // server that has already stopped instead of scripting a reply.
        std::function<void (StoreTestServer&)> script;
        // Matched as a part of the log, so a line may stop before a value that varies, as "The
        // reply ended after 40000 of" does before the full size.
        const char* logLine;
        const char* message;            // heard; also "done" for every case
        bool saved = false;
    };

    // The data and the counter live outside the loop because the scripts, and the handler that the
    // first case installs, hold references to them.
    const auto data = Build1();
    std::atomic<int> replies { 0 };

    const Case cases[] = {
        { "PreparingTwiceThenReady", [&] (StoreTestServer& s) {
              replies = 0;
              s.SetHandler ([&] (const StoreTestServer::Request& r) {
                  // Requests for other paths get a plain reply and do not advance the counter, so
                  // only tries of the engine download are counted.
                  if (r.path != enginePath)
                      return StoreTestServer::Reply {};

                  StoreTestServer::Reply preparing;
                  preparing.status = 202;
                  // The counter goes up before it is compared: tries 1 and 2 give 1 and 2 and are
                  // answered with 202, try 3 gives 3 and gets the file. The case therefore passes
                  // only if the client asks again by itself after each 202.
                  return ++replies <= 2 ? preparing : StoreTestServer::Download (data);
              });
          }, "Product Velmar engine still preparing - delaying download for a bit.", "downloaded_file_7093", true },
        { "Unauthorised", [] (StoreTestServer& s) { StoreTestServer::Reply r; r.status = 401; s.Script (enginePath, r); },
          "Download product failed. ID 7093 . Error code: 401. ", "download_failed_file_7093" },
        { "ServerError", [] (StoreTestServer& s) { StoreTestServer::Reply r; r.status = 500; s.Script (enginePath, r); },
          "Download product failed. ID 7093 . Error code: 500. ", "download_failed_file_7093" },
        { "WrongType", [&] (StoreTestServer& s) { s.Script (enginePath, StoreTestServer::Download (data, "text/html")); },
          "Download product failed. ID 7093 . Type wrong. Type = text/html", "download_failed_file_7093" },
        { "NoLength", [&] (StoreTestServer& s) {
              // The body is sent whole; only its announced length is missing. The client then sees
              // a size of -1 and fails the download, as it could not tell a complete file from a
              // cut one.
              auto r = StoreTestServer::Download (data);
              r.sendLength = false;
              s.Script (enginePath, r);
          }, "Download had size of -1 Failing this download for Velmar engine", "download_failed_file_7093" },
        { "EarlyClose", [&] (StoreTestServer& s) {
              auto r = StoreTestServer::Download (data);
              // 40000 lies past the first 32768 bytes and well short of the full file, so the
              // connection ends when part of the data has already been received and a partial file
              // would have to be cleaned up.
              r.closeEarlyAfter = 40000;
              s.Script (enginePath, r);
          }, "The reply ended after 40000 of", "download_failed_file_7093" },
        { "Stall", [&] (StoreTestServer& s) {
              auto r = StoreTestServer::Download (data);
              // The headers arrive and no body follows, so the client's stall limit has to end the
              // download. It is logged in the same form as an early close, with 0 bytes received.
              r.stallAfterHeaders = true;
              s.Script (enginePath, r);
          }, "The reply ended after 0 of", "download_failed_file_7093" },
        { "RefusedConnection", nullptr, "Webstream == nullptr - timeout", "download_failed_file_7093" },
    };

    for (const auto& c : cases)
    {
        Restart();
        // The stall limit is cut to 400 ms so that the stalled case ends quickly; the connect
        // limit keeps its usual 5000 ms.
        auto& client = StartClient (token, 5000, 400);

        if (c.script)
        {
            c.script (*server);
        }
        else
        {
            StoreTestServer closed;
            // The address is taken while the server still runs, and the server is stopped before
            // the client learns of it. The port was a real one, but nothing listens there when the
            // download starts.
            const auto address = closed.GetAddress();
            closed.Stop();
            client.SetServerAddresses (KxInternet::defaultStoreServerAddress, address);
        }

        // The product is kept because the name of the unfinished file is worked out from it after
        // the download has ended.
        const auto product = Engine (0, 1);
        ASSERT_TRUE (client.DownloadProduct (product)) << c.name;
        ASSERT_TRUE (WaitForOutcome ("7093")) << c.name;

        EXPECT_TRUE (log->Contains (c.logLine)) << c.name;
        EXPECT_TRUE (heard.messages.contains (c.message)) << c.name << ": " << heard.messages.joinIntoString (",");
        // Either closing message will do here: what matters is that the client reports the end of
        // its work after a failure as well as after a success.
        EXPECT_TRUE (heard.messages.contains ("done") || heard.messages.contains ("all_product_downloads_done")) << c.name;
        EXPECT_EQ (heard.messages.contains ("downloaded_file_7093"), c.saved) << c.name;
        EXPECT_EQ (DataFile().existsAsFile(), c.saved) << c.name;
        EXPECT_FALSE (TheCatalog().GetUnfinishedDownloadFile (product, false).exists()) << c.name;
        EXPECT_FALSE (client.AreProductDownloadsPending()) << c.name;
        // The next case again claims that nothing is installed, and a file left over from a
        // successful one would look like a download that was stored.
        DataFile().deleteFile();
        // The handler of the first case refers to locals of this test, so it must not stay with
        // the server once they are gone.
        server->SetHandler (nullptr);
    }
}

TEST_F (DownloadsThreads, AFourthProductWaitsForTheFirstFreeSlot)
{
    auto& client = StartClient();
    const auto data = Build1();

    // The first three are held by stalled replies; the fourth waits in the queue.
    StoreTestServer::Reply stall;
    stall.stallBeforeHeaders = true;
    // No path is scripted in this test, so the default reply answers all the downloads. While it
    // stalls no slot can become free, which keeps the order of the queue fixed for the checks
    // below.
    server->SetDefaultReply (stall);
    juce::Array<CatalogProduct> products;

    for (const auto* id : { "11", "12", "13", "14" })
    {
        auto product = Software (id);
        // This differs from the 3 that Software() sets, so the builds/6 path looked for at the end
        // shows that the build came from the product handed to the client.
        product.compatibleBuild = 6;
        products.add (product);
    }

    ASSERT_TRUE (client.DownloadProducts (products));
    // A product that only waits in the queue counts as downloading, with a progress of 0.
    EXPECT_TRUE (client.IsProductDownloading ("14"));
    EXPECT_EQ (client.GetDownloadProgress ("14"), 0);
    EXPECT_EQ (client.GetDownloadProgress ("99"), 100) << "never asked for";
    EXPECT_EQ (client.GetQueuedProductIDs(), juce::StringArray ({ "11", "12", "13", "14" }));

    // Asked for again while queued, it moves to the front; while in a slot, nothing changes.
    juce::Array<CatalogProduct> more { Software ("15"), Software ("16") };
    ASSERT_TRUE (client.DownloadProducts (more));
    EXPECT_TRUE (client.DownloadProduct (products[0]));
    EXPECT_TRUE (client.DownloadProducts ({ products[3], more[0], more[1] }));
    // 11, 12 and 13 hold the slots and 14, 15, 16 wait. Asking for 14, 15 and 16 again moves each
    // to the front in turn: 14 15 16, then 15 14 16, then 16 15 14. Repeats are not counted as
    // added, so the count stays at 6.
    EXPECT_EQ (client.GetQueuedProductIDs(), juce::StringArray ({ "11", "12", "13", "16", "15", "14" }));
    EXPECT_EQ (client.GetProductsAddedCount(), 6);

    // Cancelling takes effect at once for the state and the counters, while the closing message
    // comes through the message loop and has to be waited for.
    client.CancelDownloads();
    EXPECT_FALSE (client.IsDownloading());
    EXPECT_EQ (client.GetProductsAddedCount(), 0);
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("all_product_downloads_done"); }));

    // The next product goes to the slot that ended first, with its own build.
    server->SetDefaultReply (StoreTestServer::Download (data));
    // The messages need no clearing: no download of the first round could finish, so a
    // downloaded_file message can only come from this one.
    ASSERT_TRUE (client.DownloadProducts (products));
    // Three downloads run side by side and may end in any order, so the test waits for the set of
    // messages and not for a sequence.
    const auto allStored = [&]
    {
        for (const auto* id : { "11", "12", "13", "14" })
            if (! heard.messages.contains ("downloaded_file_" + juce::String (id)))
                return false;

        return true;
    };

    EXPECT_TRUE (TestSupport::PumpMessagesUntil (allStored, 30000)) << heard.messages.joinIntoString (",");
    EXPECT_TRUE (server->GetPaths().contains ("/api/products/14/builds/6/download")) << server->GetPaths().joinIntoString (",");
}

//==============================================================================
TEST_F (DownloadsThreads, ServerNamesAndIdsStayInsideTheirFolders)
{
    auto& client = StartClient();
    const auto downloads = TheCatalog().GetCacheFolder ("Downloads");

    // Ids that would name a path are never queued or asked for.
    CatalogProduct hostileId = Software ("15");
    // The id is changed after Software() has put the product into the catalog under the plain
    // "15", so the hostile id reaches the client only through the download request.
    hostileId.productID = "../../15";
    EXPECT_FALSE (client.DownloadProduct (hostileId));
    client.DownloadImage ("../../secret");
    client.DownloadImage ("a/b");
    EXPECT_TRUE (client.GetQueuedProductIDs().isEmpty());
    // DownloadImage is asked without a result to look at, so an idle client is the evidence that
    // neither image id was taken up.
    EXPECT_FALSE (client.IsDownloading());

    // A file name from the reply keeps only its last step.
    struct Case { const char* disposition; const char* stored; };
    // Both kinds of slash separate steps, and a last step that is ".." or starts with "~" is given
    // up for the product id: "x/~evil" leaves "~evil", so the file is stored as "21". A quote that
    // is never closed ends with the header, which gives "setup.bin". That case has to stay the
    // last one, because the check after the zip below looks for its file.
    const Case cases[] = {
        { "attachment; filename=\"../../../escape.sh\"", "escape.sh" },
        { "attachment; filename=\"/etc/passwd\"", "passwd" },
        { "attachment; filename=\"..\\..\\evil\"", "evil" },
        { "attachment; filename=\"..\"", "21" },
        { "attachment; filename=\"x/~evil\"", "21" },
        { "attachment; filename=\"~\"", "21" },
        { "attachment; filename=\"setup.bin", "setup.bin" },
    };

    for (const auto& c : cases)
    {
        auto reply = StoreTestServer::Download (Text ("installer bytes"));
        reply.headers.set ("Content-Disposition", c.disposition);
        server->Script ("/api/products/21/builds/latest/download", reply);
        // All cases share id 21, so without this the wait could end on the outcome of the case
        // before.
        heard.messages.clear();

        ASSERT_TRUE (client.DownloadProduct (Software ("21")));
        ASSERT_TRUE (WaitForOutcome ("21"));
        EXPECT_TRUE (heard.messages.contains ("downloaded_file_21")) << c.disposition;
        EXPECT_TRUE (heard.messages.contains ("installer_downloaded")) << c.disposition;
        EXPECT_TRUE (downloads.getChildFile ("21").getChildFile (c.stored).existsAsFile()) << c.disposition;
    }

    EXPECT_FALSE (root.getChildFile ("escape.sh").exists());
    EXPECT_FALSE (downloads.getChildFile ("escape.sh").exists());
    EXPECT_FALSE (downloads.getChildFile ("evil").exists());

    // A zip with an entry that climbs is not unpacked at all, and the installed files stay.
    server->Script ("/api/products/21/builds/latest/download",
                    StoreTestServer::Download (ZipOf ({ { "fine.txt", Text ("fine") }, { "../../outside.txt", Text ("no") } }),
                                               "application/zip"));
    heard.messages.clear();
    ASSERT_TRUE (client.DownloadProduct (Software ("21")));
    ASSERT_TRUE (WaitForOutcome ("21"));
    EXPECT_TRUE (heard.messages.contains ("download_failed_file_21"));
    EXPECT_TRUE (log->Contains ("Failed to unzip product to : "));
    EXPECT_FALSE (downloads.getChildFile ("outside.txt").exists());
    // Both the Downloads folder and the cache folder itself are looked at, since where a climbing
    // entry would land depends on the folder the zip is unpacked in.
    EXPECT_FALSE (TheCatalog().GetCacheFolder().getChildFile ("outside.txt").exists());
    EXPECT_TRUE (downloads.getChildFile ("21").getChildFile ("setup.bin").existsAsFile()) << "the last good download stays";
}

//==============================================================================
TEST_F (DownloadsThreads, EngineDataWithABadSignatureNeverBecomesLive)
{
    auto& client = StartClient();
    // The file arrives complete, with the right type and length, so the transfer itself succeeds
    // and the refusal has to come from the check of its contents.
    const auto forged = ForgedBuild2();

    // The two rounds cover both ways a build can be stored: straight to the live file when there
    // is none, and as a waiting update beside an installed build. The checks look for the
    // leftovers of both ways in each round.
    for (const bool installed : { false, true })
    {
        heard.messages.clear();
        DataFile().deleteFile();

        if (installed)
        {
            ASSERT_TRUE (ReplaceFileWith (DataFile(), Build1()));
        }

        server->Script (enginePath, StoreTestServer::Download (forged));
        ASSERT_TRUE (client.DownloadProduct (Engine (installed ? 1 : 0, 2)));
        ASSERT_TRUE (WaitForOutcome ("7093"));

        EXPECT_TRUE (heard.messages.contains ("download_failed_file_7093")) << installed;
        EXPECT_FALSE (heard.messages.contains ("plugin_downloaded") || heard.messages.contains ("plugin_updated")) << installed;
        EXPECT_TRUE (log->Contains ("The downloaded module is not installed.")) << installed;
        EXPECT_FALSE (TheCatalog().GetPluginDataFileUpdate().exists()) << installed;
        EXPECT_FALSE (DataFile().getSiblingFile ("plugindatafile.tmp").exists()) << installed;
        EXPECT_FALSE (DataFile().getSiblingFile ("plugindatafile_update.tmp").exists()) << installed;

        // The engine that ran before is still there and still loads.
        EXPECT_EQ (DataFile().existsAsFile(), installed);

        if (installed)
        {
            // It is not enough that a file exists: it has to pass the loader's own check,
            // signature included, so a live file that was overwritten or damaged would be caught.
            EXPECT_TRUE (LoadsAsEngineData (DataFile()));
        }

        CatalogProduct stored;
        TheCatalog().GetProduct ("7093", stored);
        EXPECT_EQ (stored.revisionNumber, installed ? 1 : 0) << "the build installed is the one before";
    }
}

TEST_F (DownloadsThreads, ImagesAreStoredAndAnnounced)
{
    auto& client = StartClient();
    // Noise does not compress: the picture takes several passes of the worker.
    juce::Image image (juce::Image::RGB, 200, 160, true);
    // A fixed seed gives the same picture in every run, so the size check below cannot pass one
    // day and fail the next.
    juce::Random random (7);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    // The raw picture is 200 * 160 * 3 = 96000 bytes, and noise keeps the PNG above the 65536
    // asked for here; a plain picture would shrink to far less.
    ASSERT_GT (png.getDataSize(), (size_t) 2 * 32768);
    server->Script ("/api/images/cover_1", StoreTestServer::Download (png.getMemoryBlock(), "image/png"));
    server->Script ("/api/images/cover_2", StoreTestServer::Download (Text ("<html>"), "text/html"));

    client.DownloadImage ("cover_1");
    client.DownloadImage ("cover_2");
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! client.IsDownloading() && heard.messages.contains ("done"); }));
    // Several checks below say that a message was not heard, which means something only once late
    // messages have had time to arrive.
    TestSupport::PumpMessages (100);

    EXPECT_TRUE (heard.messages.contains ("downloaded_image_cover_1"));
    EXPECT_FALSE (heard.messages.contains ("downloaded_image_cover_2"));
    EXPECT_TRUE (heard.messages.contains ("download_failed_image_cover_2")) << "a waiting dialog gives up";
    EXPECT_FALSE (heard.messages.contains ("download_failed_image_cover_1"));
    EXPECT_TRUE (log->Contains ("Download image failed. ID cover_2 . Type wrong. Type = text/html"));
    EXPECT_FALSE (heard.messages.contains ("all_product_downloads_done")) << "only images finished";

    juce::Image loaded;
    EXPECT_TRUE (TheCatalog().GetImage ("cover_1", loaded, false));
    EXPECT_EQ (loaded.getWidth(), 200);
    // PNG is lossless, so the pixel must match exactly, and in a picture of noise a shifted or
    // mixed-up image would hardly match at this spot.
    EXPECT_EQ (loaded.getPixelAt (17, 33), image.getPixelAt (17, 33));
    EXPECT_FALSE (TheCatalog().GetImageFolder().getChildFile ("cover_2.png").exists());
}

TEST_F (DownloadsThreads, ImagesTheDecoderRefusesAreNeverStored)
{
    auto& client = StartClient();
    // Each is small on the wire and dangerous in a codec: headers asking for gigabytes, a bad
    // checksum and a cut signature.
    struct Case { const char* id; juce::MemoryBlock bytes; const char* type; };
    // Each type fits its id, so the refusal cannot come from the type check that stops the HTML
    // reply in the test above. 65000 * 65000 is over 4.2 billion pixels, claimed by a tiny file;
    // the cut one holds 5 bytes where a PNG signature has 8.
    const Case cases[] = {
        { "jpeg_65000", TestImages::JpegClaiming (65000, 65000), "image/jpeg" },
        { "png_60000", TestImages::PngClaiming (60000, 60000), "image/png" },
        { "png_crc", TestImages::PngWithBadChecksum(), "image/png" },
        { "png_cut", juce::MemoryBlock ("\x89PNG\n", 5), "image/png" },
    };

    const auto folder = TheCatalog().GetImageFolder();
    const auto good = TestImages::Encode (juce::PNGImageFormat(), TestImages::Gradient (juce::Image::RGB, 3, 3));

    for (const auto& c : cases)
    {
        ASSERT_LT (c.bytes.getSize(), (size_t) 4096) << c.id;
        // An older picture of the id is stale once the server sends one that is refused.
        ASSERT_TRUE (TheCatalog().SaveImage (c.id, good));
        server->Script ("/api/images/" + juce::String (c.id), StoreTestServer::Download (c.bytes, c.type));
        // Cleared after the older picture is saved, so that only messages about the download can
        // end the wait.
        heard.messages.clear();
        client.DownloadImage (c.id);
        // Waiting for either outcome lets a picture that was wrongly stored fail at the check
        // below at once, instead of running into the timeout.
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("download_failed_image_" + juce::String (c.id))
                                                                || heard.messages.contains ("downloaded_image_" + juce::String (c.id)); }))
            << c.id;

        EXPECT_FALSE (heard.messages.contains ("downloaded_image_" + juce::String (c.id))) << c.id;
        // The older picture was stored under this name just before, so the check proves that it
        // was removed, not merely that the new one was not written.
        EXPECT_FALSE (folder.getChildFile (juce::String (c.id) + ".png").exists()) << c.id;
        // Exactly one line: the good picture was saved without a refusal, and the bad one is
        // refused once and not tried again.
        EXPECT_EQ (log->Count ("Catalog::SaveImage: image " + juce::String (c.id) + " is not stored"), 1) << c.id;
    }
}

TEST_F (DownloadsThreads, SoundsAreStoredAndAnnounced)
{
    auto& client = StartClient();
    // The body is no playable sound, yet it is stored: unlike pictures, sounds are kept as they
    // were sent without being decoded first.
    server->Script ("/api/sounds/chime_1", StoreTestServer::Download (Text ("ID3 chime"), "audio/mpeg"));

    client.DownloadSound ("chime_1");
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("downloaded_sound_chime_1"); }));

    EXPECT_TRUE (heard.messages.contains ("downloading_sound"));
    EXPECT_FALSE (heard.messages.contains ("downloading_image"));
    // The test waited for the announcement alone, so the file has to be complete by the time that
    // message is heard.
    EXPECT_EQ (Bytes (TheCatalog().GetSoundFolder().getChildFile ("chime_1.mp3")), Text ("ID3 chime"));
}
}
