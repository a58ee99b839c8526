#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes every picture of a GIF file into full-screen frames, in file order; partial pictures
    are drawn over the previous frame (the first over a cleared canvas). Timing and disposal
    methods are not read. Every table, stack and buffer access is bounded, LZW code sizes
    outside 2..8 drop the picture, and sizes are held to ImageDecoder's cap: a logical screen or
    picture above it is refused before anything is allocated, and decoding stops once the
    frames would hold more pixels than the cap allows in all. One loader per file, on the
    caller's stack; any thread. */
class AnimatedGifLoader
{
public:
    explicit AnimatedGifLoader (juce::InputStream& input);

    /** Rewinds and decodes the whole file, appending one frame per picture. False when the data
        is no usable GIF (signature, zero or too large screen size, short header) with nothing
        appended; true once the header was read, whatever follows. */
    bool ReadFrames (juce::Array<juce::Image>& frames);

    /** Four bytes could be read and the first three are "GIF". */
    static bool CanUnderstand (juce::InputStream& input);

private:
    static constexpr int tableSize = 4096;

    bool ReadColourTable (int flags, juce::PixelARGB* destination);
    void ReadExtension();
    bool ReadPicture (juce::Array<juce::Image>& frames);
    bool ReadImage (juce::Image& image, bool interlaced);
    void SkipPictureData();
    juce::Image Compose (const juce::Image& picture, int left, int top) const;

    int ReadDataBlock (juce::uint8* destination);
    void SkipDataBlocks();
    void ResetLzw (int minimumCodeSize);
    void ResetTable();
    int GetCode();
    int ReadLzwByte();
    bool Push (int value) noexcept;

    juce::InputStream& input;
    int screenWidth = 0, screenHeight = 0;
    juce::int64 pixelsLeft = 0;
    int transparentIndex = -1;
    juce::Image previousFrame;

    juce::uint8 buffer[260] = {};
    juce::PixelARGB palette[256] = {};
    juce::PixelARGB globalPalette[256] = {};

    bool dataBlockIsZero = false, fresh = false, finished = false;
    int currentBit = 0, lastBit = 0, lastByteIndex = 2;
    int codeSize = 0, setCodeSize = 0, maxCode = 0, maxCodeSize = 0;
    int firstcode = 0, oldcode = 0, clearCode = 0, endCode = 0;
    int table[2][tableSize] = {};
    int stack[2 * tableSize] = {};
    int stackTop = 0;

    JUCE_DECLARE_NON_COPYABLE (AnimatedGifLoader)
};
