// The store client's transport against the local test server: what goes out (method, address,
// body, headers), what comes back (status, headers by any letter case, the body), redirects, and
// the exchanges that must fail: an early close, a reply too large, a stall, a cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "StoreTestServer.h"
#include "TestSupport.h"
#include "online/StoreConnection.h"

namespace
{
// Both limits are in milliseconds. The connect limit stays at 5000 while the stall limit varies by
// test: 200 where a stall must be noticed soon, 600000 where it must not be what ends the
// exchange.
StoreConnection::Options Quick (int stallMs = 5000)
{
    StoreConnection::Options options;
    options.connectTimeoutMs = 5000;
    options.stallTimeoutMs = stallMs;
    return options;
}

// The reply has a body of its own, since with maxRedirects at 0 the 302 is itself what the
// connection hands back.
StoreTestServer::Reply RedirectTo (const juce::String& location)
{
    StoreTestServer::Reply reply;
    reply.status = 302;
    reply.headers.set ("Location", location);
    reply.body = "moved";
    return reply;
}
}

TEST (StoreConnectionTest, GetAndPostSendWhatTheyAreGiven)
{
    StoreTestServer server;
    server.Script ("/api/x", ReplyWithBody ("{\"a\":1}"));

    // The reply is scripted under the bare path, so the query plays no part in finding it; the
    // server records path and query apart, as checked below.
    StoreConnection get (server.GetAddress() + "/api/x?a=1&b=two", Quick());
    ASSERT_TRUE (get.Open()) << get.GetError();
    juce::String text;
    ASSERT_TRUE (get.ReadBodyAsText (1000, text));
    EXPECT_EQ (get.GetStatusCode(), 200);
    EXPECT_EQ (text, "{\"a\":1}");
    // The body {"a":1} is 7 bytes long.
    EXPECT_EQ (get.getTotalLength(), 7);

    auto options = Quick();
    options.post = true;
    // 22 is the length of the text without its closing null, which must not go out as part of the
    // body.
    options.body.append ("{\"notifications\":true}", 22);
    options.headers = "X-One: 1\r\nX-Two: 2\r\n";
    StoreConnection post (server.GetAddress() + "/api/x", options);
    ASSERT_TRUE (post.Open()) << post.GetError();

    const auto requests = server.GetRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, "/api/x");
    EXPECT_EQ (requests[0].query, "a=1&b=two");
    EXPECT_EQ (requests[1].method, "POST");
    EXPECT_EQ (requests[1].body, options.body);
    // Sent as "X-One" and looked up in lower case: the recorded headers are found whatever the
    // letter case.
    EXPECT_EQ (requests[1].headers["x-one"], "1");
    EXPECT_EQ (requests[1].headers["X-Two"], "2");
}

TEST (StoreConnectionTest, ReplyHeadersAreFoundInAnyLetterCase)
{
    StoreTestServer server;
    auto reply = ReplyWithBody ("x");
    // Written in lower case here and asked for capitalised below, so a lookup that compared
    // letters exactly would find nothing.
    reply.headers.set ("content-type", "text/plain");
    reply.headers.set ("content-disposition", "attachment; filename=\"a.zip\"");
    server.Script ("/h", reply);

    StoreConnection connection (server.GetAddress() + "/h", Quick());
    ASSERT_TRUE (connection.Open());
    EXPECT_EQ (connection.GetResponseHeaders()["Content-Type"], "text/plain");
    EXPECT_EQ (connection.GetResponseHeaders()["Content-Disposition"], "attachment; filename=\"a.zip\"");
}

TEST (StoreConnectionTest, BodiesThatEndEarlyOrRunLongFail)
{
    struct Case
    {
        const char* what;
        int closeEarlyAfter;
        juce::int64 limit;
        bool readOk;
    };

    const Case cases[] = {
        { "whole", -1, 100, true },
        { "closed after 5 of 40 bytes", 5, 100, false },
        { "longer than the limit", -1, 10, false },
    };

    StoreTestServer server;

    for (const auto& c : cases)
    {
        // The body is 40 bytes: within the limit of 100, cut off after 5, or four times the limit
        // of 10.
        auto reply = ReplyWithBody (juce::String::repeatedString ("0123456789", 4));
        reply.closeEarlyAfter = c.closeEarlyAfter;
        server.Script ("/b", reply);

        StoreConnection connection (server.GetAddress() + "/b", Quick());
        // Opening succeeds even in the failing cases, as the status and headers arrive whole; the
        // fault shows when the body is read.
        ASSERT_TRUE (connection.Open()) << c.what;
        juce::String text;
        EXPECT_EQ (connection.ReadBodyAsText (c.limit, text), c.readOk) << c.what;
        // A failed read has to show in three places that agree: the return value, HasFailed and a
        // non-empty error text.
        EXPECT_EQ (connection.HasFailed(), ! c.readOk) << c.what;
        EXPECT_EQ (connection.GetError().isEmpty(), c.readOk) << c.what << ": " << connection.GetError();
    }
}

