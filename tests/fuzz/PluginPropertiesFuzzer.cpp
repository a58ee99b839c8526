// The plugin_properties file as any instance, or anything else, may have left it: whatever is
// read as properties is a "plugin_properties" tree that writes back and reads again to the same
// bytes (compared as bytes: a NaN property is never equal to itself).
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/PluginPropertiesFile.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    const auto tree = PluginPropertiesFile::Parse (data, size);

    if (! tree.isValid())
        return 0;

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto again = PluginPropertiesFile::Parse (out.getData(), out.getDataSize());

    juce::MemoryOutputStream outAgain;
    again.writeToStream (outAgain);

    if (! again.hasType ("plugin_properties") || outAgain.getMemoryBlock() != out.getMemoryBlock())
        std::abort();

    return 0;
}
