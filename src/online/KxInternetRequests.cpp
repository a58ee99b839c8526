// The JSON requests of the store client: the worker's handler that opens them and reads their
// replies, and the paged requests (catalog, library, store view) with their arming.
#include "KxInternet.h"

#include "StoreReply.h"

namespace
{
/** What tells the JSON requests apart in the handler: log lines and messages. What a reply does
    is KxInternet::HandleReply's. */
struct JsonRequestKind
{
    const char* connectLine;
    const char* badRequestLine;
    const char* statusLine;
    const char* startMessage;       // queued when the request goes out; may be null
    const char* connectedMessage;   // queued once the connection is open; may be null
    const char* successMessage;     // paged: queued on every page read; may be null
    const char* failMessage;        // paged: queued when a run fails; may be null
    bool paged;
};

// In the order of KxInternet::JsonRequest.
const JsonRequestKind kinds[] = {
    { "Get User Info => ", "Bad request for Get User Info -> Possibly bad access token or no internet",
      "Get User info Status Code = ", nullptr, nullptr, nullptr, nullptr, false },
    { "Update Catalog => ", "Bad request for updateCatalog -> Possibly bad access token or no internet",
      "Get Catalog page", "catalog_getInfo", nullptr, "catalog_getInfo_success", "catalog_getInfo_fail", true },
    { "Get User Products => ", "Bad request for getUserProducts -> Possibly bad access token or no internet",
      "Got User products for page", "user_getProducts", nullptr, "user_getProducts_success", "user_getProducts_fail", true },
    { "Update User Store View => ", "Bad request for updateStoreView -> Possibly bad access token or no internet",
      "Get User Store View page", "userStoreView_getInfo", nullptr, "user_getStoreView_success", "user_getStoreView_fail", true },
    { "Get Latest Reviews => ", "Bad request for Thread_Handle_GetLatestReviews -> Possibly bad access token or no internet",
      "Get Latest Reviews Status Code = ", nullptr, nullptr, nullptr, nullptr, false },
    { "Get Notifications API => ", "Bad request for getNotificationsRequest Thread_Handle_Notifications -> Possibly bad access token or no internet",
      "Get Notifications API Result Code = ", nullptr, nullptr, nullptr, nullptr, false },
    { "Prepare Modules For Download => ", "Bad request for Thread_Handle_PrepareModules() -> Possibly bad access token or no internet",
      "Prepare Modules Status Code = ", nullptr, "preparing_Modules_", nullptr, nullptr, false },
    { "Get Product Reviews => ", "Bad request for Thread_Handle_Review_Request -> Possibly bad access token or no internet",
      "Get Product Reviews Status Code = ", nullptr, nullptr, nullptr, nullptr, false },
    { "Seen Notification API => ", "Bad request for seenNotificationRequest Thread_Handle_Notifications -> Possibly bad access token or no internet",
      "RequestSeen Notification API Result Code = ", nullptr, nullptr, nullptr, nullptr, false },
    { "Thread_Handle_AddReview => ", "Bad request for Thread_Handle_AddReview -> Possibly bad access token or no internet",
      "AddReview Status Code = ", nullptr, nullptr, nullptr, nullptr, false },
};

static_assert (std::size (kinds) == 10, "one kind per JSON request");

bool IsRedirectStatus (int status) { return status >= 300 && status < 400; }

juce::String StatusLine (const JsonRequestKind& kind, const InternetRequest& request, int status)
{
    if (! kind.paged)
        return kind.statusLine + juce::String (status);

    return juce::String (kind.statusLine) + " (" + juce::String (request.currentPage + 1) + "/"
         + juce::String (request.lastPage) + ") Status Code = " + juce::String (status);
}

/** The address with its query as the server reads it. JUCE's own text leaves out the "=" of an
    empty value, which turns "ecosystem_id=" into a bare "ecosystem_id". */
juce::String AddressWithQuery (const juce::URL& address)
{
    juce::StringArray pairs;
    const auto& names = address.getParameterNames();
    const auto& values = address.getParameterValues();

    for (int i = 0; i < names.size(); ++i)
        pairs.add (juce::URL::addEscapeChars (names[i], true) + "=" + juce::URL::addEscapeChars (values[i], true));

    return address.toString (false) + (pairs.isEmpty() ? juce::String() : "?" + pairs.joinIntoString ("&"));
}
}

