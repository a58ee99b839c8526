// What the store client allows a server against the local test server: downloads larger than
// their kind may be or than the disk can take, replies that trickle, downloads slower than the
// floor, uploads that take their time or wait for their answer, runs of pages that grow without
// end, redirects that step down, and the partial file and log line of a download that was refused.
#include <gtest/gtest.h>

#include "DownloadTestData.h"
#include "StoreClientFixture.h"
#include "StoreTestServer.h"
#include "TestSupport.h"
#include "online/Publishing.h"

namespace StoreBoundsTests
{
namespace
{
using namespace DownloadTestData;
using namespace StoreClientTest;

juce::MemoryBlock Text (const char* text) { return juce::MemoryBlock (text, strlen (text)); }

class StoreBoundsThreads : public StoreClientFixture
{
protected:
    KxInternet& StartClient()
    {
        auto& client = StoreClientFixture::StartClient (token, 5000, 5000);
        client.GetCatalog().addActionListener (&heard);
        return client;
    }

    Catalog& TheCatalog() { return KxInternet::GetInstance()->GetCatalog(); }

    CatalogProduct Product (const juce::String& id, const juce::String& type)
    {
        if (type == "plugins")
            return EngineProduct (TheCatalog(), 0, 1);

        CatalogProduct product;
        product.productID = id;
        product.name = "Product " + id;
        product.productType = type;
        product.compatibleBuild = 2;
        TheCatalog().SetProduct (product);
        return product;
    }

    static juce::String DownloadPath (const CatalogProduct& product)
    {
        return "/api/products/" + product.productID + "/builds/latest/download";
    }

    /** Waits until the download of the product has ended one way or the other. */
    bool WaitForOutcome (const juce::String& productId)
    {
        auto& client = *KxInternet::GetInstance();
        return TestSupport::PumpMessagesUntil ([&] {
            return ! client.IsDownloading()
                && (heard.messages.contains ("downloaded_file_" + productId) || heard.messages.contains ("download_failed_file_" + productId));
        }) && (TestSupport::PumpMessages (50), true);
    }

    /** A file of that many random bytes to upload. */
    juce::File Upload (size_t size)
    {
        const auto upload = root.getChildFile ("upload.bin");
        juce::MemoryBlock bytes (size);
        juce::Random (3).fillBitsRandomly (bytes.getData(), bytes.getSize());
        EXPECT_TRUE (upload.getParentDirectory().createDirectory() && upload.replaceWithData (bytes.getData(), bytes.getSize()));
        return upload;
    }

