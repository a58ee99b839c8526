// The image layer: good PNG, JPEG and GIF bytes decode to what JUCE's own loaders give; damaged
// or oversized ones give no image and a reason, and never reach a codec's unsafe paths.
#include "gui/ImageDecoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "GifTestWriter.h"
#include "TestImages.h"

using TestImages::Encode;
using TestImages::Gradient;
using TestImages::JpegClaiming;
using TestImages::PngClaiming;

namespace
{
// Copies the first part of the block. The clamp makes a size beyond the block give the whole block
// rather than read past its end.
juce::MemoryBlock Cut (const juce::MemoryBlock& block, size_t size)
{
    return juce::MemoryBlock (block.getData(), juce::jmin (size, block.getSize()));
}

// Compares channel by channel, so a tolerance of 2 lets a red of 100 match 102 but not 103. The
// ASSERT below returns from this helper only, so the calling test still goes on to its next case.
void ExpectSamePixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    ASSERT_EQ (a.getBounds(), b.getBounds());

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            EXPECT_NEAR (pa.getAlpha(), pb.getAlpha(), tolerance) << x << "," << y;
            EXPECT_NEAR (pa.getRed(), pb.getRed(), tolerance) << x << "," << y;
            EXPECT_NEAR (pa.getGreen(), pb.getGreen(), tolerance) << x << "," << y;
            EXPECT_NEAR (pa.getBlue(), pb.getBlue(), tolerance) << x << "," << y;
        }
    }
}
}

