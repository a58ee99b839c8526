// Writes the demo's factory presets into a folder laid out as the factory preset folder:
// collection, category, preset file. Usage: velmar-demo-presets --output <folder>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdio>
#include <cstring>

namespace
{
struct DemoPreset
{
    const char* collection;
    const char* category;
    const char* name;
    const char* keywords;
    double volume;
};

// Each preset sets the engine's one state value, its output volume (0..4).
const DemoPreset presets[] = {
    { "Demo Basics", "Quiet", "Whisper", "soft quiet", 0.25 },
    { "Demo Basics", "Quiet", "Half Way", "soft", 0.5 },
    { "Demo Basics", "Loud", "Full", "loud", 1.0 },
    { "Demo Basics", "Loud", "Boosted", "loud hot", 2.0 },
    { "Demo Extras", "Levels", "Unity", "plain", 1.0 },
    { "Demo Extras", "Levels", "Low Shelf 1", "low", 0.125 },
    { "Demo Extras", "Levels", "Low Shelf 2", "low", 0.2 },
    { "Demo Extras", "Extremes", "Silent", "mute", 0.0 },
    { "Demo Extras", "Extremes", "Maximum", "loud max", 4.0 },
};

/** The engine's state blob (DemoEngine::GetState): the state version 1, then the volume. */
juce::MemoryBlock StateOf (double volume)
{
    juce::MemoryBlock blob;
    const juce::uint8 version = 1;
    blob.append (&version, 1);
    blob.append (&volume, sizeof (volume));
    return blob;
}

bool Write (const juce::File& folder, const DemoPreset& preset)
{
    juce::ValueTree tree ("main", { { "preset_File_Version", 1 }, { "presetName", preset.name }, { "presetType", 2 },
                                    { "optionalKeywords", preset.keywords } });
    tree.appendChild (juce::ValueTree ("pd", { { "ModuleStateData", StateOf (preset.volume) } }), nullptr);
    tree.appendChild (juce::ValueTree ("mpe"), nullptr);
    tree.appendChild (juce::ValueTree ("mappings"), nullptr);

    const auto file = folder.getChildFile (preset.collection).getChildFile (preset.category)
                          .getChildFile (juce::String (preset.name) + ".velmarpreset");

    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return file.replaceWithData (out.getData(), out.getDataSize());
}
}

int main (int argc, char** argv)
{
    if (argc != 3 || std::strcmp (argv[1], "--output") != 0)
    {
        std::fprintf (stderr, "usage: velmar-demo-presets --output <folder>\n");
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    folder.deleteRecursively();

    for (const auto& preset : presets)
    {
        if (! Write (folder, preset))
        {
            std::fprintf (stderr, "cannot write the preset %s\n", preset.name);
            return 1;
        }
    }

    return 0;
}
