/*
 * Merges the server's product pages and reviews into the catalog's records and tells listeners
 * when a run of pages is done. Messages from the network client lead to MergeTakenPages, which
 * queues the pages as a job; timerCallback works through the queue in short slices and
 * AnnounceMerge sends the result. UpdateCatalog merges one page in a single call through the same
 * helpers. Merging happens under the lock, and products stays sorted by id value, so new records
 * wait in arriving until FlushArriving puts them in place. Ids listed by the store collect in
 * seenIds until the last catalog page, when unlisted records are dropped.
 */
#include "Catalog.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KxInternet.h"
#include "core/KxPrefs.h"
#include "core/StateValues.h"

namespace
{
/** The identifier of a key the code names, made once per thread: making one looks its name up
    in JUCE's shared pool under a lock, which dominated the merge of a page when done per key
    and product. */
const juce::Identifier& KeyId (const char* key)
{
    // The map compares the addresses of the keys, not their text, so pass string literals, which
    // stay put for the whole run of the program. The same text at two addresses only makes two
    // entries.
    thread_local std::unordered_map<const char*, juce::Identifier> made;
    auto found = made.find (key);

    if (found == made.end())
        found = made.emplace (key, juce::Identifier (key)).first;

    // The reference stays good while the map grows, since a rehash of an unordered_map does not
    // move its elements.
    return found->second;
}

/** Reads the keys of one server object; "kept" fields change only when their key is there. */
struct ServerObject
{
    // Holds a plain pointer and no reference count: the var, or the parent object that holds it,
    // must outlive this reader. A var that is not an object gives a null pointer, and then every
    // key counts as missing.
    explicit ServerObject (const juce::var& v) : object (v.getDynamicObject()) {}

    bool Has (const char* key) const { return object != nullptr && object->hasProperty (KeyId (key)); }
    juce::var Get (const char* key) const { return object != nullptr ? object->getProperty (KeyId (key)) : juce::var(); }

    // A key that is there with a null or empty value still overwrites the field; only a missing
    // key leaves it alone.
    void Keep (const char* key, juce::String& field) const    { if (Has (key)) field = Get (key).toString(); }
    void Keep (const char* key, int& field) const             { if (Has (key)) field = StoreRecords::ToInt (Get (key)); }
    void Keep (const char* key, juce::int64& field) const     { if (Has (key)) field = StoreRecords::ToInt64 (Get (key)); }
    void Keep (const char* key, float& field) const           { if (Has (key)) field = StoreRecords::ToFloat (Get (key)); }
    void Keep (const char* key, bool& field) const            { if (Has (key)) field = (bool) Get (key); }

    juce::DynamicObject* object;
};

/** The server writes "2024-01-31 12:00:00"; without a zone the time is UTC. */
juce::Time ServerDate (const juce::var& value)
{
    // ISO 8601 parsing needs a "T" between date and time, so "2024-01-31 12:00:00" becomes
    // "2024-01-31T12:00:00" first. Text that cannot be parsed gives a default Time, the start of
    // 1970.
    return juce::Time::fromISO8601 (value.toString().replace (" ", "T"));
}

/** The number at the start of a price text, past a leading currency sign ("$12.50" -> 12.5). */
double LeadingPrice (const juce::String& price)
{
    auto p = price.getCharPointer();

    // A point or minus also ends the skipping, as either can begin a number. "US$ 12.50" leaves
    // "12.50"; text with none of these characters runs to its end and leaves an empty string.
    while (! p.isEmpty() && ! p.isDigit() && *p != '.' && *p != '-')
        ++p;

    return ReadDouble (juce::String (p));
}

const char* ModeName (int mode)
{
    switch (mode)
    {
        case Catalog::catalogPages:   return "Catalog";
        case Catalog::libraryPages:   return "User Products";
        case Catalog::storeViewPages: return "Store View";
        default:                      return "Unknown";
    }
}
}

