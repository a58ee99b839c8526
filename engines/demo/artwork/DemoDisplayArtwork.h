#pragma once

// The artwork of the demo's display controls: the output meter, the voice counter and the notes
// lamp, handed to the resource tree through the two adders the artwork tool gives.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <utility>
#include <vector>

namespace DemoDisplayArtwork
{
using Items = std::vector<std::pair<juce::String, juce::Uuid>>;
using Sections = std::vector<std::pair<juce::String, Items>>;
/** Stores image bytes under a name; returns the resource id. */
using AddImage = std::function<juce::Uuid (const juce::String& name, const juce::MemoryBlock& data)>;
/** Stores a skin of sections (section -> state -> image id) under a name and control type. */
using AddSkin = std::function<void (const juce::String& name, const juce::String& type, const Sections& sections)>;

void Add (const AddImage& addImage, const AddSkin& addSkin);
}
