/*
 * Keeps the product list in memory, sorted by id value, and moves it to and from a file in the
 * cache folder. Init creates the folders, installs or drops a waiting engine update and then reads
 * the file; the destructor writes it back if this object was the only user at start-up. Lookups
 * use binary search, so whatever changes the list must keep its order. One lock guards the list
 * and its flags, and methods that hold it call others that take it again. The engine data file has
 * an update and a backup beside it, which the install, restore and discard methods move or delete.
 */
#include "Catalog.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "CatalogFile.h"
#include "KxInternet.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"
#include "presets/PresetDBFiles.h"

juce::File Catalog::GetProductDataFolder (const juce::String& subFolder, bool machineLevel)
{
    const auto maker = GetMakerDataFolder (machineLevel, true);

    // An unknown base folder becomes an empty File. The folder and file getters pass that on, and
    // their users test for it instead of working with a relative path.
    if (maker.isEmpty())
        return {};

    return juce::File (maker).getChildFile (KxPrefs::GetInstance()->productFolderName).getChildFile (subFolder);
}

namespace
{
const juce::String bundlesCategory ("Bundles");
}

// Content goes straight into the temporary file's stream, so a large catalog is never built in
// memory first.
bool CatalogFile::ReplaceFileByWriting (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    // Refused before anything is written: no target, a folder in its place, or a parent folder
    // that cannot be made. A missing parent folder is created.
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    juce::int64 size = 0;

    {
        // The inner block closes the stream before the size is checked and the file renamed.
        // Position and status have to be taken inside it, while the stream still exists.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        written = out.openedOk() && write (out);
        out.flush();
        size = out.getPosition();
        written = written && out.getStatus().wasOk();
    }

    // JUCE's flush does not report a short write (a full disk, a file size limit): the size does.
    written = written && temporary.getFile().getSize() == size;
    // On failure the target keeps its old content, and the temporary file is deleted when its
    // object goes out of scope.
    return written && temporary.overwriteTargetFileWithTemporary();
}

Catalog::Catalog() = default;

Catalog::~Catalog()
{
    // Stopped first, so no timer callback runs during the write or on an object being taken apart.
    stopTimer();

    // Uses the path stored by Init, so it does not have to be worked out from the preferences at
    // this late point.
    if (writeOnExit)
        WriteTo (fileToWriteOnExit);
}

void Catalog::Init()
{
    {
        const juce::ScopedLock sl (lock);

        // Test and set happen under the lock, so one caller does the work. Others return at once,
        // perhaps before the catalog has been read; IsCatalogRead tells when it has. The lock is
        // released during the file work that follows.
        if (std::exchange (initialised, true))
            return;
    }

    // Nothing is created at the root of the file system when the data folder is unknown.
    for (const auto& folder : { GetImageFolder(), GetSoundFolder(), GetPluginFolder() })
        if (folder != juce::File() && ! folder.isDirectory())
            folder.createDirectory();

    // Handled before the catalog is read. An empty update passes the check as having no fault and
    // goes on to InstallPluginDataFileUpdate, which deletes it.
    if (const auto update = GetPluginDataFileUpdate(); update.existsAsFile())
    {
        // Downloaded code is checked before it takes the place of the engine that runs.
        if (const auto fault = CheckPluginDataFileUpdate(); fault != ProductDataFile::Fault::none)
        {
            juce::Logger::writeToLog (ProductDataFile::DescribeFault (fault, update.getFullPathName())
                                      + " The update is dropped; the installed engine stays.");
            update.deleteFile();
        }
        else
        {
            InstallPluginDataFileUpdate();
        }
    }

    const juce::ScopedLock sl (lock);
    // With more users already, the catalog is not this start-up's to write back.
    writeOnExit = KxInternet::GetUseCount() == 1;
    fileToWriteOnExit = GetCatalogFile (false);
    // Takes the lock a second time on the same thread, which JUCE's critical section allows.
    ReadCatalog();
}

//==============================================================================
bool Catalog::Write()
{
    return WriteTo (GetCatalogFile (false));
}

bool Catalog::WriteTo (const juce::File& file)
{
    // Held for the whole write, so the date, email and products in the file belong together; other
    // threads wait that long for the catalog.
    const juce::ScopedLock sl (lock);
    juce::Logger::writeToLog ("Catalog::Write() " + file.getFullPathName() + " - Enter ");

    if (file == juce::File())
        return false;

    if (! CatalogFile::ReplaceFileByWriting (file, [this] (juce::OutputStream& out)
                           { return CatalogFile::Write (out, catalogUpdateDate, catalogEmail, products); }))
    {
        juce::Logger::writeToLog ("Catalog::Write() could not write " + file.getFullPathName()
                                  + "; the file before stays");
        return false;
    }

    return true;
}

