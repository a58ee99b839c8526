/*
 * Turns a GIF stream into full-screen images by walking its blocks in order and unpacking each
 * picture's LZW data. ReadFrames checks the header and then loops, handing extensions to
 * ReadExtension and pictures to ReadPicture, which chooses the colour table, decodes through
 * ReadImage and composes partial pictures over the last frame. Below that, ReadLzwByte yields one
 * pixel index per call, GetCode cuts codes from the bit stream and ReadDataBlock refills the
 * buffer. They share one stream position, so the data of a dropped picture must still be read past
 * before the loop goes on.
 */
#include "AnimatedGifLoader.h"

#include "ImageDecoder.h"

#include <algorithm>
#include <cstring>

namespace
{
int ReadShort (const juce::uint8* bytes) noexcept
{
    return bytes[0] | (bytes[1] << 8);
}
}

AnimatedGifLoader::AnimatedGifLoader (juce::InputStream& in) : input (in) {}

bool AnimatedGifLoader::CanUnderstand (juce::InputStream& in)
{
    char header[4];
    return in.read (header, 4) == 4 && header[0] == 'G' && header[1] == 'I' && header[2] == 'F';
}

bool AnimatedGifLoader::ReadFrames (juce::Array<juce::Image>& frames)
{
    input.setPosition (0);

    juce::uint8 header[13];

    if (input.read (header, 13) != 13
        || (std::memcmp (header, "GIF87a", 6) != 0 && std::memcmp (header, "GIF89a", 6) != 0))
        return false;

    screenWidth = ReadShort (header + 6);
    screenHeight = ReadShort (header + 8);

    if (screenWidth == 0 || screenHeight == 0 || ! ImageDecoder::IsWithinCap (screenWidth, screenHeight))
        return false;

    // Set again for each run, so a second call starts with the full pixel budget, no frame to draw
    // over and no transparent index left behind.
    pixelsLeft = ImageDecoder::maxImagePixels;
    previousFrame = {};
    transparentIndex = -1;

    const int flags = header[10];

    if ((flags & 0x80) != 0 && ! ReadColourTable (flags, globalPalette))
        return true;

    for (;;)
    {
        juce::uint8 introducer = 0;

        if (input.read (&introducer, 1) != 1 || introducer == ';')
            break;

        // Any other byte is passed over, one at a time. When ReadPicture returns false the loop
        // ends, but the frames found so far are kept.
        if (introducer == '!')
            ReadExtension();
        else if (introducer == ',' && ! ReadPicture (frames))
            break;
    }

    return true;
}

bool AnimatedGifLoader::ReadColourTable (int flags, juce::PixelARGB* destination)
{
    // The low three bits give the size: 0 means 2 entries and 7 means 256, which is what rgb can
    // hold. Entries past the table become opaque black, so an index without a colour still has a
    // defined pixel.
    const int entries = 2 << (flags & 7);
    juce::uint8 rgb[3 * 256];

    if (input.read (rgb, 3 * entries) != 3 * entries)
        return false;

    for (int i = 0; i < 256; ++i)
        destination[i] = i < entries ? juce::PixelARGB (255, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2])
                                     : juce::PixelARGB (255, 0, 0, 0);

    return true;
}

void AnimatedGifLoader::ReadExtension()
{
    juce::uint8 label = 0;

    if (input.read (&label, 1) != 1)
        return;

    if (label == 0xf9)
    {
        juce::uint8 block[256];
        const int size = ReadDataBlock (block);

        if (size < 0)
            return;

        // Flags, delay (two bytes), transparent index.
        if (size >= 4 && (block[0] & 1) != 0)
            transparentIndex = block[3];

        // A zero size was already the terminator; skipping again would swallow the start of the
        // next block.
        if (size == 0)
            return;
    }

    SkipDataBlocks();
}

