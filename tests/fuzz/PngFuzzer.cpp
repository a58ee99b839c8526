// PNG bytes through libpng's simplified reader, as the image layer decodes them.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return FuzzSupport::DecodeImage (ImageDecoder::DecodePng, data, size);
}