// Empties the catalog, reads the file, then takes over its records. A missing or unreadable file
// leaves the catalog empty but still counts as read. The result tells whether there are products,
// so it is false for a valid file that holds only a date or an email.
bool Catalog::ReadCatalog()
{
    const juce::ScopedLock sl (lock);
    Clear();

    const auto file = GetCatalogFile (false);
    juce::Logger::writeToLog ("Catalog::ReadCatalog() " + file.getFullPathName() + " - Enter ");

    // Filled by the lambda when ReadCheckedFile has moved a bad file out of the way; used
    // afterwards for the log text.
    juce::File aside;
    auto read = [&file, &aside]() -> CatalogFile::ReadResult
    {
        CatalogFile::ReadResult result;

        if (file == juce::File() || ! file.exists())
            return result;

        if (file.isDirectory())
        {
            result.error = "a folder is in its place";
            return result;
        }

        // One attempt to lift a read-only mark. If the file still cannot be written, it is skipped
        // without an error and the catalog stays empty.
        if (! file.hasWriteAccess())
            file.setReadOnly (false);

        if (! file.hasWriteAccess())
        {
            juce::Logger::writeToLog ("Catalog is read only...skipping.");
            return result;
        }

        juce::MemoryBlock bytes;
        // The callback parses the bytes into result and returns the parser's error to
        // ReadCheckedFile. The error that comes back replaces result.error below, so failures of
        // the reading itself are reported the same way as failures of the parsing.
        const auto checked = ReadCheckedFile (file, CatalogFile::maxFileBytes, bytes, [&result] (const juce::MemoryBlock& got)
        {
            result = CatalogFile::Read (got.getData(), got.getSize());
            return result.error;
        });

        result.error = checked.error;
        aside = checked.aside;
        return result;
    }();

    // A folder in the file's place was never given to ReadCheckedFile, so it is put aside here;
    // left there, it would make ReplaceFileByWriting refuse each later write.
    if (! read.IsValid())
    {
        // Kept for a look rather than deleted; the next write makes a good file.
        if (aside == juce::File() && file.isDirectory())
            aside = PutFileAside (file);

        juce::Logger::writeToLog ("Catalog::ReadCatalog() " + file.getFullPathName() + " cannot be read ("
                                  + read.error + "); " + (aside != juce::File() ? "kept as " + aside.getFileName()
                                                                                : juce::String ("left in place"))
                                  + "; the catalog starts empty");
    }
    else if (! read.contents.products.isEmpty() || read.contents.updateDate.isNotEmpty() || read.contents.email.isNotEmpty())
    {
        catalogUpdateDate = read.contents.updateDate;
        catalogEmail = read.contents.email;
        products.ensureStorageAllocated (read.contents.products.size());

        for (auto& product : read.contents.products)
        {
            // A file that was removed must be downloaded again.
            if (product.filePath.isNotEmpty()
                && ! (juce::File::isAbsolutePath (product.filePath) && juce::File (product.filePath).exists()))
                product.filePath.clear();

            // Names are collected before the record is moved into the list, since its strings
            // cannot be relied on after the move.
            if (product.manufacturer.isNotEmpty())
                AddName (manufacturers, manufacturerNames, product.manufacturer);

            // Local products and bundles add no category to the list, though the records
            // themselves are kept.
            if (! product.localProduct && product.category.isNotEmpty() && product.category != bundlesCategory)
                AddName (categories, categoryNames, product.category);

            products.add (std::move (product));
        }

        // The file is in catalog order; one written otherwise is sorted once, equal ids kept in order.
        std::stable_sort (products.begin(), products.end(), CatalogProduct::IdLess);

        // Sent only when the file held products, a date or an email, whereas the next message goes
        // out after every read, failed ones included.
        sendActionMessage ("catalog_ready");
    }

    sendActionMessage ("catalog_read_from_disk");
    categories.sortNatural();
    // Set even when the read failed: it means that reading has been tried, not that there is
    // content.
    catalogRead = true;
    juce::Logger::writeToLog ("Catalog::ReadCatalog() - Exit ");
    return ! products.isEmpty();
}

