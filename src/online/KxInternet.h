#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "Catalog.h"

/** The process-wide online client: created on first use, deleted with the last core. */
class KxInternet
{
public:
    /** The account as the settings file hands it over; the settings save the two check times. */
    struct AccountInfo
    {
        juce::String userName;
        juce::String email;
        juce::String accessToken;
        juce::Time lastCatalogCheck;    // 0 = never
        juce::Time lastProductCheck;    // 0 = never
    };

    static KxInternet* GetInstance();
    static KxInternet* GetInstanceIfExists() noexcept;
    static void DeleteInstance();

    void SetUseTestServer (bool useTestServer) noexcept { bUseTestServer = useTestServer; }
    bool IsUsingTestServer() const noexcept { return bUseTestServer; }
    juce::String GetServerAddress() const;

    void SetAccountInfo (AccountInfo info) { accountInfo = std::move (info); }
    const AccountInfo& GetAccountInfo() const noexcept { return accountInfo; }

    /** The computer's name without a trailing "(x)" marker, trimmed. */
    static juce::String GetCleanComputerName();

    /** Starts the client's work for this process. */
    void Start (juce::WeakReference<juce::Component> editorRoot, bool refreshUserProducts,
                bool refreshCatalog, bool thirdFlag);

    Catalog& GetCatalog() noexcept { return catalog; }

    /** Any image request or product download pending (none until downloads exist). */
    bool IsDownloading() const noexcept { return false; }

private:
    KxInternet() = default;

    static KxInternet* instance;
    bool bUseTestServer = false;
    bool bStarted = false;
    AccountInfo accountInfo;
    Catalog catalog;
};
