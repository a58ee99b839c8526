#pragma once

// A small GIF writer for fixtures: pictures with their own palettes, transparency, interlacing
// and any code-size byte. The LZW data is stored uncompressed (a clear code before the table
// would widen the codes), which every decoder reads.

#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

namespace GifTestWriter
{
struct Picture
{
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<std::uint8_t> indices;        // width * height palette indices, row by row
    std::vector<std::uint32_t> localPalette;  // 0xRRGGBB; empty: the global palette
    int transparentIndex = -1;
    bool interlaced = false;                  // rows are written in the four-pass order
    int codeSizeByte = 8;                     // the minimum code size written
    bool writeData = true;                    // false: the file ends after the descriptor
    int disposal = 0;                         // the graphic control extension's disposal method
};

inline void WriteShort (juce::MemoryOutputStream& out, int value)
{
    out.writeByte ((char) (value & 0xff));
    out.writeByte ((char) ((value >> 8) & 0xff));
}

inline void WritePalette (juce::MemoryOutputStream& out, const std::vector<std::uint32_t>& palette)
{
    for (auto rgb : palette)
    {
        out.writeByte ((char) (rgb >> 16));
        out.writeByte ((char) (rgb >> 8));
        out.writeByte ((char) rgb);
    }
}

/** Flag bits for a palette: present, and its size as 2 << n entries (padded with black). */
inline int PaletteBits (std::vector<std::uint32_t>& palette)
{
    int n = 0;

    while ((2 << n) < (int) palette.size())
        ++n;

    palette.resize ((size_t) (2 << n), 0);
    return 0x80 | n;
}

inline std::vector<int> RowOrder (int height, bool interlaced)
{
    std::vector<int> rows;

    if (! interlaced)
    {
        for (int y = 0; y < height; ++y)
            rows.push_back (y);

        return rows;
    }

    const int start[] = { 0, 4, 2, 1 }, step[] = { 8, 8, 4, 2 };

    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            rows.push_back (y);

    return rows;
}

inline void WriteLzw (juce::MemoryOutputStream& out, const Picture& picture)
{
    const int clear = 1 << picture.codeSizeByte, width = picture.codeSizeByte + 1;
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int bitCount = 0;

    const auto emit = [&] (int code)
    {
        bits |= (std::uint32_t) code << bitCount;
        bitCount += width;

        while (bitCount >= 8)
        {
            bytes.push_back ((std::uint8_t) bits);
            bits >>= 8;
            bitCount -= 8;
        }
    };

    int sinceClear = clear;   // forces a clear code first

    for (int y : RowOrder (picture.height, picture.interlaced))
    {
        for (int x = 0; x < picture.width; ++x)
        {
            if (sinceClear >= clear - 2)
            {
                emit (clear);
                sinceClear = 0;
            }

            emit (picture.indices[(size_t) (y * picture.width + x)]);
            ++sinceClear;
        }
    }

    emit (clear + 1);

    if (bitCount > 0)
        bytes.push_back ((std::uint8_t) bits);

    for (size_t i = 0; i < bytes.size(); i += 255)
    {
        const auto n = std::min<size_t> (255, bytes.size() - i);
        out.writeByte ((char) n);
        out.write (bytes.data() + i, n);
    }

    out.writeByte (0);
}

inline juce::MemoryBlock Write (int screenWidth, int screenHeight, std::vector<std::uint32_t> globalPalette,
                                const std::vector<Picture>& pictures)
{
    juce::MemoryOutputStream out;
    out.write ("GIF89a", 6);
    WriteShort (out, screenWidth);
    WriteShort (out, screenHeight);
    out.writeByte ((char) (globalPalette.empty() ? 0 : PaletteBits (globalPalette)));
    out.writeByte (0);
    out.writeByte (0);
    WritePalette (out, globalPalette);

    for (auto picture : pictures)
    {
        if (picture.transparentIndex >= 0 || picture.disposal != 0)
        {
            const char flags = (char) ((picture.disposal << 2) | (picture.transparentIndex >= 0 ? 1 : 0));
            const char control[] = { '!', (char) 0xf9, 4, flags, 0, 0, (char) juce::jmax (0, picture.transparentIndex), 0 };
            out.write (control, sizeof (control));
        }

        out.writeByte (',');
        WriteShort (out, picture.left);
        WriteShort (out, picture.top);
        WriteShort (out, picture.width);
        WriteShort (out, picture.height);
        int flags = picture.interlaced ? 0x40 : 0;

        if (! picture.localPalette.empty())
            flags |= PaletteBits (picture.localPalette);

        out.writeByte ((char) flags);
        WritePalette (out, picture.localPalette);

        if (! picture.writeData)
            return out.getMemoryBlock();

        out.writeByte ((char) picture.codeSizeByte);

        if (picture.codeSizeByte >= 2 && picture.codeSizeByte <= 11)
            WriteLzw (out, picture);
        else
            out.writeByte (0);
    }

    out.writeByte (';');
    return out.getMemoryBlock();
}

/** A picture of one palette index everywhere. */
inline Picture Filled (int left, int top, int width, int height, std::uint8_t index)
{
    Picture p;
    p.left = left;
    p.top = top;
    p.width = width;
    p.height = height;
    p.indices.assign ((size_t) (width * height), index);
    return p;
}
}
