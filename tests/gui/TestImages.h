#pragma once

// Small images with distinct pixels, and their bytes in any of JUCE's formats, for fixtures.

#include <juce_graphics/juce_graphics.h>
#include <zlib.h>

namespace TestImages
{
/** Every pixel differs in colour and, for ARGB, in alpha. */
inline juce::Image Gradient (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image (format, width, height, true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 40), (juce::uint8) (y * 50), 200, (juce::uint8) (255 - x * 30)));

    return image;
}

inline juce::MemoryBlock Encode (juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

inline void SetBigEndian (juce::MemoryBlock& block, size_t offset, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        block[offset + (size_t) i] = (char) (value >> (24 - 8 * i));
}

/** A PNG whose header claims another size, with a correct checksum, so libpng reads it. */
inline juce::MemoryBlock PngClaiming (juce::uint32 width, juce::uint32 height)
{
    auto png = Encode (juce::PNGImageFormat(), Gradient (juce::Image::ARGB, 4, 4));
    SetBigEndian (png, 16, width);    // signature (8), length (4), "IHDR" (4), width, height
    SetBigEndian (png, 20, height);
    const auto crc = crc32 (0, static_cast<const Bytef*> (png.getData()) + 12, 17);
    SetBigEndian (png, 29, (juce::uint32) crc);
    return png;
}

/** The PNG of an image with a private chunk of that many bytes before its end chunk, its
    checksum right: decoders skip it, so it shows nothing. */
inline juce::MemoryBlock PngWithPrivateChunk (const juce::Image& image, size_t chunkBytes)
{
    auto png = Encode (juce::PNGImageFormat(), image);
    juce::MemoryBlock chunk (12 + chunkBytes);
    SetBigEndian (chunk, 0, (juce::uint32) chunkBytes);
    chunk.copyFrom ("prIv", 4, 4);
    juce::Random (7).fillBitsRandomly (static_cast<char*> (chunk.getData()) + 8, chunkBytes);
    const auto crc = crc32 (0, static_cast<const Bytef*> (chunk.getData()) + 4, (uInt) (4 + chunkBytes));
    SetBigEndian (chunk, 8 + chunkBytes, (juce::uint32) crc);
    png.insert (chunk.getData(), chunk.getSize(), png.getSize() - 12);    // the end chunk is 12 bytes
    return png;
}

/** A JPEG whose frame header claims another size. */
inline juce::MemoryBlock JpegClaiming (int width, int height)
{
    auto jpeg = Encode (juce::JPEGImageFormat(), Gradient (juce::Image::RGB, 8, 8));
    const auto* b = static_cast<const juce::uint8*> (jpeg.getData());

    for (size_t i = 2; i + 9 < jpeg.getSize(); ++i)
    {
        if (b[i] == 0xff && (b[i + 1] == 0xc0 || b[i + 1] == 0xc2))
        {
            jpeg[i + 5] = (char) (height >> 8);
            jpeg[i + 6] = (char) height;
            jpeg[i + 7] = (char) (width >> 8);
            jpeg[i + 8] = (char) width;
            break;
        }
    }

    return jpeg;
}

/** A PNG whose image data no longer matches its checksum. */
inline juce::MemoryBlock PngWithBadChecksum()
{
    auto png = Encode (juce::PNGImageFormat(), Gradient (juce::Image::RGB, 16, 16));
    png[png.getSize() - 20] ^= 0x55;    // inside the last data chunk, before its checksum and the end chunk
    return png;
}
}
