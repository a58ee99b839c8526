// The animated GIF decoder: frames composed to the logical screen, palettes and transparency per
// picture, interlaced rows, and damaged files read as far as they are sound.
#include "gui/AnimatedGifLoader.h"

#include <gtest/gtest.h>

#include "GifTestWriter.h"

using namespace GifTestWriter;

namespace
{
// Picture indices point into this table: 0 is black, 1 red, 2 green and 3 blue. The tests keep
// index 0 for holes or for black, so a pixel that was never written is not mistaken for a drawn
// colour.
const std::vector<std::uint32_t> palette { 0x000000, 0xff0000, 0x00ff00, 0x0000ff };
const juce::Colour red (0xffff0000), green (0xff00ff00), blue (0xff0000ff), black (0xff000000);

// The flag and the frames are separate answers: a read can succeed and still give no frames, so
// tests that care check both. A null result pointer means the caller only looks at the frames.
juce::Array<juce::Image> Frames (const juce::MemoryBlock& gif, bool* result = nullptr)
{
    // The stream reads the block in place, without a copy, so the block has to outlive the call.
    // It does, even when the caller passes a temporary.
    juce::MemoryInputStream stream (gif, false);
    juce::Array<juce::Image> frames;
    const bool ok = AnimatedGifLoader (stream).ReadFrames (frames);

    if (result != nullptr)
        *result = ok;

    return frames;
}

juce::Colour At (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}
}

TEST (AnimatedGifLoader, OneFullScreenPictureIsOneFrame)
{
    auto picture = Filled (0, 0, 3, 2, 1);
    // Indices run row by row, so in a picture 3 wide index 5 is column 5 % 3 = 2 of row 5 / 3 = 1,
    // the pixel checked as blue below.
    picture.indices[5] = 3;
    bool ok = false;
    const auto frames = Frames (Write (3, 2, palette, { picture }), &ok);

    EXPECT_TRUE (ok);
    ASSERT_EQ (frames.size(), 1);
    EXPECT_EQ (frames[0].getFormat(), juce::Image::RGB);
    // The default is the opposite of the expected value, so a property that was never set fails
    // here too.
    EXPECT_FALSE ((bool) frames[0].getProperties()->getWithDefault ("originalImageHadAlpha", true));
    EXPECT_EQ (At (frames[0], 0, 0), red);
    EXPECT_EQ (At (frames[0], 2, 1), blue);
}

TEST (AnimatedGifLoader, PatchesAreDrawnOverThePreviousFrame)
{
    // The patch covers columns and rows 1 to 2, leaving a border of the first picture around it to
    // compare with.
    auto patch = Filled (1, 1, 2, 2, 2);
    patch.transparentIndex = 0;
    patch.indices[0] = 0;   // its top-left pixel shows what was there
    auto fullWithHole = Filled (0, 0, 4, 4, 3);
    fullWithHole.transparentIndex = 0;
    fullWithHole.indices[0] = 0;

    const auto frames = Frames (Write (4, 4, palette, { Filled (0, 0, 4, 4, 1), patch, fullWithHole }));
    ASSERT_EQ (frames.size(), 3);

    for (const auto& frame : frames)
        EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (0, 0, 4, 4));

    EXPECT_EQ (At (frames[1], 1, 1), red) << "a transparent pixel shows the previous frame";
    EXPECT_EQ (At (frames[1], 2, 1), green);
    EXPECT_EQ (At (frames[1], 2, 2), green);
    EXPECT_EQ (At (frames[1], 0, 0), red);
    // A juce::Image is a handle to shared pixels. Each frame therefore needs its own pixels before
    // a patch is drawn, or the green would appear in the earlier frame as well.
    EXPECT_EQ (At (frames[0], 2, 2), red) << "the previous frame itself is unchanged";

    // Only a picture that covers the whole screen and has a transparent index leaves holes here;
    // the patch's hole was filled from the frame below it.
    EXPECT_EQ (frames[2].getFormat(), juce::Image::ARGB);
    EXPECT_TRUE ((bool) frames[2].getProperties()->getWithDefault ("originalImageHadAlpha", false));
    EXPECT_EQ (At (frames[2], 0, 0).getAlpha(), 0) << "a full-screen picture replaces the frame, holes and all";
    EXPECT_EQ (At (frames[2], 3, 3), blue);
}

TEST (AnimatedGifLoader, DisposalMethodsAreNotApplied)
{
    // Whatever a picture's disposal method asks for, the next patch is drawn over the frame as
    // composed, never over the background or an older frame.
    for (int disposal : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (disposal);
        auto first = Filled (0, 0, 4, 4, 1);
        first.disposal = disposal;
        auto patch = Filled (0, 0, 2, 2, 2);
        patch.disposal = disposal;
        // This one touches only the bottom right quarter, so every other pixel of the third frame
        // shows what was left of the first two pictures.
        const auto next = Filled (2, 2, 2, 2, 3);

        const auto frames = Frames (Write (4, 4, palette, { first, patch, next }));
        ASSERT_EQ (frames.size(), 3);
        EXPECT_EQ (frames[1].getFormat(), juce::Image::RGB) << "a disposal method alone brings no transparency";
        EXPECT_EQ (At (frames[2], 0, 0), green) << "the patch stays";
        EXPECT_EQ (At (frames[2], 3, 0), red) << "the first picture stays";
        EXPECT_EQ (At (frames[2], 3, 3), blue);
    }
}

