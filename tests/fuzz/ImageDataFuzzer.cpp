// Bytes an engine hands an image control: decoded into frames, then the first frames and
// film-strip cells drawn, with cell sizes and a grid taken from the data's first bytes.
#include "FuzzSupport.h"
#include "controls/KxImage.h"

namespace
{
void DrawSomeFrames (KxImage& image, juce::Graphics& g)
{
    for (int i = 0; i < juce::jmin (image.GetFrameCount(), 8); ++i)
    {
        image.SetFrame (i);
        image.paint (g);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    KxImage image (nullptr);
    image.SetAnimated (true);
    image.setSize (16, 12);
    image.setVisible (true);
    image.LoadFramesFromData (juce::MemoryBlock (data, size));

    juce::Image canvas (juce::Image::ARGB, 16, 12, true);
    juce::Graphics g (canvas);
    DrawSomeFrames (image, g);

    const auto byte = [data, size] (std::size_t i) { return i < size ? (int) data[i] : 0; };
    image.SetFilmStrip (true, byte (0) % 9, byte (1) % 9);
    image.SetFrameGrid (byte (2) % 4, byte (3) % 4, byte (4) % 3);
    image.SetRotation ((float) byte (5));
    DrawSomeFrames (image, g);
    return 0;
}
