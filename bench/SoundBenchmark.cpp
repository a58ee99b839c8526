// The sound player's costs: RenderSound per sample with and without resampling (what an engine
// pays on its audio thread), building a waveform thumbnail per minute of audio (what the "thumb
// cache" thread does for a sound view), and loading and saving a full 1000-entry cache file
// (what each instance does once at start and at close).
#include <juce_audio_utils/juce_audio_utils.h>

#include "BenchmarkMain.h"
#include "KxHost.h"
#include "KxModule.h"
#include "controls/KxSound.h"
#include "controls/KxSoundManager.h"
#include "core/KxCore.h"

namespace
{
juce::MemoryBlock MakeWav (double rate, int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (7);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, (unsigned int) channels, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, samples);
    writer.reset();
    return bytes;
}

/** range(0): 1 resampling 44.1 to 48 kHz, 0 straight at 48 kHz; range(1): block size. */
void RenderSound (benchmark::State& state)
{
    const bool resampling = state.range (0) != 0;
    const int blockSize = (int) state.range (1);

    KxCore core (nullptr);
    core.CreateHost (9);
    auto* sound = new KxSound (&core);
    sound->LoadData (MakeWav (resampling ? 44100.0 : 48000.0, 2, 480000));
    sound->SetResampling (resampling);

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    std::int64_t samples = 0;

    for (auto _ : state)
    {
        const int n = sound->RenderSound (blockSize, left.data(), right.data());
        samples += n;

        if (n < blockSize)
            sound->SetPosition (0);

        benchmark::DoNotOptimize (left.data());
    }

    // Seconds per rendered sample (printed with an SI prefix: "12n" is 12 ns).
    state.counters["per_sample"] = benchmark::Counter ((double) samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    KxComponent::Destroy (sound);
}

/** A minute of stereo 44.1 kHz WAV decoded and summarised at 10 ms a point. */
void ThumbnailPerMinute (benchmark::State& state)
{
    const auto bytes = MakeWav (44100.0, 2, 44100 * 60);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    ThumbnailCache cache;
    juce::AudioBuffer<float> chunk (2, 65536);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
        juce::AudioThumbnail thumbnail (441, formats, cache);
        thumbnail.reset (2, reader->sampleRate, reader->lengthInSamples);

        for (juce::int64 at = 0; at < reader->lengthInSamples; at += chunk.getNumSamples())
        {
            const int n = (int) juce::jmin<juce::int64> (chunk.getNumSamples(), reader->lengthInSamples - at);
            reader->read (&chunk, 0, n, at, true, true);
            thumbnail.addBlock (at, chunk, 0, n);
        }

        benchmark::DoNotOptimize (thumbnail.getApproximatePeak());
    }
}

/** A cache of 1000 thumbnails of 30 s stereo sounds at 10 ms a point. */
struct FullCache
{
    FullCache()
    {
        juce::AudioFormatManager formats;
        juce::AudioBuffer<float> buffer (2, 44100 * 30);
        juce::Random random (3);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);

        juce::AudioThumbnail thumbnail (441, formats, cache);
        thumbnail.reset (2, 44100.0, buffer.getNumSamples());
        thumbnail.addBlock (0, buffer, 0, buffer.getNumSamples());

        for (int i = 0; i < ThumbnailCache::maxEntries; ++i)
            cache.storeThumb (thumbnail, 5000 + i);

        file = juce::File::createTempFile ("thumbs").getChildFile ("Cache").getChildFile ("KxSoundsThumb.db");
        cache.SaveToFile (file);
    }

    ~FullCache() { file.getParentDirectory().getParentDirectory().deleteRecursively(); }

    ThumbnailCache cache;
    juce::File file;
};

void SaveCacheFile (benchmark::State& state)
{
    FullCache full;

    for (auto _ : state)
        benchmark::DoNotOptimize (full.cache.SaveToFile (full.file));

    state.counters["file_bytes"] = (double) full.file.getSize();
}

void LoadCacheFile (benchmark::State& state)
{
    FullCache full;

    for (auto _ : state)
    {
        ThumbnailCache cache;
        benchmark::DoNotOptimize (cache.LoadFromFile (full.file));
    }

    state.counters["file_bytes"] = (double) full.file.getSize();
}
}

BENCHMARK (RenderSound)->ArgNames ({ "resampling", "block" })->Args ({ 0, 1 })->Args ({ 0, 64 })->Args ({ 0, 512 })
    ->Args ({ 1, 1 })->Args ({ 1, 64 })->Args ({ 1, 512 });
BENCHMARK (ThumbnailPerMinute)->Unit (benchmark::kMillisecond);
BENCHMARK (SaveCacheFile)->Unit (benchmark::kMillisecond);
BENCHMARK (LoadCacheFile)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceScope;
    return RunBenchmarks (argc, argv);
}
