#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "Catalog.h"
#include "InternetRequest.h"
#include "StoreConnection.h"

/** The process-wide client of the store server: created on first use, deleted with the last
    core. Its worker thread "Internet Monitor" serves every request record once per pass of its
    loop, in a fixed order, then broadcasts the action messages the handlers queued; JUCE
    delivers them on the message thread.

    Work starts by naming actions: Start rebuilds the action list ("getUserInfo", then the
    catalog, library and store-view actions the flags and the catalog call for, then
    "getNotifications") and runs the first; each request that finishes well runs the next.

    Lock: one re-entrant lock guards the account, the addresses, the action list, the request
    records, the pages and the pending list. Code that also needs the catalog's lock takes this
    one first. The worker never holds it while it waits on the network: the record's stream is
    taken out meanwhile, and a record armed again in the meantime drops the stale result.

    Shutting down never kills the worker: the destructor asks it to stop, cancels every open
    connection (which makes a blocked connect or read return at once) and then waits for it.
    Every exchange has a connect time-out and a stall limit, so no request waits for ever.

    The account's token goes into the "Authorization" header of requests to the store's own
    origin only; it is never logged, and JSON requests follow no redirect. Reply bodies are
    never logged; their sizes and status codes are.

    Message thread unless an operation says otherwise. */