ProductDataFile::Fault Catalog::CheckPluginDataFileUpdate() const
{
    const auto update = GetPluginDataFileUpdate();

    // Nothing to check is not a fault; a missing or empty update is left to
    // InstallPluginDataFileUpdate.
    if (! update.existsAsFile() || update.getSize() == 0)
        return ProductDataFile::Fault::none;

    juce::MemoryBlock bytes;
    ProductDataFile dataFile;

    if (! ProductDataFile::LoadFile (update, bytes))
        return ProductDataFile::Fault::notATree;

    // Only the verdict leaves this method; the parsed data file is dropped. Init deletes the
    // update on any result other than none.
    return dataFile.Read (bytes.getData(), bytes.getSize(), GetTrustedEngineKeys());
}

// The update and the backup are named as siblings of this path, so all three lie in one folder and
// can take each other's place by a rename.
juce::String Catalog::GetPluginDataFile() const
{
    const auto pluginFolder = GetProductDataFolder ("Plugin", false);

    if (pluginFolder == juce::File())
        return {};

    return pluginFolder.getChildFile ("plugindatafile").getFullPathName();
}

juce::File Catalog::GetSettingsFolder()
{
    return GetProductDataFolder ("Settings", false);
}

juce::File Catalog::GetPluginFolder() const
{
    return GetProductDataFolder ("Plugin", false);
}

juce::File Catalog::GetCacheFolder (const juce::String& subFolder) const
{
    const auto cache = GetProductDataFolder ("Cache", false);
    // Without a subfolder name the cache folder itself is returned, which is what DeleteCache
    // removes.
    return subFolder.isEmpty() || cache == juce::File() ? cache : cache.getChildFile (subFolder);
}

juce::File Catalog::GetImageFolder() const { return GetCacheFolder ("Images"); }
juce::File Catalog::GetSoundFolder() const { return GetCacheFolder ("Sounds"); }

juce::File Catalog::GetCatalogFile (bool shared) const
{
    const auto cache = GetProductDataFolder ("Cache", shared);
    return cache == juce::File() ? cache : cache.getChildFile ("Catalog.db");
}

//==============================================================================
int Catalog::IndexOf (const juce::String& productId) const
{
    // Ids are compared by their value, the same key the list is sorted by. With 10, 20, 30 a
    // search for 25 looks at 20, then 30, and ends with low and high both 2, giving -1. Among
    // equal ids the hit may be any of them. The caller must hold the lock.
    const auto value = CatalogProduct::IdValue (productId);
    int low = 0, high = products.size();

    while (low < high)
    {
        const int middle = (low + high) / 2;
        const auto middleValue = products.getReference (middle).IdValue();

        if (middleValue == value)
            return middle;

        if (middleValue < value)
            low = middle + 1;
        else
            high = middle;
    }

    return -1;
}

void Catalog::InsertSorted (const CatalogProduct& product)
{
    // While a page is being merged, a new record joins its arrivals.
    if (! arriving.empty())
    {
        // Inserting into products now would shift positions in the middle of the merge, so the
        // record is handed over instead.
        KeepArriving (product);
        return;
    }

    const auto value = product.IdValue();
    int low = 0, high = products.size();

    // After every record of an equal id: the first with a larger one.
    while (low < high)
    {
        const int middle = (low + high) / 2;

        // Equal values move low on, so the new record lands behind its equals: adding 20 to 10,
        // 20, 20, 30 checks index 2, then 3, and inserts at 3.
        if (products.getReference (middle).IdValue() <= value)
            low = middle + 1;
        else
            high = middle;
    }

    products.insert (low, product);
}

// On a miss the result is -1 and only the id in the output is set, with its other fields left as
// they came in. The output is a copy; the index holds only until another thread changes the list.
int Catalog::GetProduct (const juce::String& productId, CatalogProduct& out) const
{
    const juce::ScopedLock sl (lock);
    out.productID = productId;
    const int index = IndexOf (productId);

    if (index >= 0)
        out = products.getReference (index);

    return index;
}

void Catalog::SetProduct (const CatalogProduct& product)
{
    const juce::ScopedLock sl (lock);

    // A known id is replaced in place, which keeps the order because the id value is the same.
    // IndexOf searches products only, not records still waiting in arriving.
    if (const int index = IndexOf (product.productID); index >= 0)
        products.set (index, product);
    else
        InsertSorted (product);
}

