#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

/** The one way raster bytes from outside (engine resources, image files, skins) become images.
    PNG goes through libpng's simplified reader, JPEG through libjpeg with an error handler that
    unwinds, GIF through AnimatedGifLoader; JUCE's own loaders never see these bytes. Every codec
    error gives an invalid image and a reason. Sizes are capped: an image wider or taller than
    maxImageSide pixels, or with more than maxImagePixels pixels, is refused before anything is
    allocated for its pixels. Any thread. */
namespace ImageDecoder
{
constexpr int maxImageSide = 16384;
constexpr juce::int64 maxImagePixels = (juce::int64) 1 << 25;   // 128 MiB as ARGB

struct Result
{
    juce::Image image;   // invalid when nothing could be decoded
    juce::String error;
};

/** Both sides positive and within the caps. */
bool IsWithinCap (juce::int64 width, juce::int64 height) noexcept;

/** Decodes PNG, JPEG or GIF (its first frame), told apart by their signatures. */
Result Decode (const void* data, size_t size);

Result DecodePng (const void* data, size_t size);
Result DecodeJpeg (const void* data, size_t size);
Result DecodeGif (const void* data, size_t size);
}
