#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>

#include "gui/KxComponent.h"

class KxSoundManager;
class NorvResource;

/** A positionable source over its own copy of a sample buffer. The position is stored as given;
    reading starts again at 0 only inside one request that asks for more than is left, and only
    while looping. */
class MemoryPositionableSource : public juce::PositionableAudioSource
{
public:
    /** Copies info.numSamples samples of every channel of info.buffer, from info.startSample. */
    explicit MemoryPositionableSource (const juce::AudioSourceChannelInfo& info);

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

    int GetNumChannels() const noexcept { return samples.getNumChannels(); }

private:
    juce::AudioBuffer<float> samples;
    juce::int64 position = 0;
    juce::int64 length = 0;
    bool looping = false;
};

//==============================================================================
/** The engine's sample player: an invisible control holding one sound, converted to the engine's
    sample rate and handed to the engine block by block through RenderSound. Sounds come from
    audio file bytes, files, module resources of type "audio" or float sample arrays.

    Threads. The engine may call every operation from any thread, but the engine's audio thread
    only renders. A per-sound lock guards the decoding objects: loads, unloads, deletion and the
    position, looping, resampling and rate setters take it and wait; RenderSound only tries it
    and renders nothing while another thread holds it, so the audio thread never waits. The
    length and the read position are published as atomics for readers on other threads (the
    view's drawing). Play and Stop may be called from any thread but post messages and start
    timers, so they belong off the audio thread. The resampler is prepared when a sound is set
    up, for blocks of up to maxBlock output samples (RenderSound splits longer requests), and
    prepared again only when the ratio grows: rendering never allocates. */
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
    /** The most samples per channel a FLAC sound may decode to (about 25 minutes at 44.1 kHz). */
    static constexpr int maxFlacSamples = 1 << 26;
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
    /** Prepares the resampler for blocks of that size; it only grows. */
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
    /** The reader of the current sound, or null; with the lock held. */
    juce::AudioFormatReader* GetReader() const noexcept { return reader.get(); }
    const juce::Uuid& GetResourceId() const noexcept { return resourceId; }
    /** Sends Dispatch (code, 0.0, 0, 0, 0, null) to the engine's record, if any. */
    void SendToModule (int code);
    /** Takes the sound out of the playing list without messages; whether it was listed. */
    bool WasListedAndRemoved();

private:
    /** Whether the reader's rate, channels and sample size make a sound that can be read;
        logs a refusal. */
    static bool AcceptsFormat (const juce::AudioFormatReader& reader);
    static bool IsFlac (const juce::AudioFormatReader& reader);
    /** A FLAC sound decoded whole by our own decoder and played from memory: JUCE's reader can
        read through a stray pointer in damaged files. */
    bool LoadFlac (juce::InputStream& in);
    /** Whether a sound at that rate may play at that output rate; logs a refusal. */
    static bool AcceptsRate (double soundRate, double outputRate);
    /** With the lock held: drops the decoding objects and the resource. */
    void UnloadLocked();
    /** With the lock held: the reader's sources, converted to the host's rate. */
    void SetupSource (std::unique_ptr<juce::AudioFormatReader> newReader);
    /** With the lock held: the resampler over the new source, and the sound published as loaded. */
    void StartSource (int channels);
    /** With the lock held: prepares a resampler just made. */
    void PrepareNewResampler();
    /** With the lock held: the output position that matches the source's position. */
    void ResyncOutputPosition() noexcept;
    void PublishPosition() noexcept;
    juce::int64 SourceToOutput (juce::int64 sourceSamples) const noexcept;
    void DeleteLater();

    bool deleteWhenStopped = false;
    juce::WeakReference<NorvResource> resource;
    juce::Uuid resourceId = juce::Uuid::null();
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::PositionableAudioSource> source;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    int preparedBlockSize = 0;
    double preparedRatio = 0.0;
    int soundChannels = 0;
    juce::String metadataText;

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

    JUCE_DECLARE_WEAK_REFERENCEABLE (KxSound)
    JUCE_DECLARE_NON_COPYABLE (KxSound)
};
