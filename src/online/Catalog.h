#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <unordered_map>
#include <vector>
#include <set>
#include <unordered_set>

#include "CatalogProduct.h"
#include "MediaCache.h"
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
    as server pages are merged, and every "downloaded_file_..." message of the store client again;
    "plugin_downloaded" when downloaded engine data became the data file, "plugin_updated" when it
    waits beside it for the next start, "installer_downloaded" when a software product was saved.

    Downloaded engine data becomes live only after the loader's own signature check, written to a
    "*.tmp" file and renamed over its target: a failed or interrupted store never touches the data
    file that runs.

    The catalog listens to its store client: the client's request results arrive through
    actionListenerCallback. */
class Catalog : public juce::ActionListener,
                public juce::ActionBroadcaster,
                private juce::Timer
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

    /** Where the settings, the engine's properties and the mappings live. */
    static juce::File GetSettingsFolder();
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
        request and merges them on the message thread in slices of at most about mergeSliceMs,
        in the order they came; the messages of a merge follow its last slice. Until a page has
        been merged whole, the products new in it are not listed. Message thread. */
    void actionListenerCallback (const juce::String& message) override;
    static constexpr double mergeSliceMs = 10.0;
    /** Pages taken from the store client wait to be merged. Message thread. */
    bool IsMerging() const;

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
    // Product files. Folders end in the product data folder; ids from the server never leave
    // their folder: product ids are digits only, image and sound ids [A-Za-z0-9_-]{1,64}.

    /** Product ids are decimal digits; image, sound and notification ids letters, digits, '_'
        and '-', at most 64. Other ids name no file and are skipped with a log line. */
    static bool IsValidProductId (const juce::String& id);
    static bool IsValidMediaId (const juce::String& id);

    /** The last path step of a file name from a reply as a legal file name that stays inside the
        folder; empty when nothing plain is left. */
    static juce::String SafeProductFileName (const juce::String& name, const juce::File& folder);

    /** "Cache/Downloads/<productID>"; empty for an invalid id. */
    juce::File GetProductDownloadFolder (const juce::String& productId) const;
    /** "<download folder>/<productID>-<compatibleBuild>.unfinished"; with createFolder the folder
        is made when missing. Empty for an invalid id. */
    juce::File GetUnfinishedDownloadFile (const CatalogProduct& product, bool createFolder) const;
    /** Appends byteCount bytes of the stream to the partial file; false when it could not be
        opened or fewer bytes were written. */
    bool AppendToUnfinishedDownloadFile (const CatalogProduct& product, juce::InputStream& in, juce::int64 byteCount);
    /** The same for bytes already read. */
    bool AppendToUnfinishedDownloadFile (const CatalogProduct& product, const void* data, size_t size);
    /** Deletes the partial file (and the emptied download folder); false only when an existing
        partial file could not be deleted. */
    bool DeleteProductUnfinishedDownloadFile (const CatalogProduct& product);

    /** The version rule: engine and preset products with a compatible build above 0 whose build
        differs from the installed one (unless ignoreVersion), or whose file is missing. */
    bool NeedsToDownload (const CatalogProduct& product, bool ignoreVersion, bool log) const;
    static bool IsModuleOrPresetProduct (const CatalogProduct& product) { return product.IsModuleOrPreset(); }

    /** Stores a finished download from its partial file, which is deleted either way (every
        download starts from the first byte). Store client's worker. */
    bool SaveProductFromDownloadFile (const CatalogProduct& product, bool isZip, const juce::String& fileName);
    /** The bytes that storing a finished download writes beside its partial file: the copy an
        engine's check reads (after unpacking its zip entry), what an archive unpacks to, or the
        copy of another file; folder becomes the existing folder on whose disk they go. */
    juce::int64 BytesToStore (const CatalogProduct& product, bool isZip, juce::File& folder) const;
    /** Writes, unzips or imports by kind, records the product and writes the cache file. False,
        with a log line, when the product left the catalog or anything failed; a failure keeps
        the installed revision. source names the downloaded file in the log when the data fails
        its check. */
    bool SaveProductFiles (const CatalogProduct& product, juce::InputStream& in, bool isZip, const juce::String& fileName,
                           const juce::File& source = {});

    /** Stores an image as "<id>.png" (PNG copied, JPEG re-encoded) once the bounded image
        decoder has read it; a GIF, unknown data or an image the decoder refuses is logged and
        leaves no file (an older one of that id is removed). A PNG larger than its pixels need
        (MaxImageBytes) is stored as its pixels alone, encoded again. Written through a temporary
        file into the picture cache, which keeps its bounds (SetMediaLimits). */
    bool SaveImage (const juce::String& imageId, juce::InputStream& in);
    bool SaveImage (const juce::String& imageId, const juce::MemoryBlock& data);
    /** Stores a sound as "<id>.mp3" in the sound cache, which keeps its bounds; true when the
        whole stream was written. */
    bool SaveSound (const juce::String& soundId, juce::InputStream& in);
    bool SaveSound (const juce::String& soundId, const juce::MemoryBlock& data);
    /** The most bytes a stored picture of that pixel size may take: its pixels unpacked as 8-bit
        RGBA rows with a filter byte each, what compressing may add, and room for the chunks
        around them. */
    static juce::int64 MaxImageBytes (int width, int height);
    /** The free-space margin and total bound of the picture and the sound cache. Any thread. */
    void SetMediaLimits (const MediaCache::Limits& pictures, const MediaCache::Limits& sounds);

    /** A cached image of the store, read through the bounded image decoder; when it is not
        cached (or does not load, and is then removed) the store client is asked to fetch it and
        the answer is false. */
    bool GetImage (const juce::String& imageId, juce::Image& image, bool checkOnly) const;

    /** Removes every product of that kind; nothing is written. */
    void ClearProductsOfType (const juce::String& kind);

    /** How many owned products need a download; with countAll off only installed ones count. */
    int CountProductsNeedingUpdate (bool countAll) const;
    /** Hands every owned product that needs a download to the store client: others first, then
        the engine products ascending by id (not while "LoadPluginLocally" is on). Asks for every
        owned product's placeholder image. Unless the user asked, the engine build remembered as
        "failedPluginBuild" is left out while an engine data file is in place: it would not bind. */
    void DownloadUpdates (bool ignoreVersion, bool askedByUser);
    /** Queues the product when it is in the catalog and force is set or it needs a download. */
    void DownloadProductIfNeeded (const juce::String& productId, bool force);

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
        The build the record names is remembered as "failedPluginBuild" in the settings. True when
        the backup is the engine data file again. */
    bool RestorePluginDataFileBackup();
    /** The new engine data was bound: the backup is no longer needed. */
    void DiscardPluginDataFileBackup();

    void DeletePluginDataFileUpdate();
    /** The engine data file could not be used: it is put aside (never deleted before a good one
        replaces it) and, with download set and "LoadPluginLocally" off, fetched again. */
    void RedownloadPluginDataFile (bool download);
    /** Where a data file that failed to load waits until a good one has replaced it. */
    juce::File GetPluginDataFileAside() const;
    /** Deletes the plug-in folder with its contents. */
    void DeleteAllPluginFiles();

