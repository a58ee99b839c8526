// The catalog's product files: download folders and partial files, storing finished downloads by
// kind, images and sounds, the engine data file's download and update, and which owned products
// need a download.
#include "Catalog.h"

#include <algorithm>
#include <cstring>

#include <juce_cryptography/juce_cryptography.h>

#include "CatalogFile.h"
#include "KxInternet.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"
#include "gui/ImageDecoder.h"
#include "presets/PresetArchive.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"

namespace
{
constexpr int fileBufferBytes = 16384;
/** Images and sounds are read whole into memory: no more than this. */
constexpr juce::int64 maxMediaBytes = 20 * 1024 * 1024;

/** Products unpack to more than preset packs; an entry as large as a data file may be. */
PresetArchiveLimits ProductArchiveLimits()
{
    PresetArchiveLimits limits;
    limits.maxEntryBytes = ProductDataFile::maxFileBytes;
    return limits;
}

/** Writes the whole stream to the file; true when every byte of a stream of known length (or
    at least one of one of unknown length) reached the disk. */
bool WriteWholeStream (juce::InputStream& in, const juce::File& file)
{
    // The output stream lives in an inner scope so that it is closed before the file's size is
    // asked for.
    juce::int64 written = 0, size = 0;

    {
        juce::FileOutputStream out (file, fileBufferBytes);

        // JUCE opens an existing file with the position at its end. Without going back to 0 and
        // truncating, the new bytes would follow the old ones.
        if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk())
            return false;

        written = out.writeFromInputStream (in, -1);
        out.flush();
        size = out.getPosition();

        if (! out.getStatus().wasOk())
            return false;
    }

    const auto total = in.getTotalLength();
    // A short write (full disk, file size limit) shows only in the file's size.
    return file.getSize() == size && written == size && (total >= 0 ? written == total : written > 0);
}

/** Reads the whole stream into memory, up to limit bytes; false when it was longer. */
bool ReadWhole (juce::InputStream& in, juce::int64 limit, juce::MemoryBlock& out)
{
    // A known length above the limit is refused before a byte is read. An unknown length is
    // negative, passes here and is bounded by the read itself.
    const auto total = in.getTotalLength();

    if (total > limit)
        return false;

    juce::MemoryOutputStream block (out, false);
    // One byte more than the limit is asked for, so a stream of exactly limit bytes (read ==
    // limit) can be told from a longer one (read == limit + 1). A stream that ends early still
    // returns true; a caller that cares must compare the sizes, as SaveSound does.
    const auto read = block.writeFromInputStream (in, limit + 1);
    block.flush();
    return read <= limit;
}

// Returns false so that a failing function can log its reason and leave in one statement.
bool LogAndFail (const juce::String& line)
{
    juce::Logger::writeToLog (line);
    return false;
}

/** A cached store image, read only through the bounded decoder. The cache folder holds server
    bytes: a file the decoder refuses is removed, so its fault is met (and logged) once, not at
    every start. */
juce::Image LoadCachedImage (const juce::File& file, MediaCache& cache)
{
    // The bytes are read and the file closed in the inner scope, before the removal at the end. A
    // file that cannot be opened gives a null image and is left in place; only one that is too
    // large or fails to decode is removed.
    juce::MemoryBlock data;
    juce::String refusal;

    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        if (! ReadWhole (in, maxMediaBytes, data))
            refusal = "larger than " + juce::String (maxMediaBytes) + " bytes";
    }

    if (refusal.isEmpty())
    {
        // Keyed by the content: a file stored again is never answered by its older picture.
        const auto digest = juce::MD5 (data).getRawChecksumData();
        // The first eight of the digest's sixteen bytes serve as the image cache's key. The file
        // is read on each call, and a hit saves the decoding.
        juce::int64 key = 0;
        std::memcpy (&key, digest.getData(), sizeof (key));

        if (auto cached = juce::ImageCache::getFromHashCode (key); cached.isValid())
            return cached;

        auto decoded = ImageDecoder::Decode (data.getData(), data.getSize());

        if (decoded.image.isValid())
        {
            juce::ImageCache::addImageToCache (decoded.image, key);
            return decoded.image;
        }

        refusal = decoded.error;
    }

    cache.Remove (file.getParentDirectory(), file.getFileName());
    LogAndFail ("Catalog::GetImage: the cached image " + file.getFileName() + " is refused (" + refusal + "); removed");
    return {};
}
}

