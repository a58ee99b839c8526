#include "SharedHelpers.h"

#include "CheckedXml.h"
#include "Platform.h"
#include "gui/CheckedSvg.h"
#include "gui/ImageDecoder.h"

#include <climits>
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
    constexpr int vertical = J::top | J::bottom | J::verticallyCentred;
    constexpr int horizontal = J::left | J::right | J::horizontallyCentred | J::horizontallyJustified;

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
        default: justification = J::left; break;
    }
}

bool IsPopupClick (bool rightButton, bool isTouch, float distanceFromPress, int millisSincePress)
{
    if (rightButton)
        return true;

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

    for (int i = 0; i + 2 < n; ++i)
    {
        if (data[i] == 0 || data[i + 1] == 0)
            return false;

        if (lower (data[i]) == 's' && lower (data[i + 1]) == 'v' && lower (data[i + 2]) == 'g')
            return true;
    }

    return false;
}

bool IsSvgData (const juce::MemoryBlock& block)
{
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
    return Platform::getKeyNameText (keyData).substring (0, 1);
}

namespace
{
/** Length of the well-formed UTF-8 sequence at p (ranges of the Unicode standard's table 3-7),
    0 when the byte starts none. */
size_t Utf8SequenceLength (const unsigned char* p, size_t remaining) noexcept
{
    const auto lead = p[0];

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;   // allowed range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)      length = 2;
    else if (lead == 0xe0)                 { length = 3; low = 0xa0; }
    else if (lead == 0xed)                 { length = 3; high = 0x9f; }
    else if (lead >= 0xe1 && lead <= 0xef) length = 3;
    else if (lead == 0xf0)                 { length = 4; low = 0x90; }
    else if (lead == 0xf4)                 { length = 4; high = 0x8f; }
    else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
    else                                   return 0;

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

    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, size)))
        size = (size_t) (zero - bytes);

    if (IsValidUtf8 (bytes, size))
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + size));

    // Each stray byte becomes the two-byte form of the character with its code.
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    std::vector<char> utf8;
    utf8.reserve (size * 2);

    for (size_t i = 0; i < size;)
    {
        if (const auto length = Utf8SequenceLength (p + i, size - i); length > 0)
        {
            utf8.insert (utf8.end(), bytes + i, bytes + i + length);
            i += length;
            continue;
        }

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
    char resolved[PATH_MAX];

    if (realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    return juce::String::fromUTF8 (resolved);
}

bool ReplaceFileWith (const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        // An empty file is written by opening it: JUCE refuses a write of no bytes.
        written = out.openedOk() && (bytes.isEmpty() || out.write (bytes.getData(), bytes.getSize()));
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    // JUCE's flush does not report a short write (a full disk, a file size limit): the size does.
    written = written && temporary.getFile().getSize() == (juce::int64) bytes.getSize();
    return written && temporary.overwriteTargetFileWithTemporary();
}

juce::File PutFileAside (const juce::File& file)
{
    if (file == juce::File() || ! file.exists())
        return {};

    const auto aside = file.getSiblingFile (file.getFileName() + ".bad").getNonexistentSibling();
    return file.moveFileTo (aside) ? aside : juce::File();
}
