// The store client's downloads: the product queue and its slots, images and sounds, and the
// hand-off of finished downloads to the catalog.
#include "KxInternet.h"

#include <algorithm>

#include "core/KxPrefs.h"

namespace
{
// Upper bound for one read of a transfer, so a pass moves at most 32768 bytes per download. A body
// of 100000 bytes takes at least four passes: three full pieces (98304 bytes) and a last one of
// 1696.
constexpr int bytesPerPass = 32768;
// A budget in milliseconds for a whole piece, shared by the reads inside ReadPiece, not granted to
// each of them.
constexpr int pieceWaitMs = 50;
/** A product the server keeps preparing (202) is given up after this many replies. */
constexpr int maxPreparingReplies = 120;
// Each 202 puts the slot back to armed for this long, so 120 tolerated replies last at least two
// minutes unless the preparingMs limit ends the wait sooner.
constexpr int preparingDelayMs = 1000;
/** Downloads follow redirects (to a file host); the token goes only to the store's origin. */
constexpr int downloadRedirects = 5;
// 20 MiB, or 20971520 bytes. Images and sounds are collected whole in memory, and the block is
// allocated from the length the server announces, so this also bounds that allocation.
constexpr juce::int64 maxMediaBytes = 20 * 1024 * 1024;
// Added to the ceiling of zipped "plugins" downloads in RefuseDownloadSize.
constexpr juce::int64 zipAllowanceBytes = 1024 * 1024;

// The three lists are compared with the result of MediaType, and StringArray::contains minds the
// case by default, so new entries must be lower case and without parameters.
const juce::StringArray productTypes { "application/octet-stream", "application/zip", "application/x-dosexec", "application/x-xar" };
const juce::StringArray imageTypes { "image/png", "image/jpg", "image/jpeg", "image/gif" };
const juce::StringArray soundTypes { "audio/mpeg", "audio/mp3", "audio/ogg" };

// Wall clock time. Compare it only with values that came from here (notBefore, preparingSince),
// not with the millisecond counter that ReadPiece uses.
juce::int64 NowMs() { return juce::Time::currentTimeMillis(); }

/** The media type without parameters ("; charset=..."), lower case. */
juce::String MediaType (const juce::String& contentType)
{
    // Without a ";" the whole text is kept. "Application/ZIP; charset=x" becomes
    // "application/zip".
    return contentType.upToFirstOccurrenceOf (";", false, false).trim().toLowerCase();
}

/** A 206 is only the whole body when it says so: we never ask for a range. */
bool IsWholeRange (const juce::String& contentRange, juce::int64 total)
{
    // With a total of 1000 the one accepted text is "bytes 0-999/1000". An unknown total written
    // as "*" is refused, and so is any range that starts later or ends earlier.
    return total > 0 && contentRange.trim() == "bytes 0-" + juce::String (total - 1) + "/" + juce::String (total);
}

/** Reads up to count bytes for at most about pieceWaitMs: a reply that trickles holds the worker,
    and the JSON requests behind it, no longer than that per pass. Fewer bytes are no failure while
    the body goes on (StoreConnection::HasEnded). */
int ReadPiece (StoreConnection& in, char* buffer, int count)
{
    // The counter is unsigned 32 bit, so the difference taken below stays right when it wraps
    // around between the two readings.
    const auto started = juce::Time::getMillisecondCounter();
    int got = 0;

    while (got < count)
    {
        // Once the budget is spent the wait becomes 0 instead of negative. The loop has no time
        // check of its own: it goes on while reads deliver bytes, up to count.
        const auto left = pieceWaitMs - (int) (juce::Time::getMillisecondCounter() - started);
        const int n = in.ReadWithin (buffer + got, count - got, juce::jmax (0, left));

        // Zero and negative results both just end the piece, and the bytes already read are still
        // returned. Callers ask HasEnded to tell a slow body from a finished or broken one.
        if (n <= 0)
            break;

        got += n;
    }

    return got;
}
}

//==============================================================================
juce::String KxInternet::FileNameFromDisposition (const juce::String& disposition)
{
    // Only the quoted form is understood: attachment; filename="a.zip" gives a.zip, while an
    // unquoted name gives an empty string. If the closing quote is missing, the rest of the header
    // is taken.
    const juce::String marker ("filename=\"");
    const int start = disposition.indexOf (marker);

    if (start < 0)
        return {};

    return disposition.substring (start + marker.length()).upToFirstOccurrenceOf ("\"", false, false);
}

// Fills the current access token into the header template. It takes the lock itself, which is
// re-entrant, so callers such as ArmSlot may already hold it.
juce::String KxInternet::HeaderWithToken() const
{
    const juce::ScopedLock sl (lock);
    return juce::String (jsonHeaderTemplate).replace (accessTokenPlaceholder, accountInfo.accessToken);
}

StoreConnection::Options KxInternet::ConnectionOptions (const juce::String& headers, int maxRedirects) const
{
    const juce::ScopedLock sl (lock);
    StoreConnection::Options options;
    options.headers = headers;
    options.connectTimeoutMs = limits.connectTimeoutMs;
    options.stallTimeoutMs = limits.stallTimeoutMs;
    options.headerTimeoutMs = limits.headerMs;
    // The limit for a JSON request is just the default here; DownloadOptions replaces it with one
    // meant for transfers.
    options.overallTimeoutMs = limits.jsonRequestMs;
    options.maxRedirects = maxRedirects;
    options.authorizedOrigin = StoreConnection::GetOrigin (GetServerURL());
    return options;
}

