// The store client's requests against the local test server: the whole start sequence with a
// catalog of three pages, runs of pages that a faulty server would never end, the notification
// wish kept in step with the account, notifications read and marked read, ratings, reviews and
// the preparation of engine downloads; and the readers of the replies' records.
#include <gtest/gtest.h>
#include <iterator>

#include "StoreClientFixture.h"
#include "online/StoreReply.h"

namespace
{
using namespace StoreClientTest;

// The two suites share one fixture without additions and differ in name alone.
class StoreRequestsTest : public StoreClientFixture {};
class StoreRequestsThreads : public StoreClientFixture {};

// Text that cannot be read marks the test as failed but lets it go on with a void value: a
// function that returns a value can hold EXPECT checks but not ASSERT ones. Test data passes
// through the same gate as the store's replies.
juce::var Json (const juce::String& text)
{
    juce::var parsed;
    EXPECT_TRUE (StoreReply::ParseJson (text, parsed)) << text;
    return parsed;
}

/** The value of one parameter of a recorded query, decoded. */
juce::String Parameter (const StoreTestServer::Request& request, const juce::String& name)
{
    // The query is split at '&' before anything is decoded, so an encoded '&' inside a value stays
    // there. "ecosystem_id=12%26x%3D1" is one pair and gives "12&x=1".
    for (const auto& pair : juce::StringArray::fromTokens (request.query, "&", {}))
        if (pair.upToFirstOccurrenceOf ("=", false, false) == name)
            return juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false));

    // A missing parameter and one with an empty value look the same to the caller.
    return {};
}

juce::String BodyText (const StoreTestServer::Request& request)
{
    return request.body.toString();
}

// Matches the whole path and ignores the query, so the pages of one run all count. The order is
// that of the server's record, and the list returned does not grow with later requests.
std::vector<StoreTestServer::Request> RequestsTo (const StoreTestServer& server, const juce::String& path)
{
    std::vector<StoreTestServer::Request> found;

    for (const auto& r : server.GetRequests())
        if (r.path == path)
            found.push_back (r);

    return found;
}

// Carries a '+' and colons on purpose: the last catalog page hands it to the client, which must
// send it back unharmed as a query parameter.
const juce::String ratingsDate ("2024-02-01T00:00:00+00:00");

/** The store as the start sequence meets it: an account with a secret in its reply, a catalog of
    three pages, a library of one, a store view without paging and two notifications. */
StoreTestServer::Reply StoreReplyFor (const StoreTestServer::Request& request)
{
    // The e-mail address and the access token are here to be searched for in the log later, where
    // they must not appear.
    if (request.path == "/api/me")
        return ReplyWithBody (R"({"data": {"id": 77, "name": "Ann", "email": "ann@example.com", "username": "ann",
                                  "access_token": "srv-secret-1", "allow_notifications": true, "roles": ["user"],
                                  "manufacturers": [{"id": 5, "name": "Zembra", "slug": "zembra"}]}})");

    if (request.path == "/api/products")
    {
        // The answer depends on the page asked for, so a client that repeated or skipped a page
        // would miss products.
        const auto page = Parameter (request, "page");

        if (page == "1")
            return ReplyWithBody (R"({"data": [{"id": 7093, "name": "Engine", "type": "plugins", "current_build": 3}],
                             "meta": {"current_page": 1, "last_page": 3}})");
        if (page == "2")
            return ReplyWithBody (R"({"data": [{"id": 502, "name": "Keys", "type": "presets"}], "meta": {"current_page": 2, "last_page": 3}})");

        // Reached for page 3, and for other numbers too. The timestamp comes with this page alone,
        // so the client has it only if it read the run to its end.
        return ReplyWithBody (R"({"data": [{"id": 501, "name": "Pads", "type": "presets", "current_build": 2}],
                         "meta": {"current_page": 3, "last_page": 3}, "timestamp": ")" + ratingsDate + "\"}");
    }

    // Product 7093 is also in the catalog; being listed here is what makes it owned.
    if (request.path == "/api/library")
        return ReplyWithBody (R"({"data": [{"id": 7093, "compatible_build": 3}], "meta": {"current_page": 1, "last_page": 1}})");

    // No "meta" object: a reply without paging has to count as a finished run of one page.
    if (request.path == "/api/me/product-prices")
        return ReplyWithBody (R"({"data": [{"id": 501, "current_price": "$5.00"}]})");

    // One unread and one read notification. The has_read parameter is ignored here, so it is the
    // client that must drop the read one.
    if (request.path == "/api/notifications")
        return ReplyWithBody (R"({"data": [{"id": "n1", "title": "News", "description": "Text", "image_id": "img-1", "link": "https://x/1", "has_read": false},
                                  {"id": "n2", "title": "Old", "has_read": true}]})");

    if (request.path == "/api/products/ratings")
        return ReplyWithBody (R"({"data": [{"product_id": 501, "avg_rating": 4.5, "num_reviews": 3}], "timestamp": "r-1"})");

    // Preparations and downloads end up here: they get an empty object, so a download brings no
    // usable file but its request is still recorded.
    return ReplyWithBody ("{}");
}

/** Where the first request whose path and query start with the text stands; -1 when none. */
int FirstPathStarting (const StoreTestServer& server, const juce::String& start)
{
    // The paths include their queries, which lets a caller tell "/prepare?" from other addresses
    // that begin alike.
    const auto paths = server.GetPaths (true);

    for (int i = 0; i < paths.size(); ++i)
        if (paths[i].startsWith (start))
            return i;

    return -1;
}
}