    /** The outcome of a refused download as the user's disk shows it: no partial file, no folder. */
    void ExpectNothingLeft (const CatalogProduct& product, const char* name)
    {
        EXPECT_TRUE (heard.messages.contains ("download_failed_file_" + product.productID)) << name << ": " << heard.messages.joinIntoString (",");
        EXPECT_FALSE (heard.messages.contains ("downloaded_file_" + product.productID)) << name;
        EXPECT_FALSE (TheCatalog().GetUnfinishedDownloadFile (product, false).exists()) << name;
        EXPECT_FALSE (TheCatalog().GetProductDownloadFolder (product.productID).exists()) << name;
        EXPECT_FALSE (juce::File (TheCatalog().GetPluginDataFile()).exists()) << name;
    }
};
}

//==============================================================================
TEST_F (StoreBoundsThreads, ADownloadLargerThanItsKindMayBeIsRefusedBeforeAByteIsWritten)
{
    struct Case { const char* type; juce::int64 announced, ceiling; };
    const juce::int64 mib = 1024 * 1024;
    const Case cases[] = {
        { "plugins", 600 * mib, 512 * mib },        // more than the engine loader reads
        { "presets", 1536 * mib, 1024 * mib },      // more than an archive may unpack to
        { "software", 1536 * mib, 1024 * mib },
    };

    for (const auto& c : cases)
    {
        Restart();
        auto& client = StartClient();
        const auto product = Product ("21", c.type);
        // The length announces far more than comes: the client must not wait for it to learn.
        auto reply = StoreTestServer::Download (Text ("the first bytes of a very large download"));
        reply.announcedLength = c.announced;
        server->Script (DownloadPath (product), reply);

        ASSERT_TRUE (client.DownloadProduct (product)) << c.type;
        ASSERT_TRUE (WaitForOutcome (product.productID)) << c.type;

        EXPECT_TRUE (log->Contains ("Download product failed. ID " + product.productID + " . The reply announces "
                                    + juce::String (c.announced) + " bytes; a download of this kind (" + c.type
                                    + ") may have at most " + juce::String (c.ceiling) + "."))
            << c.type;
        ExpectNothingLeft (product, c.type);
    }
}

TEST_F (StoreBoundsThreads, ADownloadThatWouldFillTheDiskIsRefusedBeforeAndWhileWriting)
{
    const auto data = Build1();
    ASSERT_GT (data.getSize(), (size_t) 3 * 32768) << "the download takes several pieces";
    const auto total = (juce::int64) data.getSize();
    const juce::int64 margin = 1000000;

    struct Case
    {
        const char* name;
        std::function<juce::int64 (int call)> freeBytes;    // by the number of the check
        const char* logged;
    };

    const Case cases[] = {
        { "TooLittleFromTheStart", [=] (int) { return margin + total - 1; },
          " free bytes; the " },
        // The disk fills (another program writes) while the download runs.
        { "FillsWhileWriting", [=] (int call) { return call < 2 ? margin + 10 * total : margin / 2; },
          " bytes still to come would leave less than 1000000 free beside the " },
    };

    for (const auto& c : cases)
    {
        Restart();
        auto& client = StartClient();
        auto limits = client.GetLimits();
        limits.minFreeDiskBytes = margin;
        // The client keeps the function: it owns what it counts with.
        limits.freeDiskBytes = [calls = std::make_shared<std::atomic<int>> (0), f = c.freeBytes] (const juce::File&) { return f ((*calls)++); };
        client.SetLimits (limits);
        const auto product = Product ("7093", "plugins");
        server->Script (DownloadPath (product), StoreTestServer::Download (data));

        ASSERT_TRUE (client.DownloadProduct (product)) << c.name;
        ASSERT_TRUE (WaitForOutcome (product.productID)) << c.name;

        EXPECT_TRUE (log->Contains (c.logged)) << c.name;
        EXPECT_TRUE (log->Contains ("Download product failed. ID 7093 . The disk holds ")) << c.name;
        ExpectNothingLeft (product, c.name);
    }
}

TEST_F (StoreBoundsThreads, ADownloadIsStoredOnlyWhereTheDiskTakesWhatStoringItWrites)
{
    const juce::int64 margin = 1000000;
    const auto engine = Build1();
    const auto engineBytes = (juce::int64) engine.getSize();
    // Four MiB of one byte pack into a few KiB.
    juce::MemoryBlock flat (4 * 1024 * 1024);
    flat.fillWith ('p');
    const auto pack = ZipOf ({ { "Warm Pads/Pads/Flat.velmarpreset", flat } });
    ASSERT_LT (pack.getSize(), flat.getSize() / 100);

    struct Case
    {
        const char* name;
        const char* type;
        juce::MemoryBlock body;
        const char* contentType;
        juce::int64 free;
        juce::String logged;
    };

    const Case cases[] = {
        // Room for the download, not for the copy the engine's check reads.
        { "EngineCopy", "plugins", engine, "application/octet-stream", margin + engineBytes + engineBytes / 2,
          " bytes still to come would leave less than 1000000 free beside the " + juce::String (engineBytes) + "-byte copy its check reads." },
        // Room for the archive, not for what it unpacks to.
        { "PresetUnpacking", "presets", pack, "application/zip", margin + 1024 * 1024,
          "free bytes; storing the download writes " + juce::String (flat.getSize()) + " bytes, which would leave less than 1000000 free." },
    };

    for (const auto& c : cases)
    {
        Restart();
        auto& client = StartClient();
        auto limits = client.GetLimits();
        limits.minFreeDiskBytes = margin;
        limits.freeDiskBytes = [free = c.free] (const juce::File&) { return free; };
        client.SetLimits (limits);
        const auto product = Product ("12", c.type);
        server->Script (DownloadPath (product), StoreTestServer::Download (c.body, c.contentType));

        ASSERT_TRUE (client.DownloadProduct (product)) << c.name;
        ASSERT_TRUE (WaitForOutcome (product.productID)) << c.name;

        EXPECT_TRUE (log->Contains ("Download product failed. ID " + product.productID + " . The disk holds ")) << c.name;
        EXPECT_TRUE (log->Contains (c.logged)) << c.name << "\n" << log->GetLines().joinIntoString ("\n");
        ExpectNothingLeft (product, c.name);
    }
}

TEST_F (StoreBoundsThreads, ARefusedDownloadLeavesNoPartialFileAndItsLogLineNamesIt)
{
    struct Case { const char* name; const char* type; juce::MemoryBlock body; const char* contentType; const char* logged; };
    const Case cases[] = {
        { "NotEngineData", "plugins", Text ("random bytes where engine data should be"), "application/octet-stream", "Unable to read file " },
        { "BadSignature", "plugins", ForgedBuild2(), "application/octet-stream", "The module code does not match its signature." },
        { "ZipThatDoesNotUnpack", "software", Text ("PK not a zip"), "application/zip", "Failed to unzip product to : " },
    };

    for (const auto& c : cases)
    {
        Restart();
        auto& client = StartClient();
        const auto product = Product ("21", c.type);
        const auto partial = TheCatalog().GetUnfinishedDownloadFile (product, false);
        server->Script (DownloadPath (product), StoreTestServer::Download (c.body, c.contentType));

        ASSERT_TRUE (client.DownloadProduct (product)) << c.name;
        ASSERT_TRUE (WaitForOutcome (product.productID)) << c.name;

        EXPECT_TRUE (log->Contains (c.logged)) << c.name;
        ExpectNothingLeft (product, c.name);

        if (juce::String (c.type) == "plugins")
        {
            // The line names the download that failed, never the engine data file that runs.
            EXPECT_TRUE (log->Contains (partial.getFullPathName())) << c.name;
            EXPECT_FALSE (log->Contains ("Unable to read file " + TheCatalog().GetPluginDataFile())) << c.name;
        }
    }
}

//==============================================================================
TEST_F (StoreBoundsThreads, ARequestThatTricklesEndsAtItsTimeLimitAndTheWorkerGoesOn)
{
    auto& client = StartClient();
    auto limits = client.GetLimits();
    limits.jsonRequestMs = 300;
    limits.minBytesPerSecond = 1 << 30;
    client.SetLimits (limits);

    // A byte every 100 ms against a length of 1000: never a stall, and no end for 100 s.
    auto trickle = ReplyWithBody (juce::String::repeatedString ("x", 1000));
    trickle.trickleMs = 100;
    server->Script ("/api/products", trickle);
    const auto installer = Product ("21", "software");
    auto slowDownload = StoreTestServer::Download (Text (juce::String::repeatedString ("y", 1000).toRawUTF8()));
    slowDownload.trickleMs = 100;
    server->Script (DownloadPath (installer), slowDownload);
    server->Script ("/api/products/22/builds/latest/download", StoreTestServer::Download (Text ("installer bytes")));

    client.RequestCatalog (nullptr, {});
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("catalog_getInfo_fail"); }));
    EXPECT_TRUE (log->Contains ("the exchange took longer than 300 ms"));

    // A download is limited by its size and the least rate; the next one then runs. The base
    // leaves a loaded machine room to fetch the small one whole. One worker reads every slot, so
    // the next is asked for once the first has ended.
    limits.jsonRequestMs = 5000;
    limits.transferBaseMs = 2000;
    client.SetLimits (limits);
    ASSERT_TRUE (client.DownloadProduct (installer));
    ASSERT_TRUE (WaitForOutcome ("21"));
    ASSERT_TRUE (client.DownloadProduct (Product ("22", "software")));
    ASSERT_TRUE (WaitForOutcome ("22"));
    EXPECT_TRUE (log->Contains ("Download product failed. ID 21 . The reply ended after "));
    ExpectNothingLeft (installer, "trickled download");
    EXPECT_TRUE (heard.messages.contains ("downloaded_file_22")) << log->GetLines().joinIntoString ("\n");
}

