// Draws the demo engine's control artwork and writes the resource tree its product data file carries:
// the images, the skins made of them and the skin names by control type.
//
//   velmar-demo-artwork --output FILE
//
// Layered knob "demoKnob" (type "knob"): an SVG back and a turning SVG pointer.
// Film-strip knob "demoStrip" (type "knob"): frames "state0" to "state30", drawn here.
// Dial rings "demoRing" and "demoCentreRing" (type "dial-ring"): "dialOff" and "dialOn" pictures,
// "dialSize" 10 of their 100 pixels; the second is lit from the centre ("panlike").
// Vertical slider "demoSlider" (type "vert-slider"): "slider-track-back", "slider-track-filled"
// and "slider-handle", the handle a fifth of the track's length.
// Switch "demoWaveSwitch" (type "switch"): positions "state0" to "state2", sine, saw and square.
// Button "demoButton" (type "button"): section "button", normal, hover and pushed.
// Toggle "demoToggle" (type "toggle"): "button" while off, "buttonDown" while on.
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include "DemoArtwork.h"
#include "DemoImagesArtwork.h"
#include "DemoEnvelopeArtwork.h"
#include "DemoDisplayArtwork.h"
#include "JackArtwork.h"

#include <cstdio>

namespace
{
// Add writes these as a resource's type: images carry 1 and skins 4.
constexpr int imageType = 1, skinType = 4;
// An odd count gives the strip an exact middle: frame 15 of 0 to 30 is at proportion 0.5, where
// the pointer angle is 0.
constexpr int filmStripFrames = 31;
constexpr int filmStripSize = 64;
constexpr int ringSize = 100;
// Used both for drawing the ring and for the skins' dialSize, so the picture and the property
// change together.
constexpr float ringWidth = 10.0f;
// Angles are in radians clockwise from the top, as JUCE's arcs take them: the travel runs from
// -135 to 135 degrees, which leaves a 90 degree gap at the bottom.
constexpr float travelStart = -0.75f * juce::MathConstants<float>::pi;
constexpr float travelEnd = 0.75f * juce::MathConstants<float>::pi;

constexpr int sliderWidth = 24, sliderLength = 120, sliderHandleLength = 24;
constexpr int switchCell = 40, switchPositions = 3;
constexpr int buttonWidth = 88, buttonHeight = 32;

const juce::Colour amber (0xfff2b84b), teal (0xff4fc3b5), ringOff (0xff343a44), face (0xff262b33), rim (0xff0e1014);

/** Ids that stay the same from build to build: derived from the resource's name. */
juce::Uuid IdFor (const juce::String& name)
{
    // An MD5 has 32 hex digits, just what a Uuid is parsed from. Images and skins share this one
    // space of names, so two resources with the same name would get the same id, and renaming one
    // changes its id.
    return juce::Uuid (juce::MD5 (("velmar demo artwork " + name).toUTF8()).toHexString());
}

juce::MemoryBlock Text (const juce::String& text)
{
    // The byte count leaves out the terminating zero, so the block holds the SVG text alone.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock Png (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Writes JUCE's binary form of a tree. It serves twice: for each skin, whose bytes become the data
// of a resource, and for the whole tree at the end.
juce::MemoryBlock Binary (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// Drawn in the same 100 by 100 box as the pointer, so both layers share the centre (50, 50) about
// which the pointer turns.
juce::String KnobBackSvg()
{
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
<defs><radialGradient id="face" cx="0.4" cy="0.35" r="0.7">
<stop offset="0" stop-color="#5c6572"/><stop offset="1" stop-color="#1b1f25"/></radialGradient></defs>
<circle cx="50" cy="50" r="47" fill="#0e1014"/>
<circle cx="50" cy="50" r="45" fill="url(#face)"/>
<circle cx="50" cy="50" r="36" fill="none" stroke="#323944" stroke-width="1.5"/>
</svg>)svg";
}

// The bar points straight up, from y 9 to 39 and centred on x 50. The colour is pasted into a
// quoted attribute, so it must be a colour SVG can read, such as #f2b84b. Making the first piece a
// juce::String is what lets + join the texts, as two plain character pointers cannot be added.
juce::String KnobPointerSvg (const char* colour)
{
    return juce::String (R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">
<circle cx="50" cy="50" r="14" fill="#2a3039" stroke="#47505c" stroke-width="1.5"/>
<rect x="47" y="9" width="6" height="30" rx="3" fill=")svg") + colour + R"svg("/>
</svg>)svg";
}

/** One film-strip frame: a face with a track lit up to the value and a dot at its end. */
juce::Image FilmStripFrame (int index)
{
    juce::Image image (juce::Image::ARGB, filmStripSize, filmStripSize, true);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();
    const float proportion = (float) index / (float) (filmStripFrames - 1);
    // Frame 0 gives -135 degrees, frame 15 gives 0 and frame 30 gives 135.
    const float angle = travelStart + proportion * (travelEnd - travelStart);

    g.setColour (rim);
    g.fillEllipse (bounds.reduced (2.0f));
    g.setColour (face);
    g.fillEllipse (bounds.reduced (4.0f));

    const auto track = bounds.reduced (9.0f);
    const auto centre = bounds.getCentre();
    // The 64 pixel frame less 9 on each side leaves a track 46 wide, so the radius is 23. With the
    // 4 pixel stroke it covers 21 to 25 from the centre, inside the face's radius of 28.
    const float radius = track.getWidth() * 0.5f;
    const juce::PathStrokeType stroke (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path full;
    full.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, travelStart, travelEnd, true);
    g.setColour (ringOff);
    g.strokePath (full, stroke);

    // At frame 0 the lit arc would have no length, so it is left out, round end caps included.
    if (index > 0)
    {
        juce::Path lit;
        lit.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, travelStart, angle, true);
        g.setColour (teal);
        g.strokePath (lit, stroke);
    }