//==============================================================================
TEST_F (StoreRequestsThreads, TheStartSequenceReadsEveryPageAndMergesTheRun)
{
    server->SetHandler (StoreReplyFor);
    auto& client = StartClient();
    auto& catalog = client.GetCatalog();
    catalog.addActionListener (&heard);
    // Set before the start, because this mode is what makes the run queue the engine's preparation
    // and download by itself.
    KxPrefs::GetInstance()->UpdateMode = 0;

    // A product the run no longer lists, with its download inside our cache.
    CatalogProduct gone;
    gone.productID = "400";
    // The file must really exist, so that its absence after the run proves it was deleted.
    // create() also makes the missing parent folders.
    const auto goneFile = catalog.GetCacheFolder ("Downloads").getChildFile ("400/400.zip");
    ASSERT_TRUE (goneFile.create());
    gone.filePath = goneFile.getFullPathName();
    catalog.SetProduct (gone);

    client.Start (nullptr, true, true, false);
    // The prepare request follows the merge on the message thread: pump while waiting.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return server->GetRequests().size() >= 9; }))
        << server->GetPaths (true).joinIntoString ("\n");
    // Beyond the count, this waits until the action list and the pending requests are empty and
    // the three runs report that they are complete.
    ASSERT_TRUE (WaitUntilSettled (9));
    // The catalog merges the pages on its own timer once it hears a run's reply: its messages say
    // when each run is merged.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("notifications_received")
                                                             && heard.messages.contains ("full_user_view_received")
                                                             && heard.messages.contains ("catalog_and_library_received")
                                                             && heard.messages.contains ("done"); }))
        << heard.messages.joinIntoString (",");

    // Whole addresses with their queries, so the order of the parameters matters too: the first
    // page of a run has "page" before "ecosystem_id", the following ones have it last. The 47 is
    // the ecosystem id the fixture puts into the settings.
    const juce::StringArray expected {
        "/api/me",
        "/api/products?api_version=9&server_api=2&page=1&ecosystem_id=47",
        "/api/library?api_version=9&server_api=2&page=1&ecosystem_id=47",
        "/api/products?api_version=9&ecosystem_id=47&server_api=2&page=2",
        "/api/products?api_version=9&ecosystem_id=47&server_api=2&page=3",
        "/api/products/7093/prepare?api_version=9",
        "/api/products/7093/builds/latest/download?api_version=9",
        "/api/notifications?has_read=false",
        "/api/me/product-prices?api_version=9&ecosystem_id=47&server_api=2&page=1",
    };
    auto paths = server->GetPaths (true);
    // Nine in all: the user info, three catalog pages, the library, the preparation, the download,
    // the notifications and the store view. With the size equal and each address found, no request
    // was sent twice.
    EXPECT_EQ (paths.size(), expected.size()) << paths.joinIntoString ("\n");

    for (const auto& path : expected)
        EXPECT_TRUE (paths.contains (path)) << path << " in\n" << paths.joinIntoString ("\n");

    // The pages of one run go out one after the other, in order.
    EXPECT_LT (paths.indexOf (expected[1]), paths.indexOf (expected[3]));
    // Entries 3 and 4 are pages 2 and 3 of the catalog. The library at entry 2 belongs to another
    // run, so its place among them is not checked.
    EXPECT_LT (paths.indexOf (expected[3]), paths.indexOf (expected[4]));

    // The number after the slash is the last page as known when the request was made: 0 for a
    // first page, and 3 once the first reply has told it.
    for (const auto* line : { "Get Catalog page (1/0) Status Code = 200", "Get Catalog page (2/3) Status Code = 200",
                              "Get Catalog page (3/3) Status Code = 200", "Got User products for page (1/0) Status Code = 200",
                              "Get User Store View page (1/0) Status Code = 200", "adding VW_USER_PRODUCTS_SUCCESS to broadcastMessages" })
        EXPECT_TRUE (log->Contains (line)) << line;

    // The catalog's run moves the action list on once, after its last page.
    int actionLines = 0;

    // Counts how often the action list moved on. Three catalog pages must add one line, not three,
    // or later steps would be started too early.
    for (const auto& line : log->GetLines())
        actionLines += line.contains ("Actions remaining => ") ? 1 : 0;

    EXPECT_EQ (actionLines, 4) << "start, user info, catalog, library";

    // Merged: every page's product, the unlisted one pruned with its download, the timestamp kept.
    CatalogProduct p;
    // The same record is filled by each lookup, so the checks on p must directly follow the lookup
    // they belong to.
    EXPECT_GE (catalog.GetProduct ("501", p), 0);
    // The catalog page gave no price for 501. It comes from the store view, which shows that the
    // two replies were joined by id.
    EXPECT_EQ (p.price, "$5.00") << "the store view merged";
    EXPECT_GE (catalog.GetProduct ("502", p), 0);
    EXPECT_GE (catalog.GetProduct ("7093", p), 0);
    // Still the record of 7093, the one product the library lists.
    EXPECT_TRUE (p.bOwnedByUser);
    // Negative means not found: a completed run removes products it did not list.
    EXPECT_LT (catalog.GetProduct ("400", p), 0);
    EXPECT_FALSE (goneFile.exists());
    // This date arrived with page 3, and is the one the ratings request further down must send.
    EXPECT_EQ (catalog.GetCatalogUpdateDate(), ratingsDate);
    EXPECT_TRUE (client.IsCatalogComplete());
    EXPECT_NE (client.GetAccountInfo().lastCatalogCheck.toMilliseconds(), 0);
    EXPECT_NE (client.GetAccountInfo().lastProductCheck.toMilliseconds(), 0);

    // The engine queued by update mode 0: announced to the server, then fetched.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return FirstPathStarting (*server, "/api/products/7093/builds/") >= 0; }));
    // A preparation that was never sent would give -1 and pass here; its address has already been
    // found in the list of expected ones.
    EXPECT_LT (FirstPathStarting (*server, "/api/products/7093/prepare?"), FirstPathStarting (*server, "/api/products/7093/builds/"));
    EXPECT_TRUE (heard.messages.contains ("preparing_Modules_"));
    EXPECT_TRUE (heard.messages.contains ("done"));

    // The account and the unread notifications.
    const auto info = client.GetUserInfo();
    EXPECT_TRUE (info.valid);
    EXPECT_EQ (info.email, "ann@example.com");
    Manufacturer maker;
    EXPECT_TRUE (client.GetManufacturer ("Zembra", maker));
    EXPECT_EQ (maker.slug, "zembra");
    EXPECT_FALSE (client.GetManufacturer ("zembra", maker)) << "names compare exactly";
    // The reply held two notifications, and n2 was marked as read.
    ASSERT_EQ (client.GetNotifications().size(), 1);
    EXPECT_EQ (client.GetNotifications()[0].description, "Text");

    // Bodies go to the log for the test server only, and never with the account's secrets.
    EXPECT_TRUE (log->Contains ("<redacted>"));
    EXPECT_FALSE (log->Contains ("ann@example.com"));
    EXPECT_FALSE (log->Contains ("srv-secret-1"));
    EXPECT_FALSE (log->Contains (token));

    // Ratings since the catalog's update date, its '+' and ':' sent as themselves.
    client.RequestLatestReviews();
    ASSERT_TRUE (server->WaitForRequests (9));
    // The reply's own timestamp appearing in the catalog shows that it has been taken in, so the
    // rating can be read afterwards.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return catalog.GetRatingsTimestamp() == "r-1"; }));
    const auto ratings = RequestsTo (*server, "/api/products/ratings");
    ASSERT_EQ (ratings.size(), 1u);
    EXPECT_EQ (Parameter (ratings[0], "changes_since"), ratingsDate);
    // Looks at the raw query: JUCE decodes a bare '+' as a blank, so the date survives only when
    // the '+' is sent encoded.
    EXPECT_FALSE (ratings[0].query.contains ("+")) << ratings[0].query;
    ASSERT_GE (catalog.GetProduct ("501", p), 0);
    EXPECT_FLOAT_EQ (p.ratings, 4.5f);
    EXPECT_EQ (p.num_reviews, 3);
}