bool AnimatedGifLoader::ReadPicture (juce::Array<juce::Image>& frames)
{
    juce::uint8 descriptor[9];

    if (input.read (descriptor, 9) != 9)
        return true;

    const int left = ReadShort (descriptor), top = ReadShort (descriptor + 2);
    const int width = ReadShort (descriptor + 4), height = ReadShort (descriptor + 6);
    const int flags = descriptor[8];
    // The index holds for one picture only. It is taken and cleared before the returns below, so a
    // skipped picture does not pass it on.
    const int pictureTransparency = transparentIndex;
    transparentIndex = -1;

    if ((flags & 0x80) != 0)
    {
        if (! ReadColourTable (flags, palette))
            return false;
    }
    else
    {
        // Works on a copy, because the transparent entry is overwritten below and the global table
        // must stay whole for later pictures.
        std::copy (std::begin (globalPalette), std::end (globalPalette), std::begin (palette));
    }

    // Pixels are counted once for the picture and once for the frame it is composed into.
    const bool coversScreen = left == 0 && top == 0 && width == screenWidth && height == screenHeight;
    // A 20 x 10 picture on a 100 x 100 screen costs 200 + 10000 = 10200 pixels; one that covers
    // the screen costs 10000.
    const juce::int64 cost = (juce::int64) width * height + (coversScreen ? 0 : (juce::int64) screenWidth * screenHeight);

    if (width == 0 || height == 0 || ! ImageDecoder::IsWithinCap (width, height))
    {
        SkipPictureData();
        return true;
    }

    if (cost > pixelsLeft)
        return false;

    pixelsLeft -= cost;

    if (pictureTransparency >= 0)
        palette[pictureTransparency] = juce::PixelARGB (0, 0, 0, 0);

    juce::Image picture (pictureTransparency >= 0 ? juce::Image::ARGB : juce::Image::RGB, width, height, true,
                         juce::NativeImageType());
    picture.getProperties()->set ("originalImageHadAlpha", pictureTransparency >= 0);

    if (! ReadImage (picture, (flags & 0x40) != 0))
        return true;

    previousFrame = coversScreen ? picture : Compose (picture, left, top);
    frames.add (previousFrame);
    return true;
}

juce::Image AnimatedGifLoader::Compose (const juce::Image& picture, int left, int top) const
{
    // A deep copy is needed: juce::Image shares its pixels when assigned, and previousFrame is
    // also the last entry in frames, which must not change.
    auto frame = previousFrame.isValid() ? previousFrame.createCopy()
                                         : juce::Image (juce::Image::ARGB, screenWidth, screenHeight, true, juce::NativeImageType());
    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData destination (frame, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < picture.getHeight(); ++y)
    {
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto colour = source.getPixelColour (x, y);

            if (colour.getAlpha() != 0 && juce::isPositiveAndBelow (left + x, frame.getWidth())
                && juce::isPositiveAndBelow (top + y, frame.getHeight()))
                destination.setPixelColour (left + x, top + y, colour);
        }
    }

    return frame;
}

bool AnimatedGifLoader::ReadImage (juce::Image& image, bool interlaced)
{
    juce::uint8 minimumCodeSize = 0;

    if (input.read (&minimumCodeSize, 1) != 1)
        return false;

    // Above 8 a value could pass the palette, above 11 the clear code the table.
    if (minimumCodeSize < 2 || minimumCodeSize > 8)
    {
        SkipDataBlocks();
        return false;
    }

    ResetLzw (minimumCodeSize);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const bool hasAlpha = image.getFormat() == juce::Image::ARGB;
    const int width = image.getWidth(), height = image.getHeight();
    static constexpr int passStart[] = { 0, 4, 2, 1 }, passStep[] = { 8, 8, 4, 2 };
    int x = 0, y = 0, pass = 0;

    for (;;)
    {
        const int value = ReadLzwByte();

        if (value < 0)
            break;

        auto* pixel = pixels.getPixelPointer (x, y);

        if (hasAlpha)
            reinterpret_cast<juce::PixelARGB*> (pixel)->set (palette[value]);
        else
            reinterpret_cast<juce::PixelRGB*> (pixel)->set (palette[value]);

        if (++x < width)
            continue;

        x = 0;

        if (! interlaced)
        {
            if (++y >= height)
                break;

            continue;
        }

        // Interlaced rows come in four passes. With a height of 10 the order is 0, 8, then 4, then
        // 2, 6, then 1, 3, 5, 7, 9. The inner loop moves on past a pass whose first row lies below
        // a short picture.
        y += passStep[pass];

        while (y >= height && ++pass < 4)
            y = passStart[pass];

        if (pass >= 4)
            break;
    }

    // The stream must stand after this picture's data, at the next block.
    if (! dataBlockIsZero && ! finished)
        SkipDataBlocks();

    return true;
}

void AnimatedGifLoader::SkipPictureData()
{
    juce::uint8 minimumCodeSize = 0;

    if (input.read (&minimumCodeSize, 1) == 1)
        SkipDataBlocks();
}

//==============================================================================
int AnimatedGifLoader::ReadDataBlock (juce::uint8* destination)
{
    juce::uint8 size = 0;

    if (input.read (&size, 1) != 1 || input.read (destination, size) != size)
        return -1;

    dataBlockIsZero = size == 0;
    return size;
}

