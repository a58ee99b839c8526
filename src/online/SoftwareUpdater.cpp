/*
 * Decides from the installer product in the store catalog whether a newer application exists and
 * whether its installer is already on disk. The product id is picked once for the running system,
 * while each query looks the product up afresh through FindInstaller. IsInstallerDownloaded builds
 * on IsUpdateAvailable and is more than a query: it may delete a file and write a cleared product
 * back to the catalog.
 */
#include "SoftwareUpdater.h"

#include "KxInternet.h"
#include "core/KxPrefs.h"
#include "gui/WebPage.h"

#include <cstdlib>

SoftwareUpdater::SoftwareUpdater (KxCore& owner) : core (owner)
{
    auto& prefs = *KxPrefs::GetInstance();
    // The system type carries version bits beside the MacOSX flag, so the flag is masked out, not
    // compared for equality.
    const bool mac = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0;
    installerProductId = mac ? prefs.macInstallerProductId : prefs.winInstallerProductId;
    KxInternet::GetInstance()->addActionListener (this);
}

SoftwareUpdater::~SoftwareUpdater()
{
    if (auto* client = KxInternet::GetInstanceIfExists())
        client->removeActionListener (this);
}

void SoftwareUpdater::actionListenerCallback (const juce::String& message)
{
    // A finished installer download, saved or not, changes what the account page tells.
    if (installerProductId.isNotEmpty()
        && (message == "downloaded_file_" + installerProductId || message == "download_failed_file_" + installerProductId))
        sendActionMessage (updateDownloadedMessage);
}

bool SoftwareUpdater::ParseVersion (const juce::String& version, int (&numbers)[3])
{
    juce::StringArray pieces;
    // Empty pieces are kept: "1..2" gives three pieces and reads as 1, 0, 2, while "1.2" gives two
    // and is refused.
    pieces.addTokens (version, ".", {});

    if (pieces.size() != 3)
        return false;

    for (int i = 0; i < 3; ++i)
        numbers[i] = std::atoi (pieces[i].toRawUTF8());

    return true;
}

bool SoftwareUpdater::IsNewerVersion (const juce::String& server, const juce::String& current)
{
    int s[3] {}, c[3] {};

    if (! ParseVersion (server, s) || ! ParseVersion (current, c))
        return false;

    // The first number that differs decides. 2.10.0 is newer than 2.9.5 because 10 > 9, where
    // comparing the texts would say the opposite.
    for (int i = 0; i < 3; ++i)
        if (s[i] != c[i])
            return s[i] > c[i];

    return false;
}

juce::String SoftwareUpdater::MakeProductSlug (const juce::String& productFolderName)
{
    return productFolderName.replaceCharacter (' ', '-').toLowerCase();
}

bool SoftwareUpdater::FindInstaller (CatalogProduct& out) const
{
    return installerProductId.isNotEmpty()
        && KxInternet::GetInstance()->GetCatalog().GetProduct (installerProductId, out) >= 0;
}

bool SoftwareUpdater::IsUpdateAvailable() const
{
    CatalogProduct installer;

    if (! FindInstaller (installer) || installer.release_build.isEmpty())
        return false;

    const auto current = KxPrefs::GetInstance()->productVersion;
    juce::Logger::writeToLog ("Current version = " + current + " Server version = " + installer.release_build);
    return IsNewerVersion (installer.release_build, current);
}

void SoftwareUpdater::DeleteCachedInstaller (const CatalogProduct& product) const
{
    // juce::File expects an absolute path, so a relative one ends here before a File is made of
    // it.
    if (product.filePath.isEmpty() || ! juce::File::isAbsolutePath (product.filePath))
        return;

    // The path is the catalog's word: only a file inside the installer's own download cache is
    // deleted, never anything else it might name.
    const juce::File file (product.filePath);
    const auto cache = KxInternet::GetInstance()->GetCatalog().GetProductDownloadFolder (product.productID);

    // The cache folder is not its own child and existsAsFile excludes folders, so only a single
    // file can be deleted. A path where nothing exists passes both branches silently.
    if (cache != juce::File() && file.isAChildOf (cache) && file.existsAsFile())
        file.deleteFile();
    else if (file.exists())
        juce::Logger::writeToLog ("Old installer left in place: it is outside the download cache");
}

bool SoftwareUpdater::IsInstallerDownloaded() const
{
    CatalogProduct installer;

    if (! FindInstaller (installer))
        return false;

    auto& catalog = KxInternet::GetInstance()->GetCatalog();

    if (IsUpdateAvailable())
    {
        // Equal revisions mean the recorded download is the server's current one, so only the
        // file's presence is left to check.
        if (installer.revisionNumberOnServer == installer.revisionNumber)
        {
            if (installer.filePath.isNotEmpty() && juce::File::isAbsolutePath (installer.filePath)
                && juce::File (installer.filePath).existsAsFile())
            {
                juce::Logger::writeToLog ("An update was found on the hard drive.");
                return true;
            }

            return false;
        }

        juce::Logger::writeToLog ("Revision available...deleting old installer if there...");
        DeleteCachedInstaller (installer);
        // Only the path is cleared. The revision numbers still differ, so a later call comes here
        // again until they match.
        installer.filePath = {};
        catalog.SetProduct (installer);
        return false;
    }

    // With no update to offer, a recorded installer is stale. Setting the revisions equal as well
    // keeps the next call from clearing and storing the product again.
    if (installer.filePath.isNotEmpty() || installer.revisionNumber != installer.revisionNumberOnServer)
    {
        juce::Logger::writeToLog ("Clearing filepath and deleting file (if there) for old installer");
        DeleteCachedInstaller (installer);
        installer.filePath = {};
        installer.revisionNumber = installer.revisionNumberOnServer;
        catalog.SetProduct (installer);
    }

    return false;
}

void SoftwareUpdater::OpenDownloadPage() const
{
    auto* internet = KxInternet::GetInstance();
    auto& prefs = *KxPrefs::GetInstance();
    juce::String address;
    CatalogProduct listing;

    if (prefs.storeProductId.isNotEmpty() && internet->GetCatalog().GetProduct (prefs.storeProductId, listing) >= 0)
        address = listing.downloadURL;

    // A product folder named "Deep Space" gives "/products/deep-space/download" here.
    if (address.isEmpty())
        address = internet->GetMakerWebsite() + "/products/" + MakeProductSlug (prefs.productFolderName) + "/download";

    // The helper refuses anything but a clean http or https address, with a log line.
    OpenWebPage (address);
}