//==============================================================================
// A run of catalog pages that a faulty server would keep going, or that brings too much, ends
// unfinished; the steps of the action list after it (and after a user info that failed) still run.
TEST_F (StoreRequestsTest, ARunOfPagesEndsWhereAFaultyServerWouldKeepItGoing)
{
    // The function answers for the page the client asks for, and requests is the exact number of
    // catalog requests after which the run must stop.
    struct Case
    {
        const char* what;
        std::function<StoreTestServer::Reply (int page)> replyFor;
        size_t requests;
        const char* logged;
        juce::int64 maxRunBytes = 0;    // 0: the client's own limit
        int userInfoStatus = 200;       // the list's first step, which fails too when not 200
    };

    // Each page is 1036 bytes: 950 letters and 86 of JSON around them. Two pages come to 2072,
    // within the 2500 of the case that uses them; the third makes 3108. So three are asked for,
    // and the run ends after page 2.
    const auto pageOf1000Bytes = [] (int page)
    {
        return ReplyWithBody (R"({"data": [{"id": 1, "description": ")" + juce::String::repeatedString ("d", 950)
                              + R"("}], "meta": {"current_page": )" + juce::String (page) + R"(, "last_page": 10}})");
    };

    // A run may go on only while the page numbers rise. In the first case the second reply says
    // page 1 again; in the second case the replies say 2 and then 1. Both runs stop at the second
    // request.
    const Case cases[] = {
        { "a page repeated", [] (int) { return ReplyWithBody (R"({"data": [], "meta": {"current_page": 1, "last_page": 3}})"); },
          2, "The server gave page 1 after page 1: the run of pages ends unfinished" },
        { "a page counted backwards", [] (int page) { return ReplyWithBody (R"({"data": [], "meta": {"current_page": )"
                                                                   + juce::String (page == 1 ? 2 : 1) + R"(, "last_page": 4}})"); },
          2, "The server gave page 1 after page 2: the run of pages ends unfinished" },
        { "page 2 of 4 fails, after the user info failed", [] (int page) {
              return page == 1 ? ReplyWithBody (R"({"data": [], "meta": {"current_page": 1, "last_page": 4}})") : ReplyWithBody ("{}", 500); },
          2, "Get Catalog page (2/4) Status Code = 500", 0, 500 },
        { "no end in sight", [] (int page) { return ReplyWithBody (R"({"data": [], "meta": {"current_page": )" + juce::String (page)
                                                          + R"(, "last_page": 100000}})"); },
          (size_t) KxInternet::maxPages, "The server lists more than 500 pages: the run of pages ends unfinished" },
        { "pages that hold too much", pageOf1000Bytes,
          3, "The pages of this catalog run came to more than 2500 bytes: the run of pages ends unfinished after page 2", 2500 },
    };

    for (const auto& c : cases)
    {
        // Holding the case by reference is fine because the table outlives the loop and the server
        // with this handler is replaced at its end.
        server->SetHandler ([&c] (const StoreTestServer::Request& r)
        {
            if (r.path == "/api/me")
                return ReplyWithBody ("{}", c.userInfoStatus);

            // Everything but the catalog gets an empty object, so the catalog's run is the part
            // that varies between cases.
            return r.path == "/api/products" ? c.replyFor (Parameter (r, "page").getIntValue()) : ReplyWithBody ("{}");
        });

        // A catalog that holds a product: the start asks for the user info, the catalog, the
        // store view and the notifications, one after another.
        auto& client = StartClient();
        CatalogProduct held;
        held.productID = "77";
        // Must happen before the start, which looks at what the catalog holds. The product is in
        // none of the pages, so a run taken for complete would remove it.
        client.GetCatalog().SetProduct (held);

        if (c.maxRunBytes > 0)
        {
            // Read, changed and written back whole, so the other limits keep their values. The
            // next case gets a new client and with it the usual limit.
            auto limits = client.GetLimits();
            limits.maxPageRunBytes = c.maxRunBytes;
            client.SetLimits (limits);
        }

        client.Start (nullptr, false, true, false);
        // The failure message marks the end of the run, not of the whole start sequence; the wait
        // that follows covers the remaining steps.
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("catalog_getInfo_fail"); })) << c.what;
        // The notifications are the last step, so their request shows that the list went on past
        // the failed run. Without pending requests, the counts below are final.
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] {
            return server->GetPaths().contains ("/api/notifications") && client.GetPendingRequests().isEmpty(); }))
            << c.what << ": the steps after the run were not asked for\n" << server->GetPaths().joinIntoString ("\n");

        // An exact count: one more would mean that the run went on after the reply that should
        // have ended it.
        EXPECT_EQ (RequestsTo (*server, "/api/products").size(), c.requests) << c.what;
        EXPECT_EQ (RequestsTo (*server, "/api/me/product-prices").size(), 1u) << c.what;
        EXPECT_TRUE (log->Contains (c.logged)) << c.what;
        EXPECT_FALSE (client.IsCatalogComplete()) << c.what;
        CatalogProduct p;
        EXPECT_GE (client.GetCatalog().GetProduct ("77", p), 0) << c.what << ": an unfinished run prunes nothing";
        EXPECT_TRUE (client.GetActionList().isEmpty()) << c.what;

        // Done at the end of a turn because SetUp has already prepared the first one. If a check
        // stops the test earlier, TearDown cleans up instead.
        Restart();
    }
}