int Catalog::GetProducts (juce::Array<CatalogProduct>& out, const ProductFilter* filter) const
{
    const juce::ScopedLock sl (lock);
    // Drops earlier results but keeps the storage for the next fill. The filter's Matches runs
    // under the lock, so it should be quick. Without a filter the whole list is copied.
    out.clearQuick();

    for (const auto& product : products)
        if (filter == nullptr || filter->Matches (product))
            out.add (product);

    return out.size();
}

int Catalog::GetNumProducts() const
{
    const juce::ScopedLock sl (lock);
    return products.size();
}

CatalogProduct Catalog::GetProductOrDefault (const juce::String& productId) const
{
    // A miss returns a default record that carries the requested id, so callers such as
    // GetPluginProduct always get an object and must look at its fields to tell.
    CatalogProduct product;
    GetProduct (productId, product);
    return product;
}

CatalogProduct Catalog::GetPluginProduct() const
{
    return GetProductOrDefault (KxPrefs::GetInstance()->pluginProductId);
}

CatalogProduct Catalog::GetInstallerProduct() const
{
    return GetProductOrDefault (KxPrefs::GetInstance()->winInstallerProductId);
}

CatalogProduct Catalog::GetStoreProduct() const
{
    return GetProductOrDefault (KxPrefs::GetInstance()->storeProductId);
}

void Catalog::Clear()
{
    const juce::ScopedLock sl (lock);
    juce::Logger::writeToLog ("Catalog::Clear()");
    catalogUpdateDate.clear();
    products.clear();
    // Emptied together with its index, since entries left in one would refer to records gone from
    // the other. The ratings timestamp, the completion flags and catalogRead are not touched here.
    arriving.clear();
    arrivingIndex.clear();
    manufacturers.clear();
    categories.clear();
    manufacturerNames.clear();
    categoryNames.clear();
    catalogEmail.clear();
}

juce::StringArray Catalog::GetManufacturers() const
{
    const juce::ScopedLock sl (lock);
    return manufacturers;
}

juce::StringArray Catalog::GetCategories() const
{
    const juce::ScopedLock sl (lock);
    return categories;
}

juce::String Catalog::GetCatalogUpdateDate() const
{
    const juce::ScopedLock sl (lock);
    return catalogUpdateDate;
}

void Catalog::SetCatalogUpdateDate (const juce::String& date)
{
    const juce::ScopedLock sl (lock);
    catalogUpdateDate = date;
}

juce::String Catalog::GetCatalogEmail() const
{
    const juce::ScopedLock sl (lock);
    return catalogEmail;
}

void Catalog::SetCatalogEmail (const juce::String& email)
{
    const juce::ScopedLock sl (lock);
    catalogEmail = email;
}

juce::String Catalog::GetRatingsTimestamp() const
{
    const juce::ScopedLock sl (lock);
    return ratingsTimestamp;
}

void Catalog::SetRatingsTimestamp (const juce::String& timestamp)
{
    const juce::ScopedLock sl (lock);
    ratingsTimestamp = timestamp;
}

bool Catalog::IsCatalogRead() const
{
    const juce::ScopedLock sl (lock);
    return catalogRead;
}

bool Catalog::WillWriteOnExit() const
{
    const juce::ScopedLock sl (lock);
    return writeOnExit;
}

bool Catalog::IsComplete (Completion which) const
{
    const juce::ScopedLock sl (lock);
    // Any value other than library and catalog means the store view; SetComplete picks its flag in
    // the same way.
    return which == Completion::library ? libraryComplete : which == Completion::catalog ? catalogComplete : storeViewComplete;
}

void Catalog::SetComplete (Completion which, bool complete)
{
    // The conditional below names the member itself, not a copy, so the assignment changes the
    // flag it selects.
    const juce::ScopedLock sl (lock);
    (which == Completion::library ? libraryComplete : which == Completion::catalog ? catalogComplete : storeViewComplete) = complete;
}

void Catalog::SetUpdatesPending()
{
    const juce::ScopedLock sl (lock);
    updatesPending = true;
}

bool Catalog::TakeUpdatesPending()
{
    const juce::ScopedLock sl (lock);
    // Reads and clears in one step under the lock, so one caller gets true however many times the
    // flag was set since the last call.
    return std::exchange (updatesPending, false);
}

//==============================================================================
juce::File Catalog::GetPluginDataFileUpdate() const
{
    const auto current = GetPluginDataFile();
    return current.isEmpty() ? juce::File() : juce::File (current).getSiblingFile ("plugindatafile_update");
}

