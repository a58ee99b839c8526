// The demo envelope's handle skin: a section "node" with a round handle in normal, hover and
// pushed looks, under the fixed id the engine names.
#include "DemoEnvelopeArtwork.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include "DemoEnvelopeProbe.h"

namespace
{
constexpr int imageType = 1, skinType = 4;

// Runs the writer on a memory stream and returns what it wrote. The writer is called before this
// returns and is not kept, so callers may capture locals by reference.
template <class Write>
juce::MemoryBlock BytesOf (Write&& write)
{
    juce::MemoryOutputStream out;
    write (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock Node (juce::Colour fill)
{
    constexpr int size = DemoEnvelopeProbe::nodeSize;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xff0e1014));
    g.fillEllipse (0.0f, 0.0f, (float) size, (float) size);
    g.setColour (fill);
    // Inset by 2 pixels on each side, which leaves the dark disc visible as a rim.
    g.fillEllipse (2.0f, 2.0f, (float) size - 4.0f, (float) size - 4.0f);

    return BytesOf ([&image] (juce::OutputStream& out) { juce::PNGImageFormat().writeImageToStream (image, out); });
}

juce::MemoryBlock Binary (const juce::ValueTree& tree)
{
    return BytesOf ([&tree] (juce::OutputStream& out) { tree.writeToStream (out); });
}
}

namespace DemoEnvelopeArtwork
{
juce::MemoryBlock Add (const juce::MemoryBlock& bytes)
{
    auto rez = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    // A ValueTree is a handle to shared data, so what is appended to resources also appears in
    // rez, which is written out at the end.
    auto resources = rez.getOrCreateChildWithName ("resources", nullptr);
    const juce::Uuid skinId (DemoEnvelopeProbe::nodeSkinId);

    const auto add = [&resources] (const juce::Uuid& id, int type, const juce::MemoryBlock& data)
    {
        resources.appendChild (juce::ValueTree ("resource", { { "id", id.toString() }, { "type", type }, { "data", data } }), nullptr);
    };

    juce::ValueTree section ("node");
    const std::pair<const char*, juce::Colour> looks[] = {
        { "normal", juce::Colour (0xfff2b84b) }, { "hover", juce::Colour (0xffffd98c) }, { "pushed", juce::Colour (0xff4fc3b5) } };

    // Each look gets its own image resource and a child of the section that refers to it by id. An
    // MD5 has 16 bytes, the size of a Uuid.
    for (const auto& [state, colour] : looks)
    {
        // Ids stay the same from build to build: made from the skin's and the state's names.
        const juce::Uuid imageId (juce::MD5 ((juce::String ("velmar demo envelope node ") + state).toUTF8()).toHexString());
        add (imageId, imageType, Node (colour));
        section.appendChild (juce::ValueTree (state, { { "ID", imageId.toString() }, { "Type", "image" } }), nullptr);
    }

    juce::ValueTree skin ("skin", { { "ID", skinId.toString() }, { "Name", "demoEnvelopeNode" } });
    juce::ValueTree sections ("Sections");
    sections.appendChild (section, nullptr);
    skin.appendChild (sections, nullptr);
    // The skin is stored as serialised bytes inside its resource, not as child nodes. It must be
    // complete by now, since later changes to the tree would not reach those bytes.
    add (skinId, skinType, Binary (skin));
    return Binary (rez);
}
}