TEST_F (StoreRequestsTest, TheLibraryKeepsItsFilterForItsFollowingPages)
{
    // Repeats the page number it was asked for and names 2 as the last, so the run takes exactly
    // two requests.
    server->SetHandler ([] (const StoreTestServer::Request& r)
    {
        const int page = Parameter (r, "page").getIntValue();
        return ReplyWithBody (R"({"data": [], "meta": {"current_page": )" + juce::String (page) + R"(, "last_page": 2}})");
    });

    auto& client = StartClient();
    // The '&' and '=' in the last value are there to break a query put together without encoding,
    // which would then carry a parameter x of its own.
    client.RequestUserProducts (nullptr, { "plugins", "presets" }, "12&x=1");
    ASSERT_TRUE (server->WaitForRequests (2));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return client.IsUserProductsComplete(); }));

    const auto requests = server->GetRequests();

    // Page 2 gets the same checks as page 1, since a filter lost after the first page would bring
    // products nobody asked for. The index relies on the pages being requested one after the
    // other.
    for (int page = 1; page <= 2; ++page)
    {
        const auto& r = requests[(size_t) page - 1];
        EXPECT_EQ (r.path, "/api/library");
        // The start sequence sends 9 in this place; the filtered request sends the word instead.
        EXPECT_EQ (Parameter (r, "api_version"), "latest");
        EXPECT_EQ (Parameter (r, "page"), juce::String (page));
        EXPECT_EQ (Parameter (r, "types"), "plugins,presets");
        EXPECT_EQ (Parameter (r, "ecosystem_id"), "12&x=1") << "a value stays one parameter";
        EXPECT_EQ (Parameter (r, "x"), "");
    }
}

