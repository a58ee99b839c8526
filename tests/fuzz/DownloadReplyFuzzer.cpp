// A download's reply as whatever arrives: the first line is the Content-Disposition, whose file
// name must never leave the download folder; the rest is the body, stored as an image once the
// bounded decoder read it. Neither may crash, and a stored image is one that loads again and
// takes no more bytes than its pixels need.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/SharedHelpers.h"
#include "online/Catalog.h"
#include "online/KxInternet.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    static Catalog catalog;
    static const bool roomy = [] {
        // Whatever this machine's disk holds, storing is tried.
        MediaCache::Limits limits;
        limits.freeDiskBytes = [] (const juce::File&) { return (juce::int64) 1 << 50; };
        catalog.SetMediaLimits (limits, limits);
        return true;
    }();
    juce::ignoreUnused (roomy);
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmar-fuzz-downloads");

    const auto* bytes = reinterpret_cast<const char*> (data);
    size_t lineEnd = 0;

    while (lineEnd < size && bytes[lineEnd] != '\n')
        ++lineEnd;

    const auto disposition = TextFromOutsideBytes (bytes, lineEnd);
    const auto name = Catalog::SafeProductFileName (KxInternet::FileNameFromDisposition (disposition), folder);

    if (name.isNotEmpty() && folder.getChildFile (name).getParentDirectory() != folder)
        std::abort();

    const auto bodyStart = juce::jmin (size, lineEnd + 1);
    const juce::MemoryBlock body (bytes + bodyStart, size - bodyStart);

    if (catalog.SaveImage ("fuzz_image", body))
    {
        const auto stored = catalog.GetImageFolder().getChildFile ("fuzz_image.png");

        {
            juce::Image loaded;

            if (! stored.existsAsFile() || ! catalog.GetImage ("fuzz_image", loaded, false))
                std::abort();

            // Never more bytes than its pixels need.
            if (stored.getSize() > Catalog::MaxImageBytes (loaded.getWidth(), loaded.getHeight()))
                std::abort();
        }

        // Without a message loop nothing else empties JUCE's image cache.
        juce::ImageCache::releaseUnusedImages();
        stored.deleteFile();
    }

    return 0;
}
