// Writes the demo's factory presets into a folder laid out as the factory preset folder:
// collection, category, preset file. Usage: velmar-demo-presets --output <folder>
//
// Each preset holds every stateful control of the demo panel under the name the engine gives it,
// as the panel itself saves them, and the engine's state blob.
#include <juce_data_structures/juce_data_structures.h>

#include "../DemoEngineProbe.h"

#include <cstdio>
#include <cstring>

namespace
{
using namespace DemoEngineProbe;

struct CurvePoint
{
    double x, y;
};

struct DemoPreset
{
    const char* collection;
    const char* category;
    const char* name;
    const char* keywords;
    double volume;                  // the engine's state, 0..4; the toolbar knob shows up to 1
    double knobValues[numKnobs];    // cutoff Hz, tune cents, attack s, release s
    double level;
    Wave wave;
    bool octaveDown;
    CurvePoint velocityCurve;       // the single point of the velocity-to-gain curve, 0..1
    int transpose;                  // semitones, -24..24
};

const DemoPreset presets[] = {
    { "Demo Basics", "Quiet", "Whisper", "soft quiet", 0.25, { 1200.0, 0.0, 0.4, 1.5 }, 0.6, sineWave, false, { 0.6, 0.3 }, 0 },
    { "Demo Basics", "Quiet", "Half Way", "soft", 0.5, { 3000.0, -5.0, 0.05, 0.6 }, 0.8, sineWave, true, { 0.5, 0.5 }, 0 },
    { "Demo Basics", "Loud", "Full", "loud", 1.0, { 20000.0, 0.0, 0.005, 0.05 }, 1.0, sawWave, false, { 0.5, 0.5 }, 0 },
    { "Demo Basics", "Loud", "Boosted", "loud hot", 2.0, { 8000.0, 7.0, 0.002, 0.2 }, 1.0, squareWave, false, { 0.3, 0.8 }, 12 },
    { "Demo Extras", "Levels", "Unity", "plain", 1.0, { 5000.0, 0.0, 0.01, 0.3 }, 1.0, sawWave, false, { 0.5, 0.5 }, -12 },
    { "Demo Extras", "Levels", "Low Shelf 1", "low", 0.125, { 400.0, -12.0, 0.2, 2.0 }, 0.7, squareWave, true, { 0.7, 0.4 }, -5 },
    { "Demo Extras", "Levels", "Low Shelf 2", "low", 0.2, { 800.0, 12.0, 0.1, 1.0 }, 0.9, sawWave, true, { 0.4, 0.6 }, 7 },
    { "Demo Extras", "Extremes", "Silent", "mute", 0.0, { 200.0, -100.0, 2.0, 4.0 }, 0.0, sineWave, false, { 0.9, 0.1 }, -24 },
    { "Demo Extras", "Extremes", "Maximum", "loud max", 4.0, { 20000.0, 100.0, 0.001, 0.01 }, 1.0, squareWave, false, { 0.1, 0.9 }, 24 },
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

/** The "pd" tree the panel saves with these values: each control's value under its name (a
    toggle's as a bool, the numeric label's as its text, the curve's as its four point keys). */
juce::ValueTree PanelStateOf (const DemoPreset& preset)
{
    juce::ValueTree pd ("pd");

    for (int i = 0; i < numKnobs; ++i)
        pd.setProperty (knobs[i].name, juce::jlimit (knobs[i].min, knobs[i].max, preset.knobValues[i]), nullptr);

    double controlValues[numControls] {};
    controlValues[levelSlider] = preset.level;
    controlValues[waveSwitch] = (double) preset.wave;
    controlValues[octaveToggle] = preset.octaveDown ? 1.0 : 0.0;

    for (int i = 0; i < numControls; ++i)
    {
        const auto& spec = controls[i];

        switch (spec.kind)
        {
            case ControlKind::button: break;   // a button holds no state
            case ControlKind::toggle: pd.setProperty (spec.name, controlValues[i] >= 0.5, nullptr); break;
            case ControlKind::slider:
            case ControlKind::switchControl: pd.setProperty (spec.name, juce::jlimit (spec.min, spec.max, controlValues[i]), nullptr); break;
        }
    }

    pd.setProperty (volumeKnobName, juce::jlimit (0.0, 1.0, preset.volume), nullptr);

    const juce::String curve (velocityCurveName);

    for (const auto* point : { ".ctrl1", ".ctrl2" })
    {
        pd.setProperty (curve + point + ".x", preset.velocityCurve.x, nullptr);
        pd.setProperty (curve + point + ".y", preset.velocityCurve.y, nullptr);
    }

    pd.setProperty (transposeName, juce::String (juce::jlimit (-24, 24, preset.transpose)), nullptr);
    pd.setProperty ("ModuleStateData", StateOf (preset.volume), nullptr);
    return pd;
}

bool Write (const juce::File& folder, const DemoPreset& preset)
{
    juce::ValueTree tree ("main", { { "preset_File_Version", 1 }, { "presetName", preset.name }, { "presetType", 2 },
                                    { "optionalKeywords", preset.keywords } });
    tree.appendChild (PanelStateOf (preset), nullptr);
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