//==============================================================================
TEST_F (StoreRequestsThreads, TheNotificationWishStaysInStepWithTheAccount)
{
    // Atomic because the test changes them while the server may be answering. Together they play
    // the account as the server holds it.
    std::atomic<bool> serverTakesWish { true };
    std::atomic<bool> serverValue { true };

    server->SetHandler ([&] (const StoreTestServer::Request& r)
    {
        // Reports the stored value in each reply, whether or not a wish was taken. A refusal
        // therefore looks like success by its status; the client can tell it only from the value.
        if (r.path == "/api/me/settings" && serverTakesWish)
            serverValue = BodyText (r).contains ("true");

        return ReplyWithBody (juce::String (R"({"data": {"id": 1, "allow_notifications": )") + (serverValue ? "true" : "false") + "}}");
    });

    auto& client = StartClient();
    auto& prefs = *KxPrefs::GetInstance();
    // The opposite of what the server says, so that taking over the server's value is visible.
    prefs.bLocalWantsNotifications = false;

    // Each reply of the user-info request is heard once it has ended: only then is it idle again.
    const auto replies = [&] { int n = 0; for (const auto& m : heard.messages) n += m == "got_user_info" ? 1 : 0; return n; };
    // Asks the server afresh at each call, so it can be used both inside waits and for checks
    // after them.
    const auto settingsRequests = [&] { return RequestsTo (*server, "/api/me/settings"); };

    // Nothing pending: the server's value becomes the local one.
    client.RequestUserInfo (nullptr);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return prefs.bLocalWantsNotifications && replies() == 1; }));

    // The account page switches notifications off; the server takes it.
    prefs.bLocalWantsNotifications = false;
    // The test sets the local value and the pending flag itself, before the call. As the value
    // given is then the same as the local one, it is the flag that makes the client send it.
    prefs.bAwaitingMessageFromServer = true;
    client.SetShowNotifications (false);
    // The wish stops being pending when the user info comes back with the value wished for; the
    // second reply is that confirmation.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! prefs.bAwaitingMessageFromServer && replies() == 2; }));
    ASSERT_EQ (settingsRequests().size(), 1u);
    EXPECT_EQ (settingsRequests()[0].method, "POST");
    EXPECT_EQ (BodyText (settingsRequests()[0]), "{\"notifications\": false}");
    EXPECT_EQ (settingsRequests()[0].headers["Content-Type"], "application/json");
    EXPECT_FALSE (prefs.bLocalWantsNotifications);
    EXPECT_TRUE (log->Contains ("Update Show Notifications to -> 0"));

    // The same value again, nothing pending: kept locally, nothing sent.
    client.SetShowNotifications (false);
    // A request that must not come cannot be waited for, so there is a fixed time in which it
    // could still appear.
    TestSupport::PumpMessages (200);
    EXPECT_EQ (settingsRequests().size(), 1u);

    // A server that does not take the wish: it stays pending and is not sent again by itself.
    serverTakesWish = false;
    // The server still holds false from the step before and will keep it, so this wish cannot be
    // confirmed.
    prefs.bLocalWantsNotifications = true;
    prefs.bAwaitingMessageFromServer = true;
    client.SetShowNotifications (true);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return replies() == 3; }));
    // Gives the client time to send the wish again by itself, which the count of two then rules
    // out.
    TestSupport::PumpMessages (300);
    ASSERT_EQ (settingsRequests().size(), 2u);
    EXPECT_EQ (BodyText (settingsRequests()[1]), "{\"notifications\": true}");
    EXPECT_TRUE (prefs.bAwaitingMessageFromServer);
    // While the wish is pending, the false in the server's reply must not overwrite it; with
    // nothing pending, at the top of this test, the server's value did win.
    EXPECT_TRUE (prefs.bLocalWantsNotifications);

    // Pending, so the next call sends it although the value is the same.
    client.SetShowNotifications (true);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return settingsRequests().size() == 3; }));
}

TEST_F (StoreRequestsThreads, NotificationsAreReadAndMarkedRead)
{
    // Chooses between two replies of the same address: 0 for the list of three notifications,
    // another value for an empty one.
    std::atomic<int> listing { 0 };

    server->SetHandler ([&] (const StoreTestServer::Request& r)
    {
        if (r.path == "/api/notifications")
            return listing == 0 ? ReplyWithBody (R"({"data": [{"id": "n1", "image_id": "p1"}, {"id": "n2", "has_read": false}, {"id": "n3", "has_read": true}]})")
                                : ReplyWithBody (R"({"data": []})");

        return ReplyWithBody ("{}");
    });

    auto& client = StartClient();
    client.RequestNotifications();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("notifications_received"); }));
    // n3 is already read and is dropped. n2 says has_read false and n1 says nothing about it; both
    // count as unread.
    ASSERT_EQ (client.GetNotifications().size(), 2);
    // Entry 1 is n2, which came without an image or a link and so gets the defaults for both.
    EXPECT_EQ (client.GetNotifications()[1].image_id, "0");
    EXPECT_EQ (client.GetNotifications()[1].link, KxInternet::defaultMakerWebsite);

    // Asked for first, so that a request sent for it by mistake would have been made before the
    // total is checked below.
    client.MarkNotificationRead ("unknown");
    client.MarkNotificationRead ("n1");
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return ! RequestsTo (*server, "/api/notifications/n1/read").empty(); }));
    const auto seen = RequestsTo (*server, "/api/notifications/n1/read")[0];
    EXPECT_EQ (seen.method, "POST");
    EXPECT_TRUE (seen.body.isEmpty());
    // The client takes the notification off its own list when it marks it; the list has not been
    // fetched again.
    ASSERT_EQ (client.GetNotifications().size(), 1);
    EXPECT_EQ (client.GetNotifications()[0].id, "n2");
    // The two requests counted next are the listing and the mark-read.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return log->Contains ("RequestSeen Notification API Result Code = 200"); }));
    EXPECT_EQ (server->GetRequests().size(), 2u) << "an unknown id sends nothing";

    // n2 is still on the client's list at this point, so an empty reply has to clear it, and it is
    // announced by a message of its own.
    listing = 1;
    client.RequestNotifications();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("no_notifications_received"); }));
    EXPECT_TRUE (client.GetNotifications().isEmpty());
}