// Merges a single product and flushes at once, so the record is in products on return. Returns its
// id, or an empty string when the json has none, in which case nothing changes. It does not add to
// seenIds, so it does not count as a listing by the store.
juce::String Catalog::ParseServerProduct (const juce::var& json, bool libraryMode)
{
    const ServerObject o (json);
    const auto id = o.Get ("id").toString();

    if (id.isEmpty())
        return id;

    const juce::ScopedLock sl (lock);
    MergeServerProduct (json, id, libraryMode);
    FlushArriving();
    return id;
}

// Needs the lock held and an id that is not empty. It works on a copy of the known record, or a
// fresh one, overwrites what the server sent and puts the copy back at the end. A new product is
// not in products until FlushArriving runs.
void Catalog::MergeServerProduct (const juce::var& json, const juce::String& id, bool libraryMode)
{
    const ServerObject o (json);

    // A product new to the catalog waits with the others of its page, which join the sorted
    // records together once the page is read.
    const int index = IndexOf (id);
    // A product listed twice on one page is found among the waiting records the second time, so
    // both entries merge into one record.
    const auto waiting = index >= 0 ? arrivingIndex.end() : arrivingIndex.find (CatalogProduct::IdValue (id));
    CatalogProduct p = index >= 0 ? products.getReference (index)
                     : waiting != arrivingIndex.end() ? arriving[waiting->second] : CatalogProduct();
    p.productID = id;

    const bool wasOwned = p.bOwnedByUser;

    o.Keep ("name", p.name);
    o.Keep ("tag_line", p.shortDescription);
    o.Keep ("description", p.description);
    o.Keep ("type", p.productType);
    o.Keep ("download_size", p.download_size);

    if (o.Has ("published_at"))
        p.publishedDate = ServerDate (o.Get ("published_at"));

    // A plain "category" wins over the first entry of "categories". With neither, the earlier
    // category stays, and only a bundle without one gets the default below.
    if (o.Has ("category"))
        p.category = o.Get ("category").toString();
    else if (auto* categories = o.Get ("categories").getArray(); categories != nullptr && ! categories->isEmpty())
        p.category = categories->getFirst().toString();

    if (p.category.isEmpty() && p.productType == "bundles")
        p.category = "Bundles";

    p.serverCategory = p.category;

    o.Keep ("url", p.url);
    o.Keep ("current_build", p.revisionNumberOnServer);

    if (libraryMode && o.Has ("compatible_build"))
    {
        p.compatibleBuild = StoreRecords::ToInt (o.Get ("compatible_build"));

        // Revision 0 is what StartDownloadsForUpdateMode takes as a reason to fetch the engine
        // again.
        if (p.compatibleBuild < 1)
            p.revisionNumber = 0;
    }

    o.Keep ("api_level", p.apiLevel);
    o.Keep ("ecosystem_id", p.ecosystemID);

    if (o.Has ("release_build"))
        p.release_build = o.Get ("release_build").toString();

    o.Keep ("avg_rating", p.ratings);

    if (o.Has ("status"))
    {
        const auto status = o.Get ("status").toString();
        // All three flags are rewritten together, so a product whose status moves on from
        // "in_beta" loses that flag. bNeedsApproval also keeps a record from being dropped in
        // RemoveUnlistedProducts.
        p.bIsUnderDevelopment = status == "in_development";
        p.bIsInBeta = status == "in_beta";
        p.bNeedsApproval = status == "testing";

        if (p.bIsUnderDevelopment || p.bIsInBeta || p.bNeedsApproval)
            p.edit_url = o.Get ("edit_url").toString();
    }

    o.Keep ("download_url", p.downloadURL);

    if (p.productType == "plugins")
        p.filePath = GetPluginDataFile();

    // Comes after the top-level keys on purpose of precedence: release_build and last_published_at
    // in the settings replace the values read above. For help_url it is the other way round, as
    // the top-level key is read after this block.
    if (o.Has ("settings"))
    {
        const ServerObject settings (o.Get ("settings"));
        settings.Keep ("not_sold_individually", p.not_sold_individually);

        if (settings.Has ("release_build"))
            p.release_build = settings.Get ("release_build").toString();

        settings.Keep ("help_url", p.help_url);

        if (settings.Has ("keywords"))
            if (const auto keywords = settings.Get ("keywords").toString(); keywords.isNotEmpty())
                p.keywords = juce::StringArray::fromTokens (keywords, ",", {});

        settings.Keep ("hide_in_store", p.bHideProduct);

        if (settings.Has ("last_published_at"))
            p.publishedDate = ServerDate (settings.Get ("last_published_at"));
    }

    o.Keep ("help_url", p.help_url);

    // Must run before bOwnedByUser is set further down: the date is taken only by the library
    // merge that first makes the product owned, and later merges leave it alone.
    if (libraryMode && o.Has ("purchase_date") && ! p.bOwnedByUser)
        p.acquiredDate = ServerDate (o.Get ("purchase_date"));

    o.Keep ("icon_id", p.imageID);
    o.Keep ("placeholder_id", p.placeholder_id);
    o.Keep ("manufacturer_name", p.manufacturer);
    o.Keep ("manufacturer_id", p.manufacturerID);

    // The sounds are rebuilt on every merge, so a reply without the key empties them. The related
    // products below differ: a missing or empty list keeps the earlier ones.
    p.sounds.clear();

    if (auto* sounds = o.Get ("sounds").getArray())
        for (const auto& sound : *sounds)
            p.sounds.add (sound.toString());

    if (auto* related = o.Get ("products").getArray(); related != nullptr && ! related->isEmpty())
    {
        p.relatedProducts.clear();

        for (const auto& item : *related)
            if (const auto text = item.toString(); text.isNotEmpty())
                p.relatedProducts.addIfNotAlreadyThere (text);
    }

    o.Keep ("current_price_in_cents", p.priceInUSCents);
    // A negative price from the server counts as 0, which also lets the price text below supply
    // the amount.
    p.priceInUSCents = juce::jmax (0, p.priceInUSCents);
    o.Keep ("price_in_dollars", p.localizedDisplayPrice);
    o.Keep ("current_price", p.price);

    // With no amount in cents, the price text is used: "$12.50" gives 12.5, times 100 is 1250
    // cents. "$0.00" is left out, so a free product stays at 0.
    if (p.priceInUSCents == 0 && p.price.isNotEmpty() && p.price != "$0.00")
        p.priceInUSCents = StoreRecords::ToInt (juce::var (LeadingPrice (p.price) * 100.0));

    o.Keep ("base_price", p.basePrice);
    o.Keep ("marketing_price", p.marketingPrice);
    o.Keep ("is_discounted", p.bIsUpgradeForUser);
    o.Keep ("is_on_sale", p.bIsOnSale);
    o.Keep ("sale_name", p.saleName);

    // The server sends the sale's end as local wall-clock time.
    if (o.Has ("sale_end_date"))
        p.saleEndDate = juce::Time::fromISO8601 (o.Get ("sale_end_date").toString())
                      - juce::RelativeTime::seconds ((double) juce::Time::getCurrentTime().getUTCOffsetSeconds());

    if (libraryMode)
    {
        // A product is new when the library lists it for the first time or its two build numbers
        // differ: compatible build 7 against revision 5 sets the flag, 7 against 7 on an owned
        // product does not. The flag is only ever set here, not cleared.
        if (! wasOwned || p.compatibleBuild != p.revisionNumber)
            p.isNewProduct = true;

        p.bOwnedByUser = true;
    }

    if (p.manufacturer.isNotEmpty())
        AddName (manufacturers, manufacturerNames, p.manufacturer);

    if (! p.localProduct && p.category.isNotEmpty() && p.category != "Bundles")
        AddName (categories, categoryNames, p.category);

    // The index found at the start still holds, because nothing in between adds to or reorders
    // products.
    if (index >= 0)
        products.getReference (index) = std::move (p);
    else
        KeepArriving (std::move (p));
}

