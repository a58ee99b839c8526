/*
 * Keeps one client object alive while cores use it and drives its server traffic from a single
 * worker thread. Start turns its flags into a list of named actions, RunNextAction takes one off
 * and arms the matching request records, and run serves those records pass after pass. Callers and
 * the worker meet in fields guarded by one re-entrant lock, so a method that holds it can call
 * others that take it too. Messages queued during a pass are sent at its end, after finished
 * downloads have been handled.
 */
#include "KxInternet.h"
#include <algorithm>
#include <iterator>

#include "core/KxPrefs.h"
#include "core/ProductDataFile.h"
#include "presets/PresetArchive.h"

KxInternet* KxInternet::instance = nullptr;
std::atomic<int> KxInternet::useCount { 0 };

namespace
{
bool IsLoopbackHost (const juce::String& origin)
{
    // Without "://" this gives an empty string, which matches no loopback name. The name must
    // match whole or be followed by a colon: "localhost:8080" passes, "localhost.example" does
    // not.
    const auto host = origin.fromFirstOccurrenceOf ("://", false, false);

    for (const auto* loopback : { "127.0.0.1", "localhost", "[::1]" })
        if (host == loopback || host.startsWith (juce::String (loopback) + ":"))
            return true;

    return false;
}

/** An absolute https address, or http to this machine (a local test server): the token never
    crosses a network in the clear. */
bool IsUsableServerAddress (const juce::String& address)
{
    const auto origin = StoreConnection::GetOrigin (address);

    // Request paths are added to this base, so a "?" or "#" in it would turn them into part of a
    // query or fragment. Quotes, blanks, line breaks and the delete character (0x7f) are refused
    // too.
    if (origin.isEmpty() || address.containsAnyOf ("\"' \t\r\n?#") || address.containsAnyOf (juce::String::charToString (0x7f)))
        return false;

    return origin.startsWith ("https://") || IsLoopbackHost (origin);
}
}

KxInternet::KxInternet() : juce::Thread ("Internet Monitor")
{
    // The catalog listens before the worker starts, so it is registered when the first message
    // goes out.
    addActionListener (&catalog);
    startThread();
}

KxInternet::~KxInternet()
{
    // Cancel, then join: a blocked connect or read returns at once, and the worker ends its pass.
    connections.CancelAll();
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
    removeActionListener (&catalog);
    CancelDownloads();

    // Every connection goes before the group that knows it.
    const juce::ScopedLock sl (lock);

    // The connection group is declared after these records, so it is destroyed before them; a
    // stream left in a record would outlive its group. The worker has been joined by now, so none
    // is in use.
    for (auto& request : requests)
        request.Finish();

    // No slots left means their requests, and the streams in them, are deleted here.
    downloadQueue.SetNumSlots (0);
    imageDownload.request.Finish();
    soundDownload.request.Finish();
    EndPublish();
}

KxInternet* KxInternet::GetInstance()
{
    if (instance == nullptr)
        instance = new KxInternet();

    return instance;
}

KxInternet* KxInternet::GetInstanceIfExists() noexcept { return instance; }

void KxInternet::DeleteInstance()
{
    delete instance;
    instance = nullptr;
}

void KxInternet::IncrementUseCount() noexcept { ++useCount; }

void KxInternet::DecrementUseCount()
{
    // A surplus decrement takes the count below zero; it is set back to 0 so that the next user
    // counts as 1 again. Deleting when no instance exists does nothing.
    if (--useCount <= 0)
    {
        useCount = 0;
        DeleteInstance();
    }
}

int KxInternet::GetUseCount() noexcept { return useCount.load(); }

//==============================================================================
juce::String KxInternet::GetServerURL() const
{
    // The string is copied under the lock because SetServerAddresses may replace it from another
    // thread.
    const juce::ScopedLock sl (lock);
    return bUseTestServer ? testServerAddress : storeServerAddress;
}

void KxInternet::SetServerAddresses (const juce::String& storeAddress, const juce::String& testAddress)
{
    const juce::ScopedLock sl (lock);

    // Each address is judged on its own, so a refused test address does not keep a good store
    // address from being taken.
    const auto take = [] (const juce::String& given, juce::String& target, const char* what)
    {
        auto address = given.trim();

        while (address.endsWithChar ('/'))
            address = address.dropLastCharacters (1);

        if (IsUsableServerAddress (address))
            target = address;
        else
            juce::Logger::writeToLog (juce::String ("The ") + what + " address \"" + given
                                      + "\" is not an https address; " + target + " stays in use");
    };

    take (storeAddress, storeServerAddress, "store server");
    take (testAddress, testServerAddress, "test server");
}