    // The dot's centre lies 11 pixels from the middle and the dot is 7 across, so it reaches out
    // to 14.5 and stays clear of the track's inner edge at 21.
    const auto tip = centre.getPointOnCircumference (radius - 12.0f, angle);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (tip));
    return image;
}

/** The whole ring in one colour: the knob clips it to the part it lights. */
juce::Image Ring (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, ringSize, ringSize, true);
    juce::Graphics g (image);
    const auto outer = image.getBounds().toFloat().reduced (1.0f);

    juce::Path ring;
    // The two ellipses lie 1 and 9 pixels from the image's edge, so the band is 8 wide and keeps a
    // pixel free on either side within the 10 of ringWidth.
    ring.addEllipse (outer);
    ring.addEllipse (outer.reduced (ringWidth - 2.0f));
    // With the even-odd rule the inner ellipse cuts a hole. Non-zero winding would fill it, as
    // both ellipses run the same way round.
    ring.setUsingNonZeroWinding (false);

    g.setGradientFill (juce::ColourGradient (colour.brighter (0.25f), 0.0f, 0.0f, colour.darker (0.25f), 0.0f, (float) ringSize, false));
    g.fillPath (ring);
    return image;
}

enum class Look { normal, hover, pushed };

/** The slider's groove, unlit or lit: the skin shows the lit one above the handle. */
juce::Image SliderTrack (bool lit)
{
    juce::Image image (juce::Image::ARGB, sliderWidth, sliderLength, true);
    juce::Graphics g (image);
    // The lit and unlit pictures use this same groove, 8 pixels wide in the middle of 24, so one
    // covers the other exactly wherever the skin shows it.
    const auto groove = juce::Rectangle<float> (8.0f, 2.0f, 8.0f, (float) sliderLength - 4.0f);

    g.setColour (rim);
    g.fillRoundedRectangle (groove, 4.0f);
    g.setColour (lit ? amber : ringOff);
    g.fillRoundedRectangle (groove.reduced (2.0f), 2.0f);
    return image;
}