TEST (ImageDecoder, DecodesGoodImagesAsJucesOwnLoadersDo)
{
    // The tolerance follows from how each format stores pixels. JUCE keeps ARGB premultiplied, so
    // reading a colour back divides by alpha and may round by one. Opaque PNG is lossless and must
    // match exactly. JPEG decoders may round their transforms differently, hence 2.
    const struct { const char* what; juce::MemoryBlock bytes; juce::Image::PixelFormat format; int tolerance; } cases[] = {
        { "PNG with alpha", Encode (juce::PNGImageFormat(), Gradient (juce::Image::ARGB, 7, 5)), juce::Image::ARGB, 1 },
        { "opaque PNG", Encode (juce::PNGImageFormat(), Gradient (juce::Image::RGB, 6, 3)), juce::Image::RGB, 0 },
        { "JPEG", Encode (juce::JPEGImageFormat(), Gradient (juce::Image::RGB, 17, 9)), juce::Image::RGB, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto decoded = ImageDecoder::Decode (c.bytes.getData(), c.bytes.getSize());
        ASSERT_TRUE (decoded.image.isValid()) << decoded.error;
        EXPECT_EQ (decoded.image.getFormat(), c.format);
        // The reference is JUCE's decoding of the same bytes, not the source gradient, so what
        // JPEG loses in encoding does not count against the tolerance.
        ExpectSamePixels (decoded.image, juce::ImageFileFormat::loadFrom (c.bytes.getData(), c.bytes.getSize()), c.tolerance);
    }
}

TEST (ImageDecoder, AGifGivesItsFirstFrame)
{
    // JUCE's own GIF loader reads before its buffer on every file, so it is no reference here.
    using namespace GifTestWriter;
    // The first frame is filled with palette entry 1 (orange), the second with entry 0 (black). A
    // decoder that ran on to the last frame would give black at the corner pixel (2, 1) checked
    // below.
    const auto gif = Write (3, 2, { 0x000000, 0xff8000 }, { Filled (0, 0, 3, 2, 1), Filled (0, 0, 3, 2, 0) });
    const auto decoded = ImageDecoder::Decode (gif.getData(), gif.getSize());

    ASSERT_TRUE (decoded.image.isValid()) << decoded.error;
    EXPECT_EQ (decoded.image.getBounds(), juce::Rectangle<int> (0, 0, 3, 2));
    EXPECT_EQ (decoded.image.getPixelAt (2, 1), juce::Colour (0xffff8000));
}

TEST (ImageDecoder, DamagedOrOversizedImagesGiveNoImageAndAReason)
{
    using namespace GifTestWriter;
    const auto png = Encode (juce::PNGImageFormat(), Gradient (juce::Image::ARGB, 40, 40));
    const auto jpeg = Encode (juce::JPEGImageFormat(), Gradient (juce::Image::RGB, 40, 40));

    auto wideCode = Filled (0, 0, 4, 4, 1);
    // GIF codes grow to 12 bits at most, so a starting size of 13 can never be valid.
    wideCode.codeSizeByte = 13;
    auto huge = Filled (0, 0, 1, 1, 1);
    // Only the frame's stated size is made huge. With its data switched off, no pixels have to be
    // produced for some 4.29 billion positions.
    huge.width = huge.height = 65535;
    huge.writeData = false;

    // Byte strings carry explicit lengths because the BMP case holds zero bytes, where a length
    // taken from the text would stop. The 20000 x 2 PNG has only 40,000 pixels, so the limit on a
    // side must refuse it, not the area.
    const struct { const char* what; juce::MemoryBlock bytes; const char* reason; } cases[] = {
        { "five bytes of a PNG", juce::MemoryBlock ("\x89PNG\r", 5), "PNG" },
        { "a PNG cut inside its data", Cut (png, png.getSize() / 2), "PNG" },
        { "a PNG of 100000 x 100000", PngClaiming (100000, 100000), "cap" },
        { "a PNG of 20000 x 2", PngClaiming (20000, 2), "cap" },
        { "a JPEG cut after its header", Cut (jpeg, 20), "JPEG" },
        { "a JPEG of 65000 x 65000", JpegClaiming (65000, 65000), "cap" },
        { "a JPEG of 8000 x 8000", JpegClaiming (8000, 8000), "cap" },
        { "a JPEG start and noise", juce::MemoryBlock ("\xff\xd8\xff\x01noise", 9), "JPEG" },
        { "a GIF with LZW code size 13", Write (4, 4, { 0, 0xffffff }, { wideCode }), "no picture" },
        { "a GIF frame of 65535 x 65535", Write (4, 4, { 0, 0xffffff }, { huge }), "no picture" },
        { "a GIF screen of 65535 x 65535", Write (65535, 65535, { 0, 0xffffff }, {}), "not a usable GIF" },
        { "a BMP", juce::MemoryBlock ("BM\x3a\0\0\0", 6), "no PNG, JPEG or GIF" },
        { "nothing", juce::MemoryBlock(), "no data" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto decoded = ImageDecoder::Decode (c.bytes.getData(), c.bytes.getSize());
        EXPECT_FALSE (decoded.image.isValid());
        // The reason is a fragment of the message. It proves which check refused the image: "cap"
        // means the size was the cause, not data that ran out later.
        EXPECT_TRUE (decoded.error.contains (c.reason)) << decoded.error;
    }
}

TEST (ImageDecoder, TheCapHoldsEachSideAndTheArea)
{
    EXPECT_TRUE (ImageDecoder::IsWithinCap (ImageDecoder::maxImageSide, 2048));
    EXPECT_FALSE (ImageDecoder::IsWithinCap (ImageDecoder::maxImageSide + 1, 1));
    EXPECT_FALSE (ImageDecoder::IsWithinCap (1, ImageDecoder::maxImageSide + 1));
    // Each side alone is allowed here, so this refusal comes from the area limit.
    EXPECT_FALSE (ImageDecoder::IsWithinCap (ImageDecoder::maxImageSide, ImageDecoder::maxImageSide));
    EXPECT_FALSE (ImageDecoder::IsWithinCap (0, 5));

    // Within the cap a header's size is taken: the PNG is read and fails only on its data.
    const auto big = PngClaiming (4096, 4096);
    const auto decoded = ImageDecoder::Decode (big.getData(), big.getSize());
    // 4096 x 4096 is about 16.8 million pixels and passes the cap, so the error must name some
    // other cause.
    EXPECT_FALSE (decoded.image.isValid());
    EXPECT_FALSE (decoded.error.contains ("cap")) << decoded.error;
}