TEST (AnimatedGifLoader, TheFirstPartialPictureIsDrawnOnAClearedCanvas)
{
    // The picture fills columns and rows 1 to 2 of a 5 x 4 screen. With no earlier frame to show
    // through, the pixels around it stay fully transparent.
    const auto frames = Frames (Write (5, 4, palette, { Filled (1, 1, 2, 2, 1) }));
    ASSERT_EQ (frames.size(), 1);
    EXPECT_EQ (frames[0].getBounds(), juce::Rectangle<int> (0, 0, 5, 4));
    EXPECT_EQ (At (frames[0], 0, 0).getAlpha(), 0);
    EXPECT_EQ (At (frames[0], 2, 2), red);
}

TEST (AnimatedGifLoader, PalettesAndTransparencyBelongToOnePicture)
{
    auto local = Filled (0, 0, 2, 2, 1);
    // Two entries only, so index 1 means white here and red in the global palette; the colour of
    // the pixel tells which table was used.
    local.localPalette = { 0x000000, 0xffffff };
    local.transparentIndex = 0;
    auto later = Filled (0, 0, 2, 2, 1);
    // Index 0 was the transparent one in the picture before. Here it has to come out as opaque
    // black, which fails if the transparent index is carried over.
    later.indices[0] = 0;

    const auto frames = Frames (Write (2, 2, palette, { local, later }));
    ASSERT_EQ (frames.size(), 2);
    EXPECT_EQ (At (frames[0], 1, 1), juce::Colours::white);
    EXPECT_EQ (At (frames[1], 1, 1), red) << "the next picture uses the global palette again";
    EXPECT_EQ (frames[1].getFormat(), juce::Image::RGB) << "no transparency carried over";
    EXPECT_EQ (At (frames[1], 0, 0), black);
}

TEST (AnimatedGifLoader, InterlacedRowsLandInTheirPlaces)
{
    // Interlacing stores rows 0, 8, 16..., then 4, 12..., then 2, 6..., then the odd ones. Height
    // 1 has rows in the first pass only, height 2 leaves the two middle passes empty, 5 uses all
    // four, and 9 and 17 give the first pass a second and a third row.
    for (int height : { 1, 2, 5, 9, 17 })
    {
        SCOPED_TRACE (height);
        Picture picture = Filled (0, 0, 2, height, 0);
        picture.interlaced = true;

        for (int y = 0; y < height; ++y)
            picture.indices[(size_t) (2 * y)] = picture.indices[(size_t) (2 * y + 1)] = (std::uint8_t) (y % 3 + 1);

        const auto frames = Frames (Write (2, height, palette, { picture }));
        ASSERT_EQ (frames.size(), 1);
        // Row y was given index y % 3 + 1, so row 4 has index 2 and must be green, which is
        // rowColours[1]. Neighbouring rows differ, and no row uses index 0, so a row left
        // unwritten shows up.
        const juce::Colour rowColours[] = { red, green, blue };

        for (int y = 0; y < height; ++y)
            EXPECT_EQ (At (frames[0], 1, y), rowColours[y % 3]) << "row " << y;
    }
}

