// PNG bytes through libpng's simplified reader, as the image layer decodes them.
#include "FuzzSupport.h"
#include "gui/ImageDecoder.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::Initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto decoded = ImageDecoder::DecodePng (data, size);

    if (decoded.image.isValid())
        decoded.image.getPixelAt (decoded.image.getWidth() - 1, decoded.image.getHeight() - 1);

    return 0;
}