TEST_F (StoreRequestsThreads, AReplyWithANumberJucesParserWouldOverflowIsNotRead)
{
    // A minus, a non-digit and 18 digits: JUCE's parser takes the non-digit for a digit.
    std::atomic<bool> hostile { true };
    // One malformed number makes the whole reply unreadable, so the notification around it is lost
    // too instead of being taken in part.
    server->SetHandler ([&] (const StoreTestServer::Request& r)
    {
        if (r.path == "/api/notifications")
            return hostile ? ReplyWithBody (R"({"data": [{"id": "n1", "product_id": -x123456789012345678}]})")
                           : ReplyWithBody (R"({"data": [{"id": "n1", "product_id": -12}]})");

        return ReplyWithBody ("{}");
    });

    auto& client = StartClient();
    client.RequestNotifications();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return log->Contains ("not JSON"); }));
    // The refusal is already logged; the extra time would let a wrong "notifications_received"
    // through to be noticed.
    TestSupport::PumpMessages (100);
    EXPECT_FALSE (heard.messages.contains ("notifications_received"));
    EXPECT_TRUE (client.GetNotifications().isEmpty());

    // The same request must work again after a refused reply. The valid number is kept as text
    // with its sign.
    hostile = false;
    client.RequestNotifications();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("notifications_received"); }));
    ASSERT_EQ (client.GetNotifications().size(), 1);
    EXPECT_EQ (client.GetNotifications()[0].product_id, "-12");
}

TEST_F (StoreRequestsThreads, ASingleQuotedStringHidesNothingFromTheReplyGate)
{
    // JUCE's parser reads '"' as a string: a gate that took it for an opening double quote let
    // what followed through unchecked, down to a stack overflow on the worker.
    const juce::String hostile[] = {
        "{\"data\": ['\"', " + juce::String::repeatedString ("[", 200000) + "]}",
        R"({"data": ['"', 1234567890123456789]})",
        R"({"data": ['"', 1e+123456789]})",
        R"({"data": ['"', -x123456789012345678]})",
    };
    // Counts the listings served: the first four get the hostile texts in turn, and from the fifth
    // on the reply is a good one.
    std::atomic<size_t> asked { 0 };

    server->SetHandler ([&] (const StoreTestServer::Request& r)
    {
        if (r.path == "/api/notifications")
        {
            const auto i = asked++;
            return i < std::size (hostile) ? ReplyWithBody (hostile[i]) : ReplyWithBody (R"({"data": [{"id": "n1"}]})");
        }

        return ReplyWithBody ("{}");
    });

    auto& client = StartClient();

    for (int i = 1; i <= (int) std::size (hostile); ++i)
    {
        client.RequestNotifications();
        // Waiting for exactly i refusals before asking again makes each text be judged by itself,
        // so a failure names the one that got through. The log is not cleared, so the count grows
        // from 1 to 4.
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return log->Count ("not JSON") == i; })) << i;
    }

    EXPECT_FALSE (heard.messages.contains ("notifications_received"));

    // The worker lives on and reads the next reply.
    client.RequestNotifications();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("notifications_received"); }));
    ASSERT_EQ (client.GetNotifications().size(), 1);
}