//==============================================================================
bool KxInternet::ArmJsonRequest (JsonRequest which, juce::WeakReference<juce::Component> parent, bool busyBlocks,
                                 bool post, const juce::URL& address, const juce::String& pendingKey)
{
    const juce::ScopedLock sl (lock);
    auto& request = requests[which];

    // Every ask is kept, even when nothing can be sent (no token yet); sending clears them.
    if (pendingKey.isNotEmpty())
        pendingRequests.add (pendingKey);

    if (accountInfo.accessToken.isEmpty())
        return false;

    if (busyBlocks && request.state != InternetRequest::idle)
        return false;

    if (pendingKeys[which].isNotEmpty() && pendingKeys[which] != pendingKey)
        pendingRequests.removeString (pendingKeys[which]);

    pendingKeys[which] = pendingKey;
    const auto headers = juce::String (jsonHeaderTemplate).replace (accessTokenPlaceholder, accountInfo.accessToken);
    request.Arm (parent, post, address, headers);

    if (kinds[which].paged)
    {
        request.currentPage = request.lastPage = 0;
        pagesRead[which] = 0;
        pageRunBytes[which] = 0;
    }

    notify();
    return true;
}

juce::URL KxInternet::ServerAddress (const juce::String& path) const
{
    return juce::URL (GetServerURL() + path);
}

void KxInternet::RequestCatalog (juce::WeakReference<juce::Component> parent, const juce::String& productId)
{
    if (productId.isNotEmpty() && ! StoreRecords::IsProductId (productId))
    {
        juce::Logger::writeToLog ("RequestCatalog: a product id of other characters than digits is not asked for");
        return;
    }

    const auto address = productId.isEmpty() ? PageAddress (catalogRequest, 1) : ServerAddress ("/api/products/" + productId);
    const juce::ScopedLock sl (lock);

    if (ArmJsonRequest (catalogRequest, ResolveParent (parent), true, false, address, "catalog:" + productId))
        catalogRunListsProducts = productId.isEmpty();
}

void KxInternet::RequestUserProducts (juce::WeakReference<juce::Component> parent, const juce::StringArray& productTypes,
                                      const juce::String& givenEcosystemId)
{
    const juce::ScopedLock sl (lock);

    if (requests[libraryRequest].state == InternetRequest::idle)
    {
        // The filter of this run, for its following pages too.
        libraryTypes = productTypes;
        libraryEcosystem = givenEcosystemId;
    }

    const auto key = productTypes.isEmpty() ? juce::String ("userProducts") : "userProducts:" + productTypes.joinIntoString (",");
    ArmJsonRequest (libraryRequest, ResolveParent (parent), true, false, PageAddress (libraryRequest, 1), key);
}

void KxInternet::RequestUserStoreView (juce::WeakReference<juce::Component> parent)
{
    ArmJsonRequest (storeViewRequest, ResolveParent (parent), true, false, PageAddress (storeViewRequest, 1), "storeView");
}

juce::URL KxInternet::PageAddress (JsonRequest which, int page) const
{
    const juce::ScopedLock sl (lock);
    const auto ecosystem = GetEcosystemId();
    const auto n = juce::String (page);
    const auto api = juce::String (apiLevel);

    if (which == catalogRequest)
    {
        // The first page names its parameters in another order than the following ones.
        const auto address = ServerAddress ("/api/products").withParameter ("api_version", api);

        return page == 1 ? address.withParameter ("server_api", "2").withParameter ("page", n).withParameter ("ecosystem_id", ecosystem)
                         : address.withParameter ("ecosystem_id", ecosystem).withParameter ("server_api", "2").withParameter ("page", n);
    }

    if (which == libraryRequest)
    {
        auto address = ServerAddress ("/api/library");

        if (libraryTypes.isEmpty() && libraryEcosystem.isEmpty())
            return address.withParameter ("api_version", api).withParameter ("server_api", "2").withParameter ("page", n)
                          .withParameter ("ecosystem_id", ecosystem);

        address = address.withParameter ("api_version", "latest").withParameter ("server_api", "2").withParameter ("page", n);

        if (! libraryTypes.isEmpty())
            address = address.withParameter ("types", libraryTypes.joinIntoString (","));

        if (libraryEcosystem.isNotEmpty())
            address = address.withParameter ("ecosystem_id", libraryEcosystem);

        return address;
    }

    jassert (which == storeViewRequest);
    auto address = ServerAddress ("/api/me/product-prices").withParameter ("api_version", api);

    if (ecosystem.isNotEmpty())
        address = address.withParameter ("ecosystem_id", ecosystem);

    return address.withParameter ("server_api", "2").withParameter ("page", n);
}