TEST_F (StoreBoundsThreads, ADownloadThatTricklesHoldsNoRequestAndEndsBelowTheFloor)
{
    auto& client = StartClient();
    auto limits = client.GetLimits();
    limits.floorBytesPerSecond = 0;
    client.SetLimits (limits);

    // A byte every 20 ms against a length of 100000: never a stall, and no end for half an hour.
    const auto trickled = [] {
        auto reply = StoreTestServer::Download (Text (juce::String::repeatedString ("y", 100000).toRawUTF8()));
        reply.trickleMs = 20;
        return reply;
    };
    const auto first = Product ("21", "software");
    const auto second = Product ("23", "software");
    server->Script (DownloadPath (first), trickled());
    server->Script (DownloadPath (second), trickled());
    server->Script ("/api/products/22/builds/latest/download", StoreTestServer::Download (Text ("installer bytes")));

    // Without a floor the download runs on; the user's information is fetched meanwhile.
    ASSERT_TRUE (client.DownloadProduct (first));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("download_started_file_21"); }));
    client.RequestUserInfo (nullptr);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("got_user_info"); }));
    EXPECT_TRUE (client.IsProductDownloading ("21"));
    client.CancelDownloads();

    // With one, 50 bytes a second end the download; the next one then runs.
    limits.floorBytesPerSecond = 1000;
    limits.floorWindowMs = 1000;
    client.SetLimits (limits);
    ASSERT_TRUE (client.DownloadProduct (second));
    ASSERT_TRUE (WaitForOutcome ("23"));
    EXPECT_TRUE (log->Contains ("Download product failed. ID 23 . The reply ended after "));
    EXPECT_TRUE (log->Contains ("slower than 1000 bytes/s"));
    ExpectNothingLeft (second, "download below the floor");
    ASSERT_TRUE (client.DownloadProduct (Product ("22", "software")));
    ASSERT_TRUE (WaitForOutcome ("22"));
    EXPECT_TRUE (heard.messages.contains ("downloaded_file_22")) << log->GetLines().joinIntoString ("\n");
}

