// The store client against the local test server: its worker's life, the action list the start
// flags build (seen in the order the requests arrive), the header every request carries, JSON
// requests that meet a redirect, stalls and shutting down in the middle of a request, and the
// access token, which stays out of the settings file and the log.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include "StoreClientFixture.h"

namespace
{
using namespace StoreClientTest;

class KxInternetTest : public StoreClientFixture {};
class KxInternetThreads : public StoreClientFixture {};

/** The paths in steps: each step a space-separated set that arrives before the next one, its
    members in any order (requests that go out in one pass reach the server as each one's
    exchange gets there). */
juce::StringArray InSteps (juce::StringArray paths, const juce::StringArray& steps)
{
    juce::StringArray result;

    for (const auto& step : steps)
    {
        auto members = juce::StringArray::fromTokens (step, " ", {});
        auto arrived = juce::StringArray (paths.begin(), juce::jmin (members.size(), paths.size()));
        paths.removeRange (0, members.size());
        members.sort (false);
        arrived.sort (false);
        result.add (arrived == members ? step : arrived.joinIntoString (" "));
    }

    for (const auto& extra : paths)
        result.add (extra);

    return result;
}
}

//==============================================================================
TEST_F (KxInternetThreads, TheWorkerRunsWhileTheClientHasUsers)
{
    for (int round = 0; round < 3; ++round)
    {
        KxInternet::IncrementUseCount();
        KxInternet::IncrementUseCount();
        auto* client = KxInternet::GetInstance();
        EXPECT_TRUE (client->IsWorkerRunning());
        EXPECT_EQ (KxInternet::GetInstance(), client) << "one client per process";

        KxInternet::DecrementUseCount();
        EXPECT_EQ (KxInternet::GetInstanceIfExists(), client) << "a user is left";
        EXPECT_TRUE (client->IsWorkerRunning());

        KxInternet::DecrementUseCount();
        EXPECT_EQ (KxInternet::GetInstanceIfExists(), nullptr);
        EXPECT_EQ (KxInternet::GetUseCount(), 0);
    }
}

TEST_F (KxInternetThreads, ResultsArriveAsMessagesOnTheMessageThread)
{
    auto& client = StartClient();
    client.Start (nullptr, true, true, true);
    ASSERT_TRUE (WaitUntilSettled (5));
    TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("user_getStoreView_success"); });

    EXPECT_TRUE (heard.onMessageThread);
    // Messages queued in one pass keep their order: the catalog's and the library's requests
    // go out in the same pass. Their replies come as each server answer does, in either order;
    // the store view follows the first of them to end.
    const auto& m = heard.messages;
    const juce::StringArray firsts { "refreshing_from_server", "got_user_info", "catalog_getInfo", "user_getProducts" };
    EXPECT_EQ (juce::StringArray (m.begin(), juce::jmin (4, m.size())), firsts) << m.joinIntoString (", ");
    EXPECT_EQ (m.size(), 8) << m.joinIntoString (", ");

    for (const auto* message : { "catalog_getInfo_success", "user_getProducts_success", "userStoreView_getInfo", "user_getStoreView_success" })
        EXPECT_TRUE (m.indexOf (message, false, 4) >= 4 && std::count (m.begin(), m.end(), juce::String (message)) == 1)
            << message << " once, after the starts: " << m.joinIntoString (", ");

    EXPECT_LT (juce::jmin (m.indexOf ("catalog_getInfo_success"), m.indexOf ("user_getProducts_success")), m.indexOf ("userStoreView_getInfo"));
    EXPECT_LT (m.indexOf ("userStoreView_getInfo"), m.indexOf ("user_getStoreView_success"));
}

TEST_F (KxInternetThreads, AStalledServerTimesOutAndTheClientMovesOn)
{
    struct Case
    {
        const char* what;
        bool beforeHeaders;
        const char* logged;
    };

    const Case cases[] = {
        { "no reply", true, "Bad request for Get User Info -> Possibly bad access token or no internet (no data for 300 ms)" },
        { "headers, then no body", false, "The reply could not be read: no data for 300 ms" },
    };

    for (const auto& c : cases)
    {
        StoreTestServer::Reply stall;
        stall.stallBeforeHeaders = c.beforeHeaders;
        stall.stallAfterHeaders = ! c.beforeHeaders;
        server->Script ("/api/me", stall);

        auto& client = StartClient (token, 2000, 300);
        client.Start (nullptr, false, false, false);
        // The line is written before the failure is handled: a start in between finds the
        // request still busy and asks nothing.
        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return log->Contains (c.logged) && client.GetPendingRequests().isEmpty(); }))
            << c.what;

        // The failed step lets the steps after it run.
        EXPECT_TRUE (server->WaitForRequests (5)) << c.what;
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] {
            return client.GetActionList().isEmpty() && client.GetPendingRequests().isEmpty(); })) << c.what;
        auto paths = server->GetPaths();
        EXPECT_EQ (paths[0], "/api/me") << c.what;
        paths.sort (false);
        EXPECT_EQ (paths, juce::StringArray ({ "/api/library", "/api/me", "/api/me/product-prices", "/api/notifications", "/api/products" }))
            << c.what << ": " << paths.joinIntoString (",");

        // A new start asks again.
        client.Start (nullptr, false, false, false);
        EXPECT_TRUE (server->WaitForRequests (6)) << c.what;

        Restart();
    }
}