//==============================================================================
bool KxInternet::IsComplete (JsonRequest which) const
{
    const juce::ScopedLock sl (lock);
    const auto& request = requests[which];
    return request.state == InternetRequest::idle && request.currentPage == request.lastPage;
}

bool KxInternet::IsCatalogComplete() const { return IsComplete (catalogRequest); }
bool KxInternet::IsUserProductsComplete() const { return IsComplete (libraryRequest); }
bool KxInternet::IsStoreViewComplete() const { return IsComplete (storeViewRequest); }

juce::Array<juce::var>& KxInternet::TakePages (JsonRequest which, juce::Array<juce::var>& out, bool* complete)
{
    const juce::ScopedLock sl (lock);
    out = pages[which];
    pages[which].clear();

    // One product's reply ends its run too, but lists only that product: never a whole catalog.
    if (complete != nullptr)
        *complete = IsComplete (which) && (which != catalogRequest || catalogRunListsProducts);

    return out;
}

juce::Array<juce::var>& KxInternet::TakeCatalogPages (juce::Array<juce::var>& out, bool* complete) { return TakePages (catalogRequest, out, complete); }
juce::Array<juce::var>& KxInternet::TakeUserProductsPages (juce::Array<juce::var>& out, bool* complete) { return TakePages (libraryRequest, out, complete); }
juce::Array<juce::var>& KxInternet::TakeStoreViewPages (juce::Array<juce::var>& out, bool* complete) { return TakePages (storeViewRequest, out, complete); }

//==============================================================================
void KxInternet::HandleJsonRequest (JsonRequest which)
{
    const auto& kind = kinds[which];
    auto& request = requests[which];
    juce::uint32 generation = 0;
    std::unique_ptr<StoreConnection> stream;
    juce::String address, headers;
    juce::MemoryBlock body;
    bool post = false, nextPage = false;

    {
        const juce::ScopedLock sl (lock);

        if (request.state == InternetRequest::idle)
            return;

        generation = request.generation;

        if (request.state == InternetRequest::armed)
        {
            post = request.post;
            address = post ? request.address.toString (false) : AddressWithQuery (request.address);
            headers = request.headerText;
            nextPage = kind.paged && pagesRead[which] > 0;

            if (post)
                body = juce::MemoryBlock (request.address.getPostDataAsMemoryBlock());   // an empty block must not be assigned: JUCE copies it through a null pointer
        }
        else
        {
            // A run of pages ends when the worker is asked to stop: the page is not read.
            if (kind.paged && threadShouldExit())
            {
                FinishJsonRequest (which);
                return;
            }

            // Taken out while it is worked on, so arming again meanwhile frees nothing in use.
            stream = std::move (request.stream);

            if (stream == nullptr)
                return;

            jsonInFlight[which] = stream.get();
        }
    }

    if (stream == nullptr)
    {
        if (kind.startMessage != nullptr && ! nextPage)
            QueueMessage (kind.startMessage);

        juce::Logger::writeToLog (kind.connectLine + address);

        auto options = ConnectionOptions (headers, 0);     // a JSON request never follows a redirect
        options.post = post;
        options.body = std::move (body);

        auto connection = connections.Make (address, std::move (options));

        const juce::ScopedLock sl (lock);

        if (request.generation != generation)
            return;

        request.state = InternetRequest::waiting;
        jsonInFlight[which] = connection.get();
        stream = std::move (connection);
    }

    // A moment for this exchange, then the next one's turn: a server that is slow to answer
    // holds up no other request.
    if (! stream->IsOpen())
    {
        const auto step = stream->OpenWithin (stepWaitMs);
        const juce::ScopedLock sl (lock);
        jsonInFlight[which] = nullptr;

        if (request.generation != generation)
            return;

        if (step == StoreConnection::Step::failed)
        {
            request.errorText = stream->GetError();
            FinishJsonRequest (which);
            juce::Logger::writeToLog (juce::String (kind.badRequestLine) + " (" + request.errorText + ")");

            // A step of the action list that fails lets the next ones run.
            if (IsActionRequest (which) && ! threadShouldExit())
                RunNextAction();

            return;
        }

        if (step == StoreConnection::Step::done)
        {
            request.statusCode = stream->GetStatusCode();
            request.responseHeaders = stream->GetResponseHeaders();
            juce::Logger::writeToLog (StatusLine (kind, request, request.statusCode));

            if (kind.connectedMessage != nullptr)
                QueueMessage (kind.connectedMessage);
        }

        // The reply is read from the next pass on.
        request.stream = std::move (stream);
        return;
    }

    juce::String text;
    const auto step = stream->ReadBodyAsTextWithin (maxJsonReplyBytes, stepWaitMs, text);

    if (step == StoreConnection::Step::pending)
    {
        const juce::ScopedLock sl (lock);
        jsonInFlight[which] = nullptr;

        if (request.generation == generation)
            request.stream = std::move (stream);

        return;
    }

    const auto status = stream->GetStatusCode();
    const bool read = step == StoreConnection::Step::done;
    juce::var reply;
    const bool parsed = read && StoreReply::ParseJson (text, reply);

    {
        const juce::ScopedLock sl (lock);
        jsonInFlight[which] = nullptr;
    }

    if (! read)
        juce::Logger::writeToLog ("The reply could not be read: " + stream->GetError());
    else
        LogReply (text, reply, parsed);

    stream.reset();
    bool runNext = false, askNextPage = false;

    {
        const juce::ScopedLock sl (lock);

        if (request.generation != generation)
            return;

        request.reply = reply;

        if (! (status == 200 && read))
            request.errorText = read ? "status " + juce::String (status) : juce::String ("the reply could not be read");

        runNext = HandleReply (which, status, read, reply, read ? (juce::int64) text.getNumBytesAsUTF8() : 0);

        // A JSON request follows no redirect: the reply is a failure.
        if (IsRedirectStatus (status))
            juce::Logger::writeToLog (juce::String (kind.connectLine).trimCharactersAtEnd ("=> ") + " failed: the server answered "
                                      + juce::String (status) + " (a redirect, which a request of the store does not follow)");

        askNextPage = request.state == InternetRequest::armed;

        if (! askNextPage)
            FinishJsonRequest (which);
    }

    if (runNext)
        RunNextAction();

    // The next page goes out in the same pass.
    if (askNextPage)
        HandleJsonRequest (which);
}

