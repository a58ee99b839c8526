#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "ThumbnailCache.h"

class KxCore;
class KxSound;

/** Per-instance service behind the engine's sound players: the list of playing sounds, the format
    manager that decodes every sound file and block of sound bytes (WAV, AIFF, FLAC, Ogg Vorbis),
    and the thumbnail cache of the sound views, kept between runs in "KxSoundsThumb.db" in the
    product's "Cache" folder.

    It is a mixer whose inputs are the playing sounds, but nothing pulls audio from it: a sound is
    heard only through the engine, which renders it itself.

    Threads: the playing list has its own lock, taken by the list operations from any thread (the
    audio thread included); the mixer's inputs change only inside it, with the list. The cache file is read by the constructor and written by
    the destructor, on the thread that makes and deletes the instance. */
class KxSoundManager : public juce::MixerAudioSource
{
public:
    explicit KxSoundManager (KxCore& owner);
    /** Saves the thumbnail cache first. */
    ~KxSoundManager() override;

    KxCore& GetCore() const noexcept { return core; }

    //==============================================================================
    // The playing list. Any thread; a dead reference does nothing.

    /** Lists the sound once and adds it to the mixer's inputs. */
    void AddPlayingSound (const juce::WeakReference<KxSound>& sound);
    /** Takes the sound out of the list and the mixer, which releases its audio resources. */
    void RemovePlayingSound (const juce::WeakReference<KxSound>& sound);
    bool IsSoundPlaying (const juce::WeakReference<KxSound>& sound) const;
    int GetNumPlayingSounds() const;

    //==============================================================================
    juce::AudioFormatManager& GetFormatManager() noexcept { return formatManager; }
    ThumbnailCache& GetThumbnailCache() noexcept { return thumbnailCache; }

    /** "<user data folder>/Cache/KxSoundsThumb.db"; empty when there is no user data folder. */
    juce::String GetThumbCacheFile() const;
    /** Reads the cache file; a missing file, a wrong magic or bad entries are not reported. */
    void LoadThumbCache();
    /** Writes the cache file atomically, creating its folder. */
    void SaveThumbCache();
    /** Empties the cache in memory and deletes the file. */
    void ClearThumbCache();

    static constexpr const char* cacheFolderName = "Cache";
    static constexpr const char* cacheFileName = "KxSoundsThumb.db";

private:
    KxCore& core;

    juce::Array<juce::WeakReference<KxSound>> playingSounds;
    juce::CriticalSection playingLock;

    juce::AudioFormatManager formatManager;
    ThumbnailCache thumbnailCache;

    JUCE_DECLARE_NON_COPYABLE (KxSoundManager)
};