TEST (StoreConnectionTest, NoServerNoReply)
{
    // The port comes from a server that is destroyed before the connection is made, so nothing is
    // expected to listen there.
    int port = 0;

    {
        StoreTestServer gone;
        port = gone.GetPort();
    }

    StoreConnection connection ("http://127.0.0.1:" + juce::String (port) + "/x", Quick());
    EXPECT_FALSE (connection.Open());
    EXPECT_TRUE (connection.GetError().isNotEmpty());
}

TEST (StoreConnectionTest, RedirectsAreFollowedOnlyWhenAllowedAndTheTokenStaysWithItsOrigin)
{
    struct Case
    {
        const char* what;
        int maxRedirects;
        bool toOtherOrigin;
        // expected
        int status;
        bool authorizationAtTarget;     // only when the target was asked
    };

    const Case cases[] = {
        { "JSON: no redirect", 0, false, 302, false },
        { "download, same origin", 10, false, 200, true },
        { "download, other origin", 10, true, 200, false },
    };

    for (const auto& c : cases)
    {
        // The two servers differ in their address, so a target on the other one lies outside the
        // authorized origin set below.
        StoreTestServer store, other;
        const auto target = (c.toOtherOrigin ? other.GetAddress() : store.GetAddress()) + "/file";
        store.Script ("/start", RedirectTo (target));
        store.Script ("/file", ReplyWithBody ("payload"));
        other.Script ("/file", ReplyWithBody ("payload"));

        auto options = Quick();
        options.maxRedirects = c.maxRedirects;
        options.headers = "Authorization: Bearer secret\r\nAccept: application/json\r\n";
        options.authorizedOrigin = StoreConnection::GetOrigin (store.GetAddress());

        StoreConnection connection (store.GetAddress() + "/start", options);
        ASSERT_TRUE (connection.Open()) << c.what << ": " << connection.GetError();
        EXPECT_EQ (connection.GetStatusCode(), c.status) << c.what;

        // The store's requests come first and the other server's are added after them. So asked[0]
        // is "/start" and asked[1] is "/file", whichever server the redirect led to.
        auto asked = store.GetRequests();

        for (const auto& r : other.GetRequests())
            asked.push_back (r);

        ASSERT_EQ (asked.size(), c.maxRedirects > 0 ? 2u : 1u) << c.what;
        EXPECT_EQ (asked[0].headers["Authorization"], "Bearer secret") << c.what;

        if (asked.size() > 1)
        {
            EXPECT_EQ (asked[1].path, "/file") << c.what;
            // Leaving the origin drops the Authorization header alone; the Accept header still
            // reaches the target.
            EXPECT_EQ (asked[1].headers.containsKey ("Authorization"), c.authorizationAtTarget) << c.what;
            EXPECT_EQ (asked[1].headers["Accept"], "application/json") << c.what;
            juce::String text;
            EXPECT_TRUE (connection.ReadBodyAsText (100, text));
            EXPECT_EQ (text, "payload") << c.what;
        }
    }
}

TEST (StoreConnectionTest, OriginsOfAddresses)
{
    // An origin is scheme, host and port. The host is put in lower case, the default port 443 is
    // dropped and 8080 kept, and a user name before the '@' does not count as the host. Another
    // scheme, or none, gives an empty origin.
    const std::pair<const char*, const char*> cases[] = {
        { "https://Store.Example.com/api/me", "https://store.example.com" },
        { "https://store.example.com:443/x", "https://store.example.com" },
        { "http://127.0.0.1:8080?x=1", "http://127.0.0.1:8080" },
        { "https://user@evil.example/x", "https://evil.example" },
        { "ftp://store.example.com/x", "" },
        { "store.example.com/x", "" },
    };

    for (const auto& [address, origin] : cases)
        EXPECT_EQ (StoreConnection::GetOrigin (address), origin) << address;
}

