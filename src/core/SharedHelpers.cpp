/*
 * Holds free helpers for key names, justification codes, turning outside bytes into text or
 * drawables, and replacing files without exposing a half-written one. Text goes through
 * Utf8SequenceLength, by which both the validity test and the repairing conversion step, so the
 * two agree on what a sequence is. File writes go through FileReplacement: the constructor makes a
 * temporary, Write appends, and Commit closes it, renames it and sweeps old temporaries by the
 * name patterns that IsReplacementTemporary also tests. FileIdentity lets PutFileAside notice that
 * a name has come to hold another file since it was read.
 */
#include "SharedHelpers.h"

#include "CheckedXml.h"
#include "Platform.h"
#include "gui/CheckedSvg.h"
#include "gui/ImageDecoder.h"

#include <climits>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <vector>

juce::String GetMakerDataFolder (bool shared, bool withMakerFolder)
{
    const auto base = shared ? Platform::getSharedDataFolder() : Platform::getUserDataFolder();

    // Joining the maker folder onto an empty base would point at the root of
    // the file system.
    if (base == juce::File())
        return {};

    return (withMakerFolder ? base.getChildFile ("ZembraAudio") : base).getFullPathName();
}

void JustificationFromCode (juce::Justification& justification, int code)
{
    using J = juce::Justification;
    // Each mask holds every flag of its axis, so the old flag is gone before the new one is added;
    // a flag left out here would leave two on one axis.
    constexpr int vertical = J::top | J::bottom | J::verticallyCentred;
    constexpr int horizontal = J::left | J::right | J::horizontallyCentred | J::horizontallyJustified;

    // Code 1 on topLeft keeps top and gives topRight; code 4 on topLeft keeps left and gives
    // bottomLeft.
    const auto keepVertical = [&] (int h) { justification = J ((justification.getFlags() & vertical) | h); };
    const auto keepHorizontal = [&] (int v) { justification = J ((justification.getFlags() & horizontal) | v); };

    switch (code)
    {
        case 0:  keepVertical (J::left); break;
        case 1:  keepVertical (J::right); break;
        case 2:  keepVertical (J::horizontallyCentred); break;
        case 3:  keepHorizontal (J::top); break;
        case 4:  keepHorizontal (J::bottom); break;
        case 5:  keepHorizontal (J::verticallyCentred); break;
        case 6:  keepVertical (J::horizontallyJustified); break;
        case 7:  justification = J::centred; break;
        case 8:  justification = J::centredLeft; break;
        case 9:  justification = J::centredRight; break;
        case 10: justification = J::centredTop; break;
        case 11: justification = J::centredBottom; break;
        case 12: justification = J::topLeft; break;
        case 13: justification = J::topRight; break;
        case 14: justification = J::bottomLeft; break;
        case 15: justification = J::bottomRight; break;
        // Plain left carries no vertical flag, so an unknown code drops the vertical part as well.
        default: justification = J::left; break;
    }
}

bool IsPopupClick (bool rightButton, bool isTouch, float distanceFromPress, int millisSincePress)
{
    if (rightButton)
        return true;

    // A distance of exactly 0.5 fails and a press of exactly 1000 ms passes. A mouse held still
    // with another button does not count.
    return isTouch && distanceFromPress < 0.5f && millisSincePress >= 1000;
}

bool IsPopupClick (const juce::MouseEvent& e)
{
    return IsPopupClick (e.mods.isRightButtonDown(),
                         e.source.isTouch(),
                         e.position.getDistanceFrom (e.mouseDownPosition),
                         e.getLengthOfMousePress());
}

juce::String KeyPressToDisplayText (const juce::String& text)
{
    const bool isMacOS = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0;
    return KeyPressToDisplayText (text, isMacOS);
}

juce::String KeyPressToDisplayText (const juce::String& text, bool isMacOS)
{
    if (! isMacOS)
        return text;

    // Rows are applied in order, each to the result of the one before, so a longer form must
    // precede a shorter one it contains: "tab" before "[tab]" would leave the brackets behind.
    struct Row { const char* word; juce::juce_wchar symbol; };

    // Forms with a trailing space first, so "ctrl + z" leaves no space behind.
    static constexpr Row rows[] =
    {
        { "command + ",   0x2318 },
        { "command +",    0x2318 },
        { "[shift]+",     0x21e7 },
        { "shift + ",     0x21e7 },
        { "shift +",      0x21e7 },
        { "alt + ",       0x2325 },
        { "alt +",        0x2325 },
        { "ctrl + ",      0x2303 },
        { "ctrl +",       0x2303 },
        { "control + ",   0x2303 },
        { "control +",    0x2303 },
        { "backspace",    0x232b },
        { "delete",       0x2326 },
        { "[tab]",        0x21e5 },
        { "tab",          0x21e5 },
        { "cursor left",  0x2190 },
        { "cursor right", 0x2192 },
    };

    auto result = text;

    // The last argument ignores letter case. "Command + Shift + Z" first becomes U+2318 followed
    // by "Shift + Z", then U+2318 U+21E7 Z.
    for (const auto& row : rows)
        result = result.replace (row.word, juce::String::charToString (row.symbol), true);

    return result;
}

