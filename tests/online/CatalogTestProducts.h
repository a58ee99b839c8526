#pragma once

#include "core/KxPrefs.h"
#include "online/KxInternet.h"

namespace CatalogTest
{
/** Puts the record of the installed engine data into the catalog: build installed, the server's
    build, which this host can use too. */
inline void SetPluginProduct (int installed, int onServer)
{
    CatalogProduct plugin;
    plugin.productID = KxPrefs::GetInstance()->pluginProductId;
    plugin.productType = "plugins";
    plugin.filePath = KxInternet::GetInstance()->GetCatalog().GetPluginDataFile();
    plugin.revisionNumber = installed;
    plugin.revisionNumberOnServer = onServer;
    plugin.compatibleBuild = onServer;
    KxInternet::GetInstance()->GetCatalog().SetProduct (plugin);
}
}
