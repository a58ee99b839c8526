#pragma once

#include <juce_graphics/juce_graphics.h>
#include "core/ProductDataFile.h"

/** The store's record of one product. */
struct CatalogProduct
{
    juce::String productID;
    juce::String releaseVersion;        // "major.minor.patch" of an installer; empty when unknown
    juce::String downloadAddress;       // where the installer is downloaded; empty when none
    juce::String storePage;             // the product's page at the store
    int buildNumber = 0;                // build of the product data
    int revisionNumber = 0;             // build installed
    int revisionNumberOnServer = 0;     // the server's current build
    int compatibleBuild = 0;            // newest build this host can use
    juce::String fileName;              // the installed file in the Plugin folder; empty when none
};

/** The product catalog of the online client: the product records and where the product files
    live. The records are kept under the catalog's lock; every operation may be called from any
    thread unless it says otherwise. */
class Catalog
{
public:
    /** Start-up: makes sure the product folders exist, then installs a waiting engine data update
        that passes its check (see InstallPluginDataFileUpdate); one that fails it is deleted. */
    void Init();

    /** The product's data folder under the maker's folder, with a sub-folder; user or machine level. */
    static juce::File GetProductDataFolder (const juce::String& subFolder, bool machineLevel);

    /** Full path of this product's data file; empty when the product folder is unknown. */
    juce::String GetPluginDataFile() const;
    /** The product's cache folder, or a sub-folder of it. */
    juce::File GetCacheFolder (const juce::String& subFolder = {}) const;

    /** Replaces the record with the same product id, or inserts it in product-id order. */
    void SetProduct (const CatalogProduct& product);
    /** A copy of the record, or an empty record (empty id, builds 0) when the catalog lacks it. */
    CatalogProduct GetProduct (const juce::String& productId) const;
    /** The records of the instrument's engine data, of the application installer and of the store
        listing, by the product ids of the settings. */
    CatalogProduct GetPluginProduct() const;
    CatalogProduct GetInstallerProduct() const;
    CatalogProduct GetStoreProduct() const;

    /** How many products need a download: products installed as a file whose server build is newer
        than the installed one and usable by this host. With countAll off only products whose file is installed count. */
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
    mutable juce::CriticalSection lock;
    juce::Array<CatalogProduct> products;   // sorted by product id
    juce::StringArray queuedDownloads;
};
