// The engine's sound operations. Each finds the sound (a plain sound or a view) by id and holds it
// for the call; they run on the engine's calling thread (RenderSound on its audio thread).
#include "KxHost.h"

#include <limits>

#include "ControlOperations.h"
#include "KxSound.h"
#include "core/SharedHelpers.h"

using ControlOperations::UseControlOfKind;

namespace
{
int ClampToInt (juce::int64 value)
{
    // Lengths and positions are 64-bit while the engine's slots return int. A value of 3000000000
    // comes back as 2147483647; a plain cast would wrap it to -1294967296.
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}
}

// Builds the sound by hand instead of through CreateControl. The result is 0 when no control was
// created, either for want of a panel or because the call came from the wrong thread.
int KxHost::CreateSound (KxModuleControl* mc)
{
    auto* panel = PanelOf (core);

    if (panel == nullptr)
        return 0;

    if (! IsGuiThread())
    {
        juce::Logger::writeToLog ("KxHost::CreateSound() called off the message thread: no control created");
        return 0;
    }

    // A sound has no widget and takes neither of the record's names.
    auto* sound = new KxSound (core);
    // The module control is set before registering, so anything that finds the sound through the
    // panel sees it already filled in. The raw pointer is handed to the panel and not deleted
    // here.
    sound->moduleControl = mc;
    panel->RegisterEngineControl (sound);
    return sound->GetControlId();
}

bool KxHost::LoadSoundData (int id, const void* data, int byteCount)
{
    auto sound = UseControlOfKind<KxSound> (core, id);

    if (! sound)
        return false;

    // Empty input is a request to unload: the sound loses what it held and the result is still
    // false. The test also keeps a negative count from turning into a huge size_t below.
    if (data == nullptr || byteCount <= 0)
    {
        sound->Unload();
        return false;
    }

    // MemoryBlock copies the bytes, so the engine may free or reuse its buffer once this call
    // returns.
    return sound->LoadData (juce::MemoryBlock (data, (size_t) byteCount));
}

bool KxHost::LoadSoundFile (int id, const char* path)
{
    auto sound = UseControlOfKind<KxSound> (core, id);

    if (! sound)
        return false;

    // A null path unloads the sound, as empty data does in LoadSoundData, and also returns false.
    if (path == nullptr)
    {
        sound->Unload();
        return false;
    }

    return sound->LoadFile (TextFromOutsideBytes (path));
}

bool KxHost::LoadSoundResource (int id, const char* name)
{
    auto sound = UseControlOfKind<KxSound> (core, id);

    if (! sound)
        return false;

    // A null name unloads the sound and returns false; an unknown id returned false earlier
    // without touching anything.
    if (name == nullptr)
    {
        sound->Unload();
        return false;
    }

    return sound->LoadResource (TextFromOutsideBytes (name));
}

bool KxHost::LoadSoundSamples (int id, const float* left, const float* right, int count, int rate)
{
    auto sound = UseControlOfKind<KxSound> (core, id);

    // Unlike the other loaders, this one leaves the sound's present content alone when the input
    // is missing or empty. A null right side is allowed and means mono.
    if (! sound || left == nullptr || count <= 0)
        return false;

    // Both sides, the left one twice for a mono sound; the stereo flag stays as it was.
    juce::AudioBuffer<float> samples (2, count);
    samples.copyFrom (0, 0, left, count);
    samples.copyFrom (1, 0, right != nullptr ? right : left, count);
    // The channel info only points at the local buffer, which is freed on return, so it is good
    // for the length of this call and no longer.
    return sound->LoadFromBuffer (juce::AudioSourceChannelInfo (&samples, 0, count), rate, 48000);
}

const char* KxHost::GetSoundMetadata (int id, const char* key)
{
    auto sound = UseControlOfKind<KxSound> (core, id);

    if (! sound || key == nullptr)
        return nullptr;

    // A key that is absent and a key with an empty value both give nullptr.
    if (sound->GetMetadata (TextFromOutsideBytes (key)).isEmpty())
        return nullptr;

    // The pointer leads into a juce::String's own storage. The engine must not free it, and must
    // read or copy it before that string changes or goes away.
    return sound->GetMetadataText().toRawUTF8();
}

int KxHost::RenderSound (int id, int count, float* left, float* right)
{
    // The audio thread: nothing rendered while the message thread holds the control table.
    auto sound = ControlOperations::TryUseControlOfKind<KxSound> (core, id);
    // When the sound cannot be had, 0 is returned and neither output buffer is written here, so
    // the caller must not play what they contain.
    return sound ? sound->RenderSound (count, left, right) : 0;
}

int KxHost::GetSoundLength (int id)
{
    auto sound = UseControlOfKind<KxSound> (core, id);
    return sound ? ClampToInt (sound->GetLength()) : 0;
}

double KxHost::GetSoundSampleRate (int id)
{
    auto sound = UseControlOfKind<KxSound> (core, id);
    // A missing sound gives a rate of 0.0, so a caller that divides by the rate has to check it
    // first.
    return sound ? sound->GetSampleRate() : 0.0;
}

void KxHost::SetSoundResampling (int id, bool on)
{
    if (auto sound = UseControlOfKind<KxSound> (core, id))
        sound->SetResampling (on);
}

bool KxHost::IsSoundStereo (int id)
{
    auto sound = UseControlOfKind<KxSound> (core, id);
    return sound && sound->IsStereo();
}

int KxHost::GetSoundPosition (int id)
{
    auto sound = UseControlOfKind<KxSound> (core, id);
    return sound ? ClampToInt (sound->GetPosition()) : 0;
}

bool KxHost::SetSoundPosition (int id, int position)
{
    // False covers both a missing sound and a position that the sound refuses.
    auto sound = UseControlOfKind<KxSound> (core, id);

    // A negative position becomes a huge unsigned one and is refused.
    return sound && sound->SetPosition ((juce::uint64) (juce::int64) position);
}

bool KxHost::IsSoundLooping (int id)
{
    auto sound = UseControlOfKind<KxSound> (core, id);
    return sound && sound->IsLooping();
}

void KxHost::SetSoundLooping (int id, bool on)
{
    if (auto sound = UseControlOfKind<KxSound> (core, id))
        sound->SetLooping (on);
}

bool KxHost::IsSoundPlaying (int id)
{
    auto sound = UseControlOfKind<KxSound> (core, id);
    return sound && sound->IsPlaying();
}

void KxHost::PlaySound (int id, bool deleteWhenStopped)
{
    if (auto sound = UseControlOfKind<KxSound> (core, id))
        sound->Play (deleteWhenStopped);
}

void KxHost::StopSound (int id)
{
    if (auto sound = UseControlOfKind<KxSound> (core, id))
        sound->Stop();
}

void KxHost::SetSoundOutputRate (int id, double outputRate)
{
    if (auto sound = UseControlOfKind<KxSound> (core, id))
        sound->SetOutputRate (outputRate);
}