bool KxInternet::IsActionRequest (JsonRequest which)
{
    // The notifications are the list's last action: nothing follows them.
    return which == userInfoRequest || which == catalogRequest || which == libraryRequest || which == storeViewRequest
        || which == latestReviewsRequest;
}

bool KxInternet::HandleReply (JsonRequest which, int status, bool read, const juce::var& reply, juce::int64 bytes)
{
    const bool ok = status == 200 && read;

    switch (which)
    {
        case userInfoRequest:
            // The actions after it run whether it was read or not.
            if (ok)
            {
                ParseUserInfo (reply);
                QueueMessage ("got_user_info");
            }

            return true;

        case catalogRequest:
        case libraryRequest:
        case storeViewRequest:
        {
            bool runNext = false;
            HandlePage (which, ok, reply, bytes, runNext);
            return runNext;
        }

        case latestReviewsRequest:
            if (ok)
                catalog.UpdateCatalogReviews (reply);

            return true;

        case prepareModulesRequest:
            if (! ok)
            {
                juce::Logger::writeToLog ("Bad result for prepare.  We are cancelling all pending downloads.");
                CancelDownloads();
            }

            QueueMessage ("done");
            return false;

        case productReviewsRequest:
            if (ok)
            {
                ParseProductReviews (reply);
                QueueMessage ("review_Product_" + reviewsProductId);
            }

            return false;

        case notificationsRequest:
            if (ok)
                ParseNotifications (reply);

            return false;

        case addReviewRequest:
            // The new review shows once the product's reviews are read again.
            if ((status == 200 || status == 201) && read)
                RequestProductReviews (addReviewProductId);
            else
                juce::Logger::writeToLog ("Error = " + (read && IsUsingTestServer() ? StoreReply::TextForLog (reply)
                                                                                     : "a reply of " + juce::String (bytes) + " bytes"));

            return false;

        case seenNotificationRequest:
        case numJsonRequests:
            break;
    }

    return false;
}

