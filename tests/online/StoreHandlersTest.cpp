// The store client's handlers against the local test server: the order in which one pass of the
// worker serves its requests, posting a review and reading the reviews again, and a one-product
// catalog request that must not count as a whole catalog.
#include <gtest/gtest.h>

#include "StoreClientFixture.h"
#include "StoreTestServer.h"
#include "TestSupport.h"

namespace
{
using namespace StoreClientTest;

// Adds nothing to the fixture; GoogleTest takes the class name as the suite name, which gives
// these tests one of their own.
class StoreHandlersThreads : public StoreClientFixture {};

// Gives one "METHOD path" text per request in the order the server recorded them. Queries are left
// out and repeats are kept.
juce::StringArray MethodsAndPaths (const StoreTestServer& server)
{
    juce::StringArray seen;

    for (const auto& r : server.GetRequests())
        seen.add (r.method + " " + r.path);

    return seen;
}
}

//==============================================================================
TEST_F (StoreHandlersThreads, OnePassServesEveryRequestInTheHandlersOrder)
{
    auto& client = StartClient();
    // The client has to hold "n1" already, because marking an id it does not know sends no
    // request.
    Notification unread;
    unread.id = "n1";
    client.SetNotifications ({ unread });

    // Everything asked for while the worker waits, in another order than it serves them.
    client.HoldWorkerForTests (true);
    juce::Thread::sleep (200);      // a pass that had begun has ended
    client.RequestUserStoreView (nullptr);
    client.RequestNotifications();
    client.MarkNotificationRead ("n1");
    client.RequestLatestReviews();
    client.AddReview ("12", "Fine", "Warm pads", 4);
    client.RequestProductReviews ("12");
    client.RequestUserInfo (nullptr);
    client.DownloadSound ("snd_1");
    client.DownloadImage ("img_1");
    client.RequestUserProducts (nullptr, {}, {});
    client.RequestCatalog (nullptr, {});
    client.RequestPrepareModules ({ "7093" });
    client.HoldWorkerForTests (false);

    // Twelve different requests are expected, but the read-back of the posted review can add
    // another. The count may thus be reached before the unread list is asked for, hence the second
    // wait.
    ASSERT_TRUE (server->WaitForRequests (12));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return MethodsAndPaths (*server).contains ("GET /api/notifications"); }));

    // Each exchange goes on by itself once started, so the server may hear them in another
    // order; the worker starts them in its own. The unread list waits for the mark-read's end.
    const juce::StringArray starts { "Prepare Modules For Download => ", "Update Catalog => ", "Get User Products => ",
                                     "Start Download for image img_1", "Start Download for sound snd_1", "Get User Info => ",
                                     "Get Product Reviews => ", "Thread_Handle_AddReview => ", "Get Latest Reviews => ",
                                     "Seen Notification API => ", "Update User Store View => ", "Get Notifications API => " };
    // Collects the start texts in the order of their first appearance in the log. A later repeat,
    // such as the second reading of the reviews for product 12, is skipped and cannot upset the
    // order.
    const auto lines = log->GetLines();
    juce::StringArray started;

    for (const auto& line : lines)
        for (const auto& start : starts)
            if (line.startsWith (start) && ! started.contains (start))
                started.add (start);

    EXPECT_EQ (started, starts) << started.joinIntoString (" | ");

    auto seen = MethodsAndPaths (*server);
    // indexOf gives -1 for a missing entry, so a mark-read that was never sent would pass here;
    // the comparison of the whole list below catches that.
    EXPECT_LT (seen.indexOf ("POST /api/notifications/n1/read"), seen.indexOf ("GET /api/notifications"));
    // The review posted is read back: its reviews are asked for again.
    seen.removeDuplicates (false);
    // Arrival order is not fixed, so both lists are sorted and compared by content alone.
    seen.sort (false);
    juce::StringArray expected { "GET /api/products/7093/prepare", "GET /api/products", "GET /api/library", "GET /api/images/img_1",
                                 "GET /api/sounds/snd_1", "GET /api/me", "GET /api/products/12/reviews",
                                 "POST /api/products/12/reviews", "GET /api/products/ratings", "POST /api/notifications/n1/read",
                                 "GET /api/notifications", "GET /api/me/product-prices" };
    expected.sort (false);
    EXPECT_EQ (seen, expected) << seen.joinIntoString (", ");
}