StoreConnection::Options KxInternet::DownloadOptions() const
{
    // The header is built anew for each connection, so a download that waited long in its slot
    // goes out with the token valid now, not the one from when it was armed.
    auto options = ConnectionOptions (HeaderWithToken(), downloadRedirects);
    // Grows with the download's size once its length is known (StartTransferClock).
    const auto given = GetLimits();
    // Covers the time until the length is known. The floor values below are set for downloads
    // only; ConnectionOptions leaves them alone.
    options.overallTimeoutMs = given.transferBaseMs;
    options.floorBytesPerSecond = given.floorBytesPerSecond;
    options.floorWindowMs = given.floorWindowMs;
    return options;
}

// Replaces the first time limit by one worked out from the announced length. It needs a connection
// whose open is done, since the length comes with the reply.
void KxInternet::StartTransferClock (StoreConnection& connection) const
{
    connection.SetOverallTimeout (GetLimits().TransferTimeMs (connection.getTotalLength()));
}

//==============================================================================
void KxInternet::ArmSlot (DownloadTask& slot, const CatalogProduct& product, bool fromQueue)
{
    // The caller holds the lock. Both callers pass a slot that is free or has just been finished.
    slot.request.Arm (storedParent, false, {}, HeaderWithToken());
    slot.apiLevel = apiLevel;
    slot.preparingReplies = 0;

    auto& data = slot.currentDownloadData;
    data.Reset();
    data.kind = "product";
    // A product taken from the queue with compatibleBuild 7 asks for build "7"; with 0 or less it
    // asks for "latest". One armed directly by AddDownload asks for "latest" whatever its
    // compatibleBuild.
    data.version = fromQueue && product.compatibleBuild >= 1 ? juce::String (product.compatibleBuild) : juce::String ("latest");
    data.productID = product.productID;
    data.item = product;

    // HandleProductSlot starts a slot only when the clock has passed notBefore, so a refilled slot
    // becomes due with the next millisecond.
    if (fromQueue)
        slot.notBefore = NowMs();

    // EndProductDownload only looks at the first queue entry; it is taken out here. Left in, the
    // product would be listed twice and fetched again when the slot ends.
    downloadQueue.Remove (product.productID);

    // Every download starts from the first byte.
    catalog.DeleteProductUnfinishedDownloadFile (product);
    // The product passed in may still carry the count of an earlier attempt, whose file has just
    // been deleted.
    data.item.download_partial_bytes = 0;
    // Ends a wait of the worker thread early, so the armed slot is looked at without delay.
    notify();
}

// True means the product is taken care of, not that it was newly queued: AddDownload also returns
// true for one already queued or just fetched.
bool KxInternet::DownloadProduct (CatalogProduct product)
{
    if (! IsReady())
        return false;

    if (product.productID.isEmpty())
    {
        juce::Logger::writeToLog ("KxInternet::DownloadProduct - ERROR productID for " + product.name + " is blank!");
        return false;
    }

    // Held across AddDownload, so that its check for duplicates and the append that follows form
    // one step.
    const juce::ScopedLock sl (lock);
    return AddDownload (product, "KxInternet::DownloadProduct -> Adding " + product.name + " (ID:" + product.productID + ") for download.");
}

// Products with a blank or unusable id are skipped and the rest still go in. The result is true
// when at least one was accepted, and false for an empty list.
bool KxInternet::DownloadProducts (const juce::Array<CatalogProduct>& products)
{
    if (! IsReady())
        return false;

    bool anyId = false;
    // One lock for the whole list: the worker cannot start on the first product before the others
    // are queued. It also serves as the lock AddDownload needs.
    const juce::ScopedLock sl (lock);

    for (const auto& product : products)
    {
        if (product.productID.isEmpty())
        {
            juce::Logger::writeToLog ("KxInternet::DownloadProducts - ERROR productID for " + product.name + " is blank!");
            continue;
        }

        // AddDownload stands before the || on purpose. The other way round, the first success
        // would short-circuit the expression and the remaining products would not be added.
        anyId = AddDownload (product, "KxInternet -> Adding " + product.name + " for download." + " Product ID=" + product.productID)
             || anyId;
    }

    return anyId;
}

// The caller must hold the lock, since the queue, the finished list and the counters are read and
// changed here as one step.
bool KxInternet::AddDownload (const CatalogProduct& product, const juce::String& logLine)
{
    // The id names files and the address: digits only.
    if (! Catalog::IsValidProductId (product.productID))
    {
        juce::Logger::writeToLog ("KxInternet: the product id of " + product.name + " is not a number; not downloaded");
        return false;
    }

    if (downloadQueue.Contains (product.productID))
    {
        // Asking again moves the product forward, so it is the next to get a slot. The counter
        // productsAdded stays as it is, because nothing new was added.
        downloadQueue.MoveToFront (product.productID);
        return true;
    }

    // Fetched whole and not yet stored: a second ask meanwhile (the catalog's and the editor's
    // come one after the other) would fetch it again before its new build is known.
    const bool fetched = productsBeingStored.contains (product.productID)
                      || std::any_of (finishedDownloads.begin(), finishedDownloads.end(),
                                      [&] (const DownloadData& d) { return d.productID == product.productID && d.kind != "image" && d.kind != "sound"; });

    // Records of kind "product" and "zippedFile" count as fetched. Images and sounds keep their
    // own id in the same field, so one with an equal id must not block a product.
    if (fetched)
    {
        juce::Logger::writeToLog ("KxInternet: " + product.name + " has just been fetched; it is not queued again");
        return true;
    }

    juce::Logger::writeToLog (logLine);
    // Each new product passes through the queue, even when a slot is free: ArmSlot takes it out
    // again at once. Otherwise it waits until EndProductDownload refills a slot.
    downloadQueue.Append (product);
    ++productsAdded;

    if (const int free = downloadQueue.FindFreeSlot(); free >= 0)
        ArmSlot (downloadQueue.GetSlot (free), product, false);

    return true;
}

