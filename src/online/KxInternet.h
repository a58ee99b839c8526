#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "Catalog.h"

/** The process-wide online client: created on first use, deleted with the last core. Its
    messages ("image_downloaded" ...) are broadcast on the message thread. Message thread unless
    an operation says otherwise. */
class KxInternet : public juce::ActionBroadcaster
{
public:
    /** One notice of the store server. */
    struct Notification
    {
        juce::String id, title, text, imageId;
        bool read = false;
    };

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

    /** Every core is a user of the client from its constructor to its destructor; the client is
        deleted when the last user goes. Message thread. */
    static void AddUser() noexcept;
    static void RemoveUser();
    /** Any thread. */
    static int GetUseCount() noexcept;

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

    /** Any image request or product download pending. */
    bool IsDownloading() const;

    /** Arms the request for the user's product list (every type when productType is empty). */
    void RequestUserProducts (juce::WeakReference<juce::Component> asker, const juce::String& productType,
                              const juce::var& ecosystem);
    /** Arms the catalog request for one product. */
    void RequestCatalog (juce::WeakReference<juce::Component> asker, const juce::String& productId);
    /** Queues an image download; "image_downloaded" is broadcast when it has arrived. */
    void DownloadImage (const juce::String& imageId);
    /** The requests armed and not yet sent, in order ("userProducts", "catalog:" + id,
        "image:" + id). */
    juce::StringArray GetPendingRequests() const;

    /** The server's notifications, as the last reply listed them. */
    juce::Array<Notification> GetNotifications() const;
    void SetNotifications (const juce::Array<Notification>& list);
    void MarkNotificationRead (const juce::String& id);

    /** Set when a newer application version was found at an engine start; the editor root asks
        about updates once per such start and clears it. */
    bool bAskAboutUpdates = false;

private:
    KxInternet() = default;

    static KxInternet* instance;
    static std::atomic<int> useCount;
    bool bUseTestServer = false;
    bool bStarted = false;
    AccountInfo accountInfo;
    Catalog catalog;
    mutable juce::CriticalSection requestLock;
    juce::StringArray pendingRequests;
    juce::Array<Notification> notifications;
};