//==============================================================================
juce::String Catalog::SafeProductFileName (const juce::String& name, const juce::File& folder)
{
    // Only the part after the last slash of either kind counts: "a/b\c.zip" gives "c.zip". A name
    // without a slash is taken whole.
    const auto last = name.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false).trim();
    const auto legal = juce::File::createLegalFileName (last);

    // The parent comparison demands that the name resolves to a direct child of the folder; ".."
    // would resolve to the folder's parent and fail it. An empty result tells the caller to choose
    // a name of its own.
    if (! IsPlainName (legal) || folder.getChildFile (legal).getParentDirectory() != folder)
        return {};

    return legal;
}

bool Catalog::IsValidProductId (const juce::String& id)
{
    // Eighteen digits stay below the largest 64-bit integer (about 9.2 * 10^18), so IdValue cannot
    // overflow for an id that passes. Digits alone also hold no separator or dot, which lets the
    // id serve as a folder name.
    return id.isNotEmpty() && id.length() <= 18 && id.containsOnly ("0123456789");
}

bool Catalog::IsValidMediaId (const juce::String& id)
{
    // Dots and slashes are not in the set, so an id with ".png" or ".mp3" added remains a single
    // file name inside its media folder.
    return id.isNotEmpty() && id.length() <= 64
        && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
}

juce::File Catalog::GetProductDownloadFolder (const juce::String& productId) const
{
    const auto downloads = GetCacheFolder ("Downloads");

    // An empty File stands for "no place to download to". The callers that build on this path test
    // for it before touching the disk.
    if (downloads == juce::File() || ! IsValidProductId (productId))
        return {};

    return downloads.getChildFile (productId);
}

juce::File Catalog::GetUnfinishedDownloadFile (const CatalogProduct& product, bool createFolder) const
{
    const auto folder = GetProductDownloadFolder (product.productID);

    if (folder == juce::File())
        return {};

    // The result of creating the folder is not looked at here; a failure shows when the caller
    // opens the partial file.
    if (createFolder && ! folder.isDirectory())
        folder.createDirectory();

    // The build is part of the name: product 1234 at build 57 uses "1234-57.unfinished". Bytes of
    // build 57 are therefore never appended to a partial file of build 58.
    return folder.getChildFile (product.productID + "-" + juce::String (product.compatibleBuild) + ".unfinished");
}

bool Catalog::AppendToUnfinishedDownloadFile (const CatalogProduct& product, juce::InputStream& in, juce::int64 byteCount)
{
    const auto file = GetUnfinishedDownloadFile (product, true);

    if (file == juce::File() || file.isDirectory())
        return false;

    // An existing file is opened at its end, which is what makes successive calls append. This is
    // the opposite of WriteWholeStream, which goes back to 0 and truncates.
    juce::FileOutputStream out (file, fileBufferBytes);

    if (! out.openedOk())
        return false;

    // The position before writing is the size so far. If it is 10000 and byteCount is 4096, the
    // file must measure 14096 afterwards. On a false result some bytes of the chunk may already be
    // in the file.
    const auto before = out.getPosition();
    const auto written = out.writeFromInputStream (in, byteCount);
    out.flush();
    return written == byteCount && out.getStatus().wasOk() && file.getSize() == before + byteCount;
}

bool Catalog::AppendToUnfinishedDownloadFile (const CatalogProduct& product, const void* data, size_t size)
{
    // The stream reads the caller's memory without copying it (false), which is enough because the
    // append finishes before this returns.
    juce::MemoryInputStream in (data, size, false);
    return AppendToUnfinishedDownloadFile (product, in, (juce::int64) size);
}

bool Catalog::DeleteProductUnfinishedDownloadFile (const CatalogProduct& product)
{
    const auto file = GetUnfinishedDownloadFile (product, false);

    // Nothing to delete counts as success. This is also the normal case after SaveOtherProduct,
    // which has already moved the partial file away with the old folder and deleted it.
    if (file == juce::File() || ! file.existsAsFile())
        return true;

    if (! file.deleteFile())
        return false;

    juce::Logger::writeToLog ("Catalog::DeleteProductUnfinishedDownloadFile() -> Deleted unfinished download file for " + product.name);
    const auto folder = file.getParentDirectory();

    // The product's folder goes too once no file lies directly in it. It can also hold the
    // installed product, so it must not be removed unconditionally.
    if (folder.getNumberOfChildFiles (juce::File::findFiles, "*") == 0)
        folder.deleteRecursively();

    return true;
}

