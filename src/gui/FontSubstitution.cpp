/*
 * Maps a requested font family to one that can be drawn and remembers the answer.
 * InstalledFamilyFor tries the exact name, then fontconfig's match on Linux, then the default
 * sans-serif placeholder; the lookup, the font list and the cache share one lock.
 */
#include "FontSubstitution.h"

#include <map>
#include <mutex>

#if JUCE_LINUX
 #include <fontconfig/fontconfig.h>
#endif

namespace
{
bool IsPlaceholder (const juce::String& family)
{
    return family.startsWithChar ('<') && family.endsWithChar ('>');
}

juce::String SystemSubstituteFor (const juce::String& family)
{
   #if JUCE_LINUX
    juce::String substitute;

    if (auto* pattern = FcPatternCreate())
    {
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result = FcResultNoMatch;

        if (auto* match = FcFontMatch (nullptr, pattern, &result))
        {
            // The name points into match, so it is copied to a juce::String before match is
            // destroyed.
            FcChar8* name = nullptr;

            if (FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
                substitute = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));

            FcPatternDestroy (match);
        }

        FcPatternDestroy (pattern);
    }

    return substitute;
   #else
    // Elsewhere the name comes back unchanged; it has just been found missing, so the caller keeps
    // the default.
    return family;
   #endif
}
}

juce::String FontSubstitution::InstalledFamilyFor (const juce::String& family)
{
    if (family.isEmpty() || IsPlaceholder (family))
        return family;

    static std::mutex lock;
    static std::map<juce::String, juce::String> known;
    static juce::StringArray installed;

    const std::lock_guard<std::mutex> guard (lock);

    if (const auto found = known.find (family); found != known.end())
        return found->second;

    // Read once and kept: a font installed while the process runs is not noticed.
    if (installed.isEmpty())
        installed = juce::Font::findAllTypefaceNames();

    juce::String chosen = juce::Font::getDefaultSansSerifFontName();

    if (installed.contains (family))
        chosen = family;
    else if (const auto substitute = SystemSubstituteFor (family); installed.contains (substitute))
        chosen = substitute;

    if (chosen != family)
        juce::Logger::writeToLog ("Font \"" + family + "\" is not installed; drawing it with \"" + chosen + "\"");

    // Remembering the answer also keeps the log to one line for each replaced family.
    known[family] = chosen;
    return chosen;
}
