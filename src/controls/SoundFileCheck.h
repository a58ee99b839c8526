#pragma once

#include <juce_core/juce_core.h>

/** Our own look at sound bytes before any of JUCE's readers sees them. JUCE's WAV and AIFF readers
    trust their headers: a channel count read as a negative short becomes billions of channels (and
    channel types past the end of their enum), a data length can point far past the file, a 64-bit
    RF64 length overflows a position. The check walks the chunks the way those readers do and
    refuses anything they would misread; what it accepts they read as it describes. */
namespace SoundFileCheck
{
enum class Kind { none, wav, aiff, flac, ogg };

struct Facts
{
    Kind kind = Kind::none;
    int channels = 0;
    /** WAV and AIFF: the whole frames the bytes really hold (a header may declare far more). */
    juce::int64 frames = 0;
    /** Why the bytes were refused; empty when they were not. */
    juce::String refusal;
};

/** The most channels a sound may have. */
constexpr int maxChannels = 64;

/** Identifies the bytes by their signature and checks WAV and AIFF headers; FLAC and Ogg are only
    identified (our FLAC decoder and the Vorbis decoder check their own streams). */
Facts Check (const void* data, size_t size);
}