TEST_F (StoreBoundsThreads, RequestsAreAnsweredWhileADownloadsHeadersAnUploadsAnswerAndAnotherReplyTrickle)
{
    auto& client = StartClient();
    auto limits = client.GetLimits();
    limits.headerMs = 10 * 60 * 1000;
    client.SetLimits (limits);
    const auto product = Product ("21", "software");

    // Each trickles for about a minute, every line and byte well within the stall limit.
    server->SetHandler ([&] (const StoreTestServer::Request& r) {
        if (r.path == DownloadPath (product))
        {
            auto reply = StoreTestServer::Download (Text ("installer bytes"));
            reply.headerTrickleLines = 1200;
            reply.headerTrickleMs = 50;
            return reply;
        }

        if (r.path == "/api/products" && r.method == "POST")
            return ReplyWithBody (R"({"data": {"id": 777}})", 201);

        if (r.path == "/api/products/777/builds/0/files")
        {
            auto reply = ReplyWithBody (juce::String::repeatedString (" ", 1200) + "{}", 201);
            reply.interimContinue = true;
            reply.trickleMs = 50;
            return reply;
        }

        if (r.path == "/api/products")
        {
            auto reply = ReplyWithBody (juce::String::repeatedString (" ", 1200) + R"({"data": []})");
            reply.trickleMs = 50;
            return reply;
        }

        return ReplyWithBody ("{}");
    });

    PublishInfo info;
    info.name = "Module";
    info.manufacturerID = "12";
    info.resourceFile = info.windowsFile = info.macFile = Upload (64 * 1024).getFullPathName();
    const auto asked = [&] (const juce::String& path) { return server->GetPaths().contains (path); };

    ASSERT_TRUE (client.DownloadProduct (product));
    client.PublishBuild (nullptr, info);
    client.RequestCatalog (nullptr, {});
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] {
        return asked (DownloadPath (product)) && asked ("/api/products/777/builds/0/files") && asked ("/api/products");
    })) << server->GetPaths().joinIntoString (",");

    client.RequestUserInfo (nullptr);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("got_user_info"); }));

    // Answered while the three others were still coming.
    EXPECT_FALSE (heard.messages.contains ("download_started_file_21")) << heard.messages.joinIntoString (",");
    EXPECT_TRUE (client.IsProductDownloading ("21"));
    EXPECT_EQ (client.GetPublishState().state, (int) InternetRequest::waiting);
    EXPECT_EQ (client.GetPublishState().stage, Publishing::createStage + 1);
    EXPECT_FALSE (heard.messages.contains ("catalog_getInfo_success") || heard.messages.contains ("catalog_getInfo_fail"));
    EXPECT_FALSE (client.IsCatalogComplete());
}