bool KxInternet::HandlePage (JsonRequest which, bool success, const juce::var& reply, juce::int64 bytes, bool& runNext)
{
    const auto& kind = kinds[which];
    auto& request = requests[which];

    // A run that fails or is cut short ends its step of the action list as a run that ends well
    // does: the steps after it run. Only a page still to ask for holds them back.
    runNext = true;

    if (! success)
    {
        QueueMessageOnce (kind.failMessage);
        return false;
    }

    const auto meta = StoreRecords::ReadPageMeta (reply);

    // A server that repeats a page (or counts backwards) would keep the run going for ever.
    if (meta.present && (meta.currentPage < 0 || (pagesRead[which] > 0 && meta.currentPage <= request.currentPage)))
    {
        juce::Logger::writeToLog ("The server gave page " + juce::String (meta.currentPage) + " after page "
                                  + juce::String (request.currentPage) + ": the run of pages ends unfinished");
        QueueMessageOnce (kind.failMessage);
        return false;
    }

    // Every page is merged into the catalog: a run may not bring more than the limit in all.
    pageRunBytes[which] += bytes;

    if (const auto limit = limits.maxPageRunBytes; pageRunBytes[which] > limit)
    {
        juce::Logger::writeToLog ("The pages of this " + juce::String (PagedRequestName (which)) + " run came to more than "
                                  + juce::String (limit) + " bytes: the run of pages ends unfinished after page "
                                  + juce::String (request.currentPage));
        QueueMessageOnce (kind.failMessage);
        return false;
    }

    pages[which].add (reply);
    ++pagesRead[which];

    if (which == libraryRequest && ! queuedMessages.contains (kind.successMessage))
        juce::Logger::writeToLog ("adding VW_USER_PRODUCTS_SUCCESS to broadcastMessages");

    QueueMessageOnce (kind.successMessage);

    if (meta.present)
    {
        request.currentPage = meta.currentPage;
        request.lastPage = meta.lastPage;
    }
    else if (which == storeViewRequest)
    {
        request.currentPage = request.lastPage = 1;
    }

    if (meta.present && meta.currentPage < meta.lastPage)
    {
        if (pagesRead[which] >= maxPages)
        {
            juce::Logger::writeToLog ("The server lists more than " + juce::String (maxPages)
                                      + " pages: the run of pages ends unfinished");
            QueueMessageOnce (kind.failMessage);
            return false;
        }

        request.address = PageAddress (which, meta.currentPage + 1);
        request.state = InternetRequest::armed;
        runNext = false;
        return true;
    }

    if (which == catalogRequest)
        accountInfo.lastCatalogCheck = juce::Time::getCurrentTime();
    else if (which == libraryRequest)
        accountInfo.lastProductCheck = juce::Time::getCurrentTime();

    return false;
}

const char* KxInternet::PagedRequestName (JsonRequest which)
{
    return which == catalogRequest ? "catalog" : which == libraryRequest ? "library" : "store view";
}

void KxInternet::CancelRequests()
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < numJsonRequests; ++i)
    {
        auto& request = requests[i];

        if (request.state == InternetRequest::idle)
            continue;

        juce::Logger::writeToLog (juce::String (kinds[i].connectLine).trimCharactersAtEnd ("=> ") + " cancelled");

        // The worker drops what this exchange brings: the record has a new generation.
        if (jsonInFlight[i] != nullptr)
            jsonInFlight[i]->Cancel();

        FinishJsonRequest ((JsonRequest) i);
        ++request.generation;
    }
}

void KxInternet::FinishJsonRequest (JsonRequest which)
{
    const juce::ScopedLock sl (lock);
    requests[which].Finish();
    pendingRequests.removeString (pendingKeys[which]);
    pendingKeys[which].clear();
}

void KxInternet::LogReply (const juce::String& text, const juce::var& reply, bool parsed) const
{
    juce::String line ("Reply of " + juce::String (text.getNumBytesAsUTF8()) + " bytes");

    if (! parsed)
        line << ", not JSON";
    else if (auto* data = reply.isObject() ? reply["data"].getArray() : nullptr)
        line << ", " << data->size() << " items";

    juce::Logger::writeToLog (line);

    if (parsed)
        LogReplyText (reply);
}

void KxInternet::LogReplyText (const juce::var& reply)
{
    // Bodies carry the account's details: only for the test server, and redacted even there.
    if (auto* client = GetInstanceIfExists(); client != nullptr && client->IsUsingTestServer())
        juce::Logger::writeToLog ("Reply: " + StoreReply::TextForLog (reply));
}
