#pragma once

#include "core/KxPrefs.h"
#include "online/KxInternet.h"

namespace CatalogTest
{
/** Puts the record of the installed engine data into the catalog: owned, build installed, the
    server's build, which this host can use too. */
inline void SetPluginProduct (int installed, int onServer)
{
    CatalogProduct plugin;
    plugin.productID = KxPrefs::GetInstance()->pluginProductId;
    plugin.name = "Velmar engine";
    plugin.productType = "plugins";
    plugin.bOwnedByUser = true;
    plugin.filePath = KxInternet::GetInstance()->GetCatalog().GetPluginDataFile();
    plugin.revisionNumber = installed;
    plugin.revisionNumberOnServer = onServer;
    plugin.compatibleBuild = onServer;
    KxInternet::GetInstance()->GetCatalog().SetProduct (plugin);
}

/** A store client that has a token, so it takes downloads and requests, and a worker that serves
    none of them: what was asked for stays queued for the test to see. Restored when it goes. */
class ScopedHeldClient
{
public:
    ScopedHeldClient()
    {
        auto& client = *KxInternet::GetInstance();
        client.HoldWorkerForTests (true);
        before = client.GetAccountInfo();
        auto account = before;
        account.accessToken = "held-client-token";
        client.SetAccountInfo (account);
    }

    ~ScopedHeldClient()
    {
        if (auto* client = KxInternet::GetInstanceIfExists())
        {
            client->CancelDownloads();
            client->SetAccountInfo (before);
            client->HoldWorkerForTests (false);
        }
    }

private:
    KxInternet::AccountInfo before;
};

/** How many products the store client holds for download; they are dropped. */
inline int TakeQueuedDownloads()
{
    auto& client = *KxInternet::GetInstance();
    const auto count = client.GetQueuedProductIDs().size();
    client.CancelDownloads();
    return count;
}
}
