#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

#include "Catalog.h"
#include "DownloadQueue.h"
#include "InternetRequest.h"
#include "Publishing.h"
#include "StoreConnection.h"
#include "StoreRecords.h"

/** The process-wide client of the store server: created on first use, deleted with the last
    core. Its worker thread "Internet Monitor" serves every request record once per pass of its
    loop, in a fixed order, then broadcasts the action messages the handlers queued; JUCE
    delivers them on the message thread.

    Work starts by naming actions: Start rebuilds the action list ("getUserInfo", then the
    catalog, library and store-view actions the flags and the catalog call for, then
    "getNotifications") and runs the first; each step's request runs the next when it ends, well
    or not, so a step that fails or is cut short holds back none after it.

    Lock: one re-entrant lock guards the account, the addresses, the action list, the request
    records, the pages and the pending list. Code that also needs the catalog's lock takes this
    one first. The worker never holds it while it waits on the network: the record's stream is
    taken out meanwhile, and a record armed again in the meantime drops the stale result.

    Shutting down never kills the worker: the destructor asks it to stop, cancels every open
    connection (which makes a blocked connect or read return at once) and then waits for it.
    Every exchange has a connect time-out, a stall limit, a limit on its headers and an overall
    limit (a JSON request in minutes, a transfer by its size at a least rate), so no request
    holds the worker for ever. No request waits behind another's connection either: each pass
    gives every exchange a moment (stepWaitMs, or a download's piece wait) to connect, send,
    take in headers or read, so an open, an upload's answer or a JSON reply that trickles holds
    up nobody else, and a download that stays below a floor of throughput fails. Downloads, runs of pages and the disk a download and its storing leave
    free are bounded too (Limits).

    The account's token goes into the "Authorization" header of requests to the store's own
    origin only; it is never logged, and JSON requests follow no redirect. Replies are logged by
    status, size and item count; their bodies only while the test server is in use, with e-mail
    and token-like values redacted (StoreReply::TextForLog).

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

    using Notification = ::Notification;
    /** The most pages one run of a paged request reads. */
    static constexpr int maxPages = 500;
    static constexpr const char* defaultMakerWebsite = "https://www.zembraaudio.com";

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
    static void IncrementUseCount() noexcept;
    static void DecrementUseCount();
    /** Any thread. */
    static int GetUseCount() noexcept;

    /** Any thread. */
    void SetUseTestServer (bool useTestServer) noexcept { bUseTestServer = useTestServer; }
    bool IsUsingTestServer() const noexcept { return bUseTestServer; }
    /** The base address requests go to: the test server's while it is in use, else the
        store's. Any thread. */
    juce::String GetServerURL() const;
    /** The two base addresses from the settings. An address that is not https (or plain http
        to this machine, for a local test server) is refused with a log line and the one before
        stays. Trailing slashes are dropped. */
    void SetServerAddresses (const juce::String& storeAddress, const juce::String& testAddress);

    /** What the client allows a server: time for each exchange, bytes for a run of pages and for
        each kind of download, and the disk a download must leave free. */
    struct Limits
    {
        int connectTimeoutMs = defaultConnectTimeoutMs;
        int stallTimeoutMs = defaultStallTimeoutMs;         // no byte received or sent
        juce::int64 jsonRequestMs = 5 * 60 * 1000;          // a JSON request from connect to its reply's end
        /** A download or upload gets this long, plus what its size needs at the least rate. */
        juce::int64 transferBaseMs = 2 * 60 * 1000;
        juce::int64 minBytesPerSecond = 16 * 1024;
        /** A download that brings less than this per second over a whole window fails: a slow
            real line passes, a server that trickles to stay under the stall limit does not. */
        juce::int64 floorBytesPerSecond = 4 * 1024;
        int floorWindowMs = 60 * 1000;
        /** An upload sent whole gets this long for the server's whole answer. */
        int uploadAnswerMs = 2 * 60 * 1000;
        /** A reply's headers, from their first line to their end. */
        int headerMs = 30 * 1000;
        /** A product the server keeps preparing (202) is given up after this long, or after so
            many replies, whichever comes first. */
        juce::int64 preparingMs = 3 * 60 * 1000;
        /** What the pages of one catalog, library or store-view run may hold together. */
        juce::int64 maxPageRunBytes = 64 * 1024 * 1024;
        /** Engine data: what the engine loader reads; presets and other products: what an archive
            may unpack to. */
        juce::int64 maxEngineDownloadBytes;
        juce::int64 maxArchiveDownloadBytes;
        /** A download, and a picture or sound stored, never leaves less than this free on the
            disk of its cache. */
        juce::int64 minFreeDiskBytes = MediaCache::defaultMinFreeDiskBytes;
        /** What the picture and the sound cache may hold in all; the oldest files go first. */
        juce::int64 maxImageCacheBytes = MediaCache::defaultMaxTotalBytes;
        juce::int64 maxSoundCacheBytes = MediaCache::defaultMaxTotalBytes;
        /** The free bytes on the disk of a file; tests give their own. */
        std::function<juce::int64 (const juce::File&)> freeDiskBytes;

        Limits();
        /** The time a transfer of that many bytes is given. */
        juce::int64 TransferTimeMs (juce::int64 bytes) const;
    };

    /** Any thread; used by exchanges started afterwards. Tests shorten the limits. */
    void SetLimits (const Limits& limits);
    Limits GetLimits() const;
    /** The time limits of every exchange alone. */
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
        or with an empty list. Any thread (the handlers call it when a step's request ends, well or
        not, so a step that fails or is cut short holds back none after it). */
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

    //==============================================================================
    // Downloads. Products queue for three slots; the worker moves at most 32768 bytes per
    // download and pass into the product's unfinished file, then hands finished downloads to the
    // catalog. Images and sounds are fetched one at a time into memory. Any thread.

    /** Queues the product (or moves it to the front); false when the client has no token or
        the id is blank. */
    bool DownloadProduct (CatalogProduct product);
    /** The same for several, in order; true when at least one had an id. */
    bool DownloadProducts (const juce::Array<CatalogProduct>& products);
    /** Stops every product download, empties the queue and the waiting images. */
    void CancelDownloads();

    bool IsProductDownloading (const juce::String& productId) const;
    /** The percent of that product's slot; 0 while it is queued; else 100. */
    int GetDownloadProgress (const juce::String& productId) const;
    /** The product id of the first active slot; empty when none. */
    juce::String GetDownloadingProductID() const;
    /** The name of the first active slot's product while below 100 percent. */
    juce::String GetActiveDownloadName() const;
    /** A product is queued, active, or finished and not yet handed over. */
    bool AreProductDownloadsPending() const;
    /** Any image waiting or product download pending. */
    bool IsDownloading() const;
    /** Products added, and downloads finished, since the counters were last reset: what the
        status strip shows as "[ finished + 1 / added ]". */
    int GetProductsAddedCount() const;
    int GetDownloadsFinishedCount() const;
    /** The ids of the active slots, then of the queue, in order. */
    juce::StringArray GetQueuedProductIDs() const;

    /** Queues an image download (an id of [A-Za-z0-9_-], at most 64); "downloaded_image_" + id
        is broadcast when it is stored. Nothing without a token. False when nothing was queued:
        no message will come. */
    bool DownloadImage (const juce::String& imageId);
    /** The same for a product sound; "downloaded_sound_" + id. */
    void DownloadSound (const juce::String& soundId);
    /** The file name a download's Content-Disposition gives: the text after the first
        filename=" up to the next double quote, or to the end; empty without one. Outside text:
        the catalog makes it safe before it names a file. */
    static juce::String FileNameFromDisposition (const juce::String& contentDisposition);

    /** The image ids waiting, and the one being fetched first. */
    juce::StringArray GetWaitingImageIDs() const;

    /** Test hook: while held, the worker serves no request and no download, so what was asked
        for stays where it is. Not for production code. */
    void HoldWorkerForTests (bool hold) noexcept { workerHeldForTests = hold; notify(); }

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
    /** The latest ratings, changed since the catalog's update date. */
    void RequestLatestReviews();
    void RequestNotifications();
    /** Tells the server which engine products are about to download; ids of other characters
        than digits are left out. Nothing without an id. */
    void RequestPrepareModules (juce::StringArray productIds);
    /** The reviews of one product (digits only); they join GetProductReviews when they arrive. */
    void RequestProductReviews (const juce::String& productId);
    /** Posts a review of one product (digits only): title, comment and a rating of 1 to 5, as
        a JSON object; when the server takes it (200 or 201) the product's reviews are read
        again. A review armed while another is under way replaces it. */
    void AddReview (const juce::String& productId, const juce::String& title, const juce::String& comment, int rating);
    /** Ends every JSON request under way or waiting to go out: its connection is broken, and
        what it would have brought is dropped. Downloads and the publish have their own cancels. */
    void CancelRequests();
    /** Whether the prepare request is under way: product downloads wait for it. */
    bool IsPreparingModules() const;

    /** Sends the notification wish to the account unless the server already has it and nothing
        is pending; the settings keep the wish. Message thread. */
    void SetShowNotifications (bool show);

    /** A copy of the account's profile; HasUserInfo: one has been read. */
    UserInfo GetUserInfo() const;
    bool HasUserInfo() const;
    /** The first of the account's manufacturers named exactly so. */
    bool GetManufacturer (const juce::String& name, Manufacturer& out) const;
    /** Every product's reviews read so far, in arrival order. */
    juce::Array<ProductReviews> GetProductReviews() const;

    /** Logs a parsed reply's text, redacted, while the client exists and uses the test server;
        nothing otherwise. Any thread. */
    static void LogReplyText (const juce::var& reply);

    /** The link of a notification that names none. */
    void SetMakerWebsite (const juce::String& address);
    /** The maker's web-site base address, without a trailing slash. Any thread. */
    juce::String GetMakerWebsite() const;

    /** True when that request is idle and has read its last page. Any thread. */
    bool IsCatalogComplete() const;
    bool IsUserProductsComplete() const;
    bool IsStoreViewComplete() const;
    /** The parsed pages that request gathered, taken: the list is empty afterwards. complete,
        when given, receives whether the request was complete as the pages were taken (one lock:
        a page arriving meanwhile cannot be mistaken for part of a finished run); the reply to a
        one-product catalog request never counts as a complete catalog. Any thread. */
    juce::Array<juce::var>& TakeCatalogPages (juce::Array<juce::var>& out, bool* complete = nullptr);
    juce::Array<juce::var>& TakeUserProductsPages (juce::Array<juce::var>& out, bool* complete = nullptr);
    juce::Array<juce::var>& TakeStoreViewPages (juce::Array<juce::var>& out, bool* complete = nullptr);

    /** The requests asked for whose replies are not handled yet, in order ("userInfo",
        "userProducts", "catalog:" + id, "storeView", "latestReviews", "notifications",
        "accountSetting", "seen:" + id, "reviews:" + id, "addReview:" + id, "image:" + id; the
        prepare request is not kept). A request stays here while it is on its way and until its
        reply (or its failure, or a cancel) has been handled, a run of pages until its last page.
        Without a token nothing is sent, so what was asked for stays here. Any thread. */
    juce::StringArray GetPendingRequests() const;

    /** The server's unread notifications, as the last reply listed them. */
    juce::Array<Notification> GetNotifications() const;
    void SetNotifications (const juce::Array<Notification>& list);
    /** Drops the notification from the list and tells the server it was read. */
    void MarkNotificationRead (const juce::String& id);

    //==============================================================================
    // Publishing a module build: the create request, then the resource, Windows and macOS files
    // uploaded one after another from private copies; "publish_start", then "publish_success" or
    // "publish_failed" (and "no_internet" when an upload finds no server); "done" once after a
    // cancel.

    /** Arms the publish: stage 1, the create request's JSON body. A refused info (an id that is
        not a number) arms nothing and broadcasts "publish_failed". Message thread. */
    void PublishBuild (juce::WeakReference<juce::Component> caller, const PublishInfo& info);
    /** Asks the publish under way to stop: its transfer ends and "done" is queued once. Any thread. */
    void CancelPublish() noexcept;
    /** 0 to 1 while a publish runs. Any thread. */
    double GetPublishProgress() const noexcept { return publishProgress; }

    /** What the publish fields say. Any thread. */
    struct PublishState
    {
        int state = InternetRequest::idle, stage = 0, statusCode = 0;
        bool finished = false, cancelled = false;
        juce::String errorText, productId, editUrl;
    };
    PublishState GetPublishState() const;

    /** Set when a newer application version was found at an engine start; the editor root asks
        about updates once per such start and clears it. */
    bool bAskAboutUpdates = false;

