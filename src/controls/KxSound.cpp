#include "KxSound.h"

#include "FlacDecoder.h"

#include <cmath>
#include <limits>

#include "KxHost.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "KxSoundManager.h"
#include "ControlOperations.h"
#include "core/KxCore.h"
#include "gui/GuiThread.h"
#include "gui/ResourceManager.h"

//==============================================================================
MemoryPositionableSource::MemoryPositionableSource (const juce::AudioSourceChannelInfo& info)
{
    const int channels = info.buffer != nullptr ? info.buffer->getNumChannels() : 0;
    const int count = juce::jmax (0, info.numSamples);
    samples.setSize (juce::jmax (1, channels), count);
    samples.clear();

    for (int channel = 0; channel < channels; ++channel)
        samples.copyFrom (channel, 0, *info.buffer, channel, info.startSample, count);

    length = count;
}

void MemoryPositionableSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    int wanted = info.numSamples;
    int written = 0;
    const int sourceChannels = samples.getNumChannels();

    for (;;)
    {
        const auto n = (int) juce::jmin<juce::int64> (length - position, wanted);

        if (n < 1)
            return;

        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
        {
            const int from = juce::jmin (channel, sourceChannels - 1);
            const int at = info.startSample + written;

            if (samples.hasBeenCleared())
            {
                if (! info.buffer->hasBeenCleared())
                    info.buffer->clear (channel, at, n);
            }
            else
            {
                info.buffer->copyFrom (channel, at, samples, from, (int) position, n);
            }
        }

        position += n;
        wanted -= n;
        written += n;

        if (wanted <= 0 || ! looping)
            return;

        position = 0;
    }
}

//==============================================================================
KxSound::KxSound (KxCore* owner, juce::Component* widget) : KxComponent (owner, widget) {}

KxSound::~KxSound()
{
    // Engine threads may hold the sound until it has left the table.
    RetireFromEngineThreads();
    deleteWhenStopped = false;
    Unload();
    stopTimer();
    masterReference.clear();
}

KxSoundManager* KxSound::GetSoundManager() const noexcept
{
    auto* owner = GetCore();
    return owner != nullptr ? owner->soundManager.get() : nullptr;
}

double KxSound::GetHostSampleRate() const noexcept
{
    auto* owner = GetCore();

    if (owner != nullptr && owner->host != nullptr && owner->host->sampleRate > 0.0)
        return owner->host->sampleRate;

    return 48000.0;
}

void KxSound::SendToModule (int code)
{
    if (moduleControl != nullptr)
        moduleControl->Dispatch (code, 0.0, 0, 0, 0, nullptr);
}

//==============================================================================
void KxSound::Unload()
{
    if (IsPlaying())
        Stop();

    const juce::ScopedLock sl (soundLock);
    UnloadLocked();
}

void KxSound::UnloadLocked()
{
    resampler.reset();
    source.reset();
    reader.reset();
    preparedBlockSize = 0;
    preparedRatio = 0.0;
    soundChannels = 0;

    if (resource != nullptr && ! resourceId.isNull())
        ResourceManager::ReleaseResource (resourceId);

    resourceId = juce::Uuid::null();
    resource = nullptr;

    loaded.store (false, std::memory_order_release);
    looping = false;
    sourceLength = 0;
    outputPosition = 0;
    publishedPosition = 0;
}

bool KxSound::AcceptsFormat (const juce::AudioFormatReader& r)
{
    // A rate of 0 would make every conversion divide by zero; frames wider than the readers'
    // own buffers make JUCE's readers loop without end.
    if (r.sampleRate > 0.0 && juce::isPositiveAndNotGreaterThan ((int) r.numChannels, maxChannels)
        && r.bitsPerSample >= 8 && r.bitsPerSample <= 64)
        return true;

    juce::Logger::writeToLog ("KxSound refused a sound of " + juce::String (r.numChannels) + " channels of "
                              + juce::String (r.bitsPerSample) + " bits at " + juce::String (r.sampleRate) + " Hz");
    return false;
}

bool KxSound::IsFlac (const juce::AudioFormatReader& r)
{
    return r.getFormatName() == juce::FlacAudioFormat().getFormatName();
}

bool KxSound::LoadFlac (juce::InputStream& in)
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;

    if (! DecodeFlac (in, samples, rate, maxFlacSamples))
    {
        juce::Logger::writeToLog ("KxSound refused a FLAC sound that does not decode");
        return false;
    }

    if (! AcceptsRate (rate, GetHostSampleRate()))
        return false;

    auto memorySource = std::make_unique<MemoryPositionableSource> (juce::AudioSourceChannelInfo (&samples, 0, samples.getNumSamples()));
    const int channels = memorySource->GetNumChannels();

    const juce::ScopedLock sl (soundLock);
    resampler.reset();
    source = std::move (memorySource);
    reader.reset();
    stereo = channels == 2;
    ownSampleRate = rate;
    ratio = rate / GetHostSampleRate();
    StartSource (channels);
    return true;
}