bool IsSvgData (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return false;

    const int n = juce::jmin (size, 128);
    const auto lower = [] (char c) { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; };

    // The bound keeps the three-byte look inside the data, which need not be zero-terminated; one
    // or two bytes give false.
    for (int i = 0; i + 2 < n; ++i)
    {
        // A zero at i or i + 1 ends the text, so no match can follow. A zero at i + 2 cannot equal
        // 'g' and is met in the next round.
        if (data[i] == 0 || data[i + 1] == 0)
            return false;

        if (lower (data[i]) == 's' && lower (data[i + 1]) == 'v' && lower (data[i + 2]) == 'g')
            return true;
    }

    return false;
}

bool IsSvgData (const juce::MemoryBlock& block)
{
    // Clamped before the cast, so a block larger than an int can hold does not become a negative
    // size.
    return IsSvgData (static_cast<const char*> (block.getData()),
                      (int) juce::jmin (block.getSize(), (size_t) 128));
}

std::unique_ptr<juce::Drawable> DrawableFromMemory (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;

    // Outside bytes never reach JUCE's own image loaders or its unchecked XML reader.
    if (auto image = ImageDecoder::Decode (data, (size_t) size).image; image.isValid())
        return std::make_unique<juce::DrawableImage> (image);

    // Reached only when the bytes decode to no raster image. The root tag decides here, not
    // IsSvgData, so XML that merely mentions svg gives null.
    if (auto svg = ParseCheckedXml (TextFromOutsideBytes (static_cast<const char*> (data), (size_t) size)))
        if (svg->hasTagName ("svg"))
            return CheckedSvg::DrawableFromXml (*svg);

    return nullptr;
}

juce::String GetFontFallbackName (const juce::String& name)
{
    return name.equalsIgnoreCase ("Trebuchet") ? juce::String ("Trebuchet MS") : name;
}

juce::String KeyNameFromScanCode (unsigned int scanCode)
{
    // Bits 16-25 of the key data: scan code, extended flag, don't-care flag.
    const auto keyData = (juce::uint32) (scanCode << 16);
    // Scan code 0x148 gives 0x01480000: its bit 8 lands on bit 24, the extended flag. An empty
    // name stays empty through substring.
    return Platform::getKeyNameText (keyData).substring (0, 1);
}

namespace
{
/** Length of the well-formed UTF-8 sequence at p (ranges of the Unicode standard's table 3-7),
    0 when the byte starts none. */
size_t Utf8SequenceLength (const unsigned char* p, size_t remaining) noexcept
{
    // The caller must have at least one byte left, as this read comes before remaining is looked
    // at.
    const auto lead = p[0];

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;   // allowed range of the second byte

    // The narrowed ranges keep out what a check of the length alone would let in. Leads 0xc0 and
    // 0xc1, 0xe0 with a second byte below 0xa0, and 0xf0 with one below 0x90 are overlong; 0xed
    // with one above 0x9f is a surrogate; 0xf4 with one above 0x8f lies past U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf)      length = 2;
    else if (lead == 0xe0)                 { length = 3; low = 0xa0; }
    else if (lead == 0xed)                 { length = 3; high = 0x9f; }
    else if (lead >= 0xe1 && lead <= 0xef) length = 3;
    else if (lead == 0xf0)                 { length = 4; low = 0x90; }
    else if (lead == 0xf4)                 { length = 4; high = 0x8f; }
    else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
    else                                   return 0;

    // The length test comes first, so a sequence cut off at the end is turned down without reading
    // past it.
    if (remaining < length || p[1] < low || p[1] > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;

    return length;
}
}

bool IsValidUtf8 (const char* bytes, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);