// Gives up the product downloads and the images. Sounds are left running, and downloads already in
// finishedDownloads stay there to be stored. It is called from outside and by the worker itself,
// after a failed connection or a 401.
void KxInternet::CancelDownloads()
{
    juce::Logger::writeToLog ("KxInternet::CancelDownloads(false)");

    {
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < downloadQueue.GetNumSlots(); ++i)
        {
            const auto& slot = downloadQueue.GetSlot (i);
            const auto& item = slot.currentDownloadData.item;

            // Partial files of other product types are not deleted here; ArmSlot deletes what is
            // left before that product is fetched again.
            if (! slot.IsActive() || item.productType != "plugins")
                continue;

            juce::Logger::writeToLog ("KxInternet::CancelDownloads -> Canceling " + item.name);
            catalog.DeleteProductUnfinishedDownloadFile (item);

            // The catalog's own record is read afresh and only its partial count changed, so the
            // slot's older copy does not overwrite other fields. A negative result means the
            // catalog has no such product.
            if (CatalogProduct stored; catalog.GetProduct (item.productID, stored) >= 0)
            {
                stored.download_partial_bytes = 0;
                catalog.SetProduct (stored);
            }
        }

        // Comes after the loop, which needs the slots still active to find their files.
        downloadQueue.CancelAll();
        imageDownload.waiting.clearQuick();

        // The pointer is set only while the worker uses the connection with the lock released, and
        // the worker clears it under the lock before the connection can be destroyed. Under this
        // lock it is therefore either null or alive.
        if (imageDownload.inFlight != nullptr)
            imageDownload.inFlight->Cancel();

        imageDownload.request.Finish();
        // The worker may be in the middle of an open or a read. When it takes the lock again it
        // sees the changed number and drops its connection and its bytes.
        ++imageDownload.request.generation;
        productsAdded = downloadsFinished = 0;
    }

    // If finished downloads still wait to be stored, the message is not sent here;
    // HandleFinishedDownloads sends it after it has handed over a product and nothing else is
    // pending.
    if (! AreProductDownloadsPending())
        sendActionMessage ("all_product_downloads_done");

    juce::Logger::writeToLog ("KxInternet::CancelDownloads exit");
}

//==============================================================================
bool KxInternet::IsProductDownloading (const juce::String& productId) const
{
    const juce::ScopedLock sl (lock);
    return downloadQueue.Contains (productId);
}

int KxInternet::GetDownloadProgress (const juce::String& productId) const
{
    const juce::ScopedLock sl (lock);

    // Slots come first because they hold real progress; a product still in the queue reports 0.
    for (int i = 0; i < downloadQueue.GetNumSlots(); ++i)
        if (const auto& slot = downloadQueue.GetSlot (i); slot.IsActive() && slot.currentDownloadData.productID == productId)
            return slot.currentDownloadData.percent;

    for (const auto& product : downloadQueue.GetQueue())
        if (product.productID == productId)
            return 0;

    // An id found nowhere counts as complete, so 100 covers a finished product as well as one that
    // was not asked for.
    return 100;
}

juce::String KxInternet::GetDownloadingProductID() const
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < downloadQueue.GetNumSlots(); ++i)
        if (const auto& slot = downloadQueue.GetSlot (i); slot.IsActive())
            return slot.currentDownloadData.productID;

    return {};
}

juce::String KxInternet::GetActiveDownloadName() const
{
    const juce::ScopedLock sl (lock);

    // The first active slot decides. At 100 percent the name is empty, even if a later slot is
    // still loading.
    for (int i = 0; i < downloadQueue.GetNumSlots(); ++i)
        if (const auto& slot = downloadQueue.GetSlot (i); slot.IsActive())
            return slot.currentDownloadData.percent < 100 ? slot.currentDownloadData.item.name : juce::String();

    return {};
}

bool KxInternet::AreProductDownloadsPending() const
{
    const juce::ScopedLock sl (lock);
    // finishedDownloads also holds images and sounds, so these count as pending until they are
    // taken out. Products that HandleFinishedDownloads has already taken out to store no longer
    // count.
    return downloadQueue.IsBusy() || ! finishedDownloads.isEmpty();
}

bool KxInternet::IsDownloading() const
{
    const juce::ScopedLock sl (lock);
    // A sound counts only once it has arrived in finishedDownloads, not while it is being fetched.
    return ! imageDownload.waiting.isEmpty() || imageDownload.request.state != InternetRequest::idle
        || ! finishedDownloads.isEmpty() || downloadQueue.IsBusy();
}

int KxInternet::GetProductsAddedCount() const
{
    const juce::ScopedLock sl (lock);
    return productsAdded;
}

int KxInternet::GetDownloadsFinishedCount() const
{
    const juce::ScopedLock sl (lock);
    return downloadsFinished;
}

juce::StringArray KxInternet::GetQueuedProductIDs() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray ids;

    // The order is part of the result: first what the slots hold, then the waiting products in the
    // order they will be taken.
    for (int i = 0; i < downloadQueue.GetNumSlots(); ++i)
        if (const auto& slot = downloadQueue.GetSlot (i); slot.IsActive())
            ids.add (slot.currentDownloadData.productID);

    for (const auto& product : downloadQueue.GetQueue())
        ids.add (product.productID);

    return ids;
}