TEST_F (KxInternetThreads, TheClientGoesWhileARequestWaitsOnTheServer)
{
    StoreTestServer::Reply stall;
    stall.stallBeforeHeaders = true;
    server->SetDefaultReply (stall);

    // The real limits, far longer than the test: only cancelling ends the request.
    auto& client = StartClient (token, KxInternet::defaultConnectTimeoutMs, KxInternet::defaultStallTimeoutMs);
    client.Start (nullptr, false, false, false);
    ASSERT_TRUE (server->WaitForStall());

    client.removeActionListener (&heard);
    KxInternet::DeleteInstance();   // returns: cancel, then join
    EXPECT_EQ (KxInternet::GetInstanceIfExists(), nullptr);
    EXPECT_TRUE (log->Contains ("Bad request for Get User Info -> Possibly bad access token or no internet (cancelled)"));
}

//==============================================================================
TEST_F (KxInternetTest, TheStartFlagsChooseTheActionsAndEachWellEndedRequestRunsTheNext)
{
    struct Case
    {
        const char* what;
        bool catalogHoldsProducts;
        bool refreshProducts, refreshCatalogAndStoreView;
        juce::StringArray expectedPaths;
    };

    // Each step is what one well-ended request runs next; requests of the same step go out in
    // the same pass (the catalog's end runs the store view, the library's the notifications).
    const Case cases[] = {
        { "empty catalog", false, false, false,
          { "/api/me", "/api/products /api/library", "/api/notifications /api/me/product-prices" } },
        { "nothing to refresh", true, false, false, { "/api/me", "/api/notifications" } },
        { "catalog and store view", true, false, true,
          { "/api/me", "/api/products", "/api/me/product-prices", "/api/notifications" } },
        { "products", true, true, false, { "/api/me", "/api/library", "/api/notifications" } },
        { "everything", true, true, true,
          { "/api/me", "/api/products /api/library", "/api/notifications /api/me/product-prices" } },
    };

    for (const auto& c : cases)
    {
        auto& client = StartClient();

        if (c.catalogHoldsProducts)
        {
            CatalogProduct product;
            product.productID = "7093";
            client.GetCatalog().SetProduct (product);
        }

        client.Start (nullptr, c.refreshProducts, c.refreshCatalogAndStoreView, false);
        const auto count = juce::StringArray::fromTokens (c.expectedPaths.joinIntoString (" "), " ", {}).size();
        ASSERT_TRUE (WaitUntilSettled ((size_t) count)) << c.what;
        EXPECT_EQ (InSteps (server->GetPaths(), c.expectedPaths), c.expectedPaths) << c.what << ": " << server->GetPaths().joinIntoString (" ");

        Restart();
    }
}

TEST_F (KxInternetTest, EveryRequestCarriesTheBearerHeaderAndItsAddress)
{
    auto& client = StartClient();
    client.Start (nullptr, true, true, true);
    ASSERT_TRUE (WaitUntilSettled (5));

    for (const auto& request : server->GetRequests())
    {
        EXPECT_EQ (request.method, "GET") << request.path;
        EXPECT_EQ (request.headers["Authorization"], "Bearer " + token) << request.path;
        EXPECT_EQ (request.headers["Content-Type"], "application/json") << request.path;
        EXPECT_EQ (request.headers["Accept"], "application/json") << request.path;
    }

    const juce::StringArray expected { "/api/me",
                                       "/api/products?api_version=9&server_api=2&page=1&ecosystem_id=47 "
                                       "/api/library?api_version=9&server_api=2&page=1&ecosystem_id=47",
                                       "/api/notifications?has_read=false "
                                       "/api/me/product-prices?api_version=9&ecosystem_id=47&server_api=2&page=1" };
    EXPECT_EQ (InSteps (server->GetPaths (true), expected), expected) << server->GetPaths (true).joinIntoString (" ");
}