//==============================================================================
TEST (StoreConnectionThreads, AStallEndsTheExchange)
{
    struct Case
    {
        const char* what;
        bool beforeHeaders;
    };

    for (const auto& c : { Case { "no headers", true }, Case { "headers, then nothing", false } })
    {
        StoreTestServer server;
        StoreTestServer::Reply reply;
        reply.stallBeforeHeaders = c.beforeHeaders;
        reply.stallAfterHeaders = ! c.beforeHeaders;
        server.Script ("/stall", reply);

        StoreConnection connection (server.GetAddress() + "/stall", Quick (200));
        juce::String text;
        // The stall may surface while opening or while reading the body. The && covers both: read
        // is false whichever step gave up, and the body is not asked for after a failed opening.
        const bool read = connection.Open() && connection.ReadBodyAsText (1000, text);
        EXPECT_FALSE (read) << c.what;
        EXPECT_TRUE (connection.GetError().contains ("no data")) << c.what << ": " << connection.GetError();
    }
}

TEST (StoreConnectionThreads, CancelFromAnotherThreadEndsABlockedExchange)
{
    StoreTestServer server;
    StoreTestServer::Reply stall;
    stall.stallBeforeHeaders = true;
    server.SetDefaultReply (stall);

    // A stall limit far beyond the test's run: only the cancel can end these.
    StoreConnectionGroup group;
    auto first = group.Make (server.GetAddress() + "/one", Quick (600000));
    // Starts as true, so that the check below proves Open returned false. A plain bool is enough
    // because it is read after the join.
    bool opened = true;
    std::thread worker ([&] { opened = first->Open(); });

    // The cancel must meet an exchange that is already blocked. Without this wait it could come
    // before the worker had opened anything, and the case would be the same as the one below.
    ASSERT_TRUE (server.WaitForStall());
    group.CancelAll();
    worker.join();
    EXPECT_FALSE (opened);
    EXPECT_EQ (first->GetError(), "cancelled");

    // Made after the cancel: born cancelled.
    auto later = group.Make (server.GetAddress() + "/two", Quick (600000));
    // The default reply stalls every path, so an opening that really went out would hang here for
    // the 600000 ms of its limit.
    EXPECT_FALSE (later->Open());
    EXPECT_EQ (later->GetError(), "cancelled");
}

TEST (StoreConnectionTest, AnExchangeLeftPartWayIsEndedWithoutReportingToItsOwner)
{
    // The server reads slowly: the upload is still going out when its owner drops it between
    // two steps (a publish that was cancelled).
    StoreTestServer server;
    server.SetBodyReadPace (4096, 20, 1 << 20);
    const auto upload = TestSupport::GetTestRoot().getChildFile ("part-way.upload");
    // Two megabytes, read slowly, keep the upload unfinished when the first progress report
    // arrives.
    juce::MemoryBlock bytes (2 * 1024 * 1024);
    bytes.fillWith ('u');
    ASSERT_TRUE (upload.replaceWithData (bytes.getData(), bytes.getSize()));

    // Atomic, so that the test does not depend on which thread calls sendProgress. They are
    // declared before the connection because the callback refers to them until it is gone.
    std::atomic<bool> dropping { false };
    std::atomic<juce::int64> sent { 0 };
    std::atomic<int> reportsWhileDropping { 0 };
    auto options = Quick();
    options.post = true;
    options.uploadFile = upload;
    options.sendProgress = [&] (juce::int64 sentSoFar, juce::int64) {
        sent = sentSoFar;
        reportsWhileDropping += dropping ? 1 : 0;
        return ! dropping;
    };
    auto connection = std::make_unique<StoreConnection> (server.GetAddress() + "/upload", options);

    // Runs the exchange in short steps until some bytes are reported as sent. An outcome other
    // than pending stops the test, since a finished upload could not be dropped part-way.
    for (int step = 0; step < 2000 && sent == 0; ++step)
        ASSERT_EQ (connection->OpenWithin (10), StoreConnection::Step::pending) << connection->GetError();

    // The loop also ends when its 2000 steps are used up; this tells that end from the wanted one.
    ASSERT_GT (sent.load(), 0);
    // Set before the connection is destroyed: a report made during the destruction is then
    // counted, and would be missed if the order were reversed.
    dropping = true;
    connection.reset();
    EXPECT_EQ (reportsWhileDropping, 0) << "an exchange being torn down reports nothing";
    upload.deleteFile();
}