// Tells whether another pass has work to do at once. The order of the tests matters: running
// transfers and requests answer true before the wait for the engine builds can answer false.
bool KxInternet::AreTransfersRunning() const
{
    const juce::ScopedLock sl (lock);

    if (! finishedDownloads.isEmpty() || imageDownload.request.state != InternetRequest::idle
        || soundDownload.request.state != InternetRequest::idle)
        return true;

    // An exchange under way waits on its own connection in its step: no sleep besides.
    if (publishRequest.state == InternetRequest::waiting)
        return true;

    for (const auto& request : requests)
        if (request.state == InternetRequest::waiting)
            return true;

    // Armed slots wait for the server to prepare the engine builds: no busy loop meanwhile.
    if (requests[prepareModulesRequest].state != InternetRequest::idle)
        return false;

    // An armed slot that waits for its time is looked at after the sleep: no busy loop.
    for (int i = 0; i < downloadQueue.GetNumSlots(); ++i)
        if (const auto& slot = downloadQueue.GetSlot (i); slot.request.state == InternetRequest::waiting
                                                           || (slot.request.state == InternetRequest::armed && slot.notBefore < NowMs()))
            return true;

    // What remains are idle slots and armed ones that are not yet due. The test on notBefore is as
    // strict as the one in HandleProductSlot; if they differed, the worker could spin on a slot
    // that refuses to start.
    return false;
}

//==============================================================================
bool KxInternet::HandleFinishedDownloads()
{
    // Storing can take long and runs without the lock, so the whole list is swapped out in one
    // step. Whatever finishes meanwhile goes into the emptied list and is handled by the next
    // call.
    juce::Array<DownloadData> finished;

    {
        const juce::ScopedLock sl (lock);
        finished.swapWith (finishedDownloads);

        // Done under the same lock as the swap, so AddDownload finds a fetched product either in
        // finishedDownloads or in productsBeingStored, with no gap between them.
        for (const auto& record : finished)
            if (record.kind != "image" && record.kind != "sound")
                productsBeingStored.add (record.productID);
    }

    // Collected now and sent after productsBeingStored is cleared. A listener that reacts by
    // asking for the product again is then not turned away by AddDownload.
    juce::StringArray messages;
    bool productHandedOver = false;

    for (const auto& record : finished)
    {
        if (record.kind == "image")
        {
            // Images report success and failure, since someone may wait for the picture. A sound
            // that cannot be saved sends no message.
            messages.add ((catalog.SaveImage (record.productID, record.data) ? "downloaded_image_" : "download_failed_image_")
                          + record.productID);
        }
        else if (record.kind == "sound")
        {
            if (catalog.SaveSound (record.productID, record.data))
                messages.add ("downloaded_sound_" + record.productID);
        }
        else
        {
            // Set before the outcome is known: a product that could not be stored still counts as
            // handed over, for the return value and for "all_product_downloads_done".
            productHandedOver = true;
            bool saved = false;

            // The space is checked before anything is written. On a refusal the fetched file is
            // deleted, so another attempt has to download it again.
            if (const auto refusal = RefuseStoringSpace (record); refusal.isNotEmpty())
            {
                juce::Logger::writeToLog ("Download product failed. ID " + record.productID + " . " + refusal);
                catalog.DeleteProductUnfinishedDownloadFile (record.item);
            }
            else
            {
                saved = catalog.SaveProductFromDownloadFile (record.item, record.kind == "zippedFile", record.fileName);
            }

            messages.add ((saved ? "downloaded_file_" : "download_failed_file_") + record.productID);
        }
    }

    {
        const juce::ScopedLock sl (lock);
        // Empties the whole list, not just the ids added above, so two calls of this method must
        // not overlap.
        productsBeingStored.clearQuick();
    }

    for (const auto& message : messages)
        sendActionMessage (message);

    // Asked again after storing, because products may have been queued meanwhile. In that case the
    // counters go on and the closing message waits for a later call.
    if (! AreProductDownloadsPending())
    {
        {
            const juce::ScopedLock sl (lock);
            productsAdded = downloadsFinished = 0;
        }

        if (productHandedOver)
            sendActionMessage ("all_product_downloads_done");
    }

    return productHandedOver;
}

//==============================================================================
void KxInternet::Thread_Handle_ProductDownloads()
{
    // A pass that refilled a slot from the queue is run again, so the new download starts now.
    for (int round = 0; round < 8; ++round)
    {
        // The rounds are limited to eight, so a long run of quickly ending downloads cannot keep
        // the worker from its other requests.
        bool rearmed = false;

        // HandleProductSlot is called before the ||, so each slot gets its turn even when an
        // earlier one was refilled. It also checks the index against the real number of slots.
        for (int i = 0; i < DownloadQueue::defaultNumSlots && ! threadShouldExit(); ++i)
            rearmed = HandleProductSlot (i) || rearmed;

        if (! rearmed)
            break;
    }
}