bool KxSound::AcceptsRate (double soundRate, double outputRate)
{
    if (IsPlayableRatio (soundRate / outputRate))
        return true;

    juce::Logger::writeToLog ("KxSound refused a sound at " + juce::String (soundRate) + " Hz for an output at "
                              + juce::String (outputRate) + " Hz");
    return false;
}

void KxSound::SetupSource (std::unique_ptr<juce::AudioFormatReader> newReader)
{
    reader = std::move (newReader);
    soundChannels = (int) reader->numChannels;

    auto readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.get(), false);
    readerSource->setNextReadPosition (0);
    readerSource->setLooping (false);
    source = std::move (readerSource);

    stereo = reader->numChannels == 2;
    ownSampleRate = reader->sampleRate;
    ratio = reader->sampleRate / GetHostSampleRate();

    StartSource (soundChannels);
}

bool KxSound::LoadFromStream (juce::InputStream* stream)
{
    std::unique_ptr<juce::InputStream> owned (stream);
    auto* manager = GetSoundManager();
    std::unique_ptr<juce::AudioFormatReader> newReader;
    juce::MemoryBlock bytes;

    // Kept in memory so that a FLAC stream can be decoded by our own decoder.
    if (owned != nullptr && manager != nullptr)
    {
        owned->readIntoMemoryBlock (bytes);
        newReader.reset (manager->GetFormatManager().createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, true)));
    }

    if (newReader == nullptr || ! AcceptsFormat (*newReader) || ! AcceptsRate (newReader->sampleRate, GetHostSampleRate()))
    {
        Unload();
        return false;
    }

    if (IsFlac (*newReader))
    {
        newReader.reset();
        juce::MemoryInputStream again (bytes, false);

        if (LoadFlac (again))
            return true;

        Unload();
        return false;
    }

    const juce::ScopedLock sl (soundLock);
    // The resource reference taken by LoadResource stays with the new sound.
    resampler.reset();
    source.reset();
    reader.reset();
    SetupSource (std::move (newReader));
    return true;
}

bool KxSound::LoadFromFile (const juce::File& file)
{
    Unload();

    auto* manager = GetSoundManager();

    if (manager == nullptr || ! file.existsAsFile())
        return false;

    std::unique_ptr<juce::AudioFormatReader> newReader (manager->GetFormatManager().createReaderFor (file));

    if (newReader == nullptr || ! AcceptsFormat (*newReader) || ! AcceptsRate (newReader->sampleRate, GetHostSampleRate()))
        return false;

    if (IsFlac (*newReader))
    {
        newReader.reset();
        auto again = file.createInputStream();
        return again != nullptr && LoadFlac (*again);
    }

    const juce::ScopedLock sl (soundLock);
    SetupSource (std::move (newReader));
    return true;
}

bool KxSound::LoadFile (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
    {
        Unload();
        return false;
    }

    return LoadFromFile (juce::File (path));
}

bool KxSound::LoadData (const juce::MemoryBlock& bytes)
{
    Unload();

    if (bytes.getSize() == 0)
        return false;

    return LoadFromStream (new juce::MemoryInputStream (bytes, true));
}

bool KxSound::LoadResource (const juce::String& resourceName)
{
    Unload();

    auto* owner = GetCore();

    if (owner == nullptr || owner->module == nullptr || ! IsGuiThread())
        return false;

    juce::Uuid id = juce::Uuid::null();

    if (auto* panel = ControlOperations::FindPanel (owner))
        panel->LookupSkinId (id, resourceName, "audio");

    auto* found = id.isNull() ? nullptr : ResourceManager::FindResource (id, true);

    {
        const juce::ScopedLock sl (soundLock);
        resourceId = id;
        resource = found;
    }

    if (found == nullptr || ! LoadFromStream (new juce::MemoryInputStream (found->GetData(), true)))
    {
        Unload();
        return false;
    }

    return true;
}

bool KxSound::LoadFromBuffer (const juce::AudioSourceChannelInfo& info, int sampleRate, int outputRate)
{
    Unload();

    if (info.buffer == nullptr || info.buffer->getNumChannels() < 1 || info.numSamples <= 0
        || info.startSample < 0 || info.startSample + info.numSamples > info.buffer->getNumSamples()
        || sampleRate <= 0 || outputRate <= 0 || ! AcceptsRate (sampleRate, outputRate))
        return false;

    auto memorySource = std::make_unique<MemoryPositionableSource> (info);
    const int channels = memorySource->GetNumChannels();

    const juce::ScopedLock sl (soundLock);
    source = std::move (memorySource);
    ownSampleRate = (double) sampleRate;
    ratio = (double) sampleRate / (double) outputRate;
    StartSource (channels);
    return true;
}