    // A length found here is at least 1 and at most what remains, so i lands exactly on size.
    // Empty input is valid.
    for (size_t i = 0; i < size;)
    {
        const auto length = Utf8SequenceLength (p + i, size - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String TextFromOutsideBytes (const char* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};

    // Cut before the validity test, so stray bytes behind the zero cannot send a valid text
    // through the repair below.
    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, size)))
        size = (size_t) (zero - bytes);

    if (IsValidUtf8 (bytes, size))
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + size));

    // Each stray byte becomes the two-byte form of the character with its code.
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    std::vector<char> utf8;
    // In the worst case every byte is a stray one and takes two.
    utf8.reserve (size * 2);

    // The repair works sequence by sequence, so valid characters around a stray byte come through
    // unchanged.
    for (size_t i = 0; i < size;)
    {
        if (const auto length = Utf8SequenceLength (p + i, size - i); length > 0)
        {
            utf8.insert (utf8.end(), bytes + i, bytes + i + length);
            i += length;
            continue;
        }

        // ASCII has length 1 and was copied above, so this byte is 0x80 or more and the lead
        // becomes 0xc2 or 0xc3: 0xe9 turns into 0xc3 0xa9. Only one byte is consumed, so a valid
        // sequence right behind it is still found.
        utf8.push_back ((char) (0xc0 | (p[i] >> 6)));
        utf8.push_back ((char) (0x80 | (p[i] & 0x3f)));
        ++i;
    }

    return juce::String (juce::CharPointer_UTF8 (utf8.data()), juce::CharPointer_UTF8 (utf8.data() + utf8.size()));
}

juce::String TextFromOutsideBytes (const char* text)
{
    return text != nullptr ? TextFromOutsideBytes (text, std::strlen (text)) : juce::String();
}

juce::String RealPath (const juce::File& file)
{
    // realpath may write up to PATH_MAX bytes into a caller's buffer, so this size must not
    // shrink.
    char resolved[PATH_MAX];

    if (realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    return juce::String::fromUTF8 (resolved);
}

bool FileIdentity::operator== (const FileIdentity& other) const
{
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
}

static FileIdentity IdentityFrom (const struct stat& info)
{
    // The cast to 64 bits happens before the multiplication. 2 s and 5 ns give 2000000005, so two
    // writes within one second can still be told apart.
    return { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::int64) info.st_size,
             (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec };
}

FileIdentity IdentityOf (const juce::File& file)
{
    // stat follows links, so a link gives the identity of the file it points at. On failure the
    // default size of -1 stands, which IsKnown reads as unknown.
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? IdentityFrom (info)
                                                                                           : FileIdentity();
}

FileIdentity IdentityOfOpenFile (int fd)
{
    struct stat info {};
    return ::fstat (fd, &info) == 0 ? IdentityFrom (info) : FileIdentity();
}

namespace
{
constexpr int temporaryDigits = 16;
const char* const temporaryEnd = ".tmp";

// Capital letters fail the test, so RandomDigits must deliver lower case.
bool IsHexDigits (const juce::String& text, int minLength, int maxLength)
{
    return text.length() >= minLength && text.length() <= maxLength && text.containsOnly ("0123456789abcdef");
}

/** ".<name>.<digits>.tmp": hidden, and no reader's extension matches it. */
juce::String TargetOfOurTemporary (const juce::String& fileName)
{
    // The tail is 16 + 1 + 4 = 21 characters, so the shortest match has 23: a dot, one character
    // of the name and the tail. ".a.0123456789abcdef.tmp" gives "a"; a name of another form gives
    // an empty text.
    const int tail = temporaryDigits + 1 + (int) std::strlen (temporaryEnd);

    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (temporaryEnd) || fileName.length() < tail + 2
        || fileName[fileName.length() - tail] != '.'
        || ! IsHexDigits (fileName.substring (fileName.length() - tail + 1, fileName.length() - tail + 1 + temporaryDigits),
                          temporaryDigits, temporaryDigits))
        return {};

    return fileName.substring (1, fileName.length() - tail);
}

/** JUCE's hidden temporary name: ".<stem>_temp<1 to 8 hex digits><extension>". */
bool IsJuceTemporaryOf (const juce::String& fileName, const juce::String& stem, const juce::String& extension)
{
    const auto start = "." + stem + "_temp";
    return fileName.startsWith (start) && fileName.endsWith (extension)
           && IsHexDigits (fileName.substring (start.length(), fileName.length() - extension.length()), 1, 8);
}

bool IsJuceTemporary (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.'))
        return false;

    // Works the stem out of the name itself: ".settings_temp1a.xml" splits into "settings_temp1a"
    // and ".xml", and what precedes "_temp" is the stem "settings". The last dot and the last
    // "_temp" are taken because a stem may contain either. IsJuceTemporaryOf then checks the
    // digits "1a".
    const auto name = fileName.substring (1);
    const auto dot = name.lastIndexOfChar ('.');
    const auto stemAndDigits = dot > 0 ? name.substring (0, dot) : name;
    const auto temp = stemAndDigits.lastIndexOf ("_temp");
    return temp >= 0 && IsJuceTemporaryOf (fileName, stemAndDigits.substring (0, temp), dot > 0 ? name.substring (dot) : "");
}

juce::String RandomDigits()
{
    unsigned char random[temporaryDigits / 2] {};
    size_t got = 0;

    // getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on where it
    // stopped. After any other error the remaining bytes stay zero, and a name already taken is
    // then caught by O_EXCL in FileReplacement.
    while (got < sizeof (random))
    {
        const auto n = ::getrandom (random + got, sizeof (random) - got, 0);

        if (n > 0)
            got += (size_t) n;
        else if (n < 0 && errno != EINTR)
            break;
    }

    // Group size 0 puts no spaces between the bytes, so 8 bytes give exactly the 16 digits
    // TargetOfOurTemporary expects.
    return juce::String::toHexString (random, (int) sizeof (random), 0).toLowerCase();
}

/** Removes the temporaries of the target that no writer can still own. */
void RemoveStaleTemporariesOf (const juce::File& target)
{
    const auto name = target.getFileName();
    const auto now = juce::Time::currentTimeMillis();

    for (const auto& file : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*"))
    {
        const auto fileName = file.getFileName();

        // Both patterns are tied to this target, so temporaries of other files in the folder are
        // left alone.
        if (TargetOfOurTemporary (fileName) != name
            && ! IsJuceTemporaryOf (fileName, target.getFileNameWithoutExtension(), target.getFileExtension()))
            continue;

        // A future time (a clock set back) is never stale.
        const auto age = now - file.getLastModificationTime().toMilliseconds();

        if (age > staleTemporaryMs && file.deleteFile())
            juce::Logger::writeToLog ("Removed " + file.getFullPathName() + ", left by a write that never ended");
    }
}
}

bool IsReplacementTemporary (const juce::String& fileName)
{
    return TargetOfOurTemporary (fileName).isNotEmpty() || IsJuceTemporary (fileName);
}

FileReplacement::FileReplacement (const juce::File& target_) : target (target_)
{
    // ok stays false on this way out, so Write and Commit fail without touching the disk.
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return;

    // Created exclusively: a name another writer made is never shared.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        // The temporary has to sit in the target's own folder, because rename cannot cross file
        // systems.
        temporary = target.getSiblingFile ("." + target.getFileName() + "." + RandomDigits() + temporaryEnd);
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        // Only a taken name is worth a try with new digits.
        if (fd < 0 && errno != EEXIST)
            break;
    }

    ok = fd >= 0;

    // Cleared so that the destructor does not unlink a file this object did not create.
    if (! ok)
        temporary = juce::File();
}