// Moves one slot a step further: from armed to a connection, then through the open, then one piece
// of the body per pass. The lock is released only during the open and the read. True means the
// slot was refilled from the queue, which makes the caller run another round.
bool KxInternet::HandleProductSlot (int index)
{
    juce::ScopedLock sl (lock);

    if (index >= downloadQueue.GetNumSlots())
        return false;

    auto& slot = downloadQueue.GetSlot (index);
    // Noted before the lock is first released. If it differs after the lock is taken again, the
    // slot was cancelled or belongs to another download, and nothing of it may be touched.
    const auto generation = slot.request.generation;

    if (slot.request.state == InternetRequest::idle)
        return false;

    // Products wait until the server has prepared the engine builds.
    if (slot.request.state == InternetRequest::armed && requests[prepareModulesRequest].state != InternetRequest::idle)
        return false;

    if (slot.request.state == InternetRequest::armed)
    {
        if (NowMs() <= slot.notBefore)
            return false;

        slot.request.state = InternetRequest::waiting;
        const auto& data = slot.currentDownloadData;
        const auto productId = data.productID;
        // For product 12, version "latest" and level 3 the path is
        // /api/products/12/builds/latest/download?api_version=3. The level is the one stored when
        // the slot was armed.
        const auto address = GetServerURL() + "/api/products/" + productId + "/builds/" + data.version
                           + "/download?api_version=" + juce::String (slot.apiLevel);
        juce::Logger::writeToLog ("Started Download for file " + productId + " (" + data.item.name + ")");
        // Zero stands for no reply yet; the code that reads the body refuses to run until the open
        // has set a real status.
        slot.request.statusCode = 0;
        slot.request.stream = connections.Make (address, DownloadOptions());
    }

    if (slot.request.stream == nullptr)
        return false;

    // The open goes on a moment per pass, like the reads: a server slow to answer holds up no
    // other request.
    if (! slot.request.stream->IsOpen())
    {
        // Moved into a local that owns the connection during the unlocked open. Whatever another
        // thread does to the slot meanwhile, the connection lives on, and inFlight lets a cancel
        // reach it.
        auto connection = std::move (slot.request.stream);
        slot.inFlight = connection.get();
        auto step = StoreConnection::Step::pending;

        {
            const juce::ScopedUnlock unlocked (lock);
            step = connection->OpenWithin (stepWaitMs);
        }

        // Cleared before the generation is compared, because the return below destroys the
        // connection and would leave the pointer dangling.
        slot.inFlight = nullptr;

        if (slot.request.generation != generation)
            return false;

        const auto productId = slot.currentDownloadData.productID;

        if (step == StoreConnection::Step::pending)
        {
            slot.request.stream = std::move (connection);
            return false;
        }

        // Without a connection the whole queue and the waiting images are given up, not just this
        // product. An error status further down ends one product only, apart from 401.
        if (step == StoreConnection::Step::failed)
        {
            juce::Logger::writeToLog ("Download product failed. ID " + productId + " . Webstream == nullptr - timeout ("
                                      + connection->GetError() + ")");
            QueueMessage ("download_failed_file_" + productId);
            slot.request.Finish();
            CancelDownloads();
            return false;
        }

        // Length, status and headers are known from here on. The body is left for the next pass,
        // which finds the stream open.
        StartTransferClock (*connection);
        slot.request.statusCode = connection->GetStatusCode();
        slot.request.responseHeaders = connection->GetResponseHeaders();
        slot.request.stream = std::move (connection);
        QueueMessage ("download_started_file_" + productId);
        return false;
    }

    if (slot.request.stream == nullptr || slot.request.statusCode == 0)
        return false;

    const int status = slot.request.statusCode;
    auto& data = slot.currentDownloadData;
    const auto& name = data.item.name;

    if (status == 202)
    {
        // The time is noted at the first 202 only, so the limit below spans all the replies for
        // this product.
        if (slot.preparingReplies++ == 0)
            slot.preparingSince = NowMs();

        // The count already includes this reply: 120 of them are tolerated and the 121st ends the
        // download.
        if (slot.preparingReplies > maxPreparingReplies)
        {
            FailProductDownload (slot, "Download product failed. ID " + data.productID + " . Still preparing after "
                                           + juce::String (maxPreparingReplies) + " replies.");
            return EndProductDownload (slot, status);
        }

        // However quickly the server says so, it may not keep the slot for ever.
        if (const auto limit = GetLimits().preparingMs; NowMs() - slot.preparingSince >= limit)
        {
            FailProductDownload (slot, "Download product failed. ID " + data.productID + " . Still preparing after "
                                           + juce::String (limit) + " ms.");
            return EndProductDownload (slot, status);
        }

        juce::Logger::writeToLog ("Product " + name + " still preparing - delaying download for a bit.");
        // Back to armed with the same product: the next pass after the delay makes a new
        // connection. ArmSlot is not involved, so the reply count and preparingSince are kept.
        slot.notBefore = NowMs() + preparingDelayMs;
        slot.request.stream.reset();
        slot.request.state = InternetRequest::armed;
        return false;
    }

    // 206 is let through here and must then prove, further down, that it covers the whole body.
    if (status != 200 && status != 206)
    {
        const auto line = "Download product failed. ID " + data.productID + " . Error code: " + juce::String (status) + ". ";
        slot.request.errorText = line;
        FailProductDownload (slot, line);
        return EndProductDownload (slot, status);
    }

    QueueMessage ("downloading_item");
    const auto contentType = slot.request.responseHeaders["Content-Type"];
    auto& stream = *slot.request.stream;
    // The checks on type, length, range and size run again in each pass, before each piece is
    // read.
    const auto total = stream.getTotalLength();

    if (! productTypes.contains (MediaType (contentType)))
    {
        juce::Logger::writeToLog ("Download product ID Status Code = " + juce::String (status));
        juce::Logger::writeToLog ("Download product failed. ID " + data.productID + " . Type wrong. Type = " + contentType);
        slot.request.errorText = "Error code: " + juce::String (status) + ". ";
        // Reported as a failure: the product did not arrive.
        FailProductDownload (slot, {});
        return EndProductDownload (slot, status);
    }

    // A reply without an announced length cannot be used: the end is recognised by the byte count
    // reaching total, and the percentage divides by it.
    if (total <= 0)
    {
        FailProductDownload (slot, "Download had size of " + juce::String (total) + " Failing this download for " + name
                                       + ".Deleteing unfinished download file");
        return EndProductDownload (slot, status);
    }

    if (status == 206 && ! IsWholeRange (slot.request.responseHeaders["Content-Range"], total))
    {
        FailProductDownload (slot, "Download product failed. ID " + data.productID + " . A partial reply ("
                                       + slot.request.responseHeaders["Content-Range"] + ") for a download from the first byte.");
        return EndProductDownload (slot, status);
    }

    // Before the first byte is written and before each piece after it.
    if (const auto refusal = RefuseDownloadSize (data, total, MediaType (contentType) == "application/zip"); refusal.isNotEmpty())
    {
        FailProductDownload (slot, "Download product failed. ID " + data.productID + " . " + refusal);
        return EndProductDownload (slot, status);
    }

    // The last piece is cut to what is missing, so reading never goes past the announced length.
    // With 98304 of 100000 bytes received it is 1696.
    const auto piece = (int) juce::jmin ((juce::int64) bytesPerPass, total - data.bytesReceived);
    juce::HeapBlock<char> buffer ((size_t) juce::jmax (1, piece));
    int got = 0;
    // The reference stream names the connection itself, not the slot's pointer, so it stays valid
    // when that pointer is moved on the next line.
    slot.inFlight = &stream;
    auto streamInUse = std::move (slot.request.stream);

    {
        // A cancel meanwhile breaks the read and starts a new generation.
        const juce::ScopedUnlock unlocked (lock);
        got = ReadPiece (*streamInUse, buffer.get(), piece);
    }

    slot.inFlight = nullptr;

    // After a cancel the bytes just read are dropped; appending them would bring back a partial
    // file that may already be deleted.
    if (slot.request.generation != generation)
        return false;

    slot.request.stream = std::move (streamInUse);

    // A short piece alone only means a slow server. Together with the end of the body it means
    // that bytes are missing for good.
    if (got < piece && slot.request.stream->HasEnded())
    {
        FailProductDownload (slot, "Download product failed. ID " + data.productID + " . The reply ended after "
                                       + juce::String (data.bytesReceived + got) + " of " + juce::String (total) + " bytes ("
                                       + slot.request.stream->GetError() + ")");
        return EndProductDownload (slot, status);
    }

    if (got == 0)
        return false;

    if (! catalog.AppendToUnfinishedDownloadFile (data.item, buffer.get(), (size_t) got))
    {
        juce::Logger::writeToLog ("Failed to writeInputstream to download file for " + name + " with " + juce::String (got)
                                  + " bytes. Will attempt to delete unfinished download file");
        juce::Logger::writeToLog ("Total bytes of unfinished download file = " + juce::String (total)
                                  + " bytes read so far = " + juce::String (data.bytesReceived));
        FailProductDownload (slot, {});
        return EndProductDownload (slot, status);
    }

    // Counted only after the append succeeded, so bytesReceived keeps step with the file. The next
    // piece size and the end of the download both depend on it.
    data.bytesReceived += got;
    data.item.download_partial_bytes = data.bytesReceived;
    // Integer division rounds down: 999 of 1000 bytes give 99, and 100 appears only when
    // everything has arrived.
    data.percent = (int) (data.bytesReceived * 100 / total);

    if (data.bytesReceived < total)
        return false;

    // Whatever was appended, the file must hold exactly what the server announced.
    if (const auto file = catalog.GetUnfinishedDownloadFile (data.item, false); file.getSize() != total)
    {
        FailProductDownload (slot, "Download product failed. ID " + data.productID + " . The file holds "
                                       + juce::String (file.getSize()) + " bytes, not " + juce::String (total));
        return EndProductDownload (slot, status);
    }

    juce::Logger::writeToLog ("Finished Download for => " + name + " product id = " + data.productID);
    // The slot's record is reset or reused by EndProductDownload, so the finished list gets its
    // own copy. A product's bytes are in its file, so the copy carries no memory block.
    auto copy = data;
    copy.data.reset();

    if (MediaType (contentType) == "application/zip")
        copy.kind = "zippedFile";

    // Stays empty when the header has no quoted file name.
    copy.fileName = FileNameFromDisposition (slot.request.responseHeaders["Content-Disposition"]);
    ++downloadsFinished;
    // Added under the same lock under which the slot is released, so AddDownload always finds the
    // product in one place or the other.
    finishedDownloads.add (copy);
    return EndProductDownload (slot, status);
}