//==============================================================================
TEST_F (StoreHandlersThreads, APostedReviewIsReadBackWhenTheServerTakesIt)
{
    // A status of 0 stands for a server that cannot be reached. The logged text is what the test
    // waits for as the sign that the post has ended.
    struct Case { const char* name; int status; bool readAgain; const char* logged; };
    const Case cases[] = {
        { "Created", 201, true, "AddReview Status Code = 201" },
        { "Ok", 200, true, "AddReview Status Code = 200" },
        { "Refused", 422, false, "Error = " },
        { "NoServer", 0, false, "Bad request for Thread_Handle_AddReview -> Possibly bad access token or no internet" },
    };

    for (const auto& c : cases)
    {
        // Log, messages, recorded requests and client start afresh, so a message heard in one case
        // cannot satisfy the next.
        Restart();
        auto& client = StartClient();
        const auto status = c.status;
        // The post gets the status of the case; the read-back, a GET on the same path, gets a
        // reply with one review.
        server->SetHandler ([status] (const StoreTestServer::Request& r) {
            if (r.method == "POST")
                return ReplyWithBody (R"({"message": "thanks"})", status);

            return ReplyWithBody (R"({"product_id": 12, "avg_rating": 4.5, "num_reviews": 2,
                                      "data": [{"title": "Fine", "comment": "Warm pads", "rating": 4, "username": "ann"}]})");
        });

        if (c.status == 0)
        {
            // The address is taken while the server runs and used after it has stopped, so the
            // client's post finds nobody listening.
            StoreTestServer closed;
            const auto address = closed.GetAddress();
            closed.Stop();
            client.SetServerAddresses (KxInternet::defaultStoreServerAddress, address);
        }

        // Read after the address may have changed, so that the expected log line names the server
        // this case really posts to.
        const auto address = client.GetServerURL() + "/api/products/12/reviews";
        client.AddReview ("12", "Fine", "Warm pads", 4);
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return log->Contains (c.logged); })) << c.name;

        if (c.readAgain)
        {
            ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("review_Product_12"); })) << c.name;
        }
        else
        {
            // That a message does not come cannot be waited for, so a wrong read-back is given 200
            // ms to show itself.
            TestSupport::PumpMessages (200);
        }

        EXPECT_TRUE (log->Contains ("Thread_Handle_AddReview => " + address)) << c.name;
        EXPECT_EQ (heard.messages.contains ("review_Product_12"), c.readAgain) << c.name;
        EXPECT_EQ (client.GetProductReviews().size(), c.readAgain ? 1 : 0) << c.name;

        // The post went to the closed address, so the fixture's server has no requests to check.
        if (c.status == 0)
            continue;

        const auto requests = server->GetRequests();
        // A review that was taken makes two requests, the post and the read-back; a refused one
        // makes the post alone.
        ASSERT_EQ (requests.size(), c.readAgain ? (size_t) 2 : (size_t) 1) << c.name;
        const auto& post = requests[0];
        EXPECT_EQ (post.method + " " + post.path, "POST /api/products/12/reviews") << c.name;
        EXPECT_EQ (post.headers["Authorization"], "Bearer " + token) << c.name;
        // Parsed rather than compared as text, so the order of the members and their spacing are
        // free.
        const auto body = juce::JSON::parse (post.body.toString());
        EXPECT_EQ (body["title"].toString(), "Fine") << c.name;
        EXPECT_EQ (body["comment"].toString(), "Warm pads") << c.name;
        EXPECT_EQ ((int) body["rating"], 4) << c.name;

        if (c.readAgain)
        {
            EXPECT_EQ (requests[1].method + " " + requests[1].path, "GET /api/products/12/reviews") << c.name;
            EXPECT_EQ (client.GetProductReviews()[0].reviews[0].title, "Fine") << c.name;
        }
    }
}

//==============================================================================
TEST_F (StoreHandlersThreads, OneProductAskedForAfterTheCatalogLeavesTheCatalogWhole)
{
    auto& client = StartClient();
    auto& catalog = client.GetCatalog();
    // The catalog sends messages of its own. The same listener hears both, so one list shows the
    // messages of client and catalog together.
    catalog.addActionListener (&heard);

    // The current page equals the last one, so the run is complete after a single request.
    server->Script ("/api/products", ReplyWithBody (R"({"data": [{"id": 10, "name": "A"}, {"id": 11, "name": "B"},
                                                                 {"id": 12, "name": "C"}, {"id": 13, "name": "D"}],
                                                        "meta": {"current_page": 1, "last_page": 1}})"));
    // The store listing, which the editor root asks for when a whole catalog lacked it.
    server->Script ("/api/products/7097", ReplyWithBody (R"({"data": {"id": 7097, "name": "Velmar", "type": "software"}})"));

    client.RequestCatalog (nullptr, {});
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("full_catalog_received"); }));
    EXPECT_EQ (catalog.GetNumProducts(), 4);

    // Cleared so that the message of the first, whole run cannot be taken for one of the second
    // request.
    heard.messages.clear();
    // With an id given, the request goes to that product's own address. The lists compare whole
    // strings, so "full_catalog_received" does not count as "catalog_received".
    client.RequestCatalog (nullptr, "7097");
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains ("catalog_received"); }))
        << heard.messages.joinIntoString (",");

    EXPECT_FALSE (heard.messages.contains ("full_catalog_received")) << "one product is not the whole catalog";
    CatalogProduct product;

    // A negative result means not found: the four products of the run must still be there beside
    // the one fetched alone.
    for (const auto* id : { "10", "11", "12", "13", "7097" })
        EXPECT_GE (catalog.GetProduct (id, product), 0) << id;

    // The fixture takes its listener off the client but not off the catalog, so the test undoes
    // its own registration.
    catalog.removeActionListener (&heard);
}

//==============================================================================
TEST_F (StoreHandlersThreads, TheSettingsFolderHoldsTheSettingsFile)
{
    // Needed for its side effect: starting the client sets up the settings file whose folder is
    // checked.
    StartClient();
    EXPECT_EQ (Catalog::GetSettingsFolder(), Catalog::GetProductDataFolder ("Settings", false));
    EXPECT_EQ (KxPrefs::GetInstance()->GetSettingsFile()->getFile().getParentDirectory(), Catalog::GetSettingsFolder());
}