//==============================================================================
bool Catalog::NeedsToDownload (const CatalogProduct& product, bool ignoreVersion, bool log) const
{
    // Other kinds, and products without a build for this program, never need a download, whatever
    // the other arguments say.
    if (! product.IsModuleOrPreset() || product.compatibleBuild <= 0)
        return false;

    // Any difference counts, not just a newer build: installed 57 with 55 on offer is a download
    // as much as installed 55 with 57. With ignoreVersion set, only the presence of the file
    // decides.
    if (! ignoreVersion && product.compatibleBuild != product.revisionNumber)
    {
        if (log)
            juce::Logger::writeToLog ("Catalog::NeedsToDownload() -> " + product.name
                                      + " needs to download for version reasons. Compat version on server = "
                                      + juce::String (product.compatibleBuild) + " cur revision = "
                                      + juce::String (product.revisionNumber) + " latest server version = "
                                      + juce::String (product.revisionNumberOnServer));
        return true;
    }

    // The path is tested for being absolute first, because juce::File expects an absolute path.
    // exists() accepts a folder as well, which preset packs need since their filePath names one.
    if (product.filePath.isNotEmpty() && juce::File::isAbsolutePath (product.filePath) && juce::File (product.filePath).exists())
        return false;

    if (log)
        juce::Logger::writeToLog ("Catalog::NeedsToDownload() -> " + product.name + " as file does not exist!");

    return true;
}

//==============================================================================
bool Catalog::SaveProductFromDownloadFile (const CatalogProduct& product, bool isZip, const juce::String& fileName)
{
    const auto file = GetUnfinishedDownloadFile (product, true);

    // These early failures, and a file that cannot be opened, leave the partial file alone. Once
    // SaveProductFiles has run, it is deleted whatever the result.
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() == 0)
        return LogAndFail ("Catalog::SaveProductFromDownloadFile: Does not exist or is 0 KB " + file.getFullPathName());

    bool saved = false;

    {
        // This scope closes the input before the partial file is deleted below.
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return LogAndFail ("Catalog::SaveProductFromDownloadFile: Could not open file " + file.getFullPathName());

        saved = SaveProductFiles (product, in, isZip, fileName, file);
    }

    // Stored or refused, the partial file has done its work: every download starts afresh.
    if (! DeleteProductUnfinishedDownloadFile (product))
        juce::Logger::writeToLog ("Could not delete the download file " + file.getFullPathName());

    return saved;
}

// Returns how many bytes storing the finished download will write, and sets folder to an existing
// folder at or above the destination. The archive is opened only to read its directory; nothing is
// unpacked.
juce::int64 Catalog::BytesToStore (const CatalogProduct& product, bool isZip, juce::File& folder) const
{
    const auto file = GetUnfinishedDownloadFile (product, false);
    const bool presets = product.productType == "presets";
    folder = presets ? GetFactoryPresetFolder() : file.getParentDirectory();

    // The destination may not have been created yet, so this climbs to the nearest ancestor that
    // exists. It ends at the root, which is its own parent.
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    if (! file.existsAsFile())
        return 0;

    // A plain file is copied once at its own size. Presets are treated as an archive even without
    // isZip, as SavePresetProduct reads them that way.
    if (! isZip && ! presets)
        return file.getSize();

    juce::ZipFile zip (file);
    // Sizes come from the entries' headers, and a negative one counts as 0. A preset pack with
    // entries of 3 MB and 5 MB gives 8 MB; an engine with one entry of 40 MB gives 80 MB.
    juce::int64 unpacked = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
        unpacked += juce::jmax ((juce::int64) 0, zip.getEntry (i)->uncompressedSize);

    // An engine's entry is unpacked first, then copied for its check.
    return product.productType == "plugins" ? 2 * unpacked : unpacked;
}

void Catalog::StoreProduct (const CatalogProduct& product)
{
    // Replaces the record with the same id or inserts a new one at its sorted place. It takes no
    // lock itself: the functions here that call it run under the one held by SaveProductFiles.
    if (const int index = IndexOf (product.productID); index >= 0)
        products.set (index, product);
    else
        InsertSorted (product);
}

bool Catalog::SaveProductFiles (const CatalogProduct& given, juce::InputStream& in, bool isZip, const juce::String& fileName,
                                 const juce::File& source)
{
    // Held for the whole installation, unpacking included, so other users of this lock wait until
    // the files and the record agree again.
    const juce::ScopedLock sl (lock);

    // The product was copied when its download began and may have left the catalog since. The id
    // check also protects the folder names the functions below build from it.
    if (IndexOf (given.productID) < 0 || ! IsValidProductId (given.productID))
        return LogAndFail ("Catalog::SaveProductFiles: product " + given.productID + " (" + given.name
                           + ") is not in the catalog; the download is not saved");

    // The functions below change this copy and hand it to StoreProduct only after the files are in
    // place. After a failure the catalog still holds the old record.
    auto product = given;
    bool result = false;

    if (product.productType == "presets")
        result = SavePresetProduct (product, in);
    else if (product.productType == "plugins")
        result = SaveEngineProduct (product, in, isZip, source);
    else
        result = SaveOtherProduct (product, in, isZip, fileName);

    Write();
    return result;
}