// Returns the reason for a refusal, or an empty string when the download may go on. As it runs
// before each piece, it also notices a disk that others fill meanwhile.
juce::String KxInternet::RefuseDownloadSize (const DownloadData& data, juce::int64 total, bool zip) const
{
    const auto given = GetLimits();
    auto ceiling = data.item.productType == "plugins" ? given.maxEngineDownloadBytes : given.maxArchiveDownloadBytes;

    // A zip of one data file is a little larger than the file when its code does not compress.
    if (zip && data.item.productType == "plugins")
        ceiling += zipAllowanceBytes;

    // Both numbers are tested: what the server announces and what has already been written.
    if (total > ceiling || data.bytesReceived > ceiling)
        return "The reply announces " + juce::String (total) + " bytes; a download of this kind ("
             + data.item.productType + ") may have at most " + juce::String (ceiling) + ".";

    const auto folder = catalog.GetCacheFolder ("Downloads");
    const auto free = given.freeDiskBytes (folder);

    // The engine's check reads a copy of the whole download before it is installed.
    const auto toCome = total - data.bytesReceived;
    // For a "plugins" download of 100 MB with 40 MB received, 60 MB are still to come and 100 MB
    // are needed for the copy, so 160 MB plus the minimum must be free. Other types need just the
    // 60 MB plus the minimum.
    const auto copy = data.item.productType == "plugins" ? total : (juce::int64) 0;

    if (free - toCome - copy < given.minFreeDiskBytes)
        return "The disk holds " + juce::String (free) + " free bytes; the " + juce::String (toCome)
             + " bytes still to come would leave less than " + juce::String (given.minFreeDiskBytes) + " free"
             + (copy > 0 ? " beside the " + juce::String (copy) + "-byte copy its check reads." : juce::String ("."));

    return {};
}