// Stores a record under its id value, replacing one that already waits. The map holds positions in
// arriving, which stay right because the vector only grows until FlushArriving clears both
// together.
void Catalog::KeepArriving (CatalogProduct product)
{
    const auto value = product.IdValue();

    if (const auto found = arrivingIndex.find (value); found != arrivingIndex.end())
    {
        arriving[found->second] = std::move (product);
        return;
    }

    arrivingIndex.emplace (value, arriving.size());
    arriving.push_back (std::move (product));
}

// Needs the lock held and products sorted by id value, and leaves it sorted. With 10 and 30 in
// products and 40 and 20 arriving, order becomes 20, 40 and the pass yields 10, 20, 30, 40. One
// pass replaces an insertion per product, each of which would shift the records behind it.
void Catalog::FlushArriving()
{
    if (arriving.empty())
        return;

    // The arrivals sorted once by id value (each value is there once), then one pass over both
    // sorted runs; an arriving record goes after the records of an equal id.
    std::vector<std::pair<juce::int64, size_t>> order (arrivingIndex.begin(), arrivingIndex.end());
    std::sort (order.begin(), order.end());

    juce::Array<CatalogProduct> merged;
    merged.ensureStorageAllocated (products.size() + (int) arriving.size());
    auto next = order.cbegin();

    for (auto& product : products)
    {
        for (const auto value = product.IdValue(); next != order.cend() && next->first < value; ++next)
            merged.add (std::move (arriving[next->second]));

        merged.add (std::move (product));
    }

    // Arrivals with ids above the last existing record are still left here; with an empty catalog
    // that is all of them.
    for (; next != order.cend(); ++next)
        merged.add (std::move (arriving[next->second]));

    products.swapWith (merged);
    arriving.clear();
    arrivingIndex.clear();
}