bool Catalog::SavePresetProduct (CatalogProduct& product, juce::InputStream& in)
{
    auto* presets = PresetDB::GetInstanceIfExists();

    if (presets == nullptr)
        return LogAndFail ("Catalog::SaveProductFiles: no preset database to import " + product.name + " into");

    // The archive borrows the stream (false); SaveProductFromDownloadFile or another caller still
    // owns it.
    juce::ZipFile zip (&in, false);

    // The import keeps the installed pack when the new one cannot be unpacked whole.
    if (! presets->ImportCollection (zip, product.name, true))
        return false;

    // The path is derived from the product name again rather than returned by the import, so both
    // must arrive at the same folder name.
    product.filePath = GetFactoryPresetFolder().getChildFile (juce::File::createLegalFileName (product.name)).getFullPathName();
    // Recording the server's build as the installed one is what makes NeedsToDownload stop asking
    // for this product.
    product.revisionNumber = product.compatibleBuild;
    StoreProduct (product);
    return true;
}

bool Catalog::SaveOtherProduct (CatalogProduct& product, juce::InputStream& in, bool isZip, const juce::String& fileName)
{
    const auto folder = GetProductDownloadFolder (product.productID);
    const auto downloads = folder.getParentDirectory();

    // Built beside the installed files, which stay until the new ones are complete.
    const auto staging = downloads.getChildFile ("." + product.productID + ".incoming");
    // Clears what an interrupted run may have left. For product 1234 the names are
    // ".1234.incoming" and ".1234.replaced", both beside "1234", so the swap below is a matter of
    // renaming within one parent folder.
    staging.deleteRecursively();

    if (! staging.createDirectory())
        return LogAndFail ("Failed to write product to : " + folder.getFullPathName());

    // Where the product will be found after the swap: the folder itself for an archive, one file
    // in it otherwise. Until then it serves only as a name.
    juce::File target;

    if (isZip)
    {
        juce::ZipFile zip (&in, false);
        PresetArchive archive (zip, ProductArchiveLimits());
        const auto refusal = archive.GetRefusal();

        // A refused archive is never extracted, and a partly extracted one is thrown away with the
        // staging folder.
        if (refusal.isNotEmpty() || ! archive.ExtractEverything (staging).Succeeded())
        {
            staging.deleteRecursively();
            return LogAndFail ("Failed to unzip product to : " + folder.getFullPathName()
                               + (refusal.isNotEmpty() ? " (" + refusal + ")" : juce::String()));
        }

        target = folder;
    }
    else
    {
        // The name comes from the caller and may be empty or unusable. The product id then takes
        // its place, and only a name that was given but refused is logged.
        auto name = SafeProductFileName (fileName, folder);

        if (name.isEmpty())
        {
            if (fileName.isNotEmpty())
                juce::Logger::writeToLog ("Catalog::SaveProductFiles: the file name \"" + fileName
                                          + "\" is not used; the product id names the file");
            name = product.productID;
        }

        target = folder.getChildFile (name);

        // Written under the staging folder, although target already names the final path.
        if (! WriteWholeStream (in, staging.getChildFile (name)))
        {
            staging.deleteRecursively();
            return LogAndFail ("Failed to write product to : " + target.getFullPathName());
        }
    }

    // The old folder (with the partial file being read, which stays readable) goes aside, the new
    // one takes its place, and only then is the old one deleted.
    const auto replaced = downloads.getChildFile ("." + product.productID + ".replaced");
    // A leftover from an earlier run would stand in the way of the move below.
    replaced.deleteRecursively();

    // The order of evaluation matters. With no old folder the first move is skipped; if the old
    // folder cannot be moved, the staging folder is not moved at all, so old and new files never
    // mix.
    if ((folder.exists() && ! folder.moveFileTo (replaced)) || ! staging.moveFileTo (folder))
    {
        // Puts the old folder back when it had been moved aside but the new one could not take its
        // place. If the first move failed, the old folder is still there and nothing is undone.
        if (! folder.exists() && replaced.exists())
            replaced.moveFileTo (folder);

        staging.deleteRecursively();
        return LogAndFail ("Failed to write product to : " + target.getFullPathName());
    }

    replaced.deleteRecursively();
    juce::Logger::writeToLog ("Wrote product file to " + target.getFullPathName());
    product.filePath = target.getFullPathName();
    product.revisionNumber = product.compatibleBuild;
    StoreProduct (product);

    // Sent after the record is stored, so whoever reacts to the message can find the installer's
    // path in the catalog.
    if (product.productType == "software")
        sendActionMessage ("installer_downloaded");

    return true;
}