juce::String KxInternet::RefuseStoringSpace (const DownloadData& record) const
{
    const auto given = GetLimits();
    juce::File folder;
    // Also fills in the folder that will be written to, so it must run before the free space of
    // that folder is asked for.
    const auto need = catalog.BytesToStore (record.item, record.kind == "zippedFile", folder);
    const auto free = given.freeDiskBytes (folder);

    // When nothing has to be written the download is not refused, however full the disk is.
    if (need > 0 && free - need < given.minFreeDiskBytes)
        return "The disk holds " + juce::String (free) + " free bytes; storing the download writes " + juce::String (need)
             + " bytes, which would leave less than " + juce::String (given.minFreeDiskBytes) + " free.";

    return {};
}

// Cleans up after a failed download and reports it, but does not free the slot: callers go on with
// EndProductDownload. An empty why means the caller has already logged the reason.
void KxInternet::FailProductDownload (DownloadTask& slot, const juce::String& why)
{
    auto& data = slot.currentDownloadData;

    if (why.isNotEmpty())
        juce::Logger::writeToLog (why);

    if (const auto file = catalog.GetUnfinishedDownloadFile (data.item, false); file.existsAsFile())
    {
        juce::Logger::writeToLog ("Download file = " + file.getFullPathName());
        juce::Logger::writeToLog ((catalog.DeleteProductUnfinishedDownloadFile (data.item) ? "Deleted unfinished download file for "
                                                                                           : "Failed to delete unfinished download file for ")
                                  + data.item.name);
    }

    data.bytesReceived = 0;
    data.item.download_partial_bytes = 0;

    // The catalog keeps its own partial count. It is cleared too, so it does not speak of a file
    // that is gone.
    if (CatalogProduct stored; catalog.GetProduct (data.productID, stored) >= 0)
    {
        stored.download_partial_bytes = 0;
        catalog.SetProduct (stored);
    }

    QueueMessage ("download_failed_file_" + data.productID);
}

// The last step for a slot, after success and failure alike: it becomes idle or takes the next
// product. Afterwards currentDownloadData no longer describes the old download, so read what is
// needed before calling this.
bool KxInternet::EndProductDownload (DownloadTask& slot, int status)
{
    // The token was refused, and the queued products would be asked for with the same one, so all
    // of them are given up.
    if (status == 401)
    {
        QueueMessageOnce ("done");
        CancelDownloads();
    }

    slot.request.Finish();
    slot.inFlight = nullptr;
    auto& data = slot.currentDownloadData;

    if (downloadQueue.IsQueueEmpty())
    {
        slot.notBefore = NowMs();
        data.Reset();
        QueueMessageOnce ("done");
        return false;
    }

    // This has to be a copy: ArmSlot removes the entry from the queue and still reads the product
    // afterwards.
    const auto next = downloadQueue.GetQueue().getFirst();
    ArmSlot (slot, next, true);
    return true;
}

//==============================================================================
bool KxInternet::DownloadImage (const juce::String& imageId)
{
    // Covers the token check and the queueing together; QueueMediaDownload relies on its caller to
    // hold the lock.
    const juce::ScopedLock sl (lock);

    if (accountInfo.accessToken.isEmpty())
        return false;

    return QueueMediaDownload (imageDownload, imageId);
}

void KxInternet::DownloadSound (const juce::String& soundId)
{
    const juce::ScopedLock sl (lock);

    if (accountInfo.accessToken.isEmpty())
        return;

    QueueMediaDownload (soundDownload, soundId);
}

juce::StringArray KxInternet::GetWaitingImageIDs() const
{
    const juce::ScopedLock sl (lock);
    return imageDownload.waiting;
}

// Queues an id for images or sounds and starts it if nothing of that kind is running. True also
// covers an id that was already waiting; false means the id cannot be used.
bool KxInternet::QueueMediaDownload (MediaDownload& media, const juce::String& id)
{
    // The id names a file of the cache and a step of the address.
    if (! Catalog::IsValidMediaId (id))
    {
        juce::Logger::writeToLog (juce::String ("KxInternet: the ") + media.kind + " id \"" + id + "\" is not used; skipped");
        return false;
    }

    // A new id goes to the end, while one asked for again moves to the front; at position 0 it
    // stays. The id being fetched is no longer in this list, so asking for it again queues it once
    // more.
    if (const int at = media.waiting.indexOf (id); at > 0)
        media.waiting.move (at, 0);
    else if (at < 0)
        media.waiting.add (id);

    // If one is already running, HandleMediaDownload takes the next id itself when that one ends.
    if (media.request.state == InternetRequest::idle)
        ArmMediaDownload (media);

    notify();
    return true;
}

// Needs at least one waiting id, which both callers make sure of, and the lock. The id is taken
// before the entry is removed.
void KxInternet::ArmMediaDownload (MediaDownload& media)
{
    media.request.Arm (storedParent, false, {}, HeaderWithToken());
    media.data.Reset();
    media.data.kind = media.kind;
    media.data.productID = media.waiting[0];
    media.waiting.remove (0);
}

