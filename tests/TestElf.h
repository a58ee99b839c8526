#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// What the tests read of built ELF files beyond TestSupport.h (defined beside it).
namespace TestSupport
{
/** The defined dynamic symbols the dynamic linker binds process-wide by name (STB_GNU_UNIQUE),
    whichever object asks. */
std::vector<std::string> GetProcessWideSymbols (const juce::File& file);

/** The texts of an ELF file's dynamic entries with this tag (DT_NEEDED, DT_SONAME...), in order. */
juce::StringArray GetDynamicTexts (const juce::File& file, std::int64_t tag);
}
