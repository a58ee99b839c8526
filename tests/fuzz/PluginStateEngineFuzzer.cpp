// The host's saved state handed to an instance with the demo engine bound and the cable layer:
// the editor values, the cable look, the current preset's descriptor, the patch with its cables
// and the engine's own state reach the instance,
// directly and as the state kept while no engine was loaded. Whatever the bytes, the values the
// editor takes stay within what it accepts.
#include <cstdlib>

#include "FuzzSupport.h"
#include "KxHost.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/StartProduct.h"
#include "gui/EditorLimits.h"
#include "gui/GuiManager.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
KxpluginAudioProcessor* processor = nullptr;

void Fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}

void CheckEditorValues()
{
    auto& root = *processor->GetCore()->guiManager;
    const int tabSetting = KxPrefs::GetInstance()->lastTabShowing;

    if (! EditorLimits::IsZoomAccepted (root.GetPendingZoom()))
        Fail ("a zoom outside the editor's limits was taken");

    if (root.GetPendingTab() < 0 || root.GetPendingTab() > EditorLimits::maxTab || tabSetting < 0 || tabSetting > EditorLimits::maxTab)
        Fail ("a tab outside 0..2 was taken");

    if (const int quality = processor->GetCore()->quality; quality < 1 || quality > KxpluginAudioProcessor::maxUserQuality)
        Fail ("an oversampling quality outside 1..4 was taken");
}

/** The engine is away while the state arrives, as when its binding failed. */
void SetModule (KxModule* module)
{
    auto& core = *processor->GetCore();
    const juce::ScopedLock hostLock (core.host->lock);
    core.module = module;
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::Initialise();
    FuzzSupport::InstallDemoEngine();

    // The cable layer reads its look and the patch's cables from the state; this product ships
    // without it, the framework has it.
    SetFeatureFlagsOverride ([] (KxPrefs& prefs) { prefs.bCablesFeature = true; });
    processor = static_cast<KxpluginAudioProcessor*> (createPluginFilter());

    if (processor->GetCore() == nullptr || processor->GetCore()->module == nullptr)
        Fail ("the demo engine did not bind");

    if (GetCableMgr (processor->GetCore()) == nullptr)
        Fail ("the instance has no cable layer");

    processor->prepareToPlay (44100.0, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& root = *processor->GetCore()->guiManager;
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    juce::MemoryBlock saved;

    processor->setStateInformation (data, (int) size);
    CheckEditorValues();
    processor->processBlock (block, midi);
    processor->getStateInformation (saved);

    // The same bytes kept while no engine is loaded, handed back, then applied once it is.
    auto* module = processor->GetCore()->module;
    SetModule (nullptr);
    processor->setStateInformation (data, (int) size);
    processor->getStateInformation (saved);
    SetModule (module);
    root.LoadFailedState();

    if (root.HasFailedState())
        Fail ("the kept state was not consumed");

    CheckEditorValues();
    processor->processBlock (block, midi);
    processor->getStateInformation (saved);
    return 0;
}