// The set answers whether a name is known without searching the list, and the list keeps the names
// in order for use. Both must change together, or a name would be lost or doubled.
void Catalog::AddName (juce::StringArray& list, std::set<juce::String>& known, const juce::String& name)
{
    if (known.insert (name).second)
        list.add (name);
}

// Returns the length of a "data" array, 1 for a single product object and -1 when there is no
// product data. An empty array gives 0, which is still a valid page and goes on to FinishPage.
int Catalog::CountPageItems (const juce::var& page)
{
    const auto data = page.isObject() ? page["data"] : juce::var();

    if (auto* list = data.getArray())
        return list->size();

    return data.isObject() ? 1 : -1;
}

// The item must be below what CountPageItems returned for this page; for a single object it is
// ignored. Returns whether the entry had an id and was merged, which is what the callers count.
bool Catalog::MergePageItem (const juce::var& page, int item, int mode)
{
    const auto data = page["data"];
    const bool single = data.getArray() == nullptr;
    const auto& product = single ? data : data.getArray()->getReference (item);
    const auto id = ServerObject (product).Get ("id").toString();

    if (id.isEmpty())
        return false;

    MergeServerProduct (product, id, mode == libraryPages);

    // Only these ids protect a product from RemoveUnlistedProducts. A one-product store view
    // counts as a listing, a store view list or a library page does not.
    if (mode == catalogPages || (single && mode == storeViewPages))
        seenIds.insert (CatalogProduct::IdValue (id));

    return true;
}

void Catalog::FinishPage (const juce::var& page, int mode, bool lastPage, int count)
{
    // The waiting records must join products first, since the removal below walks products only.
    FlushArriving();

    auto timestamp = catalogUpdateDate;

    if (page.isObject() && page.hasProperty ("timestamp"))
        timestamp = page["timestamp"].toString();

    categories.sortNatural();

    juce::Logger::writeToLog (juce::String ("Update Catalog - update mode=") + ModeName (mode)
                              + " Count in this batch = " + juce::String (count)
                              + " Do validation = " + (lastPage ? "true" : "false"));

    // Completion flags, removal and the new update date wait for the last page of a run, as only
    // then has everything been listed. A run that breaks off keeps the old date, and a library run
    // never changes it.
    if (lastPage)
    {
        if (mode == libraryPages)
        {
            libraryComplete = true;
        }
        else
        {
            if (! products.isEmpty())
            {
                if (mode == catalogPages)
                    RemoveUnlistedProducts();

                if (timestamp.isNotEmpty())
                    catalogUpdateDate = timestamp;
            }

            (mode == catalogPages ? catalogComplete : storeViewComplete) = true;
        }
    }

    juce::Logger::writeToLog ("Catalog::UpdateCatalog() - Exit ");
}