void KxInternet::HandleMediaDownload (MediaDownload& media)
{
    const bool isImage = juce::String (media.kind) == "image";
    const auto& types = isImage ? imageTypes : soundTypes;
    const juce::String capital = isImage ? "image" : "Sound";

    // Fetches one id at a time. A round is followed by another only when an id has ended and the
    // next one was armed; an open or an unfinished body returns, so other requests get their turn.
    for (int round = 0; round < 64 && ! threadShouldExit(); ++round)
    {
        juce::ScopedLock sl (lock);
        auto& request = media.request;
        const auto generation = request.generation;
        // A copy, because media.data can be reset or armed for another id while the lock is
        // released.
        const auto id = media.data.productID;

        if (request.state == InternetRequest::idle)
            return;

        if (request.state == InternetRequest::armed)
        {
            request.state = InternetRequest::waiting;

            if (! AreProductDownloadsPending())
                QueueMessage (isImage ? "downloading_image" : "downloading_sound");

            const auto address = GetServerURL() + (isImage ? "/api/images/" : "/api/sounds/") + id;
            juce::Logger::writeToLog ("Start Download for " + juce::String (media.kind) + " " + id);
            request.statusCode = 0;
            request.stream = connections.Make (address, DownloadOptions());
        }

        if (request.stream == nullptr)
            return;

        // A moment per pass for the open too: a server slow to answer holds up no other request.
        if (! request.stream->IsOpen())
        {
            auto connection = std::move (request.stream);
            media.inFlight = connection.get();
            auto step = StoreConnection::Step::pending;

            {
                const juce::ScopedUnlock unlocked (lock);
                step = connection->OpenWithin (stepWaitMs);
            }

            media.inFlight = nullptr;

            if (request.generation != generation)
                return;

            if (step == StoreConnection::Step::pending)
            {
                request.stream = std::move (connection);
                return;
            }

            // The waiting ids would go to the same server, so they are given up with this one. For
            // images each of them gets its own failure message; sounds end with a log line only.
            if (step == StoreConnection::Step::failed)
            {
                juce::Logger::writeToLog ("Download " + juce::String (media.kind) + " failed. ID " + id + " . No connection ("
                                          + connection->GetError() + ")");
                request.Finish();

                // Whoever waits for a picture hears that it will not come.
                if (isImage)
                {
                    QueueMessage ("download_failed_image_" + id);

                    for (const auto& waiting : media.waiting)
                        QueueMessage ("download_failed_image_" + waiting);
                }

                media.waiting.clearQuick();
                return;
            }

            StartTransferClock (*connection);
            request.statusCode = connection->GetStatusCode();
            request.responseHeaders = connection->GetResponseHeaders();
            request.stream = std::move (connection);
            return;
        }

        if (request.stream == nullptr || request.statusCode == 0)
            return;

        const int status = request.statusCode;
        const auto contentType = request.responseHeaders["Content-Type"];
        bool received = false;

        // Unlike products, media accept 200 alone; a 206 ends in the error branch even if it
        // covers the whole body.
        if (status == 200 && types.contains (MediaType (contentType)))
        {
            const auto total = request.stream->getTotalLength();

            if (total <= 0 || total > maxMediaBytes)
            {
                juce::Logger::writeToLog ("Download " + juce::String (media.kind) + " failed. ID " + id + " . Size = "
                                          + juce::String (total));
            }
            else
            {
                auto& data = media.data;

                // Allocated at full size on the first pass only. Later passes find it filled in
                // part and must not start it again.
                if (data.data.isEmpty())
                    data.data.setSize ((size_t) total);

                const auto piece = (int) juce::jmin ((juce::int64) bytesPerPass, total - data.bytesReceived);
                auto streamInUse = std::move (request.stream);
                media.inFlight = streamInUse.get();
                // Read into a buffer of its own: an arming meanwhile may release the data block.
                juce::HeapBlock<char> buffer ((size_t) juce::jmax (1, piece));
                int got = 0;

                {
                    const juce::ScopedUnlock unlocked (lock);
                    got = ReadPiece (*streamInUse, buffer.get(), piece);
                }

                media.inFlight = nullptr;

                if (request.generation != generation)
                    return;

                request.stream = std::move (streamInUse);
                // Placed behind the bytes already received. It fits because the piece was cut to
                // what is missing from total, the size of the block.
                data.data.copyFrom (buffer.get(), (int) data.bytesReceived, (size_t) got);
                data.bytesReceived += got;

                const bool ended = request.stream->HasEnded();

                // Only an incomplete body that still goes on leaves here. One that ended is judged
                // by its count: equal to total is a success, less is a failure.
                if (data.bytesReceived < total && ! ended)
                    return;

                if (data.bytesReceived == total)
                {
                    juce::Logger::writeToLog ("Finished Download for " + juce::String (media.kind) + " " + id);
                    // Unlike a product, the bytes travel inside the record, and
                    // HandleFinishedDownloads passes them to the catalog.
                    finishedDownloads.add (data);
                    received = true;
                }
                else
                {
                    juce::Logger::writeToLog ("Download " + juce::String (media.kind) + " failed. ID " + id + " . The reply ended after "
                                              + juce::String (data.bytesReceived) + " of " + juce::String (total) + " bytes ("
                                              + request.stream->GetError() + ")");
                }
            }
        }
        else if (status == 200)
        {
            juce::Logger::writeToLog ("Get " + capital + " Status Code = " + juce::String (status));
            juce::Logger::writeToLog ("Download " + capital + " failed. ID " + id + " . Type wrong. Type = " + contentType);
            request.errorText = "Error code: " + juce::String (status) + ". ";
        }
        else
        {
            request.errorText = "Download " + juce::String (media.kind) + " failed. ID " + id + " . Error code: " + juce::String (status) + ". ";
            juce::Logger::writeToLog (request.errorText);
        }

        // The end of this one: the next waiting id, or idle.
        request.stream.reset();

        // Wrong size, early end, wrong type and error status all meet here, so an image gets one
        // failure message whichever it was. Success is reported later, once the catalog has saved
        // the file.
        if (isImage && ! received)
            QueueMessage ("download_failed_image_" + id);

        if (media.waiting.isEmpty())
        {
            media.data.Reset();
            QueueMessageOnce ("done");
            request.Finish();
            return;
        }

        // The next round opens the connection for this id at once, without waiting for another
        // pass.
        ArmMediaDownload (media);
    }
}