bool Catalog::SaveEngineProduct (CatalogProduct& product, juce::InputStream& in, bool isZip, const juce::File& source)
{
    const juce::File current (GetPluginDataFile());

    // Without a data folder there is no target, and the sibling names derived below would have no
    // parent.
    if (current == juce::File())
        return LogAndFail ("Failed to write module: the product's data folder is unknown");

    // An update needs both a recorded build and a live file. It is then stored beside the live
    // file to be installed later; otherwise, as on a first download or after
    // RedownloadPluginDataFile, the target is the live file itself.
    const bool isUpdate = GetPluginProduct().revisionNumber != 0 && current.existsAsFile();
    const auto target = isUpdate ? GetPluginDataFileUpdate() : current;
    // Never written in place: the data becomes live only by a rename after its check.
    const auto temporary = target.getSiblingFile (target.getFileName() + ".tmp");
    target.getParentDirectory().createDirectory();
    bool written = false;

    if (isZip)
    {
        juce::ZipFile zip (&in, false);

        // Exactly one entry is demanded because entry 0 is taken as the data file below without
        // looking for a name.
        if (zip.getNumEntries() != 1)
            return LogAndFail ("Bad zip file for product " + product.name);

        // All engine archives share this folder, and it is emptied before use. The lock held by
        // SaveProductFiles keeps two installations from using it together.
        const auto unzipFolder = GetCacheFolder ("Plugins");
        unzipFolder.deleteRecursively();
        PresetArchive archive (zip, ProductArchiveLimits());

        if (! unzipFolder.createDirectory() || archive.GetRefusal().isNotEmpty()
            || ! archive.ExtractEverything (unzipFolder).Succeeded())
        {
            unzipFolder.deleteRecursively();
            return LogAndFail ("Failed to unzip module to : " + target.getFullPathName());
        }

        // The checked extraction wrote the entry at its own (safe) path.
        const auto unpacked = unzipFolder.getChildFile (zip.getEntry (0)->filename.replaceCharacter ('\\', '/'));
        juce::FileInputStream entry (unpacked);
        // Evaluated left to right: the path must lie inside the unzip folder and the entry must
        // open before anything is copied to the temporary file.
        written = unpacked.isAChildOf (unzipFolder) && entry.openedOk() && WriteWholeStream (entry, temporary);
        unzipFolder.deleteRecursively();
    }
    else
    {
        written = WriteWholeStream (in, temporary);
    }

    // Both ways of writing meet here. A short or failed copy is removed, and the target has not
    // been touched yet.
    if (! written)
    {
        temporary.deleteFile();
        return LogAndFail ("Failed to write module to : " + target.getFullPathName());
    }

    // The same check the loader makes: downloaded code never becomes live unchecked.
    juce::MemoryBlock bytes;
    // The temporary file is read back from disk, so the check covers the bytes that were really
    // stored. If it cannot be loaded, Read is not called and the fault stays notATree.
    ProductDataFile dataFile;
    const auto fault = ProductDataFile::LoadFile (temporary, bytes)
                           ? dataFile.Read (bytes.getData(), bytes.getSize(), GetTrustedEngineKeys())
                           : ProductDataFile::Fault::notATree;

    if (fault != ProductDataFile::Fault::none)
    {
        temporary.deleteFile();
        // Named by the download that failed: the live data file is not touched.
        const auto failed = (source != juce::File() ? source : temporary).getFullPathName();
        // The message names the partial download when there is one, since that is the file the
        // fault belongs to. Not each description contains the path, so it is added where it is
        // absent.
        auto line = ProductDataFile::DescribeFault (fault, failed);

        if (! line.contains (failed))
            line << " (" << failed << ")";

        return LogAndFail (line + " The downloaded module is not installed.");
    }

    // Replaces the target in one step after the check. If that fails, only the temporary file is
    // removed.
    if (! temporary.replaceFileIn (target))
    {
        temporary.deleteFile();
        return LogAndFail ("Failed to write module to : " + target.getFullPathName());
    }

    // A data file that failed to load waited aside until this good one replaced it.
    if (! isUpdate)
        GetPluginDataFileAside().deleteFile();

    // The record names the live file even when the new data went to the update file.
    product.filePath = current.getFullPathName();

    // Must come before the next assignment, which makes the two builds equal. Fetching the same
    // build again therefore keeps the old date.
    if (product.compatibleBuild != product.revisionNumber)
        product.acquiredDate = juce::Time::getCurrentTime();

    // Set even while an update still waits to be installed. With the live file present,
    // NeedsToDownload then no longer asks for that build.
    product.revisionNumber = product.compatibleBuild;
    StoreProduct (product);
    sendActionMessage (isUpdate ? "plugin_updated" : "plugin_downloaded");
    return true;
}