void Catalog::LogPageWithoutProducts (const juce::var& page)
{
    // The page's text only for the test server, redacted: it may carry account details.
    juce::Logger::writeToLog ("ERROR!! Could not read catalog data from server!");
    juce::Logger::writeToLog ("Catalog page without product data ("
                              + juce::String (juce::JSON::toString (page, true).length()) + " characters)");
    KxInternet::LogReplyText (page);
    juce::Logger::writeToLog ("Catalog::UpdateCatalog() - Exit ");
}

void Catalog::UpdateCatalog (const juce::var& page, int mode, bool lastPage)
{
    juce::Logger::writeToLog ("Catalog::UpdateCatalog() - Enter ");
    const juce::ScopedLock sl (lock);
    const int items = CountPageItems (page);

    // A page without product data stops before FinishPage, so it sets no completion flag and
    // removes nothing, even as the last page.
    if (items < 0)
    {
        LogPageWithoutProducts (page);
        return;
    }

    int count = 0;

    for (int i = 0; i < items; ++i)
        count += MergePageItem (page, i, mode) ? 1 : 0;

    FinishPage (page, mode, lastPage, count);
}

// Needs the lock held and seenIds filled by the whole run. Local, owned and approval-pending
// products stay even when unlisted. The rest keep their order, so products remains sorted.
void Catalog::RemoveUnlistedProducts()
{
    // A run that listed nothing says nothing about what the store sells: keep everything.
    if (seenIds.empty())
        return;

    const auto downloads = GetCacheFolder ("Downloads");
    const juce::File liveDataFile (GetPluginDataFile());
    juce::Array<CatalogProduct> kept;
    kept.ensureStorageAllocated (products.size());

    // The records that stay are moved into a new array: removing each in place would move all
    // those after it.
    for (auto& p : products)
    {
        if (p.localProduct || p.bOwnedByUser || p.bNeedsApproval || seenIds.count (p.IdValue()) > 0)
        {
            kept.add (std::move (p));
            continue;
        }

        // Only files of our own download cache are ours to delete.
        if (p.filePath.isNotEmpty() && juce::File::isAbsolutePath (p.filePath))
        {
            const juce::File file (p.filePath);

            if (file.existsAsFile() && file.isAChildOf (downloads) && file != liveDataFile)
            {
                juce::Logger::writeToLog ("Catalog::UpdateCatalog -> Deleting file: " + p.filePath);

                if (! file.deleteFile())
                    juce::Logger::writeToLog ("Could not delete " + p.filePath);
            }
        }

        juce::Logger::writeToLog ("Catalog::UpdateCatalog Removing item from catalog :  " + p.name
                                  + " product ID: " + p.productID);
    }

    products.swapWith (kept);
    seenIds.clear();
}

// Updates ratings of products already in the catalog and skips unknown ids. Unlike a page merge, a
// missing rating or count becomes 0 here. Without a "data" array the timestamp stays and no
// message goes out.
void Catalog::UpdateCatalogReviews (const juce::var& reply)
{
    juce::Logger::writeToLog ("Catalog::UpdateCatalogReviews() - Enter ");
    const juce::ScopedLock sl (lock);

    if (auto* list = reply.isObject() ? reply["data"].getArray() : nullptr)
    {
        const auto timestamp = reply["timestamp"].toString();

        for (const auto& item : *list)
        {
            const ServerObject o (item);
            const auto id = o.Get ("product_id").toString();

            if (id.isEmpty())
                continue;

            if (const int index = IndexOf (id); index >= 0)
            {
                auto& p = products.getReference (index);
                p.ratings = o.Has ("avg_rating") ? StoreRecords::ToFloat (o.Get ("avg_rating")) : 0.0f;
                p.num_reviews = o.Has ("num_reviews") ? StoreRecords::ToInt (o.Get ("num_reviews")) : 0;
            }
        }

        ratingsTimestamp = timestamp;
        sendActionMessage ("catalog_ready");
    }

    juce::Logger::writeToLog ("Catalog::UpdateCatalogReviews() - Exit ");
}

