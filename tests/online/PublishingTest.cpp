// Publishing a module build against the local store server: the create request, the three
// multipart uploads from private copies, progress, the server's refusals and a cancel.
#include <gtest/gtest.h>

#include "StoreClientFixture.h"
#include "online/Publishing.h"

using namespace StoreClientTest;

// MakeCreateRequest() returns false for ids it will not use, and otherwise fills in the address
// and the body, which is parsed again here instead of being compared as text.
TEST (Publishing, CreateRequestIsBuiltByTheJsonWriter)
{
    struct Case { int buildNumber; const char* productId; const char* manufacturerId; bool ok; const char* address; const char* keys; };
    // Builds 0 and 1 create a product. From build 2 on, the product id moves into the address, and
    // manufacturer_id and product_type are left out. The last two cases are ids that are not plain
    // numbers: one would add a field to the body, the other would change the path.
    const Case cases[] = {
        { 0, "", "12", true, "https://s/api/products", "name manufacturer_id build_comments api_version product_type" },
        { 1, "", "12", true, "https://s/api/products", "name manufacturer_id build_comments api_version product_type" },
        { 2, "501", "12", true, "https://s/api/products/501", "name api_version build_comments" },
        { 0, "", "12, \"roles\": [\"admin\"]", false, "", "" },    // no text pasted into the body
        { 2, "../users", "12", false, "", "" },
    };

    for (const auto& c : cases)
    {
        PublishInfo info;
        // The quotes here and the line break in the comments must be escaped in JSON; pasted in
        // raw, they would break the body.
        info.name = "My \"Quoted\" Module";
        info.buildComments = "line 1\nline 2";
        info.buildNumber = c.buildNumber;
        info.productID = c.productId;
        info.manufacturerID = c.manufacturerId;
        juce::String address, body;
        // An assertion, because the checks below make sense only if the request was accepted or
        // refused as expected.
        ASSERT_EQ (Publishing::MakeCreateRequest (info, "https://s", address, body), c.ok) << c.buildNumber << c.manufacturerId;

        if (! c.ok)
            continue;

        EXPECT_EQ (address, c.address);
        const auto parsed = juce::JSON::parse (body);
        auto* object = parsed.getDynamicObject();
        // A body that does not parse to a JSON object gives null here, and the loop below would
        // dereference it.
        ASSERT_NE (object, nullptr) << body;
        juce::StringArray keys;

        // Properties come in the order they were written, so the joined names check the order as
        // well as the set.
        for (const auto& property : object->getProperties())
            keys.add (property.name.toString());

        EXPECT_EQ (keys.joinIntoString (" "), c.keys);
        EXPECT_EQ (parsed["name"].toString(), info.name) << "escaped, read back whole";
        EXPECT_EQ (parsed["build_comments"].toString(), info.buildComments);
        EXPECT_EQ (parsed["api_version"].toString(), "9");

        if (c.buildNumber < 2)
        {
            // The id must travel as a JSON number, 12 and not "12". The parser may hold it as
            // either integer type, so both are accepted.
            EXPECT_TRUE (parsed["manufacturer_id"].isInt() || parsed["manufacturer_id"].isInt64());
            EXPECT_EQ ((int) parsed["manufacturer_id"], 12);
            EXPECT_EQ (parsed["product_type"].toString(), "plugins");
        }
    }

    EXPECT_EQ (Publishing::MakeUploadAddress ("https://s", "501", 2), "https://s/api/products/501/builds/2/files");
}