class KxInternet : public juce::ActionBroadcaster,
                   private juce::Thread
{
public:
    static constexpr const char* defaultStoreServerAddress = "https://store.zembraaudio.com";
    static constexpr const char* defaultTestServerAddress = "https://test-store.zembraaudio.com";
    static constexpr const char* accessTokenPlaceholder = "{ACCESS TOKEN}";
    /** The header lines of every JSON request and download; the placeholder takes the token. */
    static constexpr const char* jsonHeaderTemplate = "Authorization: Bearer {ACCESS TOKEN}\r\n"
                                                      "Content-Type: application/json\r\n"
                                                      "Accept: application/json\r\n";
    /** The largest JSON reply read; a longer one fails the request. */
    static constexpr juce::int64 maxJsonReplyBytes = 16 * 1024 * 1024;
    static constexpr int defaultConnectTimeoutMs = 15000;
    static constexpr int defaultStallTimeoutMs = 30000;

    /** One notice of the store server. */
    struct Notification
    {
        juce::String id, title, text, imageId;
        bool read = false;
    };

    /** The account as the settings hand it over; the settings save the two check times. The
        token comes from its own file, never from the settings. */
    struct AccountInfo
    {
        juce::String userName;
        juce::String email;
        juce::String accessToken;
        juce::Time lastCatalogCheck;    // 0 = never
        juce::Time lastProductCheck;    // 0 = never
    };

    ~KxInternet() override;

    /** The client, made (and its worker started) on first use. */
    static KxInternet* GetInstance();
    static KxInternet* GetInstanceIfExists() noexcept;
    /** Stops the worker (cancel, then join) and deletes the client. */
    static void DeleteInstance();

    /** Every core is a user of the client from its constructor to its destructor; the client is
        deleted when the last user goes. Message thread. */
    static void AddUser() noexcept;
    static void RemoveUser();
    /** Any thread. */
    static int GetUseCount() noexcept;

    /** Any thread. */
    void SetUseTestServer (bool useTestServer) noexcept { bUseTestServer = useTestServer; }
    bool IsUsingTestServer() const noexcept { return bUseTestServer; }
    /** The base address requests go to: the test server's while it is in use, else the
        store's. Any thread. */
    juce::String GetServerAddress() const;
    /** The two base addresses from the settings. An address that is not https (or plain http
        to this machine, for a local test server) is refused with a log line and the one before
        stays. Trailing slashes are dropped. */
    void SetServerAddresses (const juce::String& storeAddress, const juce::String& testAddress);

    /** The limits of every exchange; tests shorten them. Any thread; used by connections opened
        afterwards. */
    void SetTransferLimits (int connectTimeoutMs, int stallTimeoutMs);

    void SetAccountInfo (AccountInfo info);
    AccountInfo GetAccountInfo() const;
    /** True while the client holds an access token. Any thread. */
    bool IsReady() const noexcept { return ready; }

    /** The computer's name without a trailing "(x)" marker, trimmed. */
    static juce::String GetCleanComputerName();

    /** Rebuilds the action list by the flags and by whether the catalog holds products, and runs
        the first action when the client holds a token. A null or dead parent keeps the one
        stored before. The third flag is only kept with the other two. */
    void Start (juce::WeakReference<juce::Component> parent, bool refreshProducts,
                bool refreshCatalogAndStoreView, bool thirdFlag);
    /** Takes the first action off the list and arms its requests. Does nothing without a token
        or with an empty list. Any thread (the handlers call it when a request ends well). */
    void RunNextAction();
    /** Whether the "Internet Monitor" worker runs. Any thread. */
    bool IsWorkerRunning() const { return isThreadRunning(); }
    /** The actions still to run, first to run first. Any thread. */
    juce::StringArray GetActionList() const;

    Catalog& GetCatalog() noexcept { return catalog; }

    /** Deletes the plug-in folder (with the engine data file) when asked, then the catalog's
        cache; forgets the last catalog and library checks; when the client holds a token, cancels
        what it is fetching and starts again as the last Start did. False when something could not
        be deleted (each failure has its log line). Message thread. */
    bool ClearCacheAndRestart (bool deletePluginFiles);

    /** Any image request or product download pending. Any thread. */
    bool IsDownloading() const;

    //==============================================================================
    // Arming: each fills its request record for the worker. Nothing is armed without a token,
    // nor while the same request is still under way. Any thread.

    void RequestUserInfo (juce::WeakReference<juce::Component> parent);
    /** The catalog, from its first page, or one product when productId is given (digits only). */
    void RequestCatalog (juce::WeakReference<juce::Component> parent, const juce::String& productId);
    /** The account's library, of the given product types (every type when none) and ecosystem. */
    void RequestUserProducts (juce::WeakReference<juce::Component> parent, const juce::StringArray& productTypes,
                              const juce::String& ecosystemId);
    void RequestUserStoreView (juce::WeakReference<juce::Component> parent);
    void RequestLatestReviews();
    void RequestNotifications();

    /** True when that request is idle and has read its last page. Any thread. */
    bool IsCatalogComplete() const;
    bool IsUserProductsComplete() const;
    bool IsStoreViewComplete() const;
    /** The parsed pages that request gathered, taken: the list is empty afterwards. Any thread. */
    juce::Array<juce::var>& TakeCatalogPages (juce::Array<juce::var>& out);
    juce::Array<juce::var>& TakeUserProductsPages (juce::Array<juce::var>& out);
    juce::Array<juce::var>& TakeStoreViewPages (juce::Array<juce::var>& out);

    /** Queues an image download; "image_downloaded" is broadcast when it has arrived. */
    void DownloadImage (const juce::String& imageId);
    /** The requests asked for and not yet sent, in order ("userInfo", "userProducts",
        "catalog:" + id, "storeView", "latestReviews", "notifications", "image:" + id). Without a
        token nothing is sent, so what was asked for stays here. Any thread. */
    juce::StringArray GetPendingRequests() const;

    /** The server's notifications, as the last reply listed them. */
    juce::Array<Notification> GetNotifications() const;
    void SetNotifications (const juce::Array<Notification>& list);
    void MarkNotificationRead (const juce::String& id);

    /** Set when a newer application version was found at an engine start; the editor root asks
        about updates once per such start and clears it. */
    bool bAskAboutUpdates = false;

private:
    KxInternet();

    /** The JSON requests, in no particular order; the worker serves them in its own. */
    enum JsonRequest { userInfoRequest, catalogRequest, libraryRequest, storeViewRequest,
                       latestReviewsRequest, notificationsRequest, numJsonRequests };

    void run() override;
    /** One pass of a JSON request's handler: opens it when armed, reads the reply when waiting. */
    void HandleJsonRequest (JsonRequest which);
    void BroadcastQueuedMessages();
    void QueueMessage (const juce::String& name);

    /** Common arming: false (and nothing armed) without a token or while the request is busy
        and busyBlocks is set. The lock is held. */
    bool ArmJsonRequest (JsonRequest which, juce::WeakReference<juce::Component> parent, bool busyBlocks,
                         bool post, const juce::String& pathAndQuery, const juce::String& pendingKey);
    /** The given parent when it still exists (and it becomes the stored one), else the stored one. */
    juce::WeakReference<juce::Component> ResolveParent (juce::WeakReference<juce::Component> given);
    bool IsComplete (JsonRequest which) const;
    juce::Array<juce::var>& TakePages (JsonRequest which, juce::Array<juce::var>& out);
    juce::String GetEcosystemId() const;

    static KxInternet* instance;
    static std::atomic<int> useCount;

    mutable juce::CriticalSection lock;
    std::atomic<bool> bUseTestServer { false };
    std::atomic<bool> ready { false };
    juce::String storeServerAddress { defaultStoreServerAddress };
    juce::String testServerAddress { defaultTestServerAddress };
    juce::String ecosystemId;
    std::atomic<int> connectTimeoutMs { defaultConnectTimeoutMs }, stallTimeoutMs { defaultStallTimeoutMs };
    AccountInfo accountInfo;
    juce::String userNameCopy;
    juce::WeakReference<juce::Component> storedParent;
    bool startFlags[3] = { false, false, false };

    juce::StringArray actionList;
    InternetRequest requests[numJsonRequests];
    juce::String pendingKeys[numJsonRequests];
    juce::Array<juce::var> pages[numJsonRequests];
    juce::StringArray pendingRequests;
    juce::Array<Notification> notifications;

    juce::StringArray queuedMessages;       // the worker's only
    StoreConnectionGroup connections;
    Catalog catalog;
};