TEST_F (KxInternetTest, EmptyQueryValuesKeepTheirEqualsSign)
{
    auto& client = StartClient();
    KxPrefs::GetInstance()->ecosystemId.clear();
    client.Start (nullptr, true, true, true);
    ASSERT_TRUE (WaitUntilSettled (5));
    ASSERT_TRUE (client.GetCatalog().GetCatalogUpdateDate().isEmpty());
    client.RequestLatestReviews();
    ASSERT_TRUE (server->WaitForRequests (6));

    const auto paths = server->GetPaths (true);
    EXPECT_TRUE (paths.contains ("/api/products?api_version=9&server_api=2&page=1&ecosystem_id=")) << paths.joinIntoString ("\n");
    EXPECT_TRUE (paths.contains ("/api/library?api_version=9&server_api=2&page=1&ecosystem_id=")) << paths.joinIntoString ("\n");
    EXPECT_TRUE (paths.contains ("/api/products/ratings?changes_since=")) << paths.joinIntoString ("\n");
    EXPECT_TRUE (log->Contains ("Update Catalog => " + server->GetAddress() + "/api/products?api_version=9&server_api=2&page=1&ecosystem_id="));
}

TEST_F (KxInternetTest, WithoutATokenNothingIsSent)
{
    auto& client = StartClient ({});
    EXPECT_FALSE (client.IsReady());
    client.Start (nullptr, true, true, true);
    client.RunNextAction();
    client.RequestUserInfo (nullptr);

    EXPECT_EQ (client.GetActionList(), juce::StringArray ({ "getUserInfo", "getCatalogAndUserProductAtSameTime",
                                                            "getUserStoreView", "getNotifications" }));
    EXPECT_FALSE (log->Contains ("Actions remaining"));
    TestSupport::PumpMessages (200);
    EXPECT_TRUE (server->GetRequests().empty());
    EXPECT_TRUE (client.GetPendingRequests().contains ("userInfo")) << "what was asked for is remembered";
}

// A request on its way is still pending: one the worker has sent, whose reply has not come or is
// still being read, until that reply is handled. A test (or a view) that waits for nothing pending
// would otherwise go on while it is in flight.
TEST_F (KxInternetTest, ARequestStaysPendingUntilItsReplyIsHandled)
{
    for (const bool afterHeaders : { false, true })
    {
        SCOPED_TRACE (afterHeaders ? "the body is on its way" : "the headers are on its way");
        Restart();
        StoreTestServer::Reply stalled;
        stalled.body = R"({"data": []})";
        (afterHeaders ? stalled.stallAfterHeaders : stalled.stallBeforeHeaders) = true;
        server->Script ("/api/notifications", stalled);

        // Limits of the client's own far past the test's: only the server ends the wait.
        auto& client = StartClient (token, 600000, 600000);
        client.Start (nullptr, false, false, false);
        ASSERT_TRUE (server->WaitForStall());
        EXPECT_TRUE (client.GetActionList().isEmpty());
        EXPECT_TRUE (client.GetPendingRequests().contains ("notifications")) << client.GetPendingRequests().joinIntoString (",");

        // The server lets go: the reply is handled, and nothing is pending any more.
        server->Stop();
        EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return client.GetPendingRequests().isEmpty(); }))
            << client.GetPendingRequests().joinIntoString (",");
    }
}

TEST_F (KxInternetTest, AJsonRequestFollowsNoRedirect)
{
    StoreTestServer elsewhere;
    StoreTestServer::Reply redirect;
    redirect.status = 302;
    redirect.headers.set ("Location", elsewhere.GetAddress() + "/api/me");
    server->Script ("/api/me", redirect);

    auto& client = StartClient();
    client.Start (nullptr, true, true, true);
    ASSERT_TRUE (WaitUntilSettled (5));

    EXPECT_TRUE (elsewhere.GetRequests().empty());
    EXPECT_TRUE (log->Contains ("Get User info Status Code = 302"));
    // Said as the failure it is, and the rest of the start still runs.
    EXPECT_TRUE (log->Contains ("Get User Info failed: the server answered 302 (a redirect, which a request of the store does not follow)"));
    EXPECT_FALSE (heard.messages.contains ("got_user_info"));
    auto paths = server->GetPaths();
    paths.sort (false);
    EXPECT_EQ (paths, juce::StringArray ({ "/api/library", "/api/me", "/api/me/product-prices", "/api/notifications", "/api/products" }))
        << paths.joinIntoString (",");

    // A page answered so fails its run, and the next action runs all the same.
    Restart();
    redirect.headers.set ("Location", elsewhere.GetAddress() + "/api/products");
    server->Script ("/api/products", redirect);
    auto& again = StartClient();
    again.Start (nullptr, true, true, true);
    ASSERT_TRUE (WaitUntilSettled (5));
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("catalog_getInfo_fail"); }));
    EXPECT_TRUE (server->GetPaths().contains ("/api/notifications")) << server->GetPaths().joinIntoString (",");
    EXPECT_TRUE (elsewhere.GetRequests().empty());
}

