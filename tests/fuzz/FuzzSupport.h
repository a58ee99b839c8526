#pragma once

// What every fuzz target shares: a private HOME and data folder, JUCE's message manager on the
// fuzzing thread (so it is the message thread), and a logger that drops every line.

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/ImageDecoder.h"

#include <cstddef>
#include <cstdint>

namespace FuzzSupport
{
/** Sets up the process once; later calls do nothing (targets call it first in each run). */
void Initialise();

/** The settings file the product's settings object reads. */
juce::File GetSettingsFile();

/** Puts the demo engine where the product start-up binds it from. */
void InstallDemoEngine();
/** Takes it away again: instances made afterwards start without an engine. */
void RemoveDemoEngine();

/** The tree in JUCE's binary form. */
juce::MemoryBlock WriteTree (const juce::ValueTree& tree);

/** One image decoder's run on the bytes; decoded pixels are touched. */
int DecodeImage (ImageDecoder::Result (*decode) (const void*, size_t), const std::uint8_t* data, std::size_t size);
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
