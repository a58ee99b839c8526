// Audio bytes an engine hands a sound, or a file it names: checked by our own header check, decoded
// (WAV, AIFF and Ogg Vorbis by JUCE's readers, FLAC by our own decoder), then rendered at a host rate that needs resampling, once
// straight and once looping, a bounded number of blocks.
#include "FuzzSupport.h"
#include "controls/KxSound.h"
#include "core/KxCore.h"
#include "core/engine/KxHost.h"

namespace
{
KxCore& Core()
{
    // One instance for every run: building a core per input would be most of the work.
    static KxCore* core = []
    {
        auto* c = new KxCore (nullptr);
        c->CreateHost (9);
        c->host->sampleRate = 48000.0;
        return c;
    }();

    return *core;
}

void RenderSome (KxSound& sound)
{
    constexpr int block = 256;
    float left[block], right[block];

    for (int i = 0; i < 64; ++i)
        if (sound.RenderSound (block, left, right) < block)
            break;
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    KxSound sound (&Core());

    if (sound.LoadData (juce::MemoryBlock (data, size)))
    {
        RenderSome (sound);
        sound.SetLooping (true);
        sound.SetPosition (0);
        RenderSome (sound);
    }

    return 0;
}