TEST_F (KxInternetTest, TheTokenStaysInItsOwnFile)
{
    auto& client = StartClient();
    EXPECT_TRUE (client.IsReady());
    client.Start (nullptr, true, true, true);
    ASSERT_TRUE (WaitUntilSettled (5));
    KxPrefs::GetInstance()->SavePrefs();

    struct stat info {};
    ASSERT_EQ (stat (TokenFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (AccessTokenFile::Read (TokenFile()), token);

    const auto settingsText = KxPrefs::GetInstance()->GetSettingsFile()->getFile().loadFileAsString();
    EXPECT_TRUE (settingsText.contains ("TestServerAddress") || settingsText.contains ("UseTestServer"));
    EXPECT_FALSE (settingsText.contains (token));
    EXPECT_FALSE (log->GetLines().joinIntoString ("\n").contains (token));
    EXPECT_FALSE (TestSupport::RunLogsContain (token));
    EXPECT_TRUE (log->Contains ("Get User Info => " + server->GetAddress() + "/api/me"));
}

TEST_F (KxInternetTest, OnlyHttpsOrThisMachineServesAsTheStore)
{
    struct Case
    {
        const char* given;
        bool taken;
    };

    const Case cases[] = {
        { "https://store.example.com/", true },
        { "http://127.0.0.1:9", true },
        { "http://localhost:9", true },
        { "http://store.example.com", false },
        { "ftp://store.example.com", false },
        { "https://store.example.com/api?x", false },
        { "store.example.com", false },
    };

    auto& client = *KxInternet::GetInstance();
    client.SetUseTestServer (false);

    for (const auto& c : cases)
    {
        client.SetServerAddresses (KxInternet::defaultStoreServerAddress, KxInternet::defaultTestServerAddress);
        client.SetServerAddresses (c.given, KxInternet::defaultTestServerAddress);
        const auto expected = c.taken ? juce::String (c.given).trimCharactersAtEnd ("/") : juce::String (KxInternet::defaultStoreServerAddress);
        EXPECT_EQ (client.GetServerURL(), expected) << c.given;
    }
}

TEST_F (KxInternetTest, TokenFilesThatCannotBeUsed)
{
    const auto file = root.getChildFile ("Settings/Velmar.token");
    EXPECT_TRUE (AccessTokenFile::Write (file, "abc"));
    EXPECT_FALSE (AccessTokenFile::Write (file, "two words")) << "a space would break the header";
    EXPECT_EQ (AccessTokenFile::Read (file), "abc");

    // Written by hand, as a user who has no sign-in in the product does.
    const auto writeByHand = [&file] (const juce::String& text, mode_t mode)
    {
        return file.replaceWithText (text) && chmod (file.getFullPathName().toRawUTF8(), mode) == 0;
    };

    ASSERT_TRUE (writeByHand ("abc\r\nX-Injected: 1", 0600));
    EXPECT_EQ (AccessTokenFile::Read (file), "");
    ASSERT_TRUE (writeByHand (juce::String::repeatedString ("a", (int) AccessTokenFile::maxBytes + 1), 0600));
    EXPECT_EQ (AccessTokenFile::Read (file), "");

    // Others who may read or write the file could take or choose the account: refused, logged.
    struct Case { mode_t mode; bool read; };
    const Case cases[] = { { 0600, true }, { 0400, true }, { 0700, true }, { 0644, false }, { 0604, false },
                           { 0602, false }, { 0620, false }, { 0640, false }, { 0666, false } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (writeByHand ("tok-by-hand\n", c.mode));
        const auto before = log->Count ("can be read or written by others and is not used");
        EXPECT_EQ (AccessTokenFile::Read (file), c.read ? "tok-by-hand" : "") << std::oct << c.mode;
        EXPECT_EQ (log->Count ("can be read or written by others and is not used"), before + (c.read ? 0 : 1)) << std::oct << c.mode;
    }

    chmod (file.getFullPathName().toRawUTF8(), 0600);

    EXPECT_TRUE (AccessTokenFile::Write (file, {}));
    EXPECT_FALSE (file.exists()) << "an empty token removes the file";
}