TEST_F (StoreRequestsThreads, ReviewsAreReadAndAFailedPreparationCancelsTheDownloads)
{
    // The second review has no comment. The count of 2 is the server's own and is kept as sent,
    // although one review remains.
    server->Script ("/api/products/501/reviews",
                    ReplyWithBody (R"({"product_id": 501, "avg_rating": 4.25, "num_reviews": 2,
                              "data": [{"title": "Great", "comment": "Warm", "username": "ann", "rating": 5, "created_at": "2024-01-01"},
                                       {"title": "Short", "username": "bob", "rating": 1}]})"));
    // This failure is tied to the two ids together; preparing product 12 alone has another address
    // and is not affected.
    server->Script ("/api/products/12,34/prepare", ReplyWithBody ("{}", 500));

    auto& client = StartClient();
    client.RequestProductReviews ("501");
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("review_Product_501"); }));
    const auto reviews = client.GetProductReviews();
    // There is one record per product, with the single reviews in a list inside it.
    ASSERT_EQ (reviews.size(), 1);
    EXPECT_EQ (reviews[0].product_id, "501");
    EXPECT_DOUBLE_EQ (reviews[0].avg_rating, 4.25);
    EXPECT_EQ (reviews[0].num_reviews, 2);
    ASSERT_EQ (reviews[0].reviews.size(), 1) << "a review without a comment is left out";
    EXPECT_EQ (reviews[0].reviews[0].created_at, "2024-01-01");

    // Ids that are not product ids never reach an address.
    client.RequestProductReviews ("501/../me");
    // An empty list has no product to name in the address, so no preparation may be started for
    // it.
    client.RequestPrepareModules ({});
    client.RequestPrepareModules ({ "x/../y" });
    // The refusal happens in the calls themselves: nothing is left waiting for the worker.
    EXPECT_FALSE (client.IsPreparingModules());

    CatalogProduct engine;
    // An owned plugin with a build on the server that matches its compatible one, for
    // DownloadUpdates to pick up.
    engine.productID = "12";
    engine.productType = "plugins";
    engine.bOwnedByUser = true;
    engine.revisionNumberOnServer = engine.compatibleBuild = 3;
    client.GetCatalog().SetProduct (engine);
    client.GetCatalog().DownloadUpdates (false, false);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return FirstPathStarting (*server, "/api/products/12/builds/") >= 0; }));
    EXPECT_LT (FirstPathStarting (*server, "/api/products/12/prepare?"), FirstPathStarting (*server, "/api/products/12/builds/"))
        << "the download waits for the preparation";
    // The first download has to be out of the queue, or it could not be told from the one queued
    // for the same product below.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return client.GetQueuedProductIDs().isEmpty(); }));
    // The preparation that succeeded has sent "preparing_Modules_" too; left in the list, it would
    // satisfy the wait for the failed one.
    heard.messages.clear();

    // The preparation is served before the downloads of its pass: a failed one cancels them.
    const auto requestsBefore = server->GetRequests().size();
    // Holding the worker puts both calls into one pass. Otherwise the download, asked for first,
    // could go out before the preparation was known.
    client.HoldWorkerForTests (true);
    client.DownloadProducts ({ engine });
    client.RequestPrepareModules ({ "12", "34" });
    // Shows that the download really was queued, so that finding the queue empty later means it
    // was cancelled.
    EXPECT_EQ (client.GetQueuedProductIDs(), juce::StringArray { "12" });
    client.HoldWorkerForTests (false);
    // "done" also ends the earlier download: wait for the preparation's own outcome.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return log->Contains ("Bad result for prepare.  We are cancelling all pending downloads."); }));
    // The log line comes from the failure itself; this message tells that the outcome has also
    // reached the message thread, after which the queue can be checked.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("preparing_Modules_"); }));
    EXPECT_TRUE (log->Contains ("Prepare Modules Status Code = 500"));
    EXPECT_TRUE (client.GetQueuedProductIDs().isEmpty());
    EXPECT_EQ (server->GetRequests().size(), requestsBefore + 1) << "only the preparation went out";

    const auto paths = server->GetPaths (true);
    EXPECT_TRUE (paths.contains ("/api/products/12/prepare?api_version=9")) << "DownloadUpdates announced the engine";
    EXPECT_TRUE (paths.contains ("/api/products/12,34/prepare?api_version=9"));
    // The four are the reviews of 501, the preparation and the download of 12, and the failed
    // preparation of 12 and 34. None belongs to the refused ids.
    EXPECT_EQ (paths.size(), 4) << paths.joinIntoString (" ");
}

//==============================================================================
TEST (StoreRecordsTest, RepliesBecomeRecords)
{
    // Ids and roles become text whatever their JSON type: 7 gives "7" and the role 3 gives "3".
    const auto info = UserInfo::FromReply (Json (R"({"data": {"id": 7, "roles": ["admin", 3], "manufacturers": [{"name": "Z"}]}})"));
    EXPECT_TRUE (info.valid);
    EXPECT_EQ (info.id, "7");
    EXPECT_TRUE (info.allow_notifications) << "missing means true";
    EXPECT_EQ (info.roles, (juce::StringArray { "admin", "3" }));
    EXPECT_TRUE (info.WantsReplyLogging());
    ASSERT_EQ (info.manufacturers.size(), 1);
    EXPECT_EQ (info.manufacturers[0].name, "Z");
    // A reply that is no object still gives a valid record, with the fields at their defaults.
    EXPECT_TRUE (UserInfo::FromReply (Json ("[1]")).valid);

    struct Case
    {
        const char* element;
        const char* kept;       // the id kept, or null
    };

    // A missing image or link gets a default and the entry stays, while one that is present but
    // empty drops it. Ids with a slash are refused, and an entry without an id or already read is
    // left out. The number 42 becomes the text "42".
    const Case cases[] = {
        { R"({"id": "a", "image_id": "i"})", "a" },
        { R"({"id": "b"})", "b" },                                  // image "0", default link
        { R"({"id": "c", "image_id": ""})", nullptr },
        { R"({"image_id": "i"})", nullptr },
        { R"({"id": "d", "has_read": true})", nullptr },
        { R"({"id": "h", "has_read": false})", "h" },
        { R"({"id": "e", "link": ""})", nullptr },
        { R"({"id": "../f", "image_id": "i"})", nullptr },
        { R"({"id": "g", "image_id": "a/b"})", nullptr },
        { R"({"id": 42})", "42" },
    };

    for (const auto& c : cases)
    {
        juce::Array<Notification> list;
        // True says that the reply had a data list, not that something in it was kept: it holds
        // for the dropped elements as well.
        ASSERT_TRUE (StoreRecords::ReadNotifications (Json (juce::String ("{\"data\": [") + c.element + "]}"), "https://site", list));
        EXPECT_EQ (list.size(), c.kept != nullptr ? 1 : 0) << c.element;

        // The size check above does not stop the test, so the first element is looked at only when
        // there is one.
        if (c.kept != nullptr && list.size() == 1)
        {
            EXPECT_EQ (list[0].id, c.kept) << c.element;
        }
    }

    // Starts with one blank entry, so that a list cleared by mistake would be noticed.
    juce::Array<Notification> untouched { Notification() };
    EXPECT_FALSE (StoreRecords::ReadNotifications (Json (R"({"meta": {}})"), "https://site", untouched));
    EXPECT_EQ (untouched.size(), 1) << "no data, no change";

    const auto none = ProductReviews::FromReply (Json ("[1]"));
    EXPECT_TRUE (none.reviews.isEmpty());
    EXPECT_EQ (none.num_reviews, 0);

    // A number sent as text is read as a number, and a missing page counts as 0. Whether a "meta"
    // object was there at all is told apart from its values.
    const auto meta = StoreRecords::ReadPageMeta (Json (R"({"meta": {"last_page": "4"}})"));
    EXPECT_TRUE (meta.present);
    EXPECT_EQ (meta.currentPage, 0);
    EXPECT_EQ (meta.lastPage, 4);
    EXPECT_FALSE (StoreRecords::ReadPageMeta (Json ("{}")).present);
}