juce::File Catalog::GetPluginDataFileBackup() const
{
    const auto current = GetPluginDataFile();
    return current.isEmpty() ? juce::File() : juce::File (current).getSiblingFile ("plugindatafile_backup");
}

// Copies the running data file to the backup, then renames the update over it. Each failure leaves
// the running file as the one in use and removes the backup, so a later restore finds none. The
// content is not checked here; Init does that beforehand.
Catalog::UpdateInstall Catalog::InstallPluginDataFileUpdate()
{
    const auto update = GetPluginDataFileUpdate();

    if (update == juce::File() || ! update.existsAsFile())
        return UpdateInstall::noUpdate;

    juce::Logger::writeToLog ("Update found - initiating plugin replacement.");

    if (update.getSize() == 0)
    {
        juce::Logger::writeToLog ("Found update file of 0 kb.  Deleting and aborting the update.");
        update.deleteFile();
        return UpdateInstall::emptyDropped;
    }

    const juce::File current (GetPluginDataFile());
    const auto backup = GetPluginDataFileBackup();
    // A backup from an earlier update must go, or a restore could bring back a build older than
    // the one being replaced.
    backup.deleteFile();

    // The running build stays on disk until the new one has been bound; the update takes its
    // place by one rename, so no moment passes without an engine data file. A copy cut short
    // (a full disk) reports success, yet could never bring the running build back.
    if (current.existsAsFile() && (! current.copyFileTo (backup) || backup.getSize() != current.getSize()))
    {
        juce::Logger::writeToLog ("Attempted to copy the update file and failed. Aborting the update.");
        backup.deleteFile();
        return UpdateInstall::moveFailed;
    }

    // On a first install there is no current file and therefore no backup, and
    // RestorePluginDataFileBackup would then return false.
    if (! update.replaceFileIn (current))
    {
        juce::Logger::writeToLog ("Attempted to copy the update file and failed. Aborting the update.");
        backup.deleteFile();
        return UpdateInstall::moveFailed;
    }

    juce::Logger::writeToLog ("Updated plugin successfully replaced!");
    return UpdateInstall::installed;
}

bool Catalog::RestorePluginDataFileBackup()
{
    const auto backup = GetPluginDataFileBackup();

    // True only between a successful install over an existing file and the discard or restore that
    // ends it.
    if (backup == juce::File() || ! backup.existsAsFile())
        return false;

    // The download recorded the build it installed; remembered, it is not fetched again by
    // itself at every catalog that offers it.
    if (const auto failed = GetPluginProduct().revisionNumber; failed > 0)
        if (auto* prefs = KxPrefs::GetInstanceIfExists())
            prefs->RememberFailedPluginBuild (failed);

    const juce::File current (GetPluginDataFile());

    // The backup is moved, not copied, so a second call finds none and returns false. The failed
    // build has been remembered before this point, even if the move fails.
    if (! backup.replaceFileIn (current))
    {
        juce::Logger::writeToLog ("Could not put the previous plugin back in place: " + backup.getFullPathName());
        return false;
    }

    juce::Logger::writeToLog ("The update could not be used; the previous plugin was put back in place.");
    return true;
}

void Catalog::DiscardPluginDataFileBackup()
{
    // To be called once the new engine is known to work: after this there is nothing to go back
    // to.
    GetPluginDataFileBackup().deleteFile();
}

bool Catalog::DeleteCache()
{
    const juce::ScopedLock sl (lock);
    // Reset before the files go, because the deleted data no longer backs what these flags report.
    libraryComplete = catalogComplete = storeViewComplete = false;
    juce::Logger::writeToLog ("Catalog::DeleteCache()");
    bool deleted = true;

    if (const auto cache = GetCacheFolder(); cache != juce::File() && cache.exists() && ! cache.deleteRecursively())
    {
        juce::Logger::writeToLog ("Could not delete everything in the cache folder " + cache.getFullPathName());
        deleted = false;
    }

    // Both caches drop what they know of the files just deleted, so they do not answer for files
    // that are gone.
    imageCache.Forget();
    soundCache.Forget();
    // The products stay in memory. With an empty date, the file written next holds the list but no
    // update time.
    catalogUpdateDate.clear();
    ratingsTimestamp.clear();
    // Write comes first in the expression, so it runs even when the deletion was incomplete. It
    // also creates the cache folder again for the new catalog file.
    return Write() && deleted;
}
