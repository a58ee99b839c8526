// Engine library images as the loader reads them before it maps a copy: whatever the bytes, the
// lookup of the placeholder JUCE name ends, and a name it finds lies inside the image and reads
// as that name.
#include "FuzzSupport.h"
#include "core/EngineImage.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string name (VELMAR_JUCE_ENGINE_SONAME);
    EngineImage::TextRange range;

    if (EngineImage::FindNeededLibrary (data, size, name, range) != EngineImage::Lookup::found)
        return 0;

    if (range.length != name.size() || range.offset > size || size - range.offset < range.length
        || std::memcmp (data + range.offset, name.data(), name.size()) != 0)
        std::abort();

    return 0;
}