//==============================================================================
int Catalog::MergeTakenPages (int mode)
{
    // Takes the pages the client has collected for this mode and queues them as one job, returning
    // how many there were. Without a client, or with no pages, nothing is queued and AnnounceMerge
    // does not run for it.
    MergeJob job;
    job.mode = mode;

    if (auto* client = KxInternet::GetInstanceIfExists())
    {
        if (mode == catalogPages)        client->TakeCatalogPages (job.pages, &job.complete);
        else if (mode == libraryPages)   client->TakeUserProductsPages (job.pages, &job.complete);
        else                             client->TakeStoreViewPages (job.pages, &job.complete);
    }

    const int n = job.pages.size();
    const char* name = mode == catalogPages ? "VW_CATALOG_SUCCESS"
                     : mode == libraryPages ? "VW_USER_PRODUCTS_SUCCESS" : "VW_USER_STORE_VIEW_SUCCESS";

    if (n > 0 || mode != storeViewPages)
        juce::Logger::writeToLog ("actionListenerCallback " + juce::String (name) + ": parsing "
                                  + juce::String (n) + " json data dumps");

    if (n > 0)
    {
        mergeJobs.push_back (std::move (job));
        // Starting a timer that already runs only resets its interval, so jobs queued during a
        // merge are simply worked off in turn.
        startTimer (1);
    }

    return n;
}

void Catalog::timerCallback()
{
    // A slice of the merge at a time, so a page of any size never holds the message thread long.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + mergeSliceMs;

    while (! mergeJobs.empty() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        auto& job = mergeJobs.front();
        bool sliceOver = false;

        {
            const juce::ScopedLock sl (lock);

            while (job.page < job.pages.size() && ! sliceOver)
            {
                const auto& page = job.pages.getReference (job.page);

                // Item 0 marks the start of a page. A slice breaks off at item 63 at the earliest,
                // so a resumed page never comes through here again and keeps its count.
                if (job.item == 0)
                {
                    juce::Logger::writeToLog ("Catalog::UpdateCatalog() - Enter ");
                    job.items = CountPageItems (page);
                    job.count = 0;
                }

                if (job.items < 0)
                {
                    LogPageWithoutProducts (page);
                }
                else
                {
                    for (; job.item < job.items; ++job.item)
                    {
                        // The clock is read only at items 63, 127, 191 and so on, to keep its cost
                        // down. The item at which the slice stops is not merged yet; job.item
                        // still points at it for the next tick.
                        if (job.item % 64 == 63 && juce::Time::getMillisecondCounterHiRes() >= deadline)
                        {
                            sliceOver = true;
                            break;
                        }

                        job.count += MergePageItem (page, job.item, job.mode) ? 1 : 0;
                    }

                    if (sliceOver)
                        break;

                    // Only the final page of a run that ended well counts as the last one, so an
                    // incomplete run never removes products.
                    FinishPage (page, job.mode, job.complete && job.page == job.pages.size() - 1, job.count);
                }

                ++job.page;
                job.item = 0;
            }
        }

        if (sliceOver)
            return;

        // Copied because pop_front destroys the job that the reference points to. The announcement
        // comes after the lock is released and the job is gone, so IsMerging no longer counts it.
        const auto mode = job.mode;
        const auto complete = job.complete;
        mergeJobs.pop_front();
        AnnounceMerge (mode, complete);
    }

    if (mergeJobs.empty())
        stopTimer();
}

