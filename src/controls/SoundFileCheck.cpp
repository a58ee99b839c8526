/*
 * Recognises sound bytes by their leading tag and, for WAV and AIFF, walks the chunks to find the
 * channel count and the whole frames present. Check picks the walker, and both walkers read
 * through Bytes, where a range must be tested before a number is read from it. The format chunk
 * has to come before the sound data, because its frame size divides the data length. The first
 * broken rule ends the walk with Kind::none and a reason.
 */
#include "SoundFileCheck.h"

#include <cstring>

namespace SoundFileCheck
{
namespace
{
/** Bounds-checked reads of the bytes: a read past the end gives false. */
class Bytes
{
public:
    Bytes (const void* data, size_t size) : bytes (static_cast<const juce::uint8*> (data)), count ((juce::uint64) size) {}

    juce::uint64 Size() const noexcept { return count; }
    // Subtracting instead of adding keeps a huge length from wrapping: with 100 bytes and at = 90,
    // the length is compared with 10. The first test must stay first, or count - at could itself
    // wrap.
    bool Has (juce::uint64 at, juce::uint64 length) const noexcept { return at <= count && length <= count - at; }
    bool TagIs (juce::uint64 at, const char* tag) const noexcept { return Has (at, 4) && std::memcmp (bytes + at, tag, 4) == 0; }
    const juce::uint8* At (juce::uint64 at) const noexcept { return bytes + at; }

