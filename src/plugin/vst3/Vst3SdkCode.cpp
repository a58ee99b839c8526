// JUCE's VST3 wrapper is compiled against the SDK's headers only and expects the SDK's code from
// JUCE's audio processors module. That module is in the shared JUCE library, which keeps the SDK
// private, so the VST3 plug-in compiles its own hidden copy here.
#include <juce_core/juce_core.h>
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