TEST (AnimatedGifLoader, FilesThatAreNoUsableGifAddNothing)
{
    auto gif = Write (3, 3, palette, { Filled (0, 0, 3, 3, 1) });
    auto zeroWidth = gif;
    // Bytes 6 and 7 hold the screen width, low byte first.
    zeroWidth[6] = zeroWidth[7] = 0;
    auto signature = gif;
    // The fifth byte is the second digit of the version, so this reads "GIF88a".
    signature[4] = '8';

    // Signature and screen size fields take 13 bytes, so the first case is one byte short.
    const struct { const char* what; juce::MemoryBlock bytes; } cases[] = {
        { "a short header", juce::MemoryBlock (gif.getData(), 12) },
        { "a zero screen width", zeroWidth },
        { "another signature", signature },
        { "a screen beyond the cap", Write (65535, 65535, palette, { Filled (0, 0, 3, 3, 1) }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts as true, so the reader has to report the failure itself.
        bool ok = true;
        EXPECT_TRUE (Frames (c.bytes, &ok).isEmpty());
        EXPECT_FALSE (ok);
    }

    bool ok = false;
    EXPECT_TRUE (Frames (Write (3, 3, palette, {}), &ok).isEmpty());
    EXPECT_TRUE (ok) << "a header and ';' is a GIF without pictures";
}

TEST (AnimatedGifLoader, DamagedPicturesAreDroppedOrCutAndTheRestStays)
{
    // Overwrites just the code size byte that is written; the picture is otherwise like the good
    // one, but green.
    auto codeSize = [] (int size) { auto p = Filled (0, 0, 3, 3, 2); p.codeSizeByte = size; return p; };
    auto huge = Filled (0, 0, 3, 3, 2);
    // Claims 65535 x 65535 pixels but brings no data, so only the declared size can be acted on.
    huge.width = huge.height = 65535;
    huge.writeData = false;
    const auto good = Filled (0, 0, 3, 3, 1);

    // Code sizes outside 2..8 drop the picture; the good one after it is decoded.
    for (int size : { 0, 1, 9, 12, 13, 255 })
    {
        SCOPED_TRACE (size);
        const auto frames = Frames (Write (3, 3, palette, { codeSize (size), good }));
        ASSERT_EQ (frames.size(), 1);
        EXPECT_EQ (At (frames[0], 0, 0), red);
    }

    for (int size : { 2, 8 })
        EXPECT_EQ (Frames (Write (3, 3, palette, { codeSize (size) })).size(), 1) << size;

    // A picture beyond the cap is skipped without being allocated.
    EXPECT_TRUE (Frames (Write (3, 3, palette, { huge })).isEmpty());

    // Cut inside the second picture's last data block: the first picture stays, the second
    // keeps the rows its whole blocks held.
    auto two = Write (20, 20, palette, { Filled (0, 0, 20, 20, 1), Filled (0, 0, 20, 20, 3) });
    bool ok = false;
    const auto cut = Frames (juce::MemoryBlock (two.getData(), two.getSize() - 6), &ok);
    EXPECT_TRUE (ok);
    ASSERT_EQ (cut.size(), 2);
    EXPECT_EQ (At (cut[0], 19, 19), red);
    EXPECT_EQ (At (cut[1], 0, 0), blue);
    // The second picture covers the screen, so it starts from a cleared image. Drawn over the
    // first frame instead, its missing rows would be red.
    EXPECT_EQ (At (cut[1], 19, 19), black) << "the rest stays as created";

    // Bytes between blocks that are no introducer are skipped.
    juce::MemoryOutputStream noisy;
    // 13 header bytes plus 4 palette entries of 3 bytes: the first 25 bytes end where the first
    // block begins, so the stray bytes land exactly between blocks.
    noisy.write (two.getData(), 13 + 3 * 4);
    noisy.write ("xyz\x01", 4);
    noisy.write (static_cast<const char*> (two.getData()) + 13 + 3 * 4, two.getSize() - 13 - 3 * 4);
    EXPECT_EQ (Frames (noisy.getMemoryBlock()).size(), 2);
}

TEST (AnimatedGifLoader, ASelfReferringCodeEndsThePicture)
{
    // Code size 2 (clear 4, end 5), codes least significant bit first: clear, 1, then 7 twice
    // while the next free entry is 6 and 7: the second makes entry 7 its own prefix. The next 7
    // (four bits wide by then) is corrupt: six pixels were decoded, the rest stays cleared.
    juce::MemoryOutputStream out;
    // The lengths are given because the strings contain zero bytes. The screen is 3 x 3, and 0x81
    // announces a global palette of 4 entries.
    out.write ("GIF89a\x03\x00\x03\x00\x81\x00\x00", 13);
    out.write ("\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12);
    out.write (",\x00\x00\x00\x00\x03\x00\x03\x00\x00", 10);
    // From the low bit up, 0xcc 0x7f 0x05 gives the three-bit codes 4, 1, 7, 7 and then the
    // four-bit codes 7 and 5. The first two bytes are the code size and the block length, the last
    // one ends the data.
    out.write ("\x02\x03\xcc\x7f\x05\x00", 6);
    out.writeByte (';');

    const auto frames = Frames (out.getMemoryBlock());
    ASSERT_EQ (frames.size(), 1);

    // Six decoded pixels fill the first two rows; the last row is the part that was never written.
    const juce::Colour expected[] = { red, red, red, black, black, red, black, black, black };

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (At (frames[0], i % 3, i / 3), expected[i]) << "pixel " << i;
}

TEST (AnimatedGifLoader, CanUnderstandLooksAtTheSignatureOnly)
{
    // Four bytes are enough for a yes, so a yes does not promise frames: "GIF88a" starts the same
    // way and is refused by ReadFrames.
    juce::MemoryInputStream gif ("GIF8", 4, false), png ("\x89PNG", 4, false), shortGif ("GIF", 3, false);
    EXPECT_TRUE (AnimatedGifLoader::CanUnderstand (gif));
    EXPECT_FALSE (AnimatedGifLoader::CanUnderstand (png));
    EXPECT_FALSE (AnimatedGifLoader::CanUnderstand (shortGif));
}