TEST_F (StoreBoundsThreads, ADownloadGoesOnWhileAReplyTrickles)
{
    auto& client = StartClient();
    auto trickle = ReplyWithBody (juce::String::repeatedString (" ", 1200) + R"({"data": []})");
    trickle.trickleMs = 50;
    server->Script ("/api/products", trickle);
    const auto product = Product ("22", "software");
    juce::MemoryBlock bytes (1024 * 1024);
    juce::Random (5).fillBitsRandomly (bytes.getData(), bytes.getSize());
    server->Script (DownloadPath (product), StoreTestServer::Download (bytes));

    client.RequestCatalog (nullptr, {});
    ASSERT_TRUE (server->WaitForRequests (1));
    ASSERT_TRUE (client.DownloadProduct (product));
    ASSERT_TRUE (WaitForOutcome ("22"));

    EXPECT_TRUE (heard.messages.contains ("downloaded_file_22")) << log->GetLines().joinIntoString ("\n");
    EXPECT_FALSE (heard.messages.contains ("catalog_getInfo_success")) << "the download ended while the reply was still coming";
    EXPECT_FALSE (client.IsCatalogComplete());
}

TEST_F (StoreBoundsThreads, ADownloadWhoseHeadersTrickleOrThatStaysInPreparationEndsAtItsTotal)
{
    struct Case
    {
        const char* name;
        std::function<void (KxInternet::Limits&)> limit;
        std::function<StoreTestServer::Reply()> reply;
        const char* logged;
    };

    const Case cases[] = {
        // A header line every 50 ms for half a minute.
        { "HeaderLines", [] (KxInternet::Limits& l) { l.headerMs = 1000; },
          [] {
              auto r = StoreTestServer::Download (Text ("installer bytes"));
              r.headerTrickleLines = 600;
              r.headerTrickleMs = 50;
              return r;
          },
          "(the reply's headers took longer than 1000 ms)" },
        // Every reply quick, and each one says to come back later.
        { "StillPreparing", [] (KxInternet::Limits& l) { l.preparingMs = 1500; },
          [] { return ReplyWithBody ("{}", 202); },
          "Download product failed. ID 21 . Still preparing after 1500 ms." },
    };

    for (const auto& c : cases)
    {
        Restart();
        auto& client = StartClient();
        auto limits = client.GetLimits();
        c.limit (limits);
        client.SetLimits (limits);
        const auto product = Product ("21", "software");
        server->Script (DownloadPath (product), c.reply());

        ASSERT_TRUE (client.DownloadProduct (product)) << c.name;
        ASSERT_TRUE (WaitForOutcome (product.productID)) << c.name;

        EXPECT_TRUE (log->Contains (c.logged)) << c.name << "\n" << log->GetLines().joinIntoString ("\n");
        ExpectNothingLeft (product, c.name);
    }
}

TEST_F (StoreBoundsThreads, ARestartCancelsTheRequestsUnderWay)
{
    auto& client = StartClient();
    std::atomic<int> asked { 0 };

    // The first user-info reply trickles for minutes (under every limit); the next one answers.
    server->SetHandler ([&] (const StoreTestServer::Request& r) {
        if (r.path == "/api/me" && asked++ == 0)
        {
            auto slow = ReplyWithBody (juce::String::repeatedString (" ", 4000) + "{}");
            slow.trickleMs = 50;
            return slow;
        }

        return ReplyWithBody ("{}");
    });

    client.Start (nullptr, false, false, false);
    ASSERT_TRUE (server->WaitForRequests (1));
    TestSupport::PumpMessages (200);

    client.ClearCacheAndRestart (false);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return asked >= 2 && heard.messages.contains ("got_user_info"); }));
    EXPECT_TRUE (log->Contains ("Get User Info cancelled"));
    EXPECT_EQ (server->GetPaths().indexOf ("/api/me", false, 1), 1) << server->GetPaths().joinIntoString (",");
}

