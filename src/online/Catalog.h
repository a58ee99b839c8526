#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_set>

#include "CatalogProduct.h"
#include "core/ProductDataFile.h"

/** The program's mirror of the store catalog for this product: the product records sorted by
    the value of their ids, the folders where product files live, the manufacturer and category
    lists, a few completion flags, and the cache file "Catalog.db" that keeps them between runs.
    One per process, owned by the store client (KxInternet).

    One re-entrant lock guards the records, the lists, the dates and the flags; every operation
    takes it for its whole run and may be called from any thread (message thread, the store
    client's worker, the product start-up) unless it says otherwise. Records leave only as copies.
    Code that holds the store client's lock too takes that one first.

    Messages (action messages, delivered later on the message thread): "catalog_ready" when the
    cache file's products have been read or ratings merged, "catalog_read_from_disk" at the end of
    every read, "catalog_received"/"full_catalog_received", "user_view_received"/
    "full_user_view_received", "full_user_catalog_received" and "catalog_and_library_received"
    as server pages are merged, and every "downloaded_file_..." message of the store client again.

    The catalog listens to its store client: the client's request results arrive through
    actionListenerCallback. */
class Catalog : public juce::ActionListener,
                public juce::ActionBroadcaster
{
public:
    Catalog();
    /** Writes the cache file when Init found this process's only store-client user. */
    ~Catalog() override;

    /** Product start-up, once per process (later calls do nothing): creates the image, sound and
        plug-in folders, installs a waiting engine data update that passes its check (see
        InstallPluginDataFileUpdate; one that fails it is deleted), then reads the cache file. */
    void Init();

    //==============================================================================
    // Folders, all in the per-user product data folder; empty when the data folder is unknown.

    /** The product's data folder under the maker's folder, with a sub-folder; user or machine level. */
    static juce::File GetProductDataFolder (const juce::String& subFolder, bool machineLevel);

    juce::File GetPluginFolder() const;
    /** Full path of this product's data file; empty when the product folder is unknown. */
    juce::String GetPluginDataFile() const;
    /** The product's cache folder, or a sub-folder of it. */
    juce::File GetCacheFolder (const juce::String& subFolder = {}) const;
    juce::File GetImageFolder() const;
    juce::File GetSoundFolder() const;
    /** "Catalog.db" in the cache folder (shared: the folder of all users; the catalog uses the
        user's). */
    juce::File GetCatalogFile (bool shared) const;

    //==============================================================================
    // The cache file.

    /** Writes the whole catalog through a temporary file renamed over "Catalog.db", so a failed
        write leaves the old file whole. False, with a log line, when it could not be written.
        Callers: the end of Init's process (on exit), a stored download, a deleted cache. */
    bool Write();

    /** Replaces the catalog's contents with the cache file's; true when it now holds a product.
        A file that cannot be read (too large, damaged, unreadable) is renamed to "Catalog.db.bad"
        (or a numbered sibling) with a log line and the catalog stays empty until the server
        answers; a missing file just leaves it empty. A file without write permission is made
        writable first. */
    bool ReadCatalog();

    //==============================================================================
    // Products.

    /** Looks the product up by the value of its id: its index and a copy in out, or -1 with out
        left as it was. out's productID is set to the given id either way. */
    int GetProduct (const juce::String& productId, CatalogProduct& out) const;
    /** Replaces the record with the same id, or inserts it at its sorted place (after records of
        an equal id). */
    void SetProduct (const CatalogProduct& product);
    /** Empties out and adds a copy of every product that the filter matches (all without one), in
        catalog order; returns how many. */
    int GetProducts (juce::Array<CatalogProduct>& out, const ProductFilter* filter = nullptr) const;
    int GetNumProducts() const;

    /** The records of the instrument's engine data, of the application installer and of the store
        listing, by the product ids of the settings; a default record with that id when absent. */
    CatalogProduct GetPluginProduct() const;
    CatalogProduct GetInstallerProduct() const;
    CatalogProduct GetStoreProduct() const;

    /** Empties the products, the catalog update date, the e-mail and both name lists. */
    void Clear();
    /** Deletes the cache folder with everything in it, forgets the completion flags, the update
        date and the ratings timestamp, and writes "Catalog.db" again with the products held.
        False (with a log line) when something could not be deleted or written. */
    bool DeleteCache();

    /** Every non-empty manufacturer met, once each, in order of arrival. */
    juce::StringArray GetManufacturers() const;
    /** Every category of a server product but "Bundles", once each, in natural order. */
    juce::StringArray GetCategories() const;

    /** The server's "timestamp" of the last complete update; empty when a full update is due. */
    juce::String GetCatalogUpdateDate() const;
    void SetCatalogUpdateDate (const juce::String& date);
    /** The account the cached catalog belongs to. */
    juce::String GetCatalogEmail() const;
    void SetCatalogEmail (const juce::String& email);
    juce::String GetRatingsTimestamp() const;
    void SetRatingsTimestamp (const juce::String& timestamp);

    //==============================================================================
    // Server replies.

    /** The kinds of reply page UpdateCatalog merges. */
    static constexpr int catalogPages = 0, libraryPages = 1, storeViewPages = 2;

    /** Merges one product object of a server reply into the catalog (keys absent from the object
        keep the record's values); returns its id, empty when the object has none and nothing
        changed. libraryMode: the object comes from the user's library. */
    juce::String ParseServerProduct (const juce::var& product, bool libraryMode);
    /** Merges one reply page ("data": an array of product objects or one object; "timestamp").
        The last page of a run sets the completion flag of its kind, stores the timestamp and, for
        the catalog, removes the products the run did not list. */
    void UpdateCatalog (const juce::var& page, int mode, bool lastPage);
    /** Merges the ratings reply ("data": product_id, avg_rating, num_reviews; "timestamp"). */
    void UpdateCatalogReviews (const juce::var& reply);

    /** The store client's results: takes the pages of a finished catalog, library or store-view
        request and merges them. Message thread. */
    void actionListenerCallback (const juce::String& message) override;

    //==============================================================================
    // Flags.

    /** Set at the end of every ReadCatalog; never cleared. */
    bool IsCatalogRead() const;
    /** Whether the catalog will be written when it is destroyed. */
    bool WillWriteOnExit() const;

    enum class Completion { library, catalog, storeView };
    /** The last batch of that kind of update has been merged. */
    bool IsComplete (Completion which) const;
    void SetComplete (Completion which, bool complete);

    /** Updates were found while the update mode asks the user first. */
    void SetUpdatesPending();
    /** The flag, cleared. */
    bool TakeUpdatesPending();

    //==============================================================================
    // Downloads.

    /** How many products need a download: engine and preset products whose server build is newer
        than the installed one and usable by this host. With countAll off only products whose file
        is installed count. */
    int CountProductsNeedingUpdate (bool countAll) const;
    /** Queues every product that needs a download; with ignoreVersion off, version differences
        count. The downloads themselves run in the store client's worker. */
    void DownloadUpdates (bool ignoreVersion);
    /** The product ids queued by DownloadUpdates and not yet fetched. */
    juce::StringArray GetQueuedDownloads() const;
    /** The worker takes the queue: the ids, leaving it empty. */
    juce::StringArray TakeQueuedDownloads();

    /** A cached image of the store (notification pictures); false when it is not cached. */
    bool GetImage (const juce::String& imageId, juce::Image& image, bool checkOnly) const;

    //==============================================================================
    // The engine data file and its update, message thread.

    /** The downloaded engine data that waits to replace the current one. */
    juce::File GetPluginDataFileUpdate() const;
    /** The copy of the replaced engine data kept until the new one has been bound. */
    juce::File GetPluginDataFileBackup() const;
    /** The waiting update's check against the trusted keys; none when no update waits. */
    ProductDataFile::Fault CheckPluginDataFileUpdate() const;
    /** What became of a waiting update. */
    enum class UpdateInstall
    {
        noUpdate,       // none was waiting
        installed,      // the update is now the engine data file
        emptyDropped,   // it was empty and is deleted
        moveFailed      // it could not be moved into place: it waits for the next attempt
    };

    /** When an update is waiting: an empty one is deleted ("Found update file of 0 kb.  Deleting
        and aborting the update."); otherwise the current engine data is kept as the backup and the
        update moved over it. In every case but installed the engine data file is the one before. */
    UpdateInstall InstallPluginDataFileUpdate();
    /** The new engine data could not be used: it is deleted and the backup put back in its place.
        True when the backup is the engine data file again. */
    bool RestorePluginDataFileBackup();
    /** The new engine data was bound: the backup is no longer needed. */
    void DiscardPluginDataFileBackup();

private:
    bool WriteTo (const juce::File& file);
    /** Removes the server products a complete catalog run did not list; the lock is held. */
    void RemoveUnlistedProducts();
    /** After a complete library: queues the downloads the "UpdateMode" setting allows. */
    void StartDownloadsForUpdateMode();
    /** Takes the pages of one request from the store client and merges them; returns how many. */
    int MergeTakenPages (int mode, bool& complete);
    /** Inserts at the sorted place, after records of an equal id; the lock is held. */
    void InsertSorted (const CatalogProduct& product);
    /** Binary search by id value; -1 when absent. The lock is held. */
    int IndexOf (const juce::String& productId) const;
    CatalogProduct GetProductOrDefault (const juce::String& productId) const;

    mutable juce::CriticalSection lock;
    juce::Array<CatalogProduct> products;   // ascending by id value
    juce::StringArray manufacturers, categories;
    juce::String catalogEmail, catalogUpdateDate, ratingsTimestamp;
    juce::StringArray queuedDownloads;
    std::unordered_set<juce::int64> seenIds;   // id values listed by the catalog run under way

    bool initialised = false;
    bool catalogRead = false;
    bool writeOnExit = false;
    juce::File fileToWriteOnExit;           // where Init read from, whatever the folders are later
    bool libraryComplete = false, catalogComplete = false, storeViewComplete = false;
    bool updatesPending = false;

    JUCE_DECLARE_NON_COPYABLE (Catalog)
};
