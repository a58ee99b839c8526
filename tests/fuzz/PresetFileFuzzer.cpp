// The preset reader that every preset load goes through (files, streams, drops, the scanner):
// whatever it accepts is a tree "main" with the panel's state, and writing it back reads back to
// the same bytes.
#include <cstdlib>

#include "FuzzSupport.h"
#include "presets/PresetFileReader.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    const auto read = ReadPresetBytes (data, size);

    if (! read.IsValid())
        return 0;

    if (! read.tree.hasType ("main") || ! read.tree.getChildWithName ("pd").isValid())
        std::abort();

    const auto written = FuzzSupport::WriteTree (read.tree);
    const auto again = ReadPresetBytes (written.getData(), written.getSize());

    if (! again.IsValid() || FuzzSupport::WriteTree (again.tree) != written)
        std::abort();

    return 0;
}