KxInternet::Limits::Limits()
    : maxEngineDownloadBytes (ProductDataFile::maxFileBytes),
      maxArchiveDownloadBytes (PresetArchiveLimits().maxTotalBytes),
      freeDiskBytes ([] (const juce::File& file) { return file.getBytesFreeOnVolume(); })
{
}

juce::int64 KxInternet::Limits::TransferTimeMs (juce::int64 bytes) const
{
    // With the default limits, 16 MiB gets 120000 ms plus 16777216 * 1000 / 16384 = 1024000 ms,
    // 1144000 ms in all. A negative size counts as 0 and leaves the base time; a rate below 1
    // counts as 1, which avoids a division by zero.
    return transferBaseMs + juce::jmax ((juce::int64) 0, bytes) * 1000 / juce::jmax ((juce::int64) 1, minBytesPerSecond);
}

void KxInternet::SetLimits (const Limits& given)
{
    // Filled while the lock is held and handed over after it is released, so this method does not
    // hold the client's lock while it calls the catalog.
    MediaCache::Limits pictures, sounds;

    {
        const juce::ScopedLock sl (lock);
        limits = given;
        limits.connectTimeoutMs = juce::jmax (1, limits.connectTimeoutMs);
        limits.stallTimeoutMs = juce::jmax (1, limits.stallTimeoutMs);

        // Calling an empty std::function throws, so a caller that gives none gets the default disk
        // query.
        if (! limits.freeDiskBytes)
            limits.freeDiskBytes = Limits().freeDiskBytes;

        pictures.minFreeDiskBytes = sounds.minFreeDiskBytes = limits.minFreeDiskBytes;
        pictures.freeDiskBytes = sounds.freeDiskBytes = limits.freeDiskBytes;
        pictures.maxTotalBytes = limits.maxImageCacheBytes;
        sounds.maxTotalBytes = limits.maxSoundCacheBytes;
    }

    // Pictures and sounds are stored by the catalog, each kind in a cache of its own.
    catalog.SetMediaLimits (pictures, sounds);
}

KxInternet::Limits KxInternet::GetLimits() const
{
    const juce::ScopedLock sl (lock);
    return limits;
}

void KxInternet::SetTransferLimits (int connectMs, int stallMs)
{
    // Goes through SetLimits so that both times are raised to at least 1 ms there and the other
    // limits stay as they are.
    auto changed = GetLimits();
    changed.connectTimeoutMs = connectMs;
    changed.stallTimeoutMs = stallMs;
    SetLimits (changed);
}

void KxInternet::SetAccountInfo (AccountInfo info)
{
    const juce::ScopedLock sl (lock);
    accountInfo = std::move (info);
    userNameCopy = accountInfo.userName;
    // An atomic copy of "there is a token", so IsReady can answer on any thread without the lock.
    // It has to change together with the account.
    ready = accountInfo.accessToken.isNotEmpty();
}

KxInternet::AccountInfo KxInternet::GetAccountInfo() const
{
    const juce::ScopedLock sl (lock);
    return accountInfo;
}

juce::String KxInternet::GetCleanComputerName()
{
    auto name = juce::SystemStats::getComputerName();

    // "Studio (2)" loses its last three characters and the trim below removes the blank left over,
    // giving "Studio". The length test keeps a name such as "A(2)" whole.
    if (name.length() > 4 && name.matchesWildcard ("*(?)", false))
        name = name.dropLastCharacters (3);

    return name.trim();
}

//==============================================================================
juce::WeakReference<juce::Component> KxInternet::ResolveParent (juce::WeakReference<juce::Component> given)
{
    // Start calls this with the lock already held, which works because the lock is re-entrant.
    const juce::ScopedLock sl (lock);

    if (given.get() != nullptr)
        storedParent = given;

    return storedParent;
}

juce::String KxInternet::GetEcosystemId() const
{
    const juce::ScopedLock sl (lock);
    return ecosystemId;
}