//==============================================================================
bool Catalog::SaveImage (const juce::String& imageId, juce::InputStream& in)
{
    juce::MemoryBlock data;

    if (! ReadWhole (in, maxMediaBytes, data))
        return LogAndFail ("Catalog::SaveImage: image " + imageId + " is larger than " + juce::String (maxMediaBytes) + " bytes");

    return SaveImage (imageId, data);
}

bool Catalog::SaveImage (const juce::String& imageId, const juce::MemoryBlock& data)
{
    if (! IsValidMediaId (imageId) || GetImageFolder() == juce::File())
        return LogAndFail ("Catalog::SaveImage: the image id \"" + imageId + "\" names no file; skipped");

    // The name ends in ".png" for JPEG data too, because GetImage looks for that one name. The
    // decoder is given bytes, not a name.
    const auto target = GetImageFolder().getChildFile (imageId + ".png");
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = data.getSize();
    // The size is compared first, so data shorter than the signature is never indexed.
    const bool isPng = size >= 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    const bool isJpeg = size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;

    // Server bytes meet only the bounded decoder: a frame header may ask for gigabytes, and
    // JUCE's own readers would allocate them (or crash in libpng's error path).
    const auto decoded = isPng || isJpeg ? ImageDecoder::Decode (data.getData(), size) : ImageDecoder::Result();

    // Covers both unknown formats, which were not decoded at all, and data the decoder refused.
    if (! decoded.image.isValid())
    {
        // An older copy under the same id is stale now.
        imageCache.Remove (target.getParentDirectory(), target.getFileName());
        return LogAndFail ("Catalog::SaveImage: image " + imageId + " is not stored ("
                           + (isPng || isJpeg ? decoded.error : juce::String ("neither PNG nor JPEG")) + ")");
    }

    const auto width = decoded.image.getWidth(), height = decoded.image.getHeight();
    const auto most = MaxImageBytes (width, height);
    const auto pixels = juce::String (width) + " x " + juce::String (height) + " pixels";
    juce::MemoryBlock toWrite;

    // A PNG within the bound is stored exactly as received. A JPEG is always encoded again from
    // its decoded pixels, and so is a PNG above the bound.
    if (isPng && (juce::int64) size <= most)
    {
        toWrite = data;
    }
    else
    {
        // Chunks that show nothing may carry any amount: such a PNG keeps only its pixels.
        if (isPng)
            juce::Logger::writeToLog ("Catalog::SaveImage: image " + imageId + " holds " + juce::String ((juce::int64) size)
                                      + " bytes, more than its " + pixels + " need (" + juce::String (most)
                                      + "); its pixels alone are stored");

        bool encoded = false;

        {
            // The stream's end of scope trims toWrite to the bytes written; its size is tested
            // right after.
            juce::MemoryOutputStream out (toWrite, false);
            encoded = isPng ? juce::PNGImageFormat().writeImageToStream (decoded.image, out)
                            : juce::JPEGImageFormat().writeImageToStream (decoded.image, out);
        }

        if (! encoded)
            return LogAndFail ("Catalog::SaveImage: image " + imageId + " could not be encoded again");
    }

    // The bound applies to the encoded result as well, whichever way it was made.
    if (toWrite.isEmpty() || (juce::int64) toWrite.getSize() > most)
        return LogAndFail ("Catalog::SaveImage: image " + imageId + " is not stored (" + juce::String ((juce::int64) toWrite.getSize())
                           + " bytes for " + pixels + ")");

    // Through a temporary file: a failed write never leaves an empty or half image.
    if (const auto refusal = imageCache.Store (target.getParentDirectory(), target.getFileName(), toWrite); refusal.isNotEmpty())
        return LogAndFail ("Catalog::SaveImage: image " + imageId + " is not stored (" + refusal + ")");

    return true;
}

juce::int64 Catalog::MaxImageBytes (int width, int height)
{
    // The size of an uncompressed PNG: each row has one filter byte and four bytes per pixel, and
    // the next line adds 1/64 and 64 KB for overhead. For 100 x 50 that is 50 * 401 = 20050, plus
    // 313, plus 65536, so 85899 bytes. Negative sizes count as 0, and the 64-bit casts come before
    // the multiplications so that large pictures do not overflow.
    const auto raw = (juce::int64) juce::jmax (0, height) * (1 + 4 * (juce::int64) juce::jmax (0, width));
    return raw + raw / 64 + 64 * 1024;
}

