/*
 * Keeps the list of playing sounds in step with the mixer's inputs and carries the thumbnail cache
 * between memory and disk. Adding and removing a sound change the list and the inputs under one
 * lock, so the list operations find a sound in both or in neither. The cache is loaded when the
 * instance is made and saved when it is destroyed, and an empty cache path skips the disk work.
 */
#include "KxSoundManager.h"

#include "KxSound.h"
#include "core/KxPrefs.h"

KxSoundManager::KxSoundManager (KxCore& owner) : core (owner)
{
    formatManager.registerBasicFormats();
    LoadThumbCache();
}

KxSoundManager::~KxSoundManager()
{
    SaveThumbCache();
    const juce::ScopedLock sl (playingLock);
    // Inputs were added with false for deletion, so this detaches the sounds without deleting
    // them.
    removeAllInputs();
}

void KxSoundManager::AddPlayingSound (const juce::WeakReference<KxSound>& sound)
{
    auto* playing = sound.get();

    if (playing == nullptr)
        return;

    {
        const juce::ScopedLock sl (playingLock);

        // A second add of a listed sound changes nothing, so a single removal is enough to take it
        // out.
        for (auto& entry : playingSounds)
            if (entry.get() == playing)
                return;

        playingSounds.add (sound);
        // Inside the lock: the mixer looks its inputs up before it locks them. Never prepared, so
        // adding prepares nothing.
        addInputSource (playing, false);
    }
}

void KxSoundManager::RemovePlayingSound (const juce::WeakReference<KxSound>& sound)
{
    auto* playing = sound.get();

    if (playing == nullptr)
        return;

    {
        const juce::ScopedLock sl (playingLock);
        const int index = playingSounds.indexOf (sound);

        // A sound that is not listed ends here, so the mixer releases its resources once per
        // listing, not on every call.
        if (index < 0)
            return;

        playingSounds.remove (index);
        removeInputSource (playing);
    }
}

bool KxSoundManager::IsSoundPlaying (const juce::WeakReference<KxSound>& sound) const
{
    auto* playing = sound.get();

    if (playing == nullptr)
        return false;

    const juce::ScopedLock sl (playingLock);

    for (auto& entry : playingSounds)
        if (entry.get() == playing)
            return true;

    return false;
}

int KxSoundManager::GetNumPlayingSounds() const
{
    const juce::ScopedLock sl (playingLock);
    return playingSounds.size();
}

juce::String KxSoundManager::GetThumbCacheFile() const
{
    const auto folder = KxPrefs::GetInstance()->GetUserFolder ({}, false);

    if (folder.isEmpty())
        return {};

    return juce::File (folder).getChildFile (cacheFolderName).getChildFile (cacheFileName).getFullPathName();
}

void KxSoundManager::LoadThumbCache()
{
    const auto path = GetThumbCacheFile();

    if (path.isNotEmpty())
        thumbnailCache.LoadFromFile (juce::File (path));
}

void KxSoundManager::SaveThumbCache()
{
    const auto path = GetThumbCacheFile();

    if (path.isNotEmpty())
        thumbnailCache.SaveToFile (juce::File (path));
}

void KxSoundManager::ClearThumbCache()
{
    // The destructor still saves afterwards, so the file can return with whatever the cache holds
    // by then.
    thumbnailCache.clear();

    if (const auto path = GetThumbCacheFile(); path.isNotEmpty())
        juce::File (path).deleteFile();
}
