#include "KxHost.h"

#include "core/KxCore.h"
#include "core/SharedHelpers.h"

#include <cstring>

namespace
{
    void zeroBytes (void* from, const void* end)
    {
        std::memset (from, 0, static_cast<size_t>(static_cast<const char*>(end) - static_cast<char*>(from)));
    }
}

KxHost::KxHost (KxCore* ownerCore)
{
    // Every record byte an engine might read starts at zero, padding included, up to the record's
    // last byte (the tail padding after the layout name too). The lock and the path text are real
    // objects: they are left to their own constructors.
    zeroBytes (&core, &lock);
    zeroBytes (lockReserved, lockReserved + sizeof (lockReserved));
    zeroBytes (&reserved176, reinterpret_cast<const char*> (this) + sizeof (KxHost));

    core = ownerCore;
    sampleToggle = true;
    tempo = 120.0;
    timeSigNumerator = 4;
    timeSigDenominator = 4;
    sampleRate = 48000.0;
    reserved60 = 1;
    reserved72 = 8;
    reserved76 = -1;
    outgoingMidi = new juce::MidiBuffer();
    outgoingMidi->ensureSize (KxCore::midiOutputReserve);   // the engine's MIDI output is written on the audio thread
}

KxHost::~KxHost()
{
    delete outgoingMidi;
}

// The reserved slots have no effect.
void KxHost::ReservedSlot0() {}
void KxHost::ReservedSlot7 (double) {}
void KxHost::ReservedSlot29() {}

juce::String KxHost::GetSelectedLayoutName() const
{
    const juce::ScopedLock sl (lock);
    return TextFromOutsideBytes (selectedLayoutName, sizeof (selectedLayoutName));
}

bool KxHost::StoreSelectedLayoutName (const char* utf8Name)
{
    const auto length = std::strlen (utf8Name);

    if (length >= sizeof (selectedLayoutName))
        return false;

    // Engine threads select layouts while the message thread reads the name: both hold the lock.
    const juce::ScopedLock sl (lock);

    if (std::strcmp (selectedLayoutName, utf8Name) == 0)
        return false;

    std::memcpy (selectedLayoutName, utf8Name, length + 1);
    return true;
}