bool KxInternet::ClearCacheAndRestart (bool deletePluginFiles)
{
    bool cleared = true;

    if (deletePluginFiles)
    {
        juce::Logger::writeToLog ("Deleting all plugin files!");

        if (const auto folder = catalog.GetPluginFolder(); folder != juce::File() && folder.exists() && ! folder.deleteRecursively())
        {
            juce::Logger::writeToLog ("Could not delete everything in the plugin folder " + folder.getFullPathName());
            cleared = false;
        }

        juce::Logger::writeToLog ("Done deleting all plugin files!");
    }

    // The call stands first in the expression so that the cache is deleted even when the plugin
    // folder could not be; the other way round, a false value would skip it.
    cleared = catalog.DeleteCache() && cleared;
    juce::WeakReference<juce::Component> parent;
    bool flags[3] {};

    {
        const juce::ScopedLock sl (lock);
        // A default Time is 0, which the account reads as never checked.
        accountInfo.lastCatalogCheck = juce::Time();
        accountInfo.lastProductCheck = juce::Time();
        // The parent and flags of the last Start are copied out here, since the restart below runs
        // without the lock.
        parent = storedParent;
        std::copy (std::begin (startFlags), std::end (startFlags), std::begin (flags));
    }

    if (IsReady())
    {
        // A request under way would refuse the new start's arming until it ends.
        CancelRequests();
        CancelDownloads();
        Start (parent, flags[0], flags[1], flags[2]);
    }

    return cleared;
}

void KxInternet::Start (juce::WeakReference<juce::Component> parent, bool refreshProducts,
                        bool refreshCatalogAndStoreView, bool thirdFlag)
{
    juce::Logger::writeToLog ("KxInternet::Start - enter");
    bool hasToken = false;

    {
        const juce::ScopedLock sl (lock);
        startFlags[0] = refreshProducts;
        startFlags[1] = refreshCatalogAndStoreView;
        startFlags[2] = thirdFlag;
        ResolveParent (parent);

        // The worker reads the ecosystem from here, never from the settings object.
        if (auto* prefs = KxPrefs::GetInstanceIfExists())
            ecosystemId = prefs->ecosystemId;

        // A new start replaces whatever steps an earlier one had left.
        actionList.clearQuick();
        actionList.add ("getUserInfo");

        // An empty catalog fetches catalog, library and store view whatever the flags say. With
        // products present and only refreshProducts set, the list becomes getUserInfo,
        // getUserProducts, getNotifications.
        if (catalog.GetNumProducts() == 0 || (refreshProducts && refreshCatalogAndStoreView))
            actionList.addArray ({ "getCatalogAndUserProductAtSameTime", "getUserStoreView" });
        else if (refreshCatalogAndStoreView)
            actionList.addArray ({ "getCatalog", "getUserStoreView" });
        else if (refreshProducts)
            actionList.add ("getUserProducts");

        actionList.add ("getNotifications");
        hasToken = accountInfo.accessToken.isNotEmpty();
    }

    // Without a token the list stays as built and nothing is armed.
    if (hasToken)
        RunNextAction();

    juce::Logger::writeToLog ("KxInternet::Start - exit");
}

void KxInternet::RunNextAction()
{
    juce::String action;
    juce::WeakReference<juce::Component> parent;

    {
        const juce::ScopedLock sl (lock);

        // The token is tested again because the account may have changed since the caller looked.
        // Returning here leaves the list untouched.
        if (accountInfo.accessToken.isEmpty() || actionList.isEmpty())
            return;

        juce::Logger::writeToLog ("Actions remaining => " + actionList.joinIntoString (","));
        // One action is taken per call, and it leaves the list before its requests are armed, so
        // the call made when they end finds the next one in front.
        action = actionList[0];
        actionList.remove (0);
        actionList.minimiseStorageOverheads();
        parent = storedParent;

        if (action == "getUserInfo")
        {
            RequestUserInfo (parent);
        }
        else if (action == "getCatalogAndUserProductAtSameTime")
        {
            // Both requests are armed under one hold of the lock, so the worker cannot see the
            // first without the second.
            RequestCatalog (parent, {});
            RequestUserProducts (parent, {}, {});
        }
        else if (action == "getCatalogAndStoreViewAtSameTime")
        {
            RequestCatalog (parent, {});
            RequestUserStoreView (parent);
        }
        else if (action == "getCatalog")
        {
            RequestCatalog (parent, {});
        }
        else if (action == "getUserProducts")
        {
            RequestUserProducts (parent, {}, {});
        }
        else if (action == "getUserStoreView")
        {
            RequestUserStoreView (parent);
        }
        else if (action == "getReviews")
        {
            RequestLatestReviews();
        }
        else if (action == "getNotifications")
        {
            RequestNotifications();
        }
    }

    // Wakes the worker out of its sleep, so the request need not wait for the rest of the 50 ms.
    notify();
}