private:
    bool WriteTo (const juce::File& file);
    /** The branches of SaveProductFiles; the lock is held. */
    bool SavePresetProduct (CatalogProduct& product, juce::InputStream& in);
    bool SaveEngineProduct (CatalogProduct& product, juce::InputStream& in, bool isZip, const juce::File& source);
    bool SaveOtherProduct (CatalogProduct& product, juce::InputStream& in, bool isZip, const juce::String& fileName);
    /** Stores the record at its index, or inserts it. The lock is held. */
    void StoreProduct (const CatalogProduct& product);
    /** Removes the server products a complete catalog run did not list; the lock is held. */
    void RemoveUnlistedProducts();
    /** After a complete library: queues the downloads the "UpdateMode" setting allows. */
    void StartDownloadsForUpdateMode();
    /** Takes the pages of one request from the store client and queues their merge; returns how
        many. */
    int MergeTakenPages (int mode);
    /** A slice of the merges waiting. A timer, not a posted message: between two slices the
        message loop goes back to the system's events, where a message posted from a message
        would be handled first on Linux. */
    void timerCallback() override;
    /** The messages of a merge that ended. */
    void AnnounceMerge (int mode, bool complete);
    /** The catalog run has ended, merged or failed: a library run's end that waited for it is
        announced. */
    void EndCatalogRun();
    /** The downloads a whole library calls for are chosen, and "full_user_catalog_received". */
    void AnnounceLibraryEnd();
    /** The product objects of a page: its "data" array's size, 1 for one object, -1 for none. */
    static int CountPageItems (const juce::var& page);
    /** Merges one product object of a page; false when it has no id. The lock is held. */
    bool MergePageItem (const juce::var& page, int item, int mode);
    /** What follows a page's last product: the arrivals joined, the completion flags and
        timestamp of a run's last page. The lock is held. */
    void FinishPage (const juce::var& page, int mode, bool lastPage, int count);
    static void LogPageWithoutProducts (const juce::var& page);
    /** ParseServerProduct's merge, a new product kept among the arrivals. The lock is held. */
    void MergeServerProduct (const juce::var& product, const juce::String& id, bool libraryMode);
    /** Joins the arrivals to the sorted records in one pass. The lock is held. */
    void FlushArriving();
    /** Keeps a new record among the arrivals, in place of one of an equal id. The lock is held. */
    void KeepArriving (CatalogProduct product);
    static void AddName (juce::StringArray& list, std::set<juce::String>& known, const juce::String& name);

    /** Pages taken, with how far their merge has come. Message thread only. */
    struct MergeJob
    {
        juce::Array<juce::var> pages;
        int mode = catalogPages;
        bool complete = false;
        int page = 0, item = 0, items = 0, count = 0;
    };
    std::deque<MergeJob> mergeJobs;
    /** Inserts at the sorted place, after records of an equal id; the lock is held. */
    void InsertSorted (const CatalogProduct& product);
    /** Binary search by id value; -1 when absent. The lock is held. */
    int IndexOf (const juce::String& productId) const;
    CatalogProduct GetProductOrDefault (const juce::String& productId) const;

    mutable juce::CriticalSection lock;
    // Each with a lock of its own, taken after this one where both are held. Reading a picture
    // removes one that no longer decodes.
    mutable MediaCache imageCache;
    MediaCache soundCache;
    juce::Array<CatalogProduct> products;   // ascending by id value
    juce::StringArray manufacturers, categories;
    std::set<juce::String> manufacturerNames, categoryNames;   // the lists' contents, to look names up
    /** Products new to the catalog from the page being merged, in arrival order, and where each
        id value's record is among them. */
    std::vector<CatalogProduct> arriving;
    std::unordered_map<juce::int64, size_t> arrivingIndex;
    juce::String catalogEmail, catalogUpdateDate, ratingsTimestamp;
    std::unordered_set<juce::int64> seenIds;   // id values listed by the catalog run under way

    bool initialised = false;
    bool catalogRead = false;
    bool writeOnExit = false;
    juce::File fileToWriteOnExit;           // where Init read from, whatever the folders are later
    bool libraryComplete = false, catalogComplete = false, storeViewComplete = false;
    bool updatesPending = false;
    /** Message thread: a catalog run has begun and not yet ended; a library run that ended
        meanwhile is announced at the catalog run's end. */
    bool catalogRunOpen = false, libraryEndAwaitsCatalog = false;

    JUCE_DECLARE_NON_COPYABLE (Catalog)
};