TEST (Publishing, ProgressAndErrorTexts)
{
    struct ProgressCase { int stage; juce::int64 sent, total; double expected; };
    // Stages 1 to 6 are worth 0.16 each: progress is (stage - 1 + sent / total) × 0.16. Stage 4
    // with 25 of 100 sent gives 3.25 × 0.16 = 0.52, and stage 6 sent whole gives 0.96, so the
    // uploads never reach 1.0 by themselves.
    const ProgressCase progress[] = {
        { 1, 0, 100, 0.0 }, { 1, 50, 100, 0.08 }, { 2, 100, 100, 0.32 }, { 4, 25, 100, 0.52 }, { 6, 100, 100, 0.96 },
        { 0, 50, 100, 0.5 }, { 7, 50, 100, 0.5 },      // other stages leave it
        { 2, 10, 0, 0.5 },                             // no total yet: no division by zero
    };

    // The last argument, 0.5, is the progress so far. It comes back unchanged when the stage or
    // the total gives nothing to compute from.
    for (const auto& c : progress)
        EXPECT_NEAR (Publishing::ProgressFor (c.stage, c.sent, c.total, 0.5), c.expected, 1e-9) << c.stage << " " << c.sent;

    // The keys' own order, not the reply's; only each key's first error; missing parts are empty.
    const auto reply = juce::JSON::parse (R"({"message": "The given data was invalid.",
        "errors": {"name": ["Name taken. ", "second"], "other": ["x"], "manufacturer_id": ["Not yours. "]}})");
    // Texts are joined as they are; the spaces between them belong to the reply. "second" is
    // dropped as a later error of its key, and "other" as a key that is not looked for.
    EXPECT_EQ (Publishing::ErrorTextFor (422, reply), "Error code: 422. The given data was invalid.Not yours. Name taken. ");
    EXPECT_EQ (Publishing::ErrorTextFor (500, juce::var()), "Error code: 500. ");
    // An entry that is not a list is passed over, so just the code remains.
    EXPECT_EQ (Publishing::ErrorTextFor (400, juce::JSON::parse (R"({"errors": {"name": "not a list"}})")), "Error code: 400. ");
}

namespace
{
// Holds what both suites below share. A test scripts the server first, then calls Start(), then
// publishes; the client's messages collect in "heard", and the private copies are counted in a
// folder of the test's own.
class PublishingFixture : public StoreClientFixture
{
protected:
    // stallMs is how long a silent connection is tolerated. Tests that expect a time-out pass a
    // short one, and the cancel test a long one.
    KxInternet& Start (int stallMs = 5000)
    {
        auto& client = StartClient (token, 5000, stallMs);
        // A product folder of this test's own: its private copies are looked for below.
        KxPrefs::GetInstance()->SetProductIdentity ("Velmar", folderName, "1.1.2", "7093", "7095", "7094");
        return client;
    }

    PublishInfo MakeInfo (int buildNumber = 0)
    {
        PublishInfo info;
        info.name = "My \"Quoted\" Module";
        info.buildComments = "first build";
        info.manufacturerName = "Maker";
        info.manufacturerID = "12";
        info.buildNumber = buildNumber;
        // A build from 2 on belongs to an existing product and needs its id; a first build has
        // none yet.
        info.productID = buildNumber >= 2 ? "501" : "";
        info.resourceFile = Write ("engine.resource", "RESOURCE-BYTES");
        // This file is far larger than the other two, so the whole-body check on the uploads
        // covers more than a handful of bytes.
        info.windowsFile = Write ("engine.dll", juce::String::repeatedString ("W", 300000));
        info.macFile = Write ("engine", "MAC-BYTES");
        return info;
    }

    juce::String Write (const juce::String& name, const juce::String& text)
    {
        const auto file = root.getChildFile ("build").getChildFile (name);
        // The folder is made first, since the file cannot be written into one that does not exist.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file.getFullPathName();
    }

    bool WaitFor (const juce::String& message)
    {
        // Messages are kept, so one that came before this call counts as well.
        return TestSupport::PumpMessagesUntil ([&] { return heard.messages.contains (message); });
    }

    /** The private copies left behind. */
    int CopiesLeft() const
    {
        // Folders are counted along with files, at every depth, so an empty folder left behind
        // also fails the check.
        return Platform::getPrivateTempFolder (folderName).findChildFiles (juce::File::findFilesAndDirectories, true).size();
    }

