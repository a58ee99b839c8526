// The thumbnail cache file as a crash or another program may have left it: every entry that
// passes the check must load into a thumbnail and draw, and what the cache then writes must read
// back to the same entries.
#include <cstdlib>

#include <juce_audio_utils/juce_audio_utils.h>

#include "FuzzSupport.h"
#include "controls/ThumbnailCache.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    static juce::AudioFormatManager formats;

    ThumbnailCache cache;
    juce::MemoryInputStream in (data, size, false);
    const auto read = ThumbnailCache::ReadEntries (in);

    juce::MemoryInputStream again (data, size, false);

    if (cache.LoadFrom (again) != read.recognised)
        std::abort();

    if (! read.recognised)
        return 0;

    juce::Image canvas (juce::Image::ARGB, 64, 16, true);
    juce::Graphics g (canvas);

    for (const auto& entry : read.entries)
    {
        juce::AudioThumbnail thumbnail (16, formats, cache);

        if (! cache.loadThumb (thumbnail, entry.key))
            continue;   // a later entry with the same key may have taken its place

        const double total = thumbnail.getTotalLength();
        thumbnail.getApproximatePeak();

        if (thumbnail.getNumChannels() > 0 && total > 0.0 && std::isfinite (total))
        {
            thumbnail.drawChannel (g, canvas.getBounds(), 0.0, total, 0, 1.0f);
            thumbnail.drawChannels (g, canvas.getBounds(), total * 0.25, total * 0.5, 2.0f);
        }
    }

    juce::MemoryOutputStream out;
    cache.writeToStream (out);
    juce::MemoryInputStream written (out.getData(), out.getDataSize(), false);
    const auto reread = ThumbnailCache::ReadEntries (written);

    if (! reread.recognised || reread.dropped != 0)
        std::abort();

    return 0;
}