// Tells listeners how a job ended. If the library ends first, its end is held back; when the
// catalog completes, "full_catalog_received" goes out, then EndCatalogRun releases the library's
// message, and "catalog_and_library_received" comes last.
void Catalog::AnnounceMerge (int mode, bool complete)
{
    bool finishedRun = false;

    if (mode == catalogPages)
    {
        sendActionMessage (complete ? "full_catalog_received" : "catalog_received");
        finishedRun = complete;

        // A one-product reply, or the last page of a run that did not end well, ends it too.
        const auto* client = KxInternet::GetInstanceIfExists();
        const auto pending = client != nullptr ? client->GetPendingRequests() : juce::StringArray();
        const bool stillComing = std::any_of (pending.begin(), pending.end(), [] (const juce::String& key) { return key.startsWith ("catalog:"); });

        if (complete || ! stillComing)
            EndCatalogRun();
    }
    else if (mode == storeViewPages)
    {
        sendActionMessage (complete ? "full_user_view_received" : "user_view_received");
    }
    else if (complete)
    {
        // What needs downloading depends on what the catalog lists too: the replies of the two
        // runs arrive in either order, so while the catalog's is still coming the library's end
        // (the downloads it chooses, and its message) waits for it.
        if (catalogRunOpen)
            libraryEndAwaitsCatalog = true;
        else
            AnnounceLibraryEnd();

        finishedRun = true;
    }

    if (finishedRun && IsComplete (Completion::catalog) && IsComplete (Completion::library))
        sendActionMessage ("catalog_and_library_received");
}

bool Catalog::IsMerging() const
{
    return ! mergeJobs.empty();
}

void Catalog::EndCatalogRun()
{
    catalogRunOpen = false;

    // The flag is cleared as it is read, so a second call for the same run does not announce the
    // library again.
    if (std::exchange (libraryEndAwaitsCatalog, false))
        AnnounceLibraryEnd();
}

void Catalog::AnnounceLibraryEnd()
{
    StartDownloadsForUpdateMode();
    sendActionMessage ("full_user_catalog_received");
}

void Catalog::actionListenerCallback (const juce::String& message)
{
    // Compared in full, since the success and failure messages begin with the same text. The run
    // opens here and closes on failure or in AnnounceMerge, not on success, because the pages
    // still have to be merged.
    if (message == "catalog_getInfo")
        catalogRunOpen = true;
    else if (message == "catalog_getInfo_fail")
        EndCatalogRun();
    else if (message == "catalog_getInfo_success")
        MergeTakenPages (catalogPages);
    else if (message == "user_getStoreView_success")
        MergeTakenPages (storeViewPages);
    else if (message == "user_getProducts_success")
        MergeTakenPages (libraryPages);
    else if (message.contains ("downloaded_file_"))
        sendActionMessage (message);
}

void Catalog::StartDownloadsForUpdateMode()
{
    const auto* prefs = KxPrefs::GetInstanceIfExists();
    // Without preferences the mode is 0, the same path as that setting.
    const int mode = prefs != nullptr ? prefs->UpdateMode : 0;

    if (mode == 1)
    {
        if (CountProductsNeedingUpdate (false) > 0)
        {
            DownloadUpdates (true, false);
            SetUpdatesPending();
        }
        else
        {
            DownloadUpdates (false, false);
        }
    }
    else if (mode == 0)
    {
        DownloadUpdates (false, false);
    }
    else
    {
        // Whatever the setting, the engine itself is always fetched.
        const auto engine = GetPluginProduct();

        // An empty or relative path counts as a missing file; it is tested first because
        // juce::File expects an absolute path.
        const bool fileThere = juce::File::isAbsolutePath (engine.filePath) && juce::File (engine.filePath).existsAsFile();

        if (engine.bOwnedByUser && (engine.revisionNumber == 0 || ! fileThere))
            DownloadUpdates (false, false);
    }
}