TEST (StoreRecordsTest, NumbersOutOfRangeAreLimitedNotWrapped)
{
    struct Case
    {
        const char* json;
        int asInt;
        juce::int64 asInt64;
    };

    // Fractions are cut towards zero, so -2.9 gives -2. The value 5000000000 is past an int's
    // 2147483647 and is limited there, but fits 64 bits unchanged. Text is read up to its first
    // unfit character, so "12abc" gives 12, and an object gives 0.
    const Case cases[] = {
        { "[7]", 7, 7 },
        { "[2.9]", 2, 2 },
        { "[-2.9]", -2, -2 },
        { "[9e101]", std::numeric_limits<int>::max(), std::numeric_limits<juce::int64>::max() },
        { "[-9e101]", std::numeric_limits<int>::min(), std::numeric_limits<juce::int64>::min() },
        { "[5000000000]", std::numeric_limits<int>::max(), 5000000000LL },
        { "[\"99999999999999999999\"]", std::numeric_limits<int>::max(), std::numeric_limits<juce::int64>::max() },
        { "[\"12abc\"]", 12, 12 },
        { "[\"1e99999999999\"]", std::numeric_limits<int>::max(), std::numeric_limits<juce::int64>::max() },
        { "[\"-1e-99999999999\"]", 0, 0 },
        { "[true]", 1, 1 },
        { "[{}]", 0, 0 },
    };

    for (const auto& c : cases)
    {
        // The value stands alone in an array, and [0] takes it out.
        const auto value = Json (c.json)[0];
        EXPECT_EQ (StoreRecords::ToInt (value), c.asInt) << c.json;
        EXPECT_EQ (StoreRecords::ToInt64 (value), c.asInt64) << c.json;
    }

    EXPECT_EQ (StoreRecords::ToFloat (Json ("[\"2e99999999999\"]")[0]), std::numeric_limits<float>::max());
    // 1e300 fits a double but not a float, whose largest value is about 3.4e38; the result is that
    // value and not infinity.
    EXPECT_EQ (StoreRecords::ToFloat (Json ("[1e300]")[0]), std::numeric_limits<float>::max());

    // A price text far past an int's range gives the largest price, not an undefined one; so
    // does one whose exponent is too long for JUCE's number reader.
    Catalog catalog;
    // The price is kept in US cents as an int, so the largest one is 2147483647 cents, or
    // 21474836.47 dollars. The build number of 1e300 is limited in the same way.
    catalog.ParseServerProduct (Json (R"({"id": 1, "current_price": "$9.e99", "current_build": 1e300})"), false);
    catalog.ParseServerProduct (Json (R"({"id": 2, "current_price": "$1e99999999999", "avg_rating": "1e99999999999"})"), false);
    CatalogProduct p;
    ASSERT_GE (catalog.GetProduct ("1", p), 0);
    EXPECT_EQ (p.priceInUSCents, std::numeric_limits<int>::max());
    EXPECT_EQ (p.revisionNumberOnServer, std::numeric_limits<int>::max());
    ASSERT_GE (catalog.GetProduct ("2", p), 0);
    EXPECT_EQ (p.priceInUSCents, std::numeric_limits<int>::max());
}

TEST (StoreRecordsTest, LoggedRepliesHideTheAccountsSecrets)
{
    // Secrets are found by key at different depths: inside an array, in a nested object and at the
    // top. "E-Mail" must be caught despite its capitals and hyphen, while "keywords" merely begins
    // like a key and must stay readable.
    const auto text = StoreReply::TextForLog (Json (R"({"data": [{"E-Mail": "a@b.c", "nested": {"refresh_token": "t1", "password": "p"}},
                                                               {"name": "kept", "keywords": "k"}], "Authorization": "Bearer x"})"));

    // The password is searched for with its quotes, because a bare p also occurs in words that may
    // be logged.
    for (const auto* secret : { "a@b.c", "t1", "\"p\"", "Bearer x" })
        EXPECT_FALSE (text.contains (secret)) << secret << " in " << text;

    EXPECT_TRUE (text.contains ("kept"));
    EXPECT_TRUE (text.contains ("\"keywords\": \"k\""));
    EXPECT_TRUE (text.contains ("<redacted>"));

    // Without a client on the test server, nothing of a body reaches the log.
    TestSupport::CapturingLogger log;
    // This test has no fixture and so starts no client that points at a test server; in that state
    // the text must not be logged.
    KxInternet::LogReplyText (Json (R"({"name": "visible"})"));
    EXPECT_FALSE (log.Contains ("visible"));
}
