// A second process that replaces a file as the application does, for the tests of readers that
// meet another process's write.
//   velmar_file_writer hold <target> <bytes file> <half|whole> <control folder>
//     writes the temporary (half of the bytes, or all of them), creates "written" in the control
//     folder, waits for "go" there, writes the rest and renames: exit 0 when the rename succeeded.
//   velmar_file_writer repeat <target> <bytes file> <times>
//     replaces the target that many times: exit 0 when every replacement succeeded.
#include "core/SharedHelpers.h"

#include <unistd.h>

namespace
{
/** Waits for a file the test makes; false after a minute, when the test is gone. */
bool WaitFor (const juce::File& file)
{
    for (int waited = 0; waited < 60000; ++waited)
    {
        if (file.exists())
            return true;

        ::usleep (1000);
    }

    return false;
}

int Hold (const juce::File& target, const juce::MemoryBlock& bytes, bool half, const juce::File& control)
{
    FileReplacement replacement (target);
    const auto first = half ? bytes.getSize() / 2 : bytes.getSize();

    if (! replacement.Write (bytes.getData(), first) || ! control.getChildFile ("written").create().wasOk()
        || ! WaitFor (control.getChildFile ("go")))
        return 2;

    const auto* rest = static_cast<const char*> (bytes.getData()) + first;
    return replacement.Write (rest, bytes.getSize() - first) && replacement.Commit() ? 0 : 1;
}
}

int main (int argc, char** argv)
{
    const juce::String mode (argc > 1 ? argv[1] : "");
    juce::MemoryBlock bytes;

    if (argc < 5 || ! juce::File (argv[3]).loadFileAsData (bytes))
        return 3;

    const juce::File target (argv[2]);

    if (mode == "hold" && argc == 6)
        return Hold (target, bytes, juce::String (argv[4]) == "half", juce::File (argv[5]));

    if (mode == "repeat")
    {
        for (int i = juce::String (argv[4]).getIntValue(); --i >= 0;)
            if (! ReplaceFileWith (target, bytes))
                return 1;

        return 0;
    }

    return 3;
}