//==============================================================================
juce::int64 KxSound::SourceToOutput (juce::int64 sourceSamples) const noexcept
{
    if (! resampling.load (std::memory_order_relaxed))
        return sourceSamples;

    const double converted = (double) sourceSamples / ratio.load (std::memory_order_relaxed) + 0.5;
    return converted < (double) std::numeric_limits<juce::int64>::max() ? (juce::int64) converted
                                                                         : std::numeric_limits<juce::int64>::max();
}

juce::int64 KxSound::GetLength() const noexcept
{
    if (! IsLoaded())
        return 0;

    return SourceToOutput (sourceLength.load (std::memory_order_relaxed));
}

juce::int64 KxSound::GetPosition() const noexcept
{
    if (! IsLoaded())
        return 0;

    return publishedPosition.load (std::memory_order_relaxed);
}

double KxSound::GetProgress() const noexcept
{
    const auto length = GetLength();
    return length > 0 ? (double) GetPosition() / (double) length : 0.0;
}

void KxSound::PublishPosition() noexcept
{
    if (resampling.load (std::memory_order_relaxed))
    {
        auto position = outputPosition.load (std::memory_order_relaxed);
        const auto length = GetLength();

        if (looping.load (std::memory_order_relaxed) && length > 0)
            position %= length;

        publishedPosition.store (position, std::memory_order_relaxed);
    }
    else if (source != nullptr)
    {
        publishedPosition.store (source->getNextReadPosition(), std::memory_order_relaxed);
    }
}

void KxSound::ResyncOutputPosition() noexcept
{
    if (source == nullptr)
        return;

    const auto position = source->getNextReadPosition();
    outputPosition = (juce::int64) ((double) position / ratio.load() + 0.5);
    flushPending = true;
    PublishPosition();
}

bool KxSound::SetPosition (juce::uint64 position)
{
    const juce::ScopedLock sl (soundLock);

    if (source == nullptr)
        return false;

    const bool converting = resampling.load();
    const auto length = source->getTotalLength();

    // In double first: a huge position times the ratio does not fit any integer.
    if ((converting ? (double) position * ratio.load() : (double) position) >= (double) length)
        return false;

    const auto target = converting ? (juce::uint64) ((double) position * ratio.load()) : position;

    if (target >= (juce::uint64) length)
        return false;

    source->setNextReadPosition ((juce::int64) target);
    outputPosition = (juce::int64) position;

    // What the resampler holds belongs to the old place.
    if (converting)
        flushPending = true;

    PublishPosition();
    return true;
}

void KxSound::SetOutputRate (double rate)
{
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return;

    if (ownSampleRate.load() > 0.0 && ! AcceptsRate (ownSampleRate.load(), rate))
        return;

    const juce::ScopedLock sl (soundLock);
    const double newRatio = ownSampleRate.load() / rate;
    ratio = newRatio;
    resampling = newRatio != 1.0;

    if (resampler != nullptr)
    {
        resampler->setResamplingRatio (newRatio);
        prepareToPlay (maxBlock, GetHostSampleRate());
    }

    ResyncOutputPosition();
}

void KxSound::SetResampling (bool on)
{
    const juce::ScopedLock sl (soundLock);

    if (resampling.exchange (on) != on)
        ResyncOutputPosition();
}

void KxSound::SetLooping (bool on)
{
    const juce::ScopedLock sl (soundLock);

    if (source == nullptr)
        return;

    source->setLooping (on);
    looping = on;
}

double KxSound::GetSampleRate() const noexcept
{
    return IsResampling() ? GetHostSampleRate() : GetOwnSampleRate();
}

juce::String KxSound::GetMetadata (const juce::String& key)
{
    const juce::ScopedLock sl (soundLock);

    if (reader == nullptr || reader->metadataValues.size() == 0)
        return {};

    metadataText = reader->metadataValues[key];
    return metadataText;
}

