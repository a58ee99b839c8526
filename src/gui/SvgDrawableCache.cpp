/*
 * Keeps one lazily made cache and answers lookups by walking its entries and comparing text
 * addresses. Two counts run side by side: users decide how long the cache lives, and the uses in
 * an entry decide how long that drawable lives. GetDrawable and Retain add a use and Release takes
 * one off. The last RemoveUser frees what is left whatever its use count, so pointers handed out
 * must not be used after it.
 */
#include "SvgDrawableCache.h"

#include "core/SharedHelpers.h"

namespace
{
SvgDrawableCache* svgCache = nullptr;
int svgCacheUsers = 0;
}

SvgDrawableCache::~SvgDrawableCache()
{
    for (auto& entry : entries)
        delete entry.drawable;
}

SvgDrawableCache& SvgDrawableCache::GetOrCreate()
{
    if (svgCache == nullptr)
        svgCache = new SvgDrawableCache();

    return *svgCache;
}

// Users come and go with processor instances, on the thread that creates them.
void SvgDrawableCache::AddUser()
{
    GetOrCreate();
    ++svgCacheUsers;
}

void SvgDrawableCache::RemoveUser()
{
    // An extra call takes the count to -1, which is put back to 0 so that the next AddUser counts
    // from 1.
    if (--svgCacheUsers <= 0)
    {
        delete svgCache;
        svgCache = nullptr;
        svgCacheUsers = 0;
    }
}

juce::Drawable* SvgDrawableCache::GetDrawable (const void* text, int length)
{
    auto& cache = GetOrCreate();

    for (auto& entry : cache.entries)
        if (entry.text == text)
        {
            ++entry.uses;
            return entry.drawable;
        }

    // The bytes are parsed in place by the checked readers; raster data yields an image, which
    // is not what an SVG user can draw.
    auto parsed = DrawableFromMemory (text, length);

    // The cast also fails on null, and a drawable rejected here is freed with parsed when the
    // method returns.
    if (dynamic_cast<juce::DrawableComposite*> (parsed.get()) == nullptr)
        return nullptr;

    auto* drawable = parsed.release();
    cache.entries.add ({ drawable, text, 1 });
    return drawable;
}

void SvgDrawableCache::Release (const juce::Drawable* drawable)
{
    if (svgCache == nullptr || drawable == nullptr)
        return;

    auto& entries = svgCache->entries;

    for (int i = entries.size(); --i >= 0;)
    {
        auto& entry = entries.getReference (i);

        if (entry.drawable != drawable)
            continue;

        if (--entry.uses <= 0)
        {
            // entry refers into the array, so the drawable goes before remove shifts later entries
            // into this slot.
            delete entry.drawable;
            entries.remove (i);
        }

        return;
    }
}

juce::Drawable* SvgDrawableCache::Retain (const juce::Drawable* drawable)
{
    if (drawable == nullptr)
        return nullptr;

    juce::Drawable* found = nullptr;

    for (auto& entry : GetOrCreate().entries)
        if (entry.drawable == drawable)
        {
            ++entry.uses;
            found = entry.drawable;
        }

    return found;
}

SvgDrawableCache* SvgDrawableCache::GetInstance() noexcept { return svgCache; }
int SvgDrawableCache::GetUserCount() noexcept { return svgCacheUsers; }

int SvgDrawableCache::GetEntryCount() noexcept
{
    return svgCache != nullptr ? svgCache->entries.size() : 0;
}

int SvgDrawableCache::GetUseCount (const juce::Drawable* drawable) noexcept
{
    if (svgCache != nullptr)
        for (const auto& entry : svgCache->entries)
            if (entry.drawable == drawable)
                return entry.uses;

    return 0;
}
