#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The process-wide cache of drawables parsed from SVG text, shared by every instance. Each text
    is parsed once and its drawable handed to every user, counting uses. The key is the address
    of the text, not its contents: built-in texts and resource data blocks stay in place while
    they are in use, so a user gives back its drawable before it gives back the resource whose
    data keyed it.

    The cache exists while at least one core uses it; GetDrawable, Retain and AddUser create it
    when missing, and the last RemoveUser deletes it with every drawable. No lock: message thread
    only. */
class SvgDrawableCache
{
public:
    /** One more core uses the cache. */
    static void AddUser();
    /** One core less; at zero the cache and every drawable in it are deleted. */
    static void RemoveUser();

    /** The drawable for the SVG text at that address, parsed on the first request, with one use
        taken. Later requests with the same address get the same drawable whatever length they
        give. Null, and nothing cached, when the bytes are not an SVG document. */
    static juce::Drawable* GetDrawable (const void* text, int length);
    /** Gives one use back; the last deletes the drawable. A drawable the cache does not hold is
        ignored. */
    static void Release (const juce::Drawable* drawable);
    /** One more use of a drawable already held; null when the cache does not hold it. */
    static juce::Drawable* Retain (const juce::Drawable* drawable);

    static SvgDrawableCache* GetInstance() noexcept;
    static int GetUserCount() noexcept;
    /** Number of cached texts, and the uses of one drawable (0 when not cached). */
    static int GetEntryCount() noexcept;
    static int GetUseCount (const juce::Drawable* drawable) noexcept;

    ~SvgDrawableCache();

private:
    struct Entry
    {
        juce::Drawable* drawable;   // owned
        const void* text;
        juce::int32 uses;
    };

    SvgDrawableCache() = default;
    static SvgDrawableCache& GetOrCreate();

    juce::Array<Entry> entries;   // in insertion order

    JUCE_DECLARE_NON_COPYABLE (SvgDrawableCache)
};