    static juce::String BodyText (const StoreTestServer::Request& r)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (r.body.getData()), (int) r.body.getSize());
    }

    static int ContentTypeLines (const StoreTestServer::Request& r)
    {
        // The raw lines are counted because a lookup by name gives one value and would hide a
        // duplicate. Case is ignored, as HTTP header names have none.
        int n = 0;

        for (const auto& line : r.headerLines)
            n += line.startsWithIgnoreCase ("content-type:") ? 1 : 0;

        return n;
    }

    // The random suffix gives each fixture object its own folder, so copies from another run are
    // not counted.
    const juce::String folderName = "VelmarPublishTest" + juce::String::toHexString (juce::Random().nextInt());
};

// Adds nothing to the fixture; it gives its tests a suite name of their own, so they can be
// selected apart from PublishingTest.
class PublishingThreads : public PublishingFixture
{
};

class PublishingTest : public PublishingFixture
{
};
}

TEST_F (PublishingThreads, ANewProductIsCreatedThenItsThreeFilesAreUploaded)
{
    server->Script ("/api/products", ReplyWithBody (R"({"data": {"id": 777, "edit_url": "https://example.com/edit/777"}})", 201));
    auto& client = Start();
    const auto info = MakeInfo (0);
    client.PublishBuild (nullptr, info);
    ASSERT_TRUE (WaitFor ("publish_success")) << heard.messages.joinIntoString (" ");

    const auto requests = server->GetRequests();
    // At least four, not exactly: the library request that follows a success may or may not have
    // arrived yet. It is waited for separately below.
    ASSERT_GE (requests.size(), 4u);
    const auto& create = requests[0];
    EXPECT_EQ (create.method, "POST");
    EXPECT_EQ (create.path, "/api/products");
    // The exact text is compared here, which fixes the order of the keys, the escaped quotes and
    // the id written as a number.
    EXPECT_EQ (BodyText (create), "{\"name\": \"My \\\"Quoted\\\" Module\",\"manufacturer_id\": 12,\"build_comments\": \"first build\","
                                  "\"api_version\": \"9\",\"product_type\": \"plugins\"}");
    EXPECT_EQ (create.headers["Authorization"], "Bearer " + token);
    EXPECT_EQ (create.headers["Content-Type"], "application/json");

    // The uploads carry these fixed names, not the local ones such as engine.dll. Both arrays are
    // in sending order.
    const char* names[] = { "module.resource", "windows.dll", "mac" };
    const juce::String* files[] = { &info.resourceFile, &info.windowsFile, &info.macFile };

    for (int i = 0; i < 3; ++i)
    {
        // Request 0 is the create, so file i is request i + 1.
        const auto& upload = requests[(size_t) i + 1];
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (upload.method, "POST");
        EXPECT_EQ (upload.path, "/api/products/777/builds/0/files");
        // The multipart type carries the boundary the server needs to split the body, so a second
        // Content-Type line must not stand beside it.
        EXPECT_EQ (ContentTypeLines (upload), 1) << upload.headerLines.joinIntoString ("\n");
        EXPECT_TRUE (upload.headers["Content-Type"].startsWith ("multipart/form-data; boundary="));
        EXPECT_EQ (upload.headers["Authorization"], "Bearer " + token);
        const auto body = BodyText (upload);
        EXPECT_TRUE (body.contains ("Content-Disposition: form-data; name=\"file\"; filename=\"" + juce::String (names[i]) + "\""));
        EXPECT_TRUE (body.contains ("Content-Type: application/octet-stream"));
        EXPECT_TRUE (body.contains (juce::File (*files[i]).loadFileAsString())) << "the file's bytes, whole";
    }

    // The library is read again for the new product.
    ASSERT_TRUE (server->WaitForRequests (5));
    EXPECT_EQ (server->GetRequests()[4].path, "/api/library");

    const auto state = client.GetPublishState();
    EXPECT_TRUE (state.finished);
    EXPECT_EQ (state.state, InternetRequest::idle);
    EXPECT_EQ (state.productId, "777");
    EXPECT_EQ (state.editUrl, "https://example.com/edit/777");
    // The create request is stage 1 and the files are stages 2 to 4, so the Mac file sent whole
    // gives 4 × 0.16 = 0.64. A success does not raise it to 1.
    EXPECT_NEAR (client.GetPublishProgress(), 0.64, 1e-9) << "the last upload's stage, sent whole";
    EXPECT_LT (heard.messages.indexOf ("publish_start"), heard.messages.indexOf ("publish_success"));
    EXPECT_FALSE (heard.messages.contains ("publish_failed"));
    // No wait is needed before this count: the copies are already gone when "publish_success" is
    // heard.
    EXPECT_EQ (CopiesLeft(), 0) << "the private copies are removed";
    EXPECT_TRUE (juce::File (info.windowsFile).existsAsFile()) << "the originals stay";
    EXPECT_TRUE (log->Contains ("Publish json \r\n{\"name\""));
    EXPECT_TRUE (log->Contains ("Publish Status Code = 201 for url => " + server->GetAddress() + "/api/products"));
    EXPECT_TRUE (log->Contains ("Publish URL => " + server->GetAddress() + "/api/products/777/builds/0/files"));
}

TEST_F (PublishingThreads, ANewBuildGoesToItsProductAndItsBuildNumber)
{
    // The id is text in this reply and a number in the test above; both forms must be read.
    server->Script ("/api/products/501", ReplyWithBody (R"({"data": {"id": "501", "edit_url": "https://example.com/edit/501"}})"));
    auto& client = Start();
    client.PublishBuild (nullptr, MakeInfo (2));
    ASSERT_TRUE (WaitFor ("publish_success")) << heard.messages.joinIntoString (" ");

    const auto requests = server->GetRequests();
    ASSERT_GE (requests.size(), 4u);
    EXPECT_EQ (requests[0].path, "/api/products/501");
    // No manufacturer_id or product_type, and api_version comes before build_comments, unlike the
    // body for a new product.
    EXPECT_EQ (BodyText (requests[0]), "{\"name\": \"My \\\"Quoted\\\" Module\",\"api_version\": \"9\",\"build_comments\": \"first build\"}");

    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ (requests[i].path, "/api/products/501/builds/2/files");
}

// Each case prepares one fault, publishes, and then checks the error text, the messages, the
// number of requests and that no copy is left behind.
TEST_F (PublishingTest, FailuresEndThePublishWithTheirMessage)
{
    const auto createdReply = ReplyWithBody (R"({"data": {"id": 777, "edit_url": "https://example.com/edit/777"}})");
    StoreTestServer::Reply stalled;
    stalled.stallBeforeHeaders = true;

    struct Case
    {
        const char* what;
        // Runs after the files are written and before the client starts, so it can script or stop
        // the server, delete a file or change the info.
        std::function<void (StoreTestServer&, PublishInfo&)> prepare;
        const char* errorStart;     // the error text starts so; "" when it is not checked
        // The create request counts as one and each upload as one more. A missing Windows file
        // gives 2 because the resource has already gone out: the copies are made file by file, not
        // all before the first upload.
        size_t requestsSent;
        // Set just for the upload that gets no answer. A create request that finds no server ends
        // with the same text but without "no_internet".
        bool noInternet;
    };

    const Case cases[] = {
        { "422 on create",
          [] (StoreTestServer& s, PublishInfo&) {
              s.Script ("/api/products", ReplyWithBody (R"({"message": "The given data was invalid.",
                  "errors": {"name": ["The name has already been taken."], "manufacturer_id": ["The selected manufacturer id is invalid."]}})", 422));
          },
          "Error code: 422. The given data was invalid.The selected manufacturer id is invalid.The name has already been taken.", 1, false },
        { "500 on an upload",
          [&] (StoreTestServer& s, PublishInfo&) {
              s.Script ("/api/products", createdReply);
              s.Script ("/api/products/777/builds/0/files", ReplyWithBody (R"({"message": "Storage is full"})", 500));
          },
          "Error code: 500. Storage is full", 2, false },
        { "a create reply without a product id",
          [] (StoreTestServer& s, PublishInfo&) { s.Script ("/api/products", ReplyWithBody (R"({"data": {"id": "../../users"}})", 201)); },
          "The server's reply named no product id.", 1, false },
        { "a missing resource file",
          [&] (StoreTestServer& s, PublishInfo& info) { s.Script ("/api/products", createdReply); juce::File (info.resourceFile).deleteFile(); },
          "Failed to create temp file for resource", 1, false },
        { "a missing Windows file",
          [&] (StoreTestServer& s, PublishInfo& info) { s.Script ("/api/products", createdReply); juce::File (info.windowsFile).deleteFile(); },
          "Failed to create temp file for /", 2, false },
        { "a refused manufacturer id",
          [] (StoreTestServer&, PublishInfo& info) { info.manufacturerID = "12 OR 1=1"; },
          "The build could not be sent", 0, false },
        { "no server for the create request",
          [] (StoreTestServer& s, PublishInfo&) { s.Stop(); },
          Publishing::noConnectionText, 0, false },
        { "no answer to an upload",
          [&] (StoreTestServer& s, PublishInfo&) { s.Script ("/api/products", createdReply); s.Script ("/api/products/777/builds/0/files", stalled); },
          Publishing::noConnectionText, 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts over, or the requests and messages of the last one would be counted
        // again; the case that stops the server would also leave none for the next.
        Restart();
        auto info = MakeInfo (0);
        c.prepare (*server, info);
        auto& client = Start (500);
        // An upload sent whole waits for its answer by a limit of its own.
        auto limits = client.GetLimits();
        limits.uploadAnswerMs = 500;
        client.SetLimits (limits);
        client.PublishBuild (nullptr, info);
        ASSERT_TRUE (WaitFor ("publish_failed")) << heard.messages.joinIntoString (" ");

        const auto state = client.GetPublishState();
        // Just the start is compared, since some texts go on with details such as a path.
        EXPECT_TRUE (state.errorText.startsWith (c.errorStart)) << state.errorText;
        EXPECT_EQ (state.state, InternetRequest::idle);
        // Idle alone does not tell the outcome: a success is idle and finished, a failure idle and
        // not finished.
        EXPECT_FALSE (state.finished);
        EXPECT_EQ (heard.messages.contains ("no_internet"), c.noInternet);
        EXPECT_FALSE (heard.messages.contains ("publish_success"));
        // An exact count, unlike in the success test: no further upload and no library request may
        // follow a failure.
        EXPECT_EQ (server->GetRequests().size(), c.requestsSent) << server->GetPaths().joinIntoString (" ");
        EXPECT_EQ (CopiesLeft(), 0);
    }
}

TEST_F (PublishingThreads, ACancelDuringAnUploadDropsItAndSaysDoneOnce)
{
    server->Script ("/api/products", ReplyWithBody (R"({"data": {"id": 777}})"));
    StoreTestServer::Reply stalled;
    stalled.stallBeforeHeaders = true;
    server->Script ("/api/products/777/builds/0/files", stalled);
    // With a limit of 20 seconds, it is the cancel and not a time-out that ends the stalled
    // upload.
    auto& client = Start (20000);
    client.PublishBuild (nullptr, MakeInfo (0));
    // The cancel must meet an upload in progress, so the server has to hold the request first.
    ASSERT_TRUE (server->WaitForStall());

    client.CancelPublish();
    ASSERT_TRUE (WaitFor ("done")) << heard.messages.joinIntoString (" ");
    // A few more passes of the worker: "done" stays single and nothing else is sent.
    TestSupport::PumpMessages (300);

    // Counted, because a contains() check would not notice a second "done".
    EXPECT_EQ (std::count (heard.messages.begin(), heard.messages.end(), juce::String ("done")), 1);
    EXPECT_FALSE (heard.messages.contains ("publish_failed"));
    EXPECT_FALSE (heard.messages.contains ("publish_success"));
    // The create request and the stalled resource upload; the Windows and Mac files are never
    // sent.
    EXPECT_EQ (server->GetRequests().size(), 2u);
    EXPECT_EQ (client.GetPublishState().state, InternetRequest::idle);
    EXPECT_EQ (CopiesLeft(), 0);
}
