/*
 * Keeps a sound as samples in memory and plays it at the output's rate, directly or through a JUCE
 * resampler. A load builds a new source and resampler first, then Install swaps them in under
 * changeLock and soundLock, taken in that order wherever both are needed. RenderSound only tries
 * soundLock, so a change in progress costs it a block, not a wait. While resampling, positions and
 * lengths count output samples, otherwise source samples; they are published as atomics for
 * readers without a lock. Whether the sound plays is decided by the sound manager's list, which
 * Play, Stop and the timer use to report start and end.
 */
#include "KxSound.h"

#include "SoundDecoder.h"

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
namespace
{
// Deep copy, so the caller's buffer may go away afterwards. The range must lie inside the buffer;
// it is not checked here. A null buffer gives one silent channel of the requested length.
std::shared_ptr<const juce::AudioBuffer<float>> CopySamples (const juce::AudioSourceChannelInfo& info)
{
    const int channels = info.buffer != nullptr ? info.buffer->getNumChannels() : 0;
    const int count = juce::jmax (0, info.numSamples);
    auto samples = std::make_shared<juce::AudioBuffer<float>> (juce::jmax (1, channels), count);
    samples->clear();

    for (int channel = 0; channel < channels; ++channel)
        samples->copyFrom (channel, 0, *info.buffer, channel, info.startSample, count);

    return samples;
}
}

MemoryPositionableSource::MemoryPositionableSource (const juce::AudioSourceChannelInfo& info)
    : MemoryPositionableSource (CopySamples (info))
{
}

// A null buffer is replaced by an empty one, so samples is never null and the length is 0.
MemoryPositionableSource::MemoryPositionableSource (std::shared_ptr<const juce::AudioBuffer<float>> shared)
    : samples (shared != nullptr ? std::move (shared) : std::make_shared<juce::AudioBuffer<float>> (1, 0))
{
    length = samples->getNumSamples();
}