juce::Image SliderHandle (Look look)
{
    juce::Image image (juce::Image::ARGB, sliderWidth, sliderHandleLength, true);
    juce::Graphics g (image);
    const auto cap = image.getBounds().toFloat().reduced (1.0f, 3.0f);
    // Only hover changes the handle; a pushed look would come out like the normal one, and MakeRez
    // does not ask for it.
    const auto top = look == Look::hover ? juce::Colour (0xff7d8794) : juce::Colour (0xff5c6572);

    g.setGradientFill (juce::ColourGradient (top, 0.0f, cap.getY(), face, 0.0f, cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 3.0f);
    g.setColour (rim);
    g.drawRoundedRectangle (cap, 3.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.fillRect (juce::Rectangle<float> (cap.getX() + 3.0f, cap.getCentreY() - 1.0f, cap.getWidth() - 6.0f, 2.0f));
    return image;
}

/** One cycle of a wave across the area. */
juce::Path WaveIcon (int wave, juce::Rectangle<float> area)
{
    juce::Path path;
    // Maps x from 0 to 1 across the area and y from -1 to 1 up it. The y is subtracted because
    // image coordinates grow downwards: 1 lands on the top edge and -1 on the bottom.
    const auto at = [area] (float x, float y) { return juce::Point<float> (area.getX() + x * area.getWidth(), area.getCentreY() - y * area.getHeight() * 0.5f); };

    if (wave == 0)
    {
        path.startNewSubPath (at (0.0f, 0.0f));

        // The loop ends at 32 so that the last point closes the cycle at the right edge; point 8,
        // a quarter of the way, is the crest.
        for (int i = 1; i <= 32; ++i)
            path.lineTo (at ((float) i / 32.0f, std::sin (juce::MathConstants<float>::twoPi * (float) i / 32.0f)));
    }
    else if (wave == 1)
    {
        path.startNewSubPath (at (0.0f, 0.0f));
        path.lineTo (at (0.5f, 1.0f));
        path.lineTo (at (0.5f, -1.0f));
        path.lineTo (at (1.0f, 0.0f));
    }
    else
    {
        // Any number other than 0 or 1 draws the square, so a further wave needs its own branch
        // before this one.
        path.startNewSubPath (at (0.0f, 1.0f));
        path.lineTo (at (0.5f, 1.0f));
        path.lineTo (at (0.5f, -1.0f));
        path.lineTo (at (1.0f, -1.0f));
    }

    return path;
}

/** The switch at a position: three cells with a wave each, the chosen one lit. */
juce::Image SwitchPosition (int position, Look look)
{
    juce::Image image (juce::Image::ARGB, switchCell * switchPositions, switchCell, true);
    juce::Graphics g (image);
    g.setColour (rim);
    g.fillRoundedRectangle (image.getBounds().toFloat(), 6.0f);

    for (int cell = 0; cell < switchPositions; ++cell)
    {
        // Cell 2 starts at x 80 and, less the 3 pixel margin, covers 83 to 117. The icon inside it
        // then gets 18 by 12 pixels.
        const auto area = juce::Rectangle<float> ((float) (cell * switchCell), 0.0f, (float) switchCell, (float) switchCell).reduced (3.0f);
        const bool chosen = cell == position;
        // Hover brightens just the chosen cell, so the two pictures of a position differ in that
        // one cell.
        g.setColour (chosen ? (look == Look::hover ? face.brighter (0.4f) : face.brighter (0.2f)) : face);
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (chosen ? amber : ringOff.brighter (0.3f));
        // Mitred joints keep the corners of the saw and the square sharp.
        g.strokePath (WaveIcon (cell, area.reduced (8.0f, 11.0f)), juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    }

    return image;
}

/** A push button's cap; on adds a lit lamp at its left end, as a toggle's on state shows. */
juce::Image ButtonCap (Look look, bool withLamp, bool on)
{
    juce::Image image (juce::Image::ARGB, buttonWidth, buttonHeight, true);
    juce::Graphics g (image);
    const auto outer = image.getBounds().toFloat().reduced (1.0f);
    // A pushed cap is 82 by 26 instead of 84 by 28 and sits a pixel lower, which leaves 3 pixels
    // of rim and margin above it but 1 below.
    const auto cap = look == Look::pushed ? outer.reduced (2.0f).translated (0.0f, 1.0f) : outer.reduced (1.0f);
    const auto top = look == Look::hover ? juce::Colour (0xff4d5561) : juce::Colour (0xff3c434d);

    g.setColour (rim);
    g.fillRoundedRectangle (outer, 5.0f);
    // Swapping the gradient's ends when pushed puts the dark edge at the top, so the cap looks
    // pressed in.
    g.setGradientFill (juce::ColourGradient (look == Look::pushed ? face : top, 0.0f, cap.getY(),
                                             look == Look::pushed ? top : face, 0.0f, cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 4.0f);

    // A plain button passes false here and then on has no effect; a toggle that is off still shows
    // its lamp, unlit.
    if (withLamp)
    {
        // Placed from the cap and not from the image, so the lamp moves with the cap when it is
        // pushed.
        const auto lamp = juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ cap.getX() + 9.0f, cap.getCentreY() });
        g.setColour (on ? teal : ringOff);
        g.fillEllipse (lamp);
    }

    return image;
}

// Collects images and skins into one tree. The resources branch holds each item's id, type and
// data, and the lookup branch lists skin names and ids under their control type. A skin refers to
// its images by the ids AddImage returned, and nothing here checks that those images were added.
class RezBuilder
{
public:
    RezBuilder()
    {
        rez.setProperty ("apiVersion", 9, nullptr);
        // A ValueTree is a handle to shared data, so what is later added through resources and
        // lookup also appears inside rez.
        rez.appendChild (resources, nullptr);
        rez.appendChild (lookup, nullptr);
    }

    juce::Uuid AddImage (const juce::String& name, const juce::MemoryBlock& data)
    {
        const auto id = IdFor (name);
        Add (id, imageType, data);
        return id;
    }

    /** sections: section name -> (state name -> image id). */
    void AddSkin (const juce::String& name, const juce::String& typeName,
                  const std::vector<std::pair<juce::String, std::vector<std::pair<juce::String, juce::Uuid>>>>& sections,
                  const juce::NamedValueSet& properties = {})
    {
        const auto id = IdFor (name);
        juce::ValueTree skin ("skin", { { "ID", id.toString() }, { "Name", name } });

        // Properties such as dialSize go on the skin node itself, beside its name, and not into a
        // section.
        for (const auto& property : properties)
            skin.setProperty (property.name, property.value, nullptr);

        juce::ValueTree sectionsTree ("Sections");

        for (const auto& [sectionName, items] : sections)
        {
            juce::ValueTree section (sectionName);

            for (const auto& [state, imageId] : items)
                section.appendChild (juce::ValueTree (state, { { "ID", imageId.toString() }, { "Type", "image" } }), nullptr);

            sectionsTree.appendChild (section, nullptr);
        }

        skin.appendChild (sectionsTree, nullptr);
        // The skin is turned into bytes here, so it must be complete: later changes to the tree
        // would not reach the resource.
        Add (id, skinType, Binary (skin));

        // Skins of one type share a child, so both knob skins end up under the knob type. The
        // skin's name is the property's key, and adding the same name again under that type would
        // replace the id.
        auto byType = lookup.getOrCreateChildWithName (typeName, nullptr);
        byType.setProperty (name, id.toString(), nullptr);
    }

    juce::MemoryBlock Bytes() const { return Binary (rez); }

private:
    void Add (const juce::Uuid& id, int type, const juce::MemoryBlock& data)
    {
        resources.appendChild (juce::ValueTree ("resource", { { "id", id.toString() }, { "type", type }, { "data", data } }), nullptr);
    }

    juce::ValueTree rez { "rez" }, resources { "resources" }, lookup { "resourceLookup" };
};

juce::MemoryBlock MakeRez()
{
    using namespace DemoArtwork;
    RezBuilder rez;

    const auto back = rez.AddImage ("knob back", Text (KnobBackSvg()));
    // Hovering changes only the pointer's colour; the back has a single picture for both states.
    const auto pointer = rez.AddImage ("knob pointer", Text (KnobPointerSvg ("#f2b84b")));
    const auto pointerHover = rez.AddImage ("knob pointer hover", Text (KnobPointerSvg ("#ffd98c")));
    rez.AddSkin (layeredKnobSkin, knobType,
                 { { "knobBack", { { "normal", back } } },
                   { "knobTop", { { "normal", pointer }, { "hover", pointerHover } } } });

    std::vector<std::pair<juce::String, std::vector<std::pair<juce::String, juce::Uuid>>>> frames;

    // Each frame becomes a section of its own, state0 to state30, with one normal picture.
    for (int i = 0; i < filmStripFrames; ++i)
        frames.push_back ({ "state" + juce::String (i),
                            { { "normal", rez.AddImage ("strip frame " + juce::String (i), Png (FilmStripFrame (i))) } } });

    rez.AddSkin (filmStripKnobSkin, knobType, frames);

    const auto off = rez.AddImage ("ring off", Png (Ring (ringOff)));
    const auto on = rez.AddImage ("ring on", Png (Ring (amber)));
    const std::vector<std::pair<juce::String, std::vector<std::pair<juce::String, juce::Uuid>>>> ring {
        { "dialOff", { { "normal", off } } }, { "dialOn", { { "normal", on } } } };

    // Both ring skins point to the same two images and differ only in the panlike property, so the
    // pictures are stored once.
    rez.AddSkin (dialRingSkin, dialRingType, ring, { { "dialSize", (double) ringWidth } });
    rez.AddSkin (centreDialRingSkin, dialRingType, ring, { { "dialSize", (double) ringWidth }, { "panlike", true } });

    rez.AddSkin (sliderSkin, verticalSliderType,
                 { { "slider-track-back", { { "normal", rez.AddImage ("slider track", Png (SliderTrack (false))) } } },
                   { "slider-track-filled", { { "normal", rez.AddImage ("slider track lit", Png (SliderTrack (true))) } } },
                   { "slider-handle", { { "normal", rez.AddImage ("slider handle", Png (SliderHandle (Look::normal))) },
                                        { "hover", rez.AddImage ("slider handle hover", Png (SliderHandle (Look::hover))) } } } });

    std::vector<std::pair<juce::String, std::vector<std::pair<juce::String, juce::Uuid>>>> positions;

    // Three positions in two looks make six images, and the suffix in the name keeps their ids
    // apart.
    for (int i = 0; i < switchPositions; ++i)
    {
        const auto name = "switch " + juce::String (i);
        positions.push_back ({ "state" + juce::String (i),
                               { { "normal", rez.AddImage (name, Png (SwitchPosition (i, Look::normal))) },
                                 { "hover", rez.AddImage (name + " hover", Png (SwitchPosition (i, Look::hover))) } } });
    }

    rez.AddSkin (waveSwitchSkin, switchType, positions);

    // Each call adds three images to the builder as well as returning their list, so every call
    // needs a base name of its own: "toggle on" also takes "toggle on hover" and "toggle on
    // pushed".
    const auto caps = [&rez] (const juce::String& name, bool withLamp, bool on)
    {
        return std::vector<std::pair<juce::String, juce::Uuid>> {
            { "normal", rez.AddImage (name, Png (ButtonCap (Look::normal, withLamp, on))) },
            { "hover", rez.AddImage (name + " hover", Png (ButtonCap (Look::hover, withLamp, on))) },
            { "pushed", rez.AddImage (name + " pushed", Png (ButtonCap (Look::pushed, withLamp, on))) } };
    };

    rez.AddSkin (buttonSkin, buttonType, { { "button", caps ("button", false, false) } });
    rez.AddSkin (toggleSkin, toggleType, { { "button", caps ("toggle off", true, false) },
                                           { "buttonDown", caps ("toggle on", true, true) } });
    // The display artwork reaches the builder through these two functions, and its skins carry no
    // extra properties.
    DemoDisplayArtwork::Add ([&rez] (const juce::String& n, const juce::MemoryBlock& d) { return rez.AddImage (n, d); },
                             [&rez] (const juce::String& n, const juce::String& t, const DemoDisplayArtwork::Sections& s) { rez.AddSkin (n, t, s); });
    JackArtwork::Add (rez, [] (const juce::Image& image) { return Png (image); });
    // The bytes are a snapshot of the tree, so everything has to be added before this call.
    return rez.Bytes();
}
}

int main (int argc, char** argv)
{
    // The count includes the program's name, so exactly the option and one path are accepted.
    if (argc != 3 || juce::String (argv[1]) != "--output")
    {
        std::fprintf (stderr, "usage: velmar-demo-artwork --output FILE\n");
        return 1;
    }

    const juce::File output (juce::String::fromUTF8 (argv[2]));
    // The bytes of the basic tree pass through the images step and then the envelope step. All of
    // it is built before the disk is touched.
    const auto bytes = DemoEnvelopeArtwork::Add (DemoImagesArtwork::AddImagesArtwork (MakeRez()));
    // The temporary file is made beside the target, so the folder has to exist first. A failure
    // here shows up when the file is written.
    output.getParentDirectory().createDirectory();

    const juce::TemporaryFile temp (output);

    // The target is replaced only after the temporary file was written in full, so a failed write
    // leaves an earlier output file as it was.
    if (! temp.getFile().replaceWithData (bytes.getData(), bytes.getSize()) || ! temp.overwriteTargetFileWithTemporary())
    {
        std::fprintf (stderr, "velmar-demo-artwork: cannot write %s\n", argv[2]);
        return 1;
    }

    return 0;
}