void Catalog::SetMediaLimits (const MediaCache::Limits& pictures, const MediaCache::Limits& sounds)
{
    imageCache.SetLimits (pictures);
    soundCache.SetLimits (sounds);
}

bool Catalog::SaveSound (const juce::String& soundId, juce::InputStream& in)
{
    juce::MemoryBlock data;
    // The announced length is kept to detect a stream that broke off, which ReadWhole reports as
    // success. If 5000 bytes were announced and 4200 came, nothing is stored; a negative length
    // means unknown and is accepted.
    const auto total = in.getTotalLength();

    if (! ReadWhole (in, maxMediaBytes, data))
        return LogAndFail ("Catalog::SaveSound: sound " + soundId + " is larger than " + juce::String (maxMediaBytes) + " bytes");

    return (total < 0 || (juce::int64) data.getSize() == total) && SaveSound (soundId, data);
}

bool Catalog::SaveSound (const juce::String& soundId, const juce::MemoryBlock& data)
{
    if (! IsValidMediaId (soundId) || GetSoundFolder() == juce::File())
        return LogAndFail ("Catalog::SaveSound: the sound id \"" + soundId + "\" names no file; skipped");

    if (data.isEmpty())
        return false;

    // Store answers with the reason for a refusal; an empty text means the sound was stored.
    if (const auto refusal = soundCache.Store (GetSoundFolder(), soundId + ".mp3", data); refusal.isNotEmpty())
        return LogAndFail ("Catalog::SaveSound: sound " + soundId + " is not stored (" + refusal + ")");

    return true;
}

bool Catalog::GetImage (const juce::String& imageId, juce::Image& image, bool checkOnly) const
{
    // A product without an image is ordinary, so an empty id fails without a log line, unlike an
    // invalid one.
    if (imageId.isEmpty())
        return false;

    if (! IsValidMediaId (imageId) || ! juce::File::isAbsolutePath (GetCacheFolder().getFullPathName()))
        return LogAndFail ("Catalog::GetImage: the image id \"" + imageId + "\" names no file; skipped");

    const auto file = GetImageFolder().getChildFile (imageId + ".png");

    if (file.existsAsFile())
    {
        // Existence is enough here: the file is not decoded and image is left as it was.
        if (checkOnly)
            return true;

        // A file that is refused here gives a null image and falls through to the request below,
        // so a fresh copy is asked for.
        image = LoadCachedImage (file, imageCache);

        if (image.isValid())
            return true;
    }

    // Asking for the download does not change the result: false means there is no picture to show
    // from this call. A later call finds the file once SaveImage has stored it.
    if (auto* client = KxInternet::GetInstanceIfExists())
        client->DownloadImage (imageId);

    return false;
}

//==============================================================================
void Catalog::ClearProductsOfType (const juce::String& kind)
{
    const juce::ScopedLock sl (lock);
    juce::Logger::writeToLog ("Catalog::ClearProductsOfType( " + kind + " )");
    catalogUpdateDate.clear();

    // Runs backwards, since removing an element shifts those after it. The cache file is not
    // written here, so it keeps the removed products until the next Write.
    for (int i = products.size(); --i >= 0;)
        if (products.getReference (i).productType == kind)
            products.remove (i);
}

//==============================================================================
int Catalog::CountProductsNeedingUpdate (bool countAll) const
{
    juce::Array<CatalogProduct> owned;
    const auto filter = ProductFilter::OwnedOnly();
    GetProducts (owned, &filter);
    int count = 0;

    // Without countAll, products whose file is missing are left out. With one outdated pack on
    // disk and two owned packs never fetched, the result is 1, and with countAll it is 3.
    for (const auto& product : owned)
        if (NeedsToDownload (product, false, false)
            && (countAll || (product.filePath.isNotEmpty() && juce::File::isAbsolutePath (product.filePath)
                             && juce::File (product.filePath).exists())))
            ++count;

    return count;
}

