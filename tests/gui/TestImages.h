#pragma once

// Small images with distinct pixels, and their bytes in any of JUCE's formats, for fixtures.

#include <juce_graphics/juce_graphics.h>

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
}