private:
    /** The store interface version this client speaks, sent with its queries and downloads. */
    static constexpr int apiLevel = 9;

    KxInternet();

    /** The longest one pass waits on one exchange's connect, headers or JSON reply. */
    static constexpr int stepWaitMs = 20;

    /** The JSON requests, in no particular order; the worker serves them in its own. The user
        info request also carries the account setting. */
    enum JsonRequest { userInfoRequest, catalogRequest, libraryRequest, storeViewRequest,
                       latestReviewsRequest, notificationsRequest, prepareModulesRequest,
                       productReviewsRequest, seenNotificationRequest, addReviewRequest, numJsonRequests };

    void run() override;
    /** One pass of a JSON request's handler: opens it when armed, reads the reply when waiting.
        The handlers below share it. Worker thread. */
    void HandleJsonRequest (JsonRequest which);
    void Thread_Handle_PrepareModules() { HandleJsonRequest (prepareModulesRequest); }
    void updateCatalog() { HandleJsonRequest (catalogRequest); }
    void getUserProducts() { HandleJsonRequest (libraryRequest); }
    void Thread_Handle_UserInfo() { HandleJsonRequest (userInfoRequest); }
    void Thread_Handle_Review_Request() { HandleJsonRequest (productReviewsRequest); }
    void Thread_Handle_AddReview() { HandleJsonRequest (addReviewRequest); }
    void Thread_Handle_GetLatestReviews() { HandleJsonRequest (latestReviewsRequest); }
    /** The mark-read request, then the unread list. */
    void Thread_Handle_Notifications();
    void updateStoreView() { HandleJsonRequest (storeViewRequest); }
    /** The requests that belong to the action list: their end may run the next action. */
    static bool IsActionRequest (JsonRequest which);
    static const char* PagedRequestName (JsonRequest which);
    void BroadcastQueuedMessages();
    void QueueMessage (const juce::String& name);
    void QueueMessageOnce (const juce::String& name);

    /** An image or sound request: the ids waiting, oldest first, and what is being fetched. */
    struct MediaDownload
    {
        const char* kind;           // "image" or "sound"
        InternetRequest request;
        juce::StringArray waiting;
        DownloadData data;
        StoreConnection* inFlight = nullptr;
    };

    void Thread_Handle_Publish();
    /** A publish that ends: the record idle, the private copies deleted. The lock is held. */
    void EndPublish();
    /** The reply of a publish stage: next stage armed, success, or failure. The lock is held. */
    void HandlePublishReply (int status, bool read, const juce::var& reply, bool& refreshLibrary);
    /** Copies the file of a stage to its upload name in the publish's private folder; the copy,
        or an empty File when it failed. Worker thread, outside the lock. */
    juce::File MakePublishCopy (const juce::File& source, const juce::String& name);
    bool PublishTransferMayGoOn (juce::int64 sent, juce::int64 total) noexcept;

    void Thread_Handle_ImageDownload() { HandleMediaDownload (imageDownload); }
    void Thread_Handle_SoundDownload() { HandleMediaDownload (soundDownload); }
    void Thread_Handle_ProductDownloads();
    bool HandleFinishedDownloads();
    void HandleMediaDownload (MediaDownload& media);
    /** Queues the id and arms the request when idle; the lock is held. */
    /** False when the id names no file. */
    bool QueueMediaDownload (MediaDownload& media, const juce::String& id);
    /** Takes the first waiting id into the request; the lock is held. */
    void ArmMediaDownload (MediaDownload& media);
    /** One pass of a product slot; true when it took the next product from the queue. */
    bool HandleProductSlot (int index);
    /** Queues the product, or moves it to the front; false for an id that is not a number. The
        lock is held. */
    bool AddDownload (const CatalogProduct& product, const juce::String& logLine);
    /** Arms the slot with the product; the lock is held. */
    void ArmSlot (DownloadTask& slot, const CatalogProduct& product, bool fromQueue);
    /** Ends the slot's download and takes the next queued product; true when it did. The lock is
        held. */
    bool EndProductDownload (DownloadTask& slot, int status);
    /** A product download that failed: its partial file deleted, the failure queued. The lock is
        held. */
    void FailProductDownload (DownloadTask& slot, const juce::String& why);
    /** Why a product download may not go on: larger than its kind allows, or it would leave too
        little disk free; empty when it may. */
    juce::String RefuseDownloadSize (const DownloadData& data, juce::int64 total, bool zip) const;
    /** Why a finished product download may not be stored: what storing it writes (an engine's
        checked copy, what an archive unpacks to) would leave too little disk free; empty when it
        may. */
    juce::String RefuseStoringSpace (const DownloadData& record) const;
    /** Nothing to sleep for: an exchange is under way, or a finished download waits. */
    bool AreTransfersRunning() const;
    /** The limits, the token's origin and the headers every exchange with the store shares. */
    StoreConnection::Options ConnectionOptions (const juce::String& headers, int maxRedirects) const;
    StoreConnection::Options DownloadOptions() const;
    /** A connected download's time limit, by its announced length. */
    void StartTransferClock (StoreConnection& connection) const;
    juce::String HeaderWithToken() const;

    /** Common arming: false (and nothing armed) without a token or while the request is busy
        and busyBlocks is set. The address is the server's with path and the URL's parameters
        (and POST data). */
    bool ArmJsonRequest (JsonRequest which, juce::WeakReference<juce::Component> parent, bool busyBlocks,
                         bool post, const juce::URL& address, const juce::String& pendingKey);
    /** The server's base address with a path. */
    juce::URL ServerAddress (const juce::String& path) const;
    /** The handler's step for a reply: what the request does with it. The lock is held; returns
        whether the action list moves on. */
    bool HandleReply (JsonRequest which, int status, bool read, const juce::var& reply, juce::int64 bytes);
    /** A page of a paged request: kept, and the next page asked for when one follows. Returns
        whether the run goes on; the lock is held. */
    bool HandlePage (JsonRequest which, bool success, const juce::var& reply, juce::int64 bytes, bool& runNext);
    /** The address of page n of a paged request. The lock is held. */
    juce::URL PageAddress (JsonRequest which, int page) const;
    void ParseUserInfo (const juce::var& reply);
    void ParseNotifications (const juce::var& reply);
    void ParseProductReviews (const juce::var& reply);
    /** The settings' side of the notification wish, once the server has said its own. */
    static void ReconcileNotificationWish (bool serverValue);
    /** Logs a reply: its size and items, and its body only while the test server is in use. */
    void LogReply (const juce::String& text, const juce::var& reply, bool parsed) const;
    /** The given parent when it still exists (and it becomes the stored one), else the stored one. */
    juce::WeakReference<juce::Component> ResolveParent (juce::WeakReference<juce::Component> given);
    bool IsComplete (JsonRequest which) const;
    /** The request goes idle and leaves the pending list. */
    void FinishJsonRequest (JsonRequest which);
    juce::Array<juce::var>& TakePages (JsonRequest which, juce::Array<juce::var>& out, bool* complete);
    juce::String GetEcosystemId() const;

    static KxInternet* instance;
    static std::atomic<int> useCount;

    mutable juce::CriticalSection lock;
    std::atomic<bool> bUseTestServer { false };
    std::atomic<bool> ready { false };
    juce::String storeServerAddress { defaultStoreServerAddress };
    juce::String testServerAddress { defaultTestServerAddress };
    juce::String ecosystemId;
    Limits limits;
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
    UserInfo userInfo;
    juce::Array<ProductReviews> productReviews;
    juce::String reviewsProductId;          // of the product-reviews request
    juce::StringArray libraryTypes;         // the library request's filter, kept for its pages
    juce::String libraryEcosystem;
    int pagesRead[numJsonRequests] = {};    // pages of the run under way
    juce::int64 pageRunBytes[numJsonRequests] = {};     // what the run's pages brought so far
    /** The connection a JSON request's worker is waiting on, so a cancel can end it. */
    StoreConnection* jsonInFlight[numJsonRequests] = {};
    juce::String addReviewProductId;        // of the add-review request
    bool catalogRunListsProducts = false;   // the catalog run asks for the list, not one product
    juce::String makerWebsite { defaultMakerWebsite };

    DownloadQueue downloadQueue;
    juce::Array<DownloadData> finishedDownloads;
    juce::StringArray productsBeingStored;  // finished products the worker is handing to the catalog
    int productsAdded = 0, downloadsFinished = 0;
    MediaDownload imageDownload { "image", {}, {}, {}, nullptr };
    MediaDownload soundDownload { "sound", {}, {}, {}, nullptr };
    std::atomic<bool> workerHeldForTests { false };

    /** The publish fields: the record and info under the lock; what the worker's transfer and
        the dialog's timer share are atomics. */
    InternetRequest publishRequest;
    PublishInfo publishInfo;
    juce::String publishErrorText, publishProductId, publishEditUrl;
    juce::File publishFolder;               // the private folder of the copies, worker's only
    juce::File publishUpload;               // the copy being sent, worker's only
    std::atomic<int> publishStage { 0 };
    std::atomic<bool> publishCancel { false }, publishFinished { false };
    std::atomic<double> publishProgress { 0.0 };

    juce::StringArray queuedMessages;       // the worker's only
    StoreConnectionGroup connections;
    Catalog catalog;
};
