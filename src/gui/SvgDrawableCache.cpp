#include "SvgDrawableCache.h"

namespace
{
SvgDrawableCache* svgCache = nullptr;
int svgCacheUsers = 0;
}

// Users come and go with processor instances, on the thread that creates them.
void SvgDrawableCache::AddUser()
{
    if (svgCache == nullptr)
        svgCache = new SvgDrawableCache();

    ++svgCacheUsers;
}

void SvgDrawableCache::RemoveUser()
{
    if (--svgCacheUsers <= 0)
    {
        delete svgCache;
        svgCache = nullptr;
        svgCacheUsers = 0;
    }
}

SvgDrawableCache* SvgDrawableCache::GetInstance() noexcept { return svgCache; }
int SvgDrawableCache::GetUserCount() noexcept { return svgCacheUsers; }
