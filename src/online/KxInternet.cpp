#include "KxInternet.h"

KxInternet* KxInternet::instance = nullptr;

KxInternet* KxInternet::GetInstance()
{
    if (instance == nullptr)
        instance = new KxInternet();

    return instance;
}

KxInternet* KxInternet::GetInstanceIfExists() noexcept { return instance; }

std::atomic<int> KxInternet::useCount { 0 };

void KxInternet::AddUser() noexcept { ++useCount; }

void KxInternet::RemoveUser()
{
    if (--useCount <= 0)
    {
        useCount = 0;
        DeleteInstance();
    }
}

int KxInternet::GetUseCount() noexcept { return useCount.load(); }

void KxInternet::DeleteInstance()
{
    delete instance;
    instance = nullptr;
}

juce::String KxInternet::GetServerAddress() const
{
    return bUseTestServer ? "https://test-store.zembraaudio.com" : "https://store.zembraaudio.com";
}

void KxInternet::Start (juce::WeakReference<juce::Component>, bool, bool, bool)
{
    // The worker thread and its requests come with the store client.
    bStarted = true;
}

juce::String KxInternet::GetCleanComputerName()
{
    auto name = juce::SystemStats::getComputerName();

    if (name.length() > 4 && name.matchesWildcard ("*(?)", false))
        name = name.dropLastCharacters (3);

    return name.trim();
}

bool KxInternet::IsDownloading() const
{
    const juce::ScopedLock sl (requestLock);

    for (const auto& request : pendingRequests)
        if (request.startsWith ("image:"))
            return true;

    return ! catalog.GetQueuedDownloads().isEmpty();
}

void KxInternet::RequestUserProducts (juce::WeakReference<juce::Component>, const juce::String& productType,
                                      const juce::var&)
{
    const juce::ScopedLock sl (requestLock);
    pendingRequests.add (productType.isEmpty() ? juce::String ("userProducts") : "userProducts:" + productType);
}

void KxInternet::RequestCatalog (juce::WeakReference<juce::Component>, const juce::String& productId)
{
    const juce::ScopedLock sl (requestLock);
    pendingRequests.addIfNotAlreadyThere ("catalog:" + productId);
}

void KxInternet::DownloadImage (const juce::String& imageId)
{
    const juce::ScopedLock sl (requestLock);
    pendingRequests.addIfNotAlreadyThere ("image:" + imageId);
}

juce::StringArray KxInternet::GetPendingRequests() const
{
    const juce::ScopedLock sl (requestLock);
    return pendingRequests;
}

juce::Array<KxInternet::Notification> KxInternet::GetNotifications() const
{
    const juce::ScopedLock sl (requestLock);
    return notifications;
}

void KxInternet::SetNotifications (const juce::Array<Notification>& list)
{
    const juce::ScopedLock sl (requestLock);
    notifications = list;
}

void KxInternet::MarkNotificationRead (const juce::String& id)
{
    const juce::ScopedLock sl (requestLock);

    for (auto& notification : notifications)
        if (notification.id == id)
            notification.read = true;
}