FileReplacement::~FileReplacement()
{
    if (fd >= 0)
        ::close (fd);

    // Still set after a failed or omitted Commit; a successful one has cleared it.
    if (temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

bool FileReplacement::Write (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    // write may take only part of the bytes, so the loop goes on with the rest. Once ok is false
    // it stays false, and every later Write and the Commit fail with it.
    while (ok && size > 0)
    {
        const auto n = ::write (fd, bytes, size);

        if (n < 0 && errno == EINTR)
            continue;

        // A full disk or a file size limit ends here: a short write is a failed one.
        ok = n > 0;
        bytes += ok ? n : 0;
        size -= ok ? (size_t) n : 0;
    }

    return ok;
}

bool FileReplacement::Commit()
{
    // A second Commit ends here too, since the first one resets fd.
    if (! ok || fd < 0)
        return false;

    // Closed before the rename because close can still report a write error. fd is reset either
    // way, so the destructor does not close a number that may have been given out again.
    ok = ::close (fd) == 0;
    fd = -1;

    if (! ok || ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return ok = false;

    // The temporary's name is free after the rename; clearing it keeps the destructor from
    // unlinking whatever takes that name next.
    temporary = juce::File();
    RemoveStaleTemporariesOf (target);
    return true;
}

bool ReplaceFileWith (const juce::File& target, const juce::MemoryBlock& bytes)
{
    FileReplacement replacement (target);
    // A failed Write skips Commit, so the target keeps its old content.
    return replacement.Write (bytes.getData(), bytes.getSize()) && replacement.Commit();
}

juce::File PutFileAside (const juce::File& file, const FileIdentity& read, juce::int64 bytesRead)
{
    if (file == juce::File() || ! file.exists())
        return {};

    // With an unknown identity nothing is compared and the file is moved. With a known one it must
    // still match, and a bytesRead of 0 or more must equal the size: 100 bytes read of a 150-byte
    // file leave it in place.
    if (read.IsKnown() && (IdentityOf (file) != read || (bytesRead >= 0 && bytesRead != read.size)))
        return {};

    const auto aside = file.getSiblingFile (file.getFileName() + ".bad").getNonexistentSibling();
    return file.moveFileTo (aside) ? aside : juce::File();
}
