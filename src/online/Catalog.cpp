#include "Catalog.h"

#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"

juce::File Catalog::GetProductDataFolder (const juce::String& subFolder, bool machineLevel)
{
    const auto maker = GetMakerDataFolder (machineLevel, true);

    if (maker.isEmpty())
        return {};

    return juce::File (maker).getChildFile (KxPrefs::GetInstance()->productFolderName).getChildFile (subFolder);
}

void Catalog::Init()
{
    const auto pluginFolder = GetProductDataFolder ("Plugin", false);

    if (pluginFolder != juce::File() && ! pluginFolder.isDirectory())
        pluginFolder.createDirectory();

    const auto update = GetPluginDataFileUpdate();

    if (! update.existsAsFile())
        return;

    // Downloaded code is checked before it takes the place of the engine that runs.
    if (const auto fault = CheckPluginDataFileUpdate(); fault != ProductDataFile::Fault::none)
    {
        juce::Logger::writeToLog (ProductDataFile::DescribeFault (fault, update.getFullPathName())
                                  + " The update is dropped; the installed engine stays.");
        update.deleteFile();
        return;
    }

    InstallPluginDataFileUpdate();
}

ProductDataFile::Fault Catalog::CheckPluginDataFileUpdate() const
{
    const auto update = GetPluginDataFileUpdate();

    if (! update.existsAsFile() || update.getSize() == 0)
        return ProductDataFile::Fault::none;

    juce::MemoryBlock bytes;
    ProductDataFile dataFile;

    if (! ProductDataFile::LoadFile (update, bytes))
        return ProductDataFile::Fault::notATree;

    return dataFile.Read (bytes.getData(), bytes.getSize(), GetTrustedEngineKeys());
}

juce::String Catalog::GetPluginDataFile() const
{
    const auto pluginFolder = GetProductDataFolder ("Plugin", false);

    if (pluginFolder == juce::File())
        return {};

    return pluginFolder.getChildFile ("plugindatafile").getFullPathName();
}

juce::File Catalog::GetCacheFolder (const juce::String& subFolder) const
{
    const auto cache = GetProductDataFolder ("Cache", false);
    return subFolder.isEmpty() ? cache : cache.getChildFile (subFolder);
}

void Catalog::SetProduct (const CatalogProduct& product)
{
    const juce::ScopedLock sl (lock);
    int index = 0;

    while (index < products.size() && products.getReference (index).productID < product.productID)
        ++index;

    if (index < products.size() && products.getReference (index).productID == product.productID)
        products.set (index, product);
    else
        products.insert (index, product);
}

CatalogProduct Catalog::GetProduct (const juce::String& productId) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& product : products)
        if (product.productID == productId)
            return product;

    return {};
}

CatalogProduct Catalog::GetPluginProduct() const
{
    return GetProduct (KxPrefs::GetInstance()->pluginProductId);
}

CatalogProduct Catalog::GetInstallerProduct() const
{
    return GetProduct (KxPrefs::GetInstance()->winInstallerProductId);
}

CatalogProduct Catalog::GetStoreProduct() const
{
    return GetProduct (KxPrefs::GetInstance()->storeProductId);
}

namespace
{
// Only products the catalog installs as files are downloaded; the installer goes through its page.
bool NeedsDownload (const CatalogProduct& product, bool ignoreVersion)
{
    if (product.fileName.isEmpty())
        return false;

    const int wanted = juce::jmin (product.revisionNumberOnServer, product.compatibleBuild);
    return wanted > 0 && (ignoreVersion ? product.revisionNumber == 0 : wanted > product.revisionNumber);
}

bool IsInstalled (const CatalogProduct& product)
{
    return product.fileName.isNotEmpty()
        && Catalog::GetProductDataFolder ("Plugin", false).getChildFile (product.fileName).existsAsFile();
}
}

int Catalog::CountProductsNeedingUpdate (bool countAll) const
{
    const juce::ScopedLock sl (lock);
    int count = 0;

    for (const auto& product : products)
        if (NeedsDownload (product, false) && (countAll || IsInstalled (product)))
            ++count;

    return count;
}

void Catalog::DownloadUpdates (bool ignoreVersion)
{
    const juce::ScopedLock sl (lock);

    for (const auto& product : products)
        if (NeedsDownload (product, ignoreVersion))
            queuedDownloads.addIfNotAlreadyThere (product.productID);
}

juce::StringArray Catalog::GetQueuedDownloads() const
{
    const juce::ScopedLock sl (lock);
    return queuedDownloads;
}

juce::StringArray Catalog::TakeQueuedDownloads()
{
    const juce::ScopedLock sl (lock);
    return std::exchange (queuedDownloads, {});
}

bool Catalog::GetImage (const juce::String& imageId, juce::Image& image, bool checkOnly) const
{
    if (imageId.isEmpty() || ! juce::File::isAbsolutePath (GetCacheFolder().getFullPathName()))
        return false;

    // Ids name files of the image cache; one that would lead outside it names nothing.
    const auto file = GetCacheFolder ("Images").getChildFile (juce::File::createLegalFileName (imageId));

    if (! file.existsAsFile())
        return false;

    if (! checkOnly)
        image = juce::ImageCache::getFromFile (file);

    return checkOnly || image.isValid();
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
    backup.deleteFile();

    // The running build stays on disk until the new one has been bound.
    if (current.existsAsFile() && ! current.moveFileTo (backup))
    {
        juce::Logger::writeToLog ("Attempted to copy the update file and failed. Aborting the update.");
        return UpdateInstall::moveFailed;
    }

    if (! update.moveFileTo (current))
    {
        juce::Logger::writeToLog ("Attempted to copy the update file and failed. Aborting the update.");
        backup.moveFileTo (current);
        return UpdateInstall::moveFailed;
    }

    juce::Logger::writeToLog ("Updated plugin successfully replaced!");
    return UpdateInstall::installed;
}

bool Catalog::RestorePluginDataFileBackup()
{
    const auto backup = GetPluginDataFileBackup();

    if (backup == juce::File() || ! backup.existsAsFile())
        return false;

    const juce::File current (GetPluginDataFile());
    current.deleteFile();

    if (! backup.moveFileTo (current))
    {
        juce::Logger::writeToLog ("Could not put the previous plugin back in place: " + backup.getFullPathName());
        return false;
    }

    juce::Logger::writeToLog ("The update could not be used; the previous plugin was put back in place.");
    return true;
}

void Catalog::DiscardPluginDataFileBackup()
{
    GetPluginDataFileBackup().deleteFile();
}
