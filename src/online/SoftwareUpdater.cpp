#include "SoftwareUpdater.h"

#include "KxInternet.h"
#include "core/KxPrefs.h"
#include "gui/WebPage.h"

SoftwareUpdater::SoftwareUpdater (KxCore& owner) : core (owner) {}

int SoftwareUpdater::CompareVersions (const juce::String& a, const juce::String& b)
{
    const auto left = juce::StringArray::fromTokens (a, ".", {});
    const auto right = juce::StringArray::fromTokens (b, ".", {});

    for (int i = 0; i < 3; ++i)
    {
        const int x = left[i].getIntValue(), y = right[i].getIntValue();

        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}

bool SoftwareUpdater::IsUpdateAvailable() const
{
    const auto installer = KxInternet::GetInstance()->GetCatalog().GetInstallerProduct();

    if (installer.release_build.isEmpty())
        return false;

    return CompareVersions (installer.release_build, KxPrefs::GetInstance()->productVersion) > 0;
}

void SoftwareUpdater::OpenDownloadPage() const
{
    const auto installer = KxInternet::GetInstance()->GetCatalog().GetInstallerProduct();
    const auto address = installer.downloadURL.isNotEmpty() ? installer.downloadURL : installer.url;

    // The address comes from the server's reply: only an https page is handed to the browser.
    if (! address.startsWithIgnoreCase ("https://"))
    {
        juce::Logger::writeToLog ("No download page to open: '" + address + "'");
        return;
    }

    OpenWebPage (address);
}