void AnimatedGifLoader::SkipDataBlocks()
{
    juce::uint8 scratch[256];

    while (ReadDataBlock (scratch) > 0)
    {
    }
}

void AnimatedGifLoader::ResetTable()
{
    for (int i = 0; i < tableSize; ++i)
    {
        table[0][i] = 0;
        table[1][i] = i < clearCode ? i : 0;
    }
}

void AnimatedGifLoader::ResetLzw (int minimumCodeSize)
{
    setCodeSize = minimumCodeSize;
    codeSize = setCodeSize + 1;
    clearCode = 1 << setCodeSize;
    endCode = clearCode + 1;
    maxCodeSize = 2 * clearCode;
    maxCode = clearCode + 2;

    currentBit = 0;
    lastBit = 0;
    lastByteIndex = 2;
    finished = false;
    dataBlockIsZero = false;

    ResetTable();
    stackTop = 0;
    fresh = true;
}

int AnimatedGifLoader::GetCode()
{
    if (currentBit + codeSize >= lastBit)
    {
        if (finished)
            return -1;

        // The last two bytes stay in front, so a code may span two blocks.
        buffer[0] = buffer[lastByteIndex - 2];
        buffer[1] = buffer[lastByteIndex - 1];

        const int count = juce::jmax (0, ReadDataBlock (buffer + 2));

        if (count == 0)
            finished = true;

        lastByteIndex = 2 + count;
        // Unread bits now sit in the two carried bytes, which end at bit 16. With lastBit 2056,
        // currentBit 2050 and 9-bit codes, the new position is 2050 - 2056 + 16 = 10: six old
        // bits, then three from the new block.
        currentBit = (currentBit - lastBit) + 16;
        lastBit = (2 + count) * 8;
    }

    int result = 0;

    for (int i = currentBit, j = 0; j < codeSize; ++i, ++j)
    {
        if ((i >> 3) >= (int) sizeof (buffer))
            return -1;

        result |= ((buffer[i >> 3] >> (i & 7)) & 1) << j;
    }

    currentBit += codeSize;
    return result;
}

bool AnimatedGifLoader::Push (int value) noexcept
{
    if (stackTop >= (int) (sizeof (stack) / sizeof (stack[0])))
        return false;

    stack[stackTop++] = value;
    return true;
}

// Gives one pixel index per call, or a negative value at the end. Expanding a code yields its
// values last to first, so they go on the stack and later calls pop them in the right order.
int AnimatedGifLoader::ReadLzwByte()
{
    // A first code at or above the clear code is no pixel value: the data ends there.
    const auto firstValue = [this]
    {
        do
            firstcode = oldcode = GetCode();
        while (firstcode == clearCode);

        return firstcode < clearCode ? firstcode : -2;
    };

    if (fresh)
    {
        fresh = false;
        return firstValue();
    }

    if (stackTop > 0)
        return stack[--stackTop];

    int code;

    while ((code = GetCode()) >= 0)
    {
        if (code == clearCode)
        {
            ResetTable();
            codeSize = setCodeSize + 1;
            maxCodeSize = 2 * clearCode;
            maxCode = clearCode + 2;
            stackTop = 0;
            return firstValue();
        }

        if (code == endCode)
        {
            if (! dataBlockIsZero)
                SkipDataBlocks();

            finished = true;
            dataBlockIsZero = true;
            return -2;
        }

        const int incode = code;

        // The code may be the one about to be added, whose string is the previous one plus that
        // string's first value. After a clear with clearCode 4, the codes 1 and 6 give 1, then 1,
        // 1, and entry 6 is stored as prefix 1, value 1.
        if (code >= maxCode)
        {
            if (! Push (firstcode))
                return -2;

            code = oldcode;
        }

        while (code >= clearCode)
        {
            // A code that is its own prefix, or a chain longer than the stack, is corrupt data.
            if (! Push (table[1][code]) || code == table[0][code])
                return -2;

            code = table[0][code];
        }

        firstcode = table[1][code];

        if (! Push (firstcode))
            return -2;

        if (maxCode < tableSize)
        {
            table[0][maxCode] = oldcode;
            table[1][maxCode] = firstcode;
            ++maxCode;

            // Codes grow by one bit when the table fills the present width: with clearCode 4,
            // adding entry 7 moves maxCode to 8 and the width from 3 to 4. Growth stops at 4096
            // entries, so the width stays at 12 or below.
            if (maxCode >= maxCodeSize && maxCodeSize < tableSize)
            {
                maxCodeSize *= 2;
                ++codeSize;
            }
        }

        oldcode = incode;

        if (stackTop > 0)
            return stack[--stackTop];
    }

    return code;
}
