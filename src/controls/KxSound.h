#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>

#include "gui/KxComponent.h"

class KxSoundManager;
class NorvResource;

/** A positionable source over shared, read-only samples. The position is stored as given;
    reading starts again at 0 only inside one request that asks for more than is left, and only
    while looping. */
class MemoryPositionableSource : public juce::PositionableAudioSource
{
public:
    /** Copies info.numSamples samples of every channel of info.buffer, from info.startSample. */
    explicit MemoryPositionableSource (const juce::AudioSourceChannelInfo& info);
    /** Plays the samples without copying them; null plays one silent channel of length 0. */
    explicit MemoryPositionableSource (std::shared_ptr<const juce::AudioBuffer<float>> samples);

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    /** Source channel min(i, channels - 1) into output channel i; samples past the end of a sound
        that does not loop are left as they were. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override { position = newPosition; }
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return length; }
    bool isLooping() const override { return looping; }
    void setLooping (bool shouldLoop) override { looping = shouldLoop; }

    int GetNumChannels() const noexcept { return samples->getNumChannels(); }
    const std::shared_ptr<const juce::AudioBuffer<float>>& GetSamples() const noexcept { return samples; }

private:
    std::shared_ptr<const juce::AudioBuffer<float>> samples;
    juce::int64 position = 0;
    juce::int64 length = 0;
    bool looping = false;
};

//==============================================================================
/** The engine's sample player: an invisible control holding one sound, converted to the engine's
    sample rate and handed to the engine block by block through RenderSound. Sounds come from
    audio file bytes, files, module resources of type "audio" or float sample arrays.

    Every sound is decoded whole into memory when it loads (see SoundDecoder), so rendering never
    reads a file.

    Threads. The engine may call every operation from any thread, but the engine's audio thread
    only renders. Two locks: loads, unloads and the setters are serialised by a change lock that
    the audio thread never takes; they decode, allocate and prepare everything outside the sound
    lock and take the sound lock only to swap pointers or set a position. RenderSound only tries
    the sound lock and renders nothing while another thread holds it, so the audio thread never
    waits and rarely misses a block. The length and the read position are published as atomics
    for readers on other threads (the view's drawing). Play and Stop may be called from any
    thread but post messages and start timers, so they belong off the audio thread. The resampler
    is prepared when a sound is set up, for blocks of up to maxBlock output samples (RenderSound
    splits longer requests); when the ratio grows past what it was prepared for, a new one is
    prepared outside the sound lock and swapped in: rendering never allocates. */
class KxSound : public KxComponent,
                public juce::AudioSource,
                public juce::Timer,
                public juce::ActionBroadcaster
{
public:
    /** A view passes its widget; a plain sound has none. */
    explicit KxSound (KxCore* core, juce::Component* widget = nullptr);
    ~KxSound() override;

    //==============================================================================
    // The sound's own virtual operations, in slot order.

    /** Unloads, then plays a copy of the buffer's samples recorded at sampleRate, converted to
        outputRate. False for a null or empty buffer or a rate that is not positive. */
    virtual bool LoadFromBuffer (const juce::AudioSourceChannelInfo& info, int sampleRate, int outputRate);
    /** Lists the sound as playing, starts its 40 ms timer, broadcasts "sound_played" and sends
        Dispatch code 11 (nothing when no sound is loaded). With deleteWhenStopped the control
        deletes itself, on the message thread, after the Stop that takes it out of the list. */
    virtual void Play (bool deleteWhenStopped);
    /** Takes the sound out of the playing list, stops the timer, broadcasts "sound_stopped" and
        sends Dispatch code 12, also when it was not playing. */
    virtual void Stop();
    /** Decodes the stream (ownership passes to the call) into the sound; unloads on failure.
        Does not unload first: LoadData and LoadResource do. */
    virtual bool LoadFromStream (juce::InputStream* stream);
    /** Unloads, then decodes the file. */
    virtual bool LoadFromFile (const juce::File& file);

    //==============================================================================
    /** Stops a playing sound, drops the decoding objects and gives the resource's use back. */
    void Unload();
    /** Unloads, then decodes a copy of the bytes. */
    bool LoadData (const juce::MemoryBlock& bytes);
    bool LoadFile (const juce::File& file) { return LoadFromFile (file); }
    bool LoadFile (const juce::String& path);
    /** Unloads, then decodes the module resource of that name and type "audio", holding one use
        of it while loaded. Fails without a bound engine. Message thread only (the resource store
        is); false elsewhere. */
    bool LoadResource (const juce::String& resourceName);

    /** The engine's pull: up to count samples into left (and right when not null). Returns the
        number written; samples after them are left as they were. Never waits, never allocates;
        0 while another thread holds the sound. */
    int RenderSound (int count, float* left, float* right) noexcept;

    bool IsLoaded() const noexcept { return loaded.load (std::memory_order_acquire); }

    /** The most source samples one output sample may take: a sound declaring a far higher rate
        than the output would make every render read and convert that many times more. */
    static constexpr double maxRatio = 64.0;
    /** The most channels a sound file may declare. */
    static constexpr int maxChannels = 64;
    static bool IsPlayableRatio (double r) noexcept { return r > 0.0 && r <= maxRatio; }
    bool IsPlaying() const;
    /** In output samples: source samples divided by the ratio while resampling. Any thread. */
    juce::int64 GetLength() const noexcept;
    /** The read position in output samples. Any thread. */
    juce::int64 GetPosition() const noexcept;
    /** Moves to an output-sample position; false when it is not below the length or nothing is
        loaded. */
    bool SetPosition (juce::uint64 position);
    using KxComponent::SetPosition;   // the control's place: a sound has none
    double GetProgress() const noexcept;
    /** ratio := own rate / rate; resampling is on when the ratio is not exactly 1. A rate that is
        not a positive number is ignored. */
    void SetOutputRate (double rate);
    /** The metadata value of the loaded file for key, kept by the sound; empty when the file has
        no metadata or nothing is loaded (the kept text then stays as it was). */
    juce::String GetMetadata (const juce::String& key);
    /** What the last non-empty lookup found. */
    const juce::String& GetMetadataText() const noexcept { return metadataText; }

    bool IsStereo() const noexcept { return stereo.load (std::memory_order_relaxed); }
    bool IsLooping() const noexcept { return loaded.load (std::memory_order_acquire) && looping.load (std::memory_order_relaxed); }
    void SetLooping (bool on);
    bool IsResampling() const noexcept { return resampling.load (std::memory_order_relaxed); }
    void SetResampling (bool on);
    /** The host's rate while resampling, else the sound's own rate. */
    double GetSampleRate() const noexcept;
    double GetOwnSampleRate() const noexcept { return ownSampleRate.load (std::memory_order_relaxed); }
    /** Source samples per output sample. */
    double GetRatio() const noexcept { return ratio.load (std::memory_order_relaxed); }

    KxSoundManager* GetSoundManager() const noexcept;
    /** The host's current rate: the device rate times the oversampling factor. */
    double GetHostSampleRate() const noexcept;

    //==============================================================================
    // juce::AudioSource: called with the sound's lock held.
    /** Prepares the resampler for blocks of that size; it only grows. Nothing here calls it (the
        mixer is never prepared); loads and rate changes prepare outside the lock. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    /** Keeps the resampler's buffers (they are made once) and has the next render start with a
        clean resampler. Called by the sound manager when the sound stops, on any thread. */
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void timerCallback() override;
    /** Deletes the control. */
    void UnloadAndDelete() override;

    /** Longest block handed to the sources in one go. */
    static constexpr int maxBlock = 2048;

protected:
    const juce::Uuid& GetResourceId() const noexcept { return resourceId; }

    /** What a view shows of the loaded sound: its samples (null when nothing is loaded), their
        rate and the count of loads so far, taken together. */
    struct Shown
    {
        std::shared_ptr<const juce::AudioBuffer<float>> samples;
        double sampleRate = 0.0;
        juce::uint64 generation = 0;
    };
    Shown GetShown() const;
    /** Counts every load that put a sound in place. Any thread. */
    juce::uint64 GetLoadGeneration() const noexcept { return generation.load (std::memory_order_acquire); }
    /** Sends Dispatch (code, 0.0, 0, 0, 0, null) to the engine's record, if any. */
    void SendToModule (int code);
    /** Takes the sound out of the playing list without messages; whether it was listed. */
    bool WasListedAndRemoved();

private:
    /** The decoding objects a load swaps in and an unload takes out; destroyed outside the locks. */
    struct Parts
    {
        std::unique_ptr<juce::ResamplingAudioSource> resampler;
        std::unique_ptr<juce::PositionableAudioSource> source;
        std::shared_ptr<const juce::AudioBuffer<float>> samples;
    };

    /** Decodes the bytes and puts the sound in place; false (the old sound kept) on failure. */
    bool LoadBytes (const void* data, size_t size);
    /** Whether a sound at that rate may play at that output rate; logs a refusal. */
    static bool AcceptsRate (double soundRate, double outputRate);
    /** A resampler over the source, prepared for maxBlock output samples at that ratio. */
    std::unique_ptr<juce::ResamplingAudioSource> MakeResampler (juce::PositionableAudioSource& over, int channels, double atRatio) const;
    /** Prepares the new sound's objects outside the sound lock and swaps them in under it. */
    /** Decoded sounds play through a reader source, as their files did; sample arrays from memory. */
    void Install (std::shared_ptr<const juce::AudioBuffer<float>> samples, double sampleRate, double outputRate,
                  juce::StringPairArray newMetadata, bool decoded);
    /** With the sound lock held: the output position that matches the source's position. */
    void ResyncOutputPosition() noexcept;
    void PublishPosition() noexcept;
    juce::int64 SourceToOutput (juce::int64 sourceSamples) const noexcept;
    void DeleteLater();

    std::atomic<bool> deleteWhenStopped { false };
    juce::WeakReference<NorvResource> resource;
    juce::Uuid resourceId = juce::Uuid::null();
    // Written under both locks; read under either.
    std::unique_ptr<juce::PositionableAudioSource> source;
    std::shared_ptr<const juce::AudioBuffer<float>> soundSamples;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    int preparedBlockSize = 0;
    double preparedRatio = 0.0;
    int soundChannels = 0;
    juce::StringPairArray metadata;
    juce::String metadataText;

    mutable juce::CriticalSection changeLock;
    juce::CriticalSection soundLock;
    std::atomic<bool> loaded { false };
    std::atomic<bool> stereo { true };
    std::atomic<bool> resampling { true };
    std::atomic<bool> looping { false };
    std::atomic<bool> flushPending { false };
    std::atomic<double> ownSampleRate { 48000.0 };
    std::atomic<double> ratio { 1.0 };
    std::atomic<juce::int64> sourceLength { 0 };
    // The sound's own output position while resampling (the resampler reads ahead of it).
    std::atomic<juce::int64> outputPosition { 0 };
    std::atomic<juce::int64> publishedPosition { 0 };
    std::atomic<juce::uint64> generation { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (KxSound)
    JUCE_DECLARE_NON_COPYABLE (KxSound)
};