TEST_F (StoreBoundsThreads, AnUploadStillSendingIsNoStall)
{
    // The server reads most of the body slowly: the upload takes far longer than the stall
    // limit, while nothing comes back until it has been sent whole. (The rest is read at once,
    // so what the system's buffers still hold at the end is no stall either.)
    const auto upload = Upload (12 * 1024 * 1024);
    ASSERT_TRUE (upload.existsAsFile());
    server->SetBodyReadPace (64 * 1024, 20, 8 * 1024 * 1024);
    server->SetDefaultReply (ReplyWithBody (R"({"status": "ok"})", 201));

    StoreConnection::Options options;
    options.post = true;
    options.uploadFile = upload;
    options.stallTimeoutMs = 1500;
    options.answerTimeoutMs = 120000;   // only a hang bound: the wait for the answer is not what is tested
    StoreConnection connection (server->GetAddress() + "/api/products/5/builds", options);
    const auto started = juce::Time::getMillisecondCounter();

    ASSERT_TRUE (connection.Open()) << connection.GetError();
    EXPECT_EQ (connection.GetStatusCode(), 201);
    ASSERT_EQ (server->GetRequests().size(), (size_t) 1);
    EXPECT_GT ((juce::int64) server->GetRequests()[0].body.getSize(), upload.getSize());
    EXPECT_GT (juce::Time::getMillisecondCounter() - started, 1500u) << "the upload outlasted the stall limit";
}

TEST_F (StoreBoundsThreads, AnUploadSentWholeWaitsForItsAnswerByALimitOfItsOwn)
{
    const auto upload = Upload (2 * 1024 * 1024);
    ASSERT_TRUE (upload.existsAsFile());

    struct Case { const char* name; int stallMs, answerMs, serverDelayMs; bool interimContinue, answered; };
    const Case cases[] = {
        // The server takes longer than the stall limit to answer what it has whole.
        { "AnswerAfterTheStallLimit", 1000, 30000, 2500, false, true },
        // An interim "100 Continue" is no answer: the wait for the real one goes on by its limit.
        { "ContinueThenAnswerAfterTheStallLimit", 1000, 30000, 2500, true, true },
        { "NoAnswerWithinItsLimit", 30000, 1000, 10000, false, false },
        { "ContinueThenNoAnswerWithinItsLimit", 30000, 1000, 10000, true, false },
    };

    for (const auto& c : cases)
    {
        auto reply = ReplyWithBody (R"({"status": "ok"})", 201);
        reply.delayMs = c.serverDelayMs;
        reply.interimContinue = c.interimContinue;
        server->SetDefaultReply (reply);

        StoreConnection::Options options;
        options.post = true;
        options.uploadFile = upload;
        options.stallTimeoutMs = c.stallMs;
        options.answerTimeoutMs = c.answerMs;
        StoreConnection connection (server->GetAddress() + "/api/products/5/builds", options);

        EXPECT_EQ (connection.Open(), c.answered) << c.name << ": " << connection.GetError();

        if (c.answered)
            EXPECT_EQ (connection.GetStatusCode(), 201) << c.name;
        else
            EXPECT_EQ (connection.GetError(), "no answer within 1000 ms of the request's end") << c.name;
    }
}

TEST_F (StoreBoundsThreads, NoHeaderLineOrInterimReplyStartsTheLimitsOfTheAnswerAgain)
{
    const auto upload = Upload (64 * 1024);
    ASSERT_TRUE (upload.existsAsFile());

    const auto headerLines = [] (StoreTestServer::Reply& r) { r.headerTrickleLines = 40; r.headerTrickleMs = 100; };
    const auto bodyBytes = [] (StoreTestServer::Reply& r) { r.body = juce::String::repeatedString ("x", 2000); r.trickleMs = 5; };

    struct Case
    {
        const char* name;
        bool upload, interimContinue;
        std::function<void (StoreTestServer::Reply&)> trickle;
        bool opens;
        const char* error;
    };

    // Every line comes well within the stall limit; only the totals can end the exchange.
    const Case cases[] = {
        { "HeaderLinesOfADownload", false, false, headerLines, false, "the reply's headers took longer than 1000 ms" },
        { "ContinueThenHeaderLines", true, true, headerLines, false, "the answer did not end within 1000 ms of the request's end" },
        { "ContinueThenABody", true, true, bodyBytes, true, "the answer did not end within 1000 ms of the request's end" },
    };

    for (const auto& c : cases)
    {
        auto reply = ReplyWithBody (R"({"status": "ok"})", 201);
        reply.interimContinue = c.interimContinue;
        c.trickle (reply);
        server->SetDefaultReply (reply);

        StoreConnection::Options options;
        options.post = c.upload;
        options.uploadFile = c.upload ? upload : juce::File();
        options.stallTimeoutMs = 5000;
        options.headerTimeoutMs = c.upload ? 30000 : 1000;
        options.answerTimeoutMs = c.upload ? 1000 : 0;
        StoreConnection connection (server->GetAddress() + "/api/products/5/builds", options);

        ASSERT_EQ (connection.Open(), c.opens) << c.name << ": " << connection.GetError();

        if (c.opens)
        {
            juce::String text;
            EXPECT_FALSE (connection.ReadBodyAsText (1 << 20, text)) << c.name;
        }

        EXPECT_EQ (connection.GetError(), c.error) << c.name;
    }
}