    // This and the number reads below do not test bounds themselves, so the caller must have
    // covered the field with Has.
    juce::uint32 U32le (juce::uint64 at) const noexcept { return juce::ByteOrder::littleEndianInt (bytes + at); }
    juce::uint16 U16le (juce::uint64 at) const noexcept { return juce::ByteOrder::littleEndianShort (bytes + at); }
    juce::int64 I64le (juce::uint64 at) const noexcept { return (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + at); }
    juce::uint32 U32be (juce::uint64 at) const noexcept { return juce::ByteOrder::bigEndianInt (bytes + at); }
    juce::uint16 U16be (juce::uint64 at) const noexcept { return juce::ByteOrder::bigEndianShort (bytes + at); }

private:
    const juce::uint8* bytes;
    juce::uint64 count;
};

// The kind passed in only picks the prefix of the message; the result is Kind::none either way.
Facts Refuse (Kind kind, const juce::String& why)
{
    Facts facts;
    facts.kind = Kind::none;
    facts.refusal = juce::String (kind == Kind::wav ? "WAV: " : "AIFF: ") + why;
    return facts;
}

// Whole bytes only, which keeps the division by 8 in bytesPerFrame exact.
bool IsWholeSampleSize (int bits) noexcept
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

/** WAVE_FORMAT_EXTENSIBLE's sub-format: PCM (1), IEEE float (3) or ambisonic PCM (1); 0 for any
    other, which JUCE's reader cannot read. */
int ExtensibleSubFormat (const Bytes& b, juce::uint64 at)
{
    static const juce::uint8 plainTail[] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    static const juce::uint8 ambisonicTail[] = { 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    // The fields read here span 16 bytes from at. The caller's demand for a format chunk of at
    // least 40 bytes covers them, as 24 + 16 = 40.
    const auto data1 = b.U32le (at);
    const auto data2 = b.U16le (at + 4);
    const auto data3 = b.U16le (at + 6);

    if ((data1 == 1 || data1 == 3) && data2 == 0 && data3 == 0x10 && std::memcmp (b.At (at + 8), plainTail, 8) == 0)
        return (int) data1;

    if (data1 == 1 && data2 == 0x0721 && data3 == 0x11d3 && std::memcmp (b.At (at + 8), ambisonicTail, 8) == 0)
        return 1;

    return 0;
}

// These chunks must be complete, or the file is refused. An unlisted chunk that runs past the end
// merely ends the walk.
bool IsWavMetadataChunk (const Bytes& b, juce::uint64 at)
{
    for (auto* tag : { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
        if (b.TagIs (at, tag))
            return true;

    return false;
}

// Walks the chunks as JUCE's WAV reader does (it takes each chunk's length plus a pad byte, stops
// at the RIFF length or the end of the bytes, and at an unknown chunk of length 0).
Facts CheckWav (const Bytes& b)
{
    if (b.Size() < 12 || ! b.TagIs (8, "WAVE"))
        return Refuse (Kind::wav, "no WAVE header");

    const bool rf64 = b.TagIs (0, "RF64");
    // The RIFF length does not count the tag and length field before it, hence the 8. Widening
    // first keeps 0xFFFFFFFF + 8 from wrapping.
    juce::uint64 end = (juce::uint64) b.U32le (4) + 8;
    juce::uint64 pos = 12;
    juce::int64 rf64DataLength = 0;

    if (rf64)
    {
        // RF64 keeps its 64-bit lengths in a ds64 chunk, which has to be the first one, at 12.
        if (! b.TagIs (12, "ds64") || ! b.Has (16, 4))
            return Refuse (Kind::wav, "RF64 without a ds64 chunk");

        const auto length = (juce::uint64) b.U32le (16);

        // 28 bytes cover the two 64-bit lengths read below, at 20 and 28.
        if (length < 28 || ! b.Has (20, length))
            return Refuse (Kind::wav, "damaged ds64 chunk");

        end = (juce::uint64) b.I64le (20) + 8;
        rf64DataLength = b.I64le (28);

        // Bounding the length by the file size here keeps the later sum for chunkEnd from
        // overflowing.
        if (rf64DataLength < 0 || (juce::uint64) rf64DataLength > b.Size())
            return Refuse (Kind::wav, "RF64 data length past the end of the file");

        // An odd chunk is followed by a pad byte: a length of 29 puts the next chunk at 20 + 29 +
        // 1 = 50.
        pos = 20 + length + (length & 1);
    }

    Facts facts;
    facts.kind = Kind::wav;
    bool seenFormat = false, seenData = false;
    int bytesPerFrame = 0;
    // The declared end may lie far past the bytes, so the smaller of the two bounds the walk.
    const auto walkEnd = juce::jmin (end, b.Size());

    while (pos < walkEnd && b.Has (pos, 8))
    {
        const auto length = (juce::uint64) b.U32le (pos + 4);
        const auto body = pos + 8;
        auto chunkEnd = body + length + (length & 1);

        if (b.TagIs (pos, "fmt "))
        {
            // A later format chunk could change the frame size after the frames were counted with
            // the first.
            if (seenFormat || seenData)
                return Refuse (Kind::wav, "a format chunk after the first format or data chunk");

            // 16 bytes reach to the end of the bit depth at body + 14, the last field read for a
            // plain format.
            if (length < 16 || ! b.Has (body, length))
                return Refuse (Kind::wav, "damaged format chunk");

            const auto format = b.U16le (body);
            const int channels = (int) b.U16le (body + 2);
            // Read as signed, so a rate of 2^31 or more turns negative and fails the test below.
            const auto rate = (juce::int32) b.U32le (body + 4);
            const int bits = (int) b.U16le (body + 14);
            bool isFloat = format == 3;

            // An extensible chunk names its real sample format in the sub-format at body + 24.
            if (format == 0xfffe)
            {
                const int subFormat = length >= 40 ? ExtensibleSubFormat (b, body + 24) : 0;

                if (subFormat == 0)
                    return Refuse (Kind::wav, "an extensible format JUCE cannot read");

                isFloat = subFormat == 3;
            }
            else if (format != 1 && format != 3)
            {
                return Refuse (Kind::wav, "format " + juce::String (format) + " is not PCM or float");
            }

            if (channels < 1 || channels > maxChannels)
                return Refuse (Kind::wav, juce::String (channels) + " channels");

            if (rate <= 0)
                return Refuse (Kind::wav, "a sample rate of " + juce::String (rate));

            if (isFloat ? bits != 32 : ! IsWholeSampleSize (bits))
                return Refuse (Kind::wav, juce::String (bits) + "-bit " + (isFloat ? "float" : "integer") + " samples");

            seenFormat = true;
            facts.channels = channels;
            // Two channels of 24 bits make 6 bytes. The checks above allow no less than one
            // channel of 8 bits, so this is at least 1 and can be divided by.
            bytesPerFrame = channels * bits / 8;
        }
        else if (b.TagIs (pos, "data"))
        {
            if (! seenFormat || seenData)
                return Refuse (Kind::wav, "a data chunk before the format chunk or a second data chunk");

            seenData = true;
            auto declared = (juce::int64) length;

            // For RF64 the ds64 length replaces the chunk's own 32-bit one, both for counting
            // frames and, when it is above zero, for finding the next chunk.
            if (rf64)
            {
                declared = rf64DataLength;

                if (rf64DataLength > 0)
                    chunkEnd = body + (juce::uint64) rf64DataLength + ((juce::uint64) rf64DataLength & 1);
            }

            // The sound is what the file holds, whatever length its header declares.
            const auto held = juce::jmin ((juce::uint64) declared, b.Size() - body);
            // Rounds down to whole frames: with 1000 bytes declared, 403 present and 4 per frame,
            // this gives 100.
            facts.frames = (juce::int64) (held / (juce::uint64) bytesPerFrame);
        }
        else if (IsWavMetadataChunk (b, pos))
        {
            if (! b.Has (body, length))
                return Refuse (Kind::wav, "a chunk that runs past the end of the file");
        }
        else if (length == 0)
        {
            break;   // where JUCE's reader stops
        }

        // Each pass moves on by at least the 8 header bytes, so the walk ends even on chunks of
        // length 0.
        pos = chunkEnd;
    }

    if (! seenFormat || ! seenData)
        return Refuse (Kind::wav, "no format or no data chunk");

    return facts;
}

// Walks the chunks as JUCE's AIFF reader does (chunks pad to even positions; it stops at the
// FORM length, the end of the bytes, or an unknown chunk once it has a version, data and type).
Facts CheckAiff (const Bytes& b)
{
    if (b.Size() < 12 || ! (b.TagIs (8, "AIFF") || b.TagIs (8, "AIFC")))
        return Refuse (Kind::aiff, "no AIFF header");

    // Read as signed, so a length of 2^31 or more counts as negative and is refused. The minimum
    // of 4 is the form type that follows the length.
    const auto formLength = (juce::int32) b.U32be (4);

    if (formLength < 4)
        return Refuse (Kind::aiff, "a FORM length of " + juce::String (formLength));

    Facts facts;
    facts.kind = Kind::aiff;
    bool seenVersion = false, seenCommon = false, seenData = false;
    juce::int64 declaredFrames = 0;
    int bytesPerFrame = 0;
    const auto walkEnd = juce::jmin ((juce::uint64) formLength + 8, b.Size());
    juce::uint64 pos = 12;

    while (pos < walkEnd && b.Has (pos, 8))
    {
        const auto length = (juce::uint64) b.U32be (pos + 4);
        const auto body = pos + 8;
        const auto chunkEnd = body + length;
        const bool isData = b.TagIs (pos, "SSND");

        // The sound chunk may be cut short, since its frames are counted from the bytes present.
        // Other chunks must be complete, which lets the branches below read up to length without a
        // new bounds test.
        if (! isData && ! b.Has (body, length))
            return Refuse (Kind::aiff, "a chunk that runs past the end of the file");

        if (b.TagIs (pos, "FVER"))
        {
            // A chunk too short to hold a version is given 1, which the next test refuses.
            const auto version = length >= 4 ? b.U32be (body) : 1u;

            if (version != 0 && version != 0xa2805140)
                return Refuse (Kind::aiff, "an unknown format version");

            seenVersion = true;
        }
        else if (b.TagIs (pos, "COMM"))
        {
            // The 18 bytes are 2 for channels, 4 for frames, 2 for bits and 10 for the rate.
            if (seenCommon || seenData || length < 18)
                return Refuse (Kind::aiff, "a damaged, repeated or late COMM chunk");

            // Taken as signed, so 0xFFFF becomes -1 and is refused rather than read as 65535
            // channels.
            const int channels = (juce::int16) b.U16be (body);
            declaredFrames = (juce::int32) b.U32be (body + 2);
            const int bits = (juce::int16) b.U16be (body + 6);
            // For 44100 Hz the exponent is 0x400E = 16398, so the top mantissa bits 0xAC440000 are
            // shifted right by 16414 - 16398 = 16, giving 44100. The exponent limits below keep
            // that shift between 2 and 30, and a result of 0 is refused.
            const auto* rate = b.At (body + 8);

            if (channels < 1 || channels > maxChannels)
                return Refuse (Kind::aiff, juce::String (channels) + " channels");

            if (declaredFrames < 0)
                return Refuse (Kind::aiff, "a negative frame count");

            if (! IsWholeSampleSize (bits))
                return Refuse (Kind::aiff, juce::String (bits) + "-bit samples");

            // The 80-bit rate, read as JUCE reads it: exponents 0x4000-0x401C only.
            if (rate[0] != 0x40 || rate[1] > 0x1c
                || (juce::ByteOrder::bigEndianInt (rate + 2) >> (16414 - juce::ByteOrder::bigEndianShort (rate))) == 0)
                return Refuse (Kind::aiff, "a sample rate JUCE cannot read");

            // A plain COMM chunk ends at 18 bytes. A longer one carries a four-byte compression
            // type there, so it needs at least 22.
            if (length > 18)
            {
                if (length < 22)
                    return Refuse (Kind::aiff, "a damaged compression type");

                const bool isFloat = b.TagIs (body + 18, "fl32") || b.TagIs (body + 18, "FL32");

                if (! isFloat && ! b.TagIs (body + 18, "NONE") && ! b.TagIs (body + 18, "twos") && ! b.TagIs (body + 18, "sowt"))
                    return Refuse (Kind::aiff, "a compressed sound");

                if (isFloat && bits != 32)
                    return Refuse (Kind::aiff, "float samples of " + juce::String (bits) + " bits");
            }

            seenCommon = true;
            facts.channels = channels;
            bytesPerFrame = channels * bits / 8;
        }
        else if (isData)
        {
            // The chunk starts with 8 bytes, the offset and a block size, which must be present
            // even when the samples are cut short.
            if (! seenCommon || seenData || length < 8 || ! b.Has (body, 8))
                return Refuse (Kind::aiff, "a damaged or repeated SSND chunk, or one before COMM");

            const auto offset = (juce::int32) b.U32be (body);

            // The length is known to be at least 8 here, so the unsigned subtraction cannot wrap.
            if (offset < 0 || (juce::uint64) offset > length - 8)
                return Refuse (Kind::aiff, "a sound data offset outside its chunk");

            seenData = true;
            const auto start = body + 8 + (juce::uint64) offset;
            // A start past the end holds nothing. Otherwise a chunk of 1008 bytes with offset 0
            // and 600 bytes left after its header holds min (1000, 600) = 600.
            const auto held = start <= b.Size() ? juce::jmin (length - 8 - (juce::uint64) offset, b.Size() - start) : 0;
            // The COMM count can only lower the result: 600 bytes at 4 per frame are 150 frames,
            // or 120 if COMM declares 120.
            facts.frames = juce::jmin (declaredFrames, (juce::int64) (held / (juce::uint64) bytesPerFrame));
        }
        else if (! b.TagIs (pos, "MARK") && ! b.TagIs (pos, "COMT") && ! b.TagIs (pos, "INST")
                 && ! b.TagIs (pos, "basc") && ! b.TagIs (pos, "cate") && seenVersion && seenData && seenCommon)
        {
            break;   // where JUCE's reader stops
        }

        pos = chunkEnd + (chunkEnd & 1);
    }

    if (! seenCommon || ! seenData)
        return Refuse (Kind::aiff, "no COMM or no SSND chunk");

    return facts;
}
}

Facts Check (const void* data, size_t size)
{
    // Null data counts as no bytes, so the tag tests below fail and the result is a refusal.
    const Bytes b (data, data != nullptr ? size : 0);
    Facts facts;

    if (b.TagIs (0, "RIFF") || b.TagIs (0, "RF64"))
        return CheckWav (b);

    if (b.TagIs (0, "FORM"))
        return CheckAiff (b);

    // A FLAC stream may follow an ID3 tag, which the decoder skips.
    if (b.TagIs (0, "fLaC") || (b.Has (0, 3) && std::memcmp (b.At (0), "ID3", 3) == 0))
        facts.kind = Kind::flac;
    else if (b.TagIs (0, "OggS"))
        facts.kind = Kind::ogg;
    else
        facts.refusal = "bytes in no known sound format";

    // For FLAC and Ogg, channels and frames stay 0, which means not measured rather than empty.
    return facts;
}
}
