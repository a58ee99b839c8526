#include "SharedHelpers.h"

#include "Platform.h"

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

    juce::MemoryInputStream stream (data, (size_t) size, false);
    return juce::Drawable::createFromImageDataStream (stream);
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
