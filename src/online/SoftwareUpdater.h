#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KxCore;
struct CatalogProduct;

/** The application update check: compares the installer product's release version with the
    application's, finds an installer already downloaded and opens the download page. It shows
    no window: GuiManager asks the user. When the store client finishes (or fails) a download of
    the installer, it broadcasts "update_downloaded" to its listeners (the account page).
    Message thread. */
class SoftwareUpdater : public juce::ActionBroadcaster,
                        private juce::ActionListener
{
public:
    explicit SoftwareUpdater (KxCore& core);
    ~SoftwareUpdater();

    /** The catalog id of this system's application installer. */
    const juce::String& GetInstallerProductId() const noexcept { return installerProductId; }

    /** True when the installer product's release version is greater than the product version;
        false when either is not three '.'-separated numbers. */
    bool IsUpdateAvailable() const;
    /** True when the newer installer is on disk. Forgets (and deletes, when it lies in the
        installer's download cache) an installer that is stale. */
    bool IsInstallerDownloaded() const;
    /** Opens the store listing's download address, else the maker's download page of the
        product, through the web-page helper. */
    void OpenDownloadPage() const;

    /** The three numbers of "a.b.c", each read like atoi; false unless there are exactly three
        pieces (empty pieces count). */
    static bool ParseVersion (const juce::String& version, int (&numbers)[3]);
    /** True when server is a greater version than current; false when either does not parse. */
    static bool IsNewerVersion (const juce::String& server, const juce::String& current);
    /** The product folder name made into an address segment: blanks become '-', lower case. */
    static juce::String MakeProductSlug (const juce::String& productFolderName);

    static constexpr const char* updateDownloadedMessage = "update_downloaded";

    JUCE_DECLARE_WEAK_REFERENCEABLE (SoftwareUpdater)

private:
    void actionListenerCallback (const juce::String& message) override;
    bool FindInstaller (CatalogProduct& out) const;
    void DeleteCachedInstaller (const CatalogProduct& product) const;

    KxCore& core;
    juce::String installerProductId;
};
