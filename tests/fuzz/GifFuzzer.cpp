// GIF bytes through the animated GIF decoder: every frame, composed.
#include "FuzzSupport.h"
#include "gui/AnimatedGifLoader.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    juce::MemoryInputStream stream (data, size, false);
    AnimatedGifLoader::CanUnderstand (stream);

    juce::Array<juce::Image> frames;
    AnimatedGifLoader (stream).ReadFrames (frames);

    for (const auto& frame : frames)
        frame.getPixelAt (frame.getWidth() - 1, frame.getHeight() - 1);

    return 0;
}