juce::StringArray KxInternet::GetActionList() const
{
    const juce::ScopedLock sl (lock);
    return actionList;
}

//==============================================================================
void KxInternet::run()
{
    while (! threadShouldExit())
    {
        // A held worker also sends no messages, but it still leaves the loop when asked to stop.
        if (workerHeldForTests)
        {
            wait (50);
            continue;
        }

        // The order in which the requests are served, once each per pass.
        Thread_Handle_PrepareModules();
        updateCatalog();
        getUserProducts();
        Thread_Handle_ImageDownload();
        Thread_Handle_SoundDownload();
        Thread_Handle_ProductDownloads();
        Thread_Handle_UserInfo();
        Thread_Handle_Publish();
        Thread_Handle_Review_Request();
        Thread_Handle_AddReview();
        Thread_Handle_GetLatestReviews();
        Thread_Handle_Notifications();
        updateStoreView();
        // Placed after the slots' pass and before the broadcast, so a download that finishes in
        // this pass can be handed over and announced in the same one.
        HandleFinishedDownloads();

        BroadcastQueuedMessages();

        if (threadShouldExit())
            break;

        // Downloads that are reading go on at once; a request armed meanwhile wakes the worker
        // early, and a download told to wait (202) is looked at again after the sleep.
        if (! AreTransfersRunning())
            wait (50);
    }

    // Every connection is cancelled by now: a request still under way ends at once, with its
    // failure logged as any other.
    for (int i = 0; i < numJsonRequests; ++i)
    {
        // Only a waiting request has been opened; one that is merely armed is left alone, so
        // nothing new is started during shutdown. The state is read under the lock, which is
        // released before the handler runs.
        bool underWay = false;

        {
            const juce::ScopedLock sl (lock);
            underWay = requests[i].state == InternetRequest::waiting;
        }

        if (underWay)
            HandleJsonRequest ((JsonRequest) i);
    }

    BroadcastQueuedMessages();
}

void KxInternet::Thread_Handle_Notifications()
{
    HandleJsonRequest (seenNotificationRequest);

    // The unread list goes out once the server has heard what was read, or it would list that
    // one again. A list already on its way goes on.
    bool listMayGo = false;

    {
        // Both states are read under one hold of the lock, so they belong to the same moment.
        // While a mark-read request is armed or waiting, a list that is only armed stays back
        // until a later pass.
        const juce::ScopedLock sl (lock);
        listMayGo = requests[seenNotificationRequest].state == InternetRequest::idle
                 || requests[notificationsRequest].state == InternetRequest::waiting;
    }

    if (listMayGo)
        HandleJsonRequest (notificationsRequest);
}

void KxInternet::QueueMessage (const juce::String& name)
{
    // The queue has no lock of its own; it stays sound because the worker alone touches it. The
    // assertion checks this in debug builds.
    jassert (juce::Thread::getCurrentThread() == this);
    queuedMessages.add (name);
}

void KxInternet::QueueMessageOnce (const juce::String& name)
{
    jassert (juce::Thread::getCurrentThread() == this);
    // Several equal messages within one pass go out as one; after the broadcast has emptied the
    // queue, the same name can be queued again.
    queuedMessages.addIfNotAlreadyThere (name);
}

void KxInternet::BroadcastQueuedMessages()
{
    for (const auto& name : queuedMessages)
        sendActionMessage (name);

    queuedMessages.clearQuick();
}

juce::StringArray KxInternet::GetPendingRequests() const
{
    // The caller gets a copy, so it can go through the list while the worker changes the original.
    const juce::ScopedLock sl (lock);
    return pendingRequests;
}
