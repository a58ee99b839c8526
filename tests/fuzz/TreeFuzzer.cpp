// The bounded tree reader, checked against JUCE's own reader: whatever it accepts, written back
// in JUCE's form, reads back to the same bytes through both readers.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/BoundedTreeReader.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    const auto read = ReadBoundedTree (data, size);

    if (! read.IsValid())
        return 0;

    const auto written = FuzzSupport::WriteTree (read.tree);
    const auto again = ReadBoundedTree (written.getData(), written.getSize());
    const auto byJuce = juce::ValueTree::readFromData (written.getData(), written.getSize());

    if (! again.IsValid() || FuzzSupport::WriteTree (again.tree) != written || FuzzSupport::WriteTree (byJuce) != written)
        std::abort();

    return 0;
}