//==============================================================================
int KxSound::RenderSound (int count, float* left, float* right) noexcept
{
    if (left == nullptr || count <= 0)
        return 0;

    const juce::ScopedTryLock tl (soundLock);

    if (! tl.isLocked() || source == nullptr)
        return 0;

    float* channels[2] = { left, right };
    juce::AudioBuffer<float> wrapped (channels, right != nullptr ? 2 : 1, count);

    const bool converting = resampling.load (std::memory_order_relaxed);
    juce::int64 remaining;

    if (converting)
    {
        const auto length = GetLength();
        auto position = outputPosition.load (std::memory_order_relaxed);

        if (looping.load (std::memory_order_relaxed) && length > 0)
            position %= length;

        remaining = juce::jmax<juce::int64> (0, length - position);
    }
    else
    {
        remaining = juce::jmax<juce::int64> (0, source->getTotalLength() - source->getNextReadPosition());
    }

    const int n = (int) juce::jmin<juce::int64> (count, remaining);

    if (n <= 0)
        return 0;

    if (converting && resampler != nullptr && flushPending.exchange (false))
        resampler->flushBuffers();

    for (int done = 0; done < n;)
    {
        const int block = juce::jmin (maxBlock, n - done);
        getNextAudioBlock (juce::AudioSourceChannelInfo (&wrapped, done, block));
        done += block;
    }

    // The resampler has as many channels as the sound: a mono sound fills both sides.
    if (converting && right != nullptr && soundChannels == 1)
        wrapped.copyFrom (1, 0, wrapped, 0, 0, n);

    if (converting)
    {
        auto position = outputPosition.load (std::memory_order_relaxed) + n;
        const auto length = GetLength();

        if (looping.load (std::memory_order_relaxed) && length > 0)
            position %= length;

        outputPosition.store (position, std::memory_order_relaxed);
    }

    PublishPosition();
    return n;
}

void KxSound::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    if (resampler == nullptr)
        return;

    const double currentRatio = ratio.load();

    if (samplesPerBlockExpected > preparedBlockSize || currentRatio > preparedRatio)
    {
        preparedBlockSize = juce::jmax (preparedBlockSize, samplesPerBlockExpected);
        preparedRatio = juce::jmax (preparedRatio, currentRatio);
        resampler->setResamplingRatio (preparedRatio);
        resampler->prepareToPlay (preparedBlockSize, sampleRate);
        resampler->setResamplingRatio (currentRatio);
    }
}

void KxSound::StartSource (int channels)
{
    soundChannels = channels;
    resampler = std::make_unique<juce::ResamplingAudioSource> (source.get(), false, channels);
    resampler->setResamplingRatio (ratio);
    PrepareNewResampler();

    sourceLength = source->getTotalLength();
    outputPosition = 0;
    publishedPosition = 0;
    loaded.store (true, std::memory_order_release);
}

void KxSound::PrepareNewResampler()
{
    // A new resampler is unprepared, whatever the last one was prepared for.
    preparedBlockSize = 0;
    preparedRatio = 0.0;
    flushPending = false;
    prepareToPlay (maxBlock, GetHostSampleRate());
}

void KxSound::releaseResources()
{
    flushPending = true;
}

void KxSound::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (resampling.load (std::memory_order_relaxed))
    {
        if (resampler != nullptr)
            resampler->getNextAudioBlock (info);
    }
    else if (source != nullptr)
    {
        source->getNextAudioBlock (info);
    }
}

//==============================================================================
bool KxSound::IsPlaying() const
{
    auto* manager = GetSoundManager();
    return manager != nullptr && manager->IsSoundPlaying (juce::WeakReference<KxSound> (const_cast<KxSound*> (this)));
}

void KxSound::Play (bool deleteWhenDone)
{
    if (! IsLoaded())
        return;

    deleteWhenStopped = deleteWhenDone;

    if (auto* manager = GetSoundManager())
        manager->AddPlayingSound (this);

    startTimer (40);
    sendActionMessage ("sound_played");
    SendToModule (KxModuleOpcode::SoundPlayed);
}

bool KxSound::WasListedAndRemoved()
{
    auto* manager = GetSoundManager();

    if (manager == nullptr)
        return false;

    const bool wasListed = manager->IsSoundPlaying (this);
    manager->RemovePlayingSound (this);
    return wasListed;
}

void KxSound::Stop()
{
    const bool wasListed = WasListedAndRemoved();

    stopTimer();
    sendActionMessage ("sound_stopped");
    SendToModule (KxModuleOpcode::SoundStopped);

    if (wasListed && deleteWhenStopped)
        DeleteLater();
}

void KxSound::DeleteLater()
{
    deleteWhenStopped = false;

    // The caller still holds the sound; the message thread deletes it once that call is over.
    juce::MessageManager::callAsync ([target = juce::WeakReference<KxComponent> (this)]
    {
        KxComponent::Destroy (target.get());
    });
}

void KxSound::timerCallback()
{
    if (IsPlaying())
        return;

    stopTimer();
    sendActionMessage ("sound_stopped");
    SendToModule (KxModuleOpcode::SoundStopped);
}

void KxSound::UnloadAndDelete()
{
    KxComponent::Destroy (this);
}
