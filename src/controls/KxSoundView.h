#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "KxSound.h"

/** A sound player that shows its sound: the first channel's waveform from a thumbnail, the part
    already played in a second colour and, while playing, a one-pixel play line. A clickable view
    moves the play position to where it is clicked. Everything KxSound does works the same.

    Thumbnails are made from the sound's decoded samples, never from its bytes. Those of files,
    bytes and resources are read on the sound manager's "thumb cache" thread and kept in its cache
    under a key: files by path, size and modification time, bytes by a 64-bit hash of the bytes,
    resources by their id. Sample arrays are summarised at once and not cached.

    Threads: drawing, the timer, clicks, the thumbnail and the colour setters belong to the message
    thread; a load on another thread carries its thumbnail work there. The sound operations follow
    KxSound's rules. */
class KxSoundView : public juce::Component,
                    public KxSound
{
public:
    explicit KxSoundView (KxCore* core);
    ~KxSoundView() override;

    bool LoadFromBuffer (const juce::AudioSourceChannelInfo& info, int sampleRate, int outputRate) override;
    void Play (bool deleteWhenStopped) override;
    void Stop() override;
    bool LoadFromStream (juce::InputStream* stream) override;
    bool LoadFromFile (const juce::File& file) override;

    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** A view that is not clickable takes no clicks, unless the engine turns mouse input on. */
    bool InterceptsMouseClicks() const override;

    /** Samples summarised by one thumbnail point at that rate: at least 1. */
    int SamplesPerPoint (double sampleRate) const noexcept;
    /** Where a click at x (view pixels) puts the play position, in output samples. */
    juce::int64 PositionForClick (int x) const;
    /** The play position in view pixels. */
    int PlayedWidth() const;

    // Colours as 32-bit ARGB; each setter repaints.
    void SetPlayedColour (juce::uint32 argb);
    void SetWaveColour (juce::uint32 argb);
    void SetBackgroundColour (juce::uint32 argb);
    void SetFourthColour (juce::uint32 argb);
    void SetColours (juce::uint32 played, juce::uint32 wave, juce::uint32 background, juce::uint32 fourth);

    juce::uint32 GetPlayedColour() const noexcept { return playedColour; }
    juce::uint32 GetWaveColour() const noexcept { return waveColour; }
    juce::uint32 GetBackgroundColour() const noexcept { return backgroundColour; }
    juce::uint32 GetFourthColour() const noexcept { return fourthColour; }

    /** Whether a click moves the play position; a view that is not clickable takes no clicks. */
    void SetClickable (bool on);
    bool IsClickable() const noexcept { return clickable; }
    /** Milliseconds of sound per thumbnail point, for the next load. */
    void SetResolution (int milliseconds) { resolutionMs = milliseconds; }
    bool HasPlayingFlag() const noexcept { return playingFlag; }
    int GetResolutionMs() const noexcept { return resolutionMs; }
    /** The thumbnail of the loaded sound, or null. */
    juce::AudioThumbnail* GetThumbnail() const noexcept { return thumbnail.get(); }
    /** The cache key the thumbnail was given; 0 for sample arrays. */
    juce::int64 GetThumbnailKey() const noexcept { return thumbnailKey; }

private:
    /** Message thread: a new empty thumbnail for a sound at that rate. */
    void MakeThumbnail (double sampleRate);
    /** Gives the thumbnail the sound just loaded, on the message thread (at once there, else
        carried there), from the decoded samples: summarised at once, or read on the cache's thread
        under that key. */
    void ShowLoadedSound (juce::int64 key, bool summariseNow);

    bool clickable = true;
    juce::uint32 playedColour = 0xFFFDE613;
    juce::uint32 waveColour = 0xFFA6A6A6;
    juce::uint32 backgroundColour = 0xFF000000;
    juce::uint32 fourthColour = 0xFFFDE613;
    std::atomic<bool> playingFlag { false };
    // Holds a load and the look at what it loaded together.
    juce::CriticalSection loadLock;
    int resolutionMs = 0;
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    juce::int64 thumbnailKey = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KxSoundView)
    JUCE_DECLARE_NON_COPYABLE (KxSoundView)
};
