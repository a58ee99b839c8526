// The spinner film strip of the demo's animation: twelve dots round a ring, one lit per cell, the
// lit dot moving clockwise from cell to cell.
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include "DemoImagesArtwork.h"

namespace
{
constexpr int imageResourceType = 1;

juce::Image SpinnerStrip()
{
    using namespace DemoImagesArtwork;
    const float cell = (float) spinnerCell;
    juce::Image strip (juce::Image::ARGB, spinnerFrames * spinnerCell, spinnerCell, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < spinnerFrames; ++frame)
    {
        const juce::Point<float> centre (cell * ((float) frame + 0.5f), cell * 0.5f);
        g.setColour (juce::Colour (0xff262b33));
        g.fillEllipse (juce::Rectangle<float> (cell - 4.0f, cell - 4.0f).withCentre (centre));

        for (int dot = 0; dot < spinnerFrames; ++dot)
        {
            const float angle = juce::MathConstants<float>::twoPi * (float) dot / (float) spinnerFrames;
            const auto where = centre.getPointOnCircumference (cell * 0.33f, angle);
            // The lit dot with a fading tail behind it.
            const int behind = (frame - dot + spinnerFrames) % spinnerFrames;
            const float glow = behind < 4 ? 1.0f - 0.25f * (float) behind : 0.0f;
            g.setColour (juce::Colour (0xff343a44).interpolatedWith (juce::Colour (0xfff2b84b), glow));
            g.fillEllipse (juce::Rectangle<float> (cell * 0.12f, cell * 0.12f).withCentre (where));
        }
    }

    return strip;
}
}

juce::MemoryBlock DemoImagesArtwork::AddImagesArtwork (const juce::MemoryBlock& rez)
{
    auto tree = juce::ValueTree::readFromData (rez.getData(), rez.getSize());

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (SpinnerStrip(), png);

    // Stays the same from build to build, as the other artwork's ids do.
    const juce::Uuid id (juce::MD5 (juce::String ("velmar demo artwork spinner strip").toUTF8()).toHexString());
    tree.getOrCreateChildWithName ("resources", nullptr)
        .appendChild (juce::ValueTree ("resource", { { "id", id.toString() }, { "type", imageResourceType }, { "data", png.getMemoryBlock() } }), nullptr);
    tree.getOrCreateChildWithName ("resourceLookup", nullptr)
        .getOrCreateChildWithName (imageType, nullptr)
        .setProperty (spinnerStrip, id.toString(), nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
