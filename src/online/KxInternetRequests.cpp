// The JSON requests of the store client: arming, and the worker's handler that opens them and
// reads their replies.
#include "KxInternet.h"

#include "StoreReply.h"

namespace
{
constexpr int apiLevel = 9;

/** What tells the JSON requests apart in the handler: log lines, messages and whether a reply
    moves the action list on. */
struct JsonRequestKind
{
    const char* connectLine;
    const char* badRequestLine;
    const char* statusLine;
    const char* startMessage;       // queued when the request goes out; may be null
    const char* successMessage;     // queued on a 200 reply; may be null
    const char* failMessage;        // queued on any other reply; may be null
    bool paged;                     // its replies are pages for the catalog
    bool nextActionOnSuccess;
    bool nextActionOnAnyReply;
};

// In the order of KxInternet::JsonRequest.
const JsonRequestKind kinds[] = {
    { "Get User Info => ", "Bad request for Get User Info -> Possibly bad access token or no internet",
      "Get User info Status Code = ", nullptr, "got_user_info", nullptr, false, true, false },
    { "Update Catalog => ", "Bad request for updateCatalog -> Possibly bad access token or no internet",
      "Get Catalog page", "catalog_getInfo", "catalog_getInfo_success", "catalog_getInfo_fail", true, true, false },
    { "Get User Products => ", "Bad request for getUserProducts -> Possibly bad access token or no internet",
      "Got User products for page", "user_getProducts", "user_getProducts_success", "user_getProducts_fail", true, true, false },
    { "Update User Store View => ", "Bad request for updateStoreView -> Possibly bad access token or no internet",
      "Get User Store View page", "userStoreView_getInfo", "user_getStoreView_success", "user_getStoreView_fail", true, true, false },
    { "Get Latest Reviews => ", "Bad request for Thread_Handle_GetLatestReviews -> Possibly bad access token or no internet",
      "Get Latest Reviews Status Code = ", nullptr, nullptr, nullptr, false, false, true },
    { "Get Notifications API => ", "Bad request for getNotificationsRequest Thread_Handle_Notifications -> Possibly bad access token or no internet",
      "Get Notifications API Result Code = ", nullptr, nullptr, nullptr, false, false, false },
};

static_assert (std::size (kinds) == 6, "one kind per JSON request");

juce::String StatusLine (const JsonRequestKind& kind, const InternetRequest& request, int status)
{
    if (! kind.paged)
        return kind.statusLine + juce::String (status);

    return juce::String (kind.statusLine) + " (" + juce::String (request.currentPage + 1) + "/"
         + juce::String (request.lastPage) + ") Status Code = " + juce::String (status);
}

bool IsDigits (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}
}

//==============================================================================
bool KxInternet::ArmJsonRequest (JsonRequest which, juce::WeakReference<juce::Component> parent, bool busyBlocks,
                                 bool post, const juce::String& pathAndQuery, const juce::String& pendingKey)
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
    request.Arm (parent, post, GetServerAddress() + pathAndQuery, headers);

    if (kinds[which].paged)
        request.currentPage = request.lastPage = 0;

    notify();
    return true;
}

void KxInternet::RequestUserInfo (juce::WeakReference<juce::Component> parent)
{
    if (ArmJsonRequest (userInfoRequest, ResolveParent (parent), true, false, "/api/me", "userInfo"))
        sendActionMessage ("refreshing_from_server");
}

void KxInternet::RequestCatalog (juce::WeakReference<juce::Component> parent, const juce::String& productId)
{
    if (productId.isNotEmpty() && ! IsDigits (productId))
    {
        juce::Logger::writeToLog ("RequestCatalog: a product id of other characters than digits is not asked for");
        return;
    }

    const auto path = productId.isEmpty()
        ? "/api/products?api_version=" + juce::String (apiLevel) + "&server_api=2&page=1&ecosystem_id="
              + juce::URL::addEscapeChars (GetEcosystemId(), true)
        : "/api/products/" + productId;

    ArmJsonRequest (catalogRequest, ResolveParent (parent), true, false, path, "catalog:" + productId);
}

void KxInternet::RequestUserProducts (juce::WeakReference<juce::Component> parent, const juce::StringArray& productTypes,
                                      const juce::String& givenEcosystemId)
{
    juce::String path;

    if (productTypes.isEmpty() && givenEcosystemId.isEmpty())
    {
        path = "/api/library?api_version=" + juce::String (apiLevel) + "&server_api=2&page=1&ecosystem_id="
             + juce::URL::addEscapeChars (GetEcosystemId(), true);
    }
    else
    {
        path = "/api/library?api_version=latest&server_api=2&page=1";

        if (! productTypes.isEmpty())
            path << "&types=" << juce::URL::addEscapeChars (productTypes.joinIntoString (","), true);

        if (givenEcosystemId.isNotEmpty())
            path << "&ecosystem_id=" << juce::URL::addEscapeChars (givenEcosystemId, true);
    }

    const auto key = productTypes.isEmpty() ? juce::String ("userProducts") : "userProducts:" + productTypes.joinIntoString (",");
    ArmJsonRequest (libraryRequest, ResolveParent (parent), true, false, path, key);
}