TEST_F (StoreBoundsThreads, ADownloadFastAtFirstFailsInALaterWindowBelowTheFloor)
{
    // A quarter of a MiB at once, then a byte every 20 ms: the first window is far above the
    // floor, every later one far below it. The burst comes a moment after the headers, so that
    // it falls inside the first window, which opens with them.
    const size_t burst = 256 * 1024;
    juce::MemoryBlock bytes (burst + 400);
    bytes.fillWith ('z');
    auto reply = StoreTestServer::Download (bytes);
    reply.bodyDelayMs = 100;
    reply.trickleMs = 20;
    reply.trickleAfter = burst;
    server->SetDefaultReply (reply);

    StoreConnection::Options options;
    options.stallTimeoutMs = 5000;
    options.floorBytesPerSecond = 1000;
    options.floorWindowMs = 300;
    StoreConnection connection (server->GetAddress() + "/download", options);
    ASSERT_TRUE (connection.Open()) << connection.GetError();

    juce::String text;
    EXPECT_FALSE (connection.ReadBodyAsText (1 << 20, text));
    EXPECT_GE (connection.getPosition(), (juce::int64) burst) << "the fast start was read whole";

    // The window that failed counted its own bytes only, never the burst before it.
    const auto error = connection.GetError();
    ASSERT_TRUE (error.startsWith ("slower than 1000 bytes/s: ")) << error;
    EXPECT_LT (error.fromFirstOccurrenceOf (": ", false, false).getLargeIntValue(), 1000) << error;
}

//==============================================================================
TEST_F (StoreBoundsThreads, ARunOfPagesEndsWhenItsPagesHoldTooMuch)
{
    auto& client = StartClient();
    auto limits = client.GetLimits();
    limits.maxPageRunBytes = 2500;
    client.SetLimits (limits);

    // Ten pages of about 1000 bytes each.
    server->SetHandler ([] (const StoreTestServer::Request& r) {
        const auto page = r.query.fromFirstOccurrenceOf ("page=", false, false).getIntValue();
        return ReplyWithBody ("{\"data\": [{\"id\": " + juce::String (100 + page) + ", \"description\": \""
                              + juce::String::repeatedString ("d", 950) + "\"}], \"meta\": {\"current_page\": "
                              + juce::String (page) + ", \"last_page\": 10}}");
    });

    client.RequestCatalog (nullptr, {});
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("catalog_getInfo_fail"); }));
    TestSupport::PumpMessages (100);

    EXPECT_EQ (server->GetRequests().size(), (size_t) 3);
    EXPECT_TRUE (log->Contains ("The pages of this catalog run came to more than 2500 bytes: the run of pages ends unfinished after page 2"));
    EXPECT_FALSE (client.IsCatalogComplete());
    CatalogProduct kept;
    EXPECT_GE (TheCatalog().GetProduct ("102", kept), 0) << "the pages before the cut are merged";
    EXPECT_LT (TheCatalog().GetProduct ("103", kept), 0);
}

TEST (StoreBoundsTest, ARedirectMayNotStepDownFromHttps)
{
    struct Case { const char* from; const char* to; bool allowed; };
    const Case cases[] = {
        { "https://store.example.com/a", "https://files.example.net/b", true },
        { "https://store.example.com/a", "http://files.example.net/b", false },
        { "https://store.example.com/a", "HTTP://store.example.com/b", false },
        { "http://127.0.0.1:8080/a", "http://127.0.0.1:8081/b", true },
        { "http://127.0.0.1:8080/a", "https://files.example.net/b", true },
        { "https://store.example.com/a", "ftp://files.example.net/b", false },
        { "https://store.example.com/a", "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StoreConnection::MayRedirect (c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}
}