void Catalog::DownloadUpdates (bool ignoreVersion, bool askedByUser)
{
    juce::Array<CatalogProduct> owned, modules, others;
    const auto filter = ProductFilter::OwnedOnly();
    GetProducts (owned, &filter);
    const auto* prefs = KxPrefs::GetInstanceIfExists();
    // A build that failed is held back only while a live engine file exists; with none, it may be
    // fetched again.
    const bool engineInPlace = juce::File::isAbsolutePath (GetPluginDataFile()) && juce::File (GetPluginDataFile()).existsAsFile();

    for (const auto& product : owned)
    {
        // Installed once, rolled back: fetched again only when the user asks for it.
        const bool failedBefore = prefs != nullptr && prefs->failedPluginBuild > 0 && engineInPlace
                               && product.productID == prefs->pluginProductId && product.compatibleBuild == prefs->failedPluginBuild;

        // NeedsToDownload is asked without logging here, so the log does not announce a download
        // that is then held back. Products that need nothing fall through to the second test,
        // which is false as well.
        if (failedBefore && ! askedByUser && NeedsToDownload (product, ignoreVersion, false))
            juce::Logger::writeToLog ("Catalog::DownloadUpdates() -> build " + juce::String (product.compatibleBuild) + " of "
                                      + product.name + " would not bind when it was installed; it is not installed again by itself");
        else if (NeedsToDownload (product, ignoreVersion, true))
            (product.productType == "plugins" ? modules : others).add (product);

        // With checkOnly set this decodes nothing; its effect is to request placeholder images
        // that are not in the cache yet. It runs for each owned product, whether or not the
        // product needs a download.
        juce::Image unused;
        GetImage (product.placeholder_id, unused, true);
    }

    auto* client = KxInternet::GetInstanceIfExists();

    if (client == nullptr)
        return;

    // Presets are requested first and do not depend on the engine conditions below.
    if (! others.isEmpty())
        client->DownloadProducts (others);

    // An engine build fetched and waiting to be installed is not fetched again unasked.
    if (! askedByUser && prefs != nullptr && GetPluginDataFileUpdate().existsAsFile())
        for (int i = modules.size(); --i >= 0;)
            if (modules.getReference (i).productID == prefs->pluginProductId)
            {
                // Logged before the removal, while index i still refers to this product.
                juce::Logger::writeToLog ("Catalog::DownloadUpdates() -> an update of " + modules.getReference (i).name
                                          + " waits to be installed; it is not fetched again");
                modules.remove (i);
            }

    if (! modules.isEmpty() && (prefs == nullptr || ! prefs->LoadPluginLocally))
    {
        // Puts the ids and the downloads in the same ascending order.
        std::stable_sort (modules.begin(), modules.end(), CatalogProduct::IdLess);

        // The server prepares the engine builds first; their downloads wait for it, and a failed
        // preparation cancels them.
        juce::StringArray ids;

        for (const auto& module : modules)
            ids.add (module.productID);

        // Must precede the downloads, which wait for this preparation.
        client->RequestPrepareModules (ids);
        client->DownloadProducts (modules);
    }
}

void Catalog::DownloadProductIfNeeded (const juce::String& productId, bool force)
{
    CatalogProduct product;

    // A negative index means the id is not in the catalog, and nothing is requested.
    if (GetProduct (productId, product) < 0)
        return;

    // With force the kind, the build and the file on disk are not examined at all.
    if (force || NeedsToDownload (product, false, false))
        if (auto* client = KxInternet::GetInstanceIfExists())
            client->DownloadProduct (product);
}

//==============================================================================
juce::File Catalog::GetPluginDataFileAside() const
{
    const auto current = GetPluginDataFile();
    // Lies beside the live file, so putting the data aside stays within one folder. An unknown
    // live path gives an empty File.
    return current.isEmpty() ? juce::File() : juce::File (current).getSiblingFile ("plugindatafile_failed");
}

void Catalog::DeletePluginDataFileUpdate()
{
    // While this file exists, DownloadUpdates does not fetch the engine again unasked; deleting it
    // lifts that.
    GetPluginDataFileUpdate().deleteFile();
}

void Catalog::RedownloadPluginDataFile (bool download)
{
    // Moving the live file away has two effects on the code above: NeedsToDownload finds the
    // recorded file gone and asks for it even at an equal build, and SaveEngineProduct treats the
    // download as a first installation, writes the live file directly and then deletes the one put
    // aside.
    const juce::File current (GetPluginDataFile());

    // Kept until a good file has taken its place, so nothing is lost should no download come.
    if (current.existsAsFile() && ! current.replaceFileIn (GetPluginDataFileAside()))
        juce::Logger::writeToLog ("Could not put the product data file aside: " + current.getFullPathName());

    const auto* prefs = KxPrefs::GetInstanceIfExists();

    if (download && prefs != nullptr && ! prefs->LoadPluginLocally)
        DownloadProductIfNeeded (prefs->pluginProductId, false);
}

void Catalog::DeleteAllPluginFiles()
{
    juce::Logger::writeToLog ("Deleting all plugin files!");
    // The catalog's records keep their path and build. If a recorded file lay in this folder,
    // NeedsToDownload notices its absence on disk, not by the build number.
    GetPluginFolder().deleteRecursively();
    juce::Logger::writeToLog ("Done deleting all plugin files!");
}