// Copies in passes, each ending at the request's or the sound's end. Looping with length 100,
// position 90 and 30 samples wanted: 10 are copied, the position returns to 0, 20 more follow and
// it ends at 20. Without looping, the rest of the block keeps its old contents.
void MemoryPositionableSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    int wanted = info.numSamples;
    int written = 0;
    const int sourceChannels = samples->getNumChannels();

    for (;;)
    {
        const auto n = (int) juce::jmin<juce::int64> (length - position, wanted);

        // Also ends the loop for an empty sound, which would otherwise go round forever when
        // looping.
        if (n < 1)
            return;

        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
        {
            // Output channels beyond the sound's own repeat its last one, so a mono sound feeds
            // both sides.
            const int from = juce::jmin (channel, sourceChannels - 1);
            const int at = info.startSample + written;

            // A buffer flagged as cleared holds only silence, so the target is cleared, or left
            // alone if it carries the flag too, instead of being copied to.
            if (samples->hasBeenCleared())
            {
                if (! info.buffer->hasBeenCleared())
                    info.buffer->clear (channel, at, n);
            }
            else
            {
                info.buffer->copyFrom (channel, at, *samples, from, (int) position, n);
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
    // Unload may call Stop, which would otherwise queue a deletion of an object already being
    // destroyed.
    deleteWhenStopped = false;
    Unload();
    stopTimer();
    // Comes last because Unload still makes weak references to this sound when it asks the
    // manager.
    masterReference.clear();
}

KxSoundManager* KxSound::GetSoundManager() const noexcept
{
    auto* owner = GetCore();
    return owner != nullptr ? owner->soundManager.get() : nullptr;
}

// The result is above zero even without a core, a host or a known rate, so a ratio can be formed
// from it.
double KxSound::GetHostSampleRate() const noexcept
{
    auto* owner = GetCore();

    if (owner != nullptr && owner->host != nullptr)
        if (const double rate = owner->host->sampleRate.load(); rate > 0.0)
            return rate;

    return 48000.0;
}

void KxSound::SendToModule (int code)
{
    if (moduleControl != nullptr)
    {
        const EngineCall call (*this);
        moduleControl->Dispatch (code, 0.0, 0, 0, 0, nullptr);
    }
}

//==============================================================================
void KxSound::Unload()
{
    // Done before any lock is taken, since stopping calls the manager, the listeners and the
    // module.
    if (IsPlaying())
        Stop();

    // Locals are destroyed in reverse order, so this must stay declared above the locks. Freeing
    // the sound under soundLock would make RenderSound miss more blocks.
    Parts old;   // destroyed after both locks are released
    const juce::ScopedLock cl (changeLock);

    {
        const juce::ScopedLock sl (soundLock);
        old.resampler = std::move (resampler);
        old.source = std::move (source);
        old.samples = std::move (soundSamples);
        preparedBlockSize = 0;
        preparedRatio = 0.0;
        soundChannels = 0;
        loaded.store (false, std::memory_order_release);
        looping = false;
        sourceLength = 0;
        outputPosition = 0;
        publishedPosition = 0;
    }

    // Needs changeLock only: rendering does not read the metadata.
    metadata.clear();

    // An id whose resource was not found holds no reference to give back. Both fields are reset
    // below, so a second Unload does not release twice.
    if (resource != nullptr && ! resourceId.isNull())
        ResourceManager::ReleaseResource (resourceId);

    resourceId = juce::Uuid::null();
    resource = nullptr;
}

bool KxSound::AcceptsRate (double soundRate, double outputRate)
{
    if (IsPlayableRatio (soundRate / outputRate))
        return true;

    juce::Logger::writeToLog ("KxSound refused a sound at " + juce::String (soundRate) + " Hz for an output at "
                              + juce::String (outputRate) + " Hz");
    return false;
}

// The resampler does not own the source, which therefore has to outlive it.
std::unique_ptr<juce::ResamplingAudioSource> KxSound::MakeResampler (juce::PositionableAudioSource& over, int channels,
                                                                     double atRatio) const
{
    // Preparing reaches the source only through its prepareToPlay, empty for both kinds, so a source the audio
    // thread is reading can get a new resampler.
    auto made = std::make_unique<juce::ResamplingAudioSource> (&over, false, juce::jmax (1, channels));
    // The ratio goes in before prepareToPlay, which sizes the resampler's buffer from block size
    // and ratio.
    made->setResamplingRatio (atRatio);
    made->prepareToPlay (maxBlock, GetHostSampleRate());
    return made;
}

// Everything that allocates happens before the locks, so under soundLock there are only moves and
// assignments. The previous sound leaves through old.
void KxSound::Install (std::shared_ptr<const juce::AudioBuffer<float>> samples, double sampleRate, double outputRate,
                       juce::StringPairArray newMetadata, bool decoded)
{
    std::unique_ptr<juce::PositionableAudioSource> newSource;
    const int channels = samples->getNumChannels();

    if (decoded)
        newSource = std::make_unique<juce::AudioFormatReaderSource> (new DecodedSamplesReader (samples, sampleRate), true);
    else
        newSource = std::make_unique<MemoryPositionableSource> (samples);

    // Source samples used per output sample: 44100 Hz on a 48000 Hz output gives 0.91875.
    const double newRatio = sampleRate / outputRate;
    auto newResampler = MakeResampler (*newSource, channels, newRatio);
    const auto newLength = newSource->getTotalLength();

    Parts old;   // destroyed after both locks are released
    const juce::ScopedLock cl (changeLock);

    {
        const juce::ScopedLock sl (soundLock);
        old.resampler = std::move (resampler);
        old.source = std::move (source);
        old.samples = std::move (soundSamples);
        source = std::move (newSource);
        soundSamples = std::move (samples);
        resampler = std::move (newResampler);
        preparedBlockSize = maxBlock;
        preparedRatio = newRatio;
        soundChannels = channels;
        ownSampleRate = sampleRate;
        ratio = newRatio;
        // Looping does not carry over from the previous sound; SetLooping has to be called again
        // after a load.
        looping = false;
        // The new resampler holds nothing from an earlier place, so an outstanding flush is
        // dropped.
        flushPending = false;
        sourceLength = newLength;
        outputPosition = 0;
        publishedPosition = 0;
        loaded.store (true, std::memory_order_release);
    }

    // The resource reference taken by LoadResource stays with the new sound.
    metadata = std::move (newMetadata);
    // Raised while changeLock is held, so GetShown cannot pair the new samples with the old
    // number.
    generation.fetch_add (1, std::memory_order_acq_rel);
}

// The lock makes samples, rate and generation belong together. The samples are shared, so they
// outlive a later Unload, which empties soundSamples but leaves the generation as it is.
KxSound::Shown KxSound::GetShown() const
{
    const juce::ScopedLock cl (changeLock);
    Shown shown;

    shown.samples = soundSamples;

    shown.sampleRate = ownSampleRate.load();
    shown.generation = GetLoadGeneration();
    return shown;
}

// A failure leaves the present sound in place; callers that want it gone unload it themselves.
bool KxSound::LoadBytes (const void* data, size_t size)
{
    DecodedSound decoded;

    if (! SoundDecoder::Decode (data, size, decoded) || ! AcceptsRate (decoded.sampleRate, GetHostSampleRate()))
        return false;

    // Read before the samples are moved into Install.
    const bool isStereo = decoded.samples->getNumChannels() == 2;
    Install (std::move (decoded.samples), decoded.sampleRate, GetHostSampleRate(), std::move (decoded.metadata), true);
    stereo = isStereo;
    return true;
}

// Takes ownership of the stream whatever the result. On failure the sound ends up unloaded, even
// if one was loaded before the call.
bool KxSound::LoadFromStream (juce::InputStream* stream)
{
    std::unique_ptr<juce::InputStream> owned (stream);
    juce::MemoryBlock bytes;

    if (owned != nullptr && GetSoundManager() != nullptr)
    {
        const auto available = owned->getTotalLength();

        // An unknown length is reported as -1: it passes this test and reading stops at
        // maxFileBytes. A known length above the limit is not read at all, and the empty block
        // then fails the load.
        if (available <= SoundDecoder::maxFileBytes)
            owned->readIntoMemoryBlock (bytes, available >= 0 ? (ssize_t) available : (ssize_t) SoundDecoder::maxFileBytes);
    }

    owned.reset();

    if (bytes.getSize() == 0 || ! LoadBytes (bytes.getData(), bytes.getSize()))
    {
        Unload();
        return false;
    }

    return true;
}

bool KxSound::LoadFromFile (const juce::File& file)
{
    Unload();

    if (GetSoundManager() == nullptr || ! file.existsAsFile())
        return false;

    // Checked before reading, so an oversized file is not brought into memory.
    if (file.getSize() > SoundDecoder::maxFileBytes)
    {
        juce::Logger::writeToLog ("KxSound refused a sound file of " + juce::String (file.getSize()) + " bytes");
        return false;
    }

    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && bytes.getSize() > 0 && LoadBytes (bytes.getData(), bytes.getSize());
}

bool KxSound::LoadFile (const juce::String& path)
{
    // A relative path counts as a failed load, so the old sound goes here as well.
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

    if (auto* panel = PanelOf (owner))
        panel->LookupSkinId (id, resourceName, "audio");

    auto* found = id.isNull() ? nullptr : ResourceManager::FindResource (id, true);

    {
        // Stored before decoding, so that a failed load gives the reference back through Unload.
        const juce::ScopedLock cl (changeLock);
        resourceId = id;
        resource = found;
    }

    if (found == nullptr || ! LoadFromStream (new juce::MemoryInputStream (found->GetData(), true)))
    {
        // Needed when no resource was found; after a failed LoadFromStream it finds nothing left
        // to release.
        Unload();
        return false;
    }

    return true;
}

// The ratio comes from the caller's outputRate, not from the host's rate. The samples are copied
// as they are, without the decoder.
bool KxSound::LoadFromBuffer (const juce::AudioSourceChannelInfo& info, int sampleRate, int outputRate)
{
    Unload();

    // CopySamples relies on this range check.
    if (info.buffer == nullptr || info.buffer->getNumChannels() < 1 || info.numSamples <= 0
        || info.startSample < 0 || info.startSample + info.numSamples > info.buffer->getNumSamples()
        || sampleRate <= 0 || outputRate <= 0 || ! AcceptsRate (sampleRate, outputRate))
        return false;

    // The limit counts samples over all channels. The cast keeps the product from overflowing:
    // 1,500,000,000 samples in two channels do not fit an int.
    if ((juce::int64) info.numSamples * info.buffer->getNumChannels() > SoundDecoder::maxSamples)
    {
        juce::Logger::writeToLog ("KxSound refused " + juce::String (info.numSamples) + " samples: too long");
        return false;
    }

    Install (CopySamples (info), (double) sampleRate, (double) outputRate, {}, false);
    return true;
}

//==============================================================================
juce::int64 KxSound::SourceToOutput (juce::int64 sourceSamples) const noexcept
{
    if (! resampling.load (std::memory_order_relaxed))
        return sourceSamples;

    // Adding 0.5 makes the cast round to nearest: 44100 source samples at ratio 0.91875 become
    // 48000.
    const double converted = (double) sourceSamples / ratio.load (std::memory_order_relaxed) + 0.5;
    // Converting a double beyond the integer range is undefined, so such a result becomes the
    // largest value.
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

// Call with soundLock held, as it may read the source. The resampler reads ahead, so while
// resampling the published place comes from the count of samples delivered, not from the source.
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

// Call with soundLock held after a change of ratio or mode. The source keeps its place and only
// the output count is worked out anew: source position 22050 at ratio 0.91875 becomes 24000.
void KxSound::ResyncOutputPosition() noexcept
{
    if (source == nullptr)
        return;

    const auto position = source->getNextReadPosition();
    outputPosition = (juce::int64) ((double) position / ratio.load() + 0.5);
    flushPending = true;
    PublishPosition();
}

// The position counts output samples while resampling: 1000 at ratio 2 seeks to source sample
// 2000. A position at or past the end returns false and changes nothing.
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
    // Written as a negation so that NaN is refused too.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return;

    const juce::ScopedLock cl (changeLock);

    // A refused rate leaves the previous ratio in force.
    if (ownSampleRate.load() > 0.0 && ! AcceptsRate (ownSampleRate.load(), rate))
        return;

    const double newRatio = ownSampleRate.load() / rate;
    std::unique_ptr<juce::ResamplingAudioSource> swapped;

    // A ratio above the prepared one would make the resampler grow its buffer while rendering.
    if (source != nullptr && newRatio > preparedRatio)
        swapped = MakeResampler (*source, soundChannels, newRatio);

    // Taken only after a new resampler has been built, so rendering is not held off by the
    // allocation.
    const juce::ScopedLock sl (soundLock);
    ratio = newRatio;
    // With equal rates the ratio is exactly 1 and the source is read directly.
    resampling = newRatio != 1.0;

    if (swapped != nullptr)
    {
        std::swap (resampler, swapped);   // the old one goes with the call, after the lock
        preparedRatio = newRatio;
    }
    else if (resampler != nullptr)
    {
        // The buffer prepared for a higher ratio also serves a lower one, so the resampler is
        // kept.
        resampler->setResamplingRatio (newRatio);
    }

    ResyncOutputPosition();
}

void KxSound::SetResampling (bool on)
{
    const juce::ScopedLock cl (changeLock);
    const juce::ScopedLock sl (soundLock);

    // Only a real change resyncs; repeating the same setting must not flush the resampler in
    // mid-play.
    if (resampling.exchange (on) != on)
        ResyncOutputPosition();
}

void KxSound::SetLooping (bool on)
{
    const juce::ScopedLock cl (changeLock);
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
    const juce::ScopedLock cl (changeLock);

    if (source == nullptr || metadata.size() == 0)
        return {};

    metadataText = metadata[key];
    return metadataText;
}

//==============================================================================
int KxSound::RenderSound (int count, float* left, float* right) noexcept
{
    if (left == nullptr || count <= 0)
        return 0;

    // Never waits: while a load, seek or setting holds the lock, 0 is returned and the buffers
    // stay untouched.
    const juce::ScopedTryLock tl (soundLock);

    if (! tl.isLocked() || source == nullptr)
        return 0;

    float* channels[2] = { left, right };
    juce::AudioBuffer<float> wrapped (channels, right != nullptr ? 2 : 1, count);

    // SetOutputRate and SetResampling change this under soundLock, so getNextAudioBlock below
    // takes the same branch.
    const bool converting = resampling.load (std::memory_order_relaxed);
    juce::int64 remaining;

    if (converting)
    {
        // A block stops at the loop's end: with length 1000, position 900 and 256 wanted, 100
        // samples are returned and the next call starts at 0.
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

    // Setters only raise the flag; the flush happens here, before the next read. The order of the
    // tests keeps it pending while resampling is off.
    if (converting && resampler != nullptr && flushPending.exchange (false))
        resampler->flushBuffers();

    // Resamplers are prepared for maxBlock, so larger requests are split: 2 * maxBlock + 10
    // samples take three rounds, the last of 10.
    for (int done = 0; done < n;)
    {
        const int block = juce::jmin (maxBlock, n - done);
        getNextAudioBlock (juce::AudioSourceChannelInfo (&wrapped, done, block));
        done += block;
    }

    // The resampler has as many channels as the sound: a mono sound fills both sides.
    if (converting && right != nullptr && soundChannels == 1)
        wrapped.copyFrom (1, 0, wrapped, 0, 0, n);

    // The resampler does not report a position, so the delivered samples are counted here.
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

    // Block size and ratio only grow. If 512 and 2.0 are prepared and 1024 is asked for at ratio
    // 0.5, the buffer is sized for 1024 at 2.0 before 0.5 is set again. SetOutputRate relies on
    // preparedRatio when it keeps a resampler.
    if (samplesPerBlockExpected > preparedBlockSize || currentRatio > preparedRatio)
    {
        preparedBlockSize = juce::jmax (preparedBlockSize, samplesPerBlockExpected);
        preparedRatio = juce::jmax (preparedRatio, currentRatio);
        resampler->setResamplingRatio (preparedRatio);
        resampler->prepareToPlay (preparedBlockSize, sampleRate);
        resampler->setResamplingRatio (currentRatio);
    }
}

void KxSound::releaseResources()
{
    // The buffers are kept; the next resampled render drops what they hold.
    flushPending = true;
}

// Takes no lock and does not advance outputPosition: RenderSound holds the lock and does the
// counting.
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

    // Looks every 40 ms whether the manager still lists the sound; this is how an end that did not
    // come from Stop is noticed.
    startTimer (40);
    sendActionMessage ("sound_played");
    SendToModule (KxModuleOpcode::SoundPlayed);
}

bool KxSound::WasListedAndRemoved()
{
    auto* manager = GetSoundManager();

    if (manager == nullptr)
        return false;

    // Asked before the removal, which would make the answer false.
    const bool wasListed = manager->IsSoundPlaying (this);
    manager->RemovePlayingSound (this);
    return wasListed;
}

// The messages go out even if the sound was not playing, but deletion needs both a listed sound
// and Play with deleteWhenDone.
void KxSound::Stop()
{
    const bool wasListed = WasListedAndRemoved();

    // Otherwise timerCallback would find the sound unlisted and report the stop a second time.
    stopTimer();
    sendActionMessage ("sound_stopped");
    SendToModule (KxModuleOpcode::SoundStopped);

    if (wasListed && deleteWhenStopped)
        DeleteLater();
}

void KxSound::DeleteLater()
{
    // Keeps a further Stop from queueing a second deletion.
    deleteWhenStopped = false;

    // The caller still holds the sound; the message thread deletes it once that call is over.
    juce::MessageManager::callAsync ([target = juce::WeakReference<KxComponent> (this)]
    {
        // If the sound was destroyed in the meantime, the weak reference yields null instead of a
        // dangling pointer.
        KxComponent::Destroy (target.get());
    });
}

void KxSound::timerCallback()
{
    if (IsPlaying())
        return;

    // Stopped before reporting, so the end is announced once.
    stopTimer();
    sendActionMessage ("sound_stopped");
    SendToModule (KxModuleOpcode::SoundStopped);
}

void KxSound::UnloadAndDelete()
{
    // The unloading is left to the destructor, which clears deleteWhenStopped first.
    KxComponent::Destroy (this);
}