void KxInternet::RequestUserStoreView (juce::WeakReference<juce::Component> parent)
{
    const auto ecosystem = GetEcosystemId();
    juce::String path = "/api/me/product-prices?api_version=" + juce::String (apiLevel) + "&";

    if (ecosystem.isNotEmpty())
        path << "ecosystem_id=" << juce::URL::addEscapeChars (ecosystem, true) << "&";

    path << "server_api=2&page=1";
    ArmJsonRequest (storeViewRequest, ResolveParent (parent), true, false, path, "storeView");
}

void KxInternet::RequestLatestReviews()
{
    const auto since = catalog.GetRatingsTimestamp();
    ArmJsonRequest (latestReviewsRequest, ResolveParent (nullptr), false, false,
                    "/api/products/ratings?changes_since=" + juce::URL::addEscapeChars (since, true), "latestReviews");
}

void KxInternet::RequestNotifications()
{
    ArmJsonRequest (notificationsRequest, ResolveParent (nullptr), false, false,
                    "/api/notifications?has_read=false", "notifications");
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

    if (complete != nullptr)
        *complete = IsComplete (which);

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
    bool post = false;

    {
        const juce::ScopedLock sl (lock);

        if (request.state == InternetRequest::idle)
            return;

        generation = request.generation;

        if (request.state == InternetRequest::armed)
        {
            post = request.post;
            address = request.address.toString (! post);
            headers = request.headerText;

            if (post)
            {
                body = request.address.getPostDataAsMemoryBlock();

                if (body.isEmpty())
                    body.append (request.address.getQueryString().substring (1).toRawUTF8(),
                                 request.address.getQueryString().substring (1).getNumBytesAsUTF8());
            }

            pendingRequests.removeString (pendingKeys[which]);
            pendingKeys[which].clear();
        }
        else
        {
            // Taken out while the body is read, so arming again meanwhile frees nothing in use.
            stream = std::move (request.stream);
        }
    }

    if (stream == nullptr)
    {
        if (kind.startMessage != nullptr)
            QueueMessage (kind.startMessage);

        juce::Logger::writeToLog (kind.connectLine + address);

        StoreConnection::Options options;
        options.post = post;
        options.body = std::move (body);
        options.headers = headers;
        options.connectTimeoutMs = connectTimeoutMs;
        options.stallTimeoutMs = stallTimeoutMs;
        options.maxRedirects = 0;      // a JSON request never follows a redirect
        options.authorizedOrigin = StoreConnection::GetOrigin (GetServerAddress());

        auto connection = connections.Make (address, std::move (options));
        const bool opened = connection->Open();

        const juce::ScopedLock sl (lock);

        if (request.generation != generation)
            return;

        if (! opened)
        {
            request.errorText = connection->GetError();
            request.Finish();
            juce::Logger::writeToLog (juce::String (kind.badRequestLine) + " (" + request.errorText + ")");
            return;
        }

        request.statusCode = connection->GetStatusCode();
        request.responseHeaders = connection->GetResponseHeaders();
        request.stream = std::move (connection);
        request.state = InternetRequest::waiting;
        return;
    }

    const auto status = stream->GetStatusCode();
    juce::Logger::writeToLog (StatusLine (kind, request, status));

    juce::String text;
    juce::var reply;
    const bool read = stream->ReadBodyAsText (maxJsonReplyBytes, text);
    const bool parsed = read && StoreReply::ParseJson (text, reply);

    // Sizes only: replies carry the account's details.
    if (! read)
        juce::Logger::writeToLog ("The reply could not be read: " + stream->GetError());
    else
        juce::Logger::writeToLog ("Reply of " + juce::String (text.getNumBytesAsUTF8()) + " bytes"
                                  + (parsed ? juce::String() : juce::String (", not JSON")));

    stream.reset();
    bool runNext = false;

    {
        const juce::ScopedLock sl (lock);

        if (request.generation != generation)
            return;

        request.reply = reply;
        const bool success = status == 200 && read;

        if (success)
        {
            if (kind.paged)
                pages[which].add (reply);

            if (kind.successMessage != nullptr)
                QueueMessage (kind.successMessage);
        }
        else
        {
            request.errorText = read ? "status " + juce::String (status) : juce::String ("the reply could not be read");

            if (kind.failMessage != nullptr)
                QueueMessage (kind.failMessage);
        }

        runNext = kind.nextActionOnAnyReply || (success && kind.nextActionOnSuccess);
        request.Finish();
    }

    if (runNext)
        RunNextAction();
}
