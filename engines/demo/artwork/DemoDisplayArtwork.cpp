/*
 * Draws the artwork of the demo's display controls in code and registers it as skins. Each drawing
 * helper returns a fresh ARGB image, Png turns it into file bytes, and Add hands those to addImage
 * and places the returned ids in sections for addSkin. An image must be stored before the skin
 * that names it, which holds here because the ids are built as part of addSkin's arguments. Images
 * of one control share a size and layout, so one can lie exactly over another.
 */
#include "DemoDisplayArtwork.h"

#include "DemoArtwork.h"

namespace
{
constexpr int meterWidth = 24, meterHeight = 200;
constexpr int cellWidth = 30, cellHeight = 48;
constexpr int lampSize = 32;

const juce::Colour panel (0xff1b1f25), rim (0xff0e1014), unlit (0xff2c3038), lit (0xffff5a3c);

juce::MemoryBlock Png (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** The meter's track, or its signal: green rising through amber to red, in 2-pixel bars. */
juce::Image Meter (bool signal)
{
    juce::Image image (juce::Image::ARGB, meterWidth, meterHeight, true);
    juce::Graphics g (image);
    g.setColour (rim);
    g.fillRect (image.getBounds());

    // Bars start at y = 2, 6, ... 194, each 2 pixels high with a 2-pixel gap of rim colour.
    for (int y = 2; y < meterHeight - 2; y += 4)
    {
        // The height is 1 at the top and falls downwards: y = 26 gives 0.87 (red), y = 66 gives
        // 0.67 (amber) and y = 74 gives 0.63 (green).
        const float height = 1.0f - (float) y / (float) meterHeight;
        const auto colour = height > 0.85f ? juce::Colour (0xffe5483b) : height > 0.65f ? juce::Colour (0xfff2b84b) : juce::Colour (0xff4fc36a);
        // Track and signal differ only in brightness, so the lit bars cover the dim ones pixel for
        // pixel.
        g.setColour (signal ? colour : colour.withMultipliedBrightness (0.22f));
        g.fillRect (3, y, meterWidth - 6, 2);
    }

    return image;
}

/** The segments of a mask (bit 0 top ... bit 6 bottom): lit on a clear cell, or dim on the panel
    colour for the unlit cell. */
juce::Image Cell (int mask, bool background)
{
    juce::Image image (juce::Image::ARGB, cellWidth, cellHeight, true);
    juce::Graphics g (image);

    if (background)
    {
        g.setColour (panel);
        g.fillRect (image.getBounds());
    }

    const float t = 4.0f, x0 = 5.0f, x1 = (float) cellWidth - 5.0f, y0 = 4.0f, ym = (float) cellHeight / 2.0f, y1 = (float) cellHeight - 4.0f;
    // The order is the bit order of the masks. With a 30 by 48 cell, the top left bar runs from y
    // = 8 to 22, just where the middle bar starts, so the segments meet without overlapping.
    const juce::Rectangle<float> segments[7] = {
        { x0 + t, y0, x1 - x0 - 2 * t, t },                 // top
        { x0, y0 + t, t, ym - y0 - 1.5f * t },              // top left
        { x1 - t, y0 + t, t, ym - y0 - 1.5f * t },          // top right
        { x0 + t, ym - t / 2, x1 - x0 - 2 * t, t },         // middle
        { x0, ym + t / 2, t, y1 - ym - 1.5f * t },          // bottom left
        { x1 - t, ym + t / 2, t, y1 - ym - 1.5f * t },      // bottom right
        { x0 + t, y1 - t, x1 - x0 - 2 * t, t },             // bottom
    };

    for (int bit = 0; bit < 7; ++bit)
    {
        if ((mask & (1 << bit)) == 0)
            continue;

        g.setColour (background ? unlit : lit);
        g.fillRoundedRectangle (segments[bit], 1.5f);
    }

    return image;
}

juce::Image Lamp (bool on)
{
    juce::Image image (juce::Image::ARGB, lampSize, lampSize, true);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat().reduced (1.0f);
    g.setColour (rim);
    g.fillEllipse (bounds);
    const auto glass = bounds.reduced (3.0f);
    const auto centre = on ? juce::Colour (0xffffd0a0) : juce::Colour (0xff5a2020);
    const auto edge = on ? juce::Colour (0xffe5483b) : juce::Colour (0xff2a1010);
    // A radial gradient whose centre sits 3 pixels up and left of the middle, which puts the
    // highlight off centre.
    g.setGradientFill (juce::ColourGradient (centre, glass.getCentreX() - 3.0f, glass.getCentreY() - 3.0f, edge, glass.getX(), glass.getY(), true));
    g.fillEllipse (glass);
    return image;
}

/** The segments of each decimal digit. */
constexpr int digitMasks[10] = { 0x77, 0x24, 0x5d, 0x6d, 0x2e, 0x6b, 0x7b, 0x25, 0x7f, 0x6f };
}

void DemoDisplayArtwork::Add (const AddImage& addImage, const AddSkin& addSkin)
{
    using namespace DemoArtwork;

    addSkin (meterSkin, meterType,
             { { "base", { { "normal", addImage ("meter base", Png (Meter (false))) } } },
               { "signal", { { "normal", addImage ("meter signal", Png (Meter (true))) } } } });

    // Mask 0x7f sets all seven segments and 0x08 only bit 3, the middle bar. The minus stays on a
    // clear cell, unlike the digits below.
    Sections counter { { "numoff", { { "normal", addImage ("counter unlit", Png (Cell (0x7f, true))) } } },
                       { "bar-middle", { { "normal", addImage ("counter minus", Png (Cell (0x08, false))) } } } };

    for (int d = 0; d < 10; ++d)
    {
        // The lit segments over the unlit cell, so a digit image stands alone.
        juce::Image digit (Cell (0x7f, true));
        juce::Graphics g (digit);
        // The clear cell lets the unlit segments show through: digit 1 is 0x24, bits 2 and 5, so
        // only the two right-hand bars are covered.
        g.drawImageAt (Cell (digitMasks[d], false), 0, 0);
        counter.push_back ({ "num" + juce::String (d), { { "normal", addImage ("counter digit " + juce::String (d), Png (digit)) } } });
    }

    addSkin (counterSkin, counterType, counter);

    addSkin (lampSkin, lampType,
             { { "ledOff", { { "normal", addImage ("lamp off", Png (Lamp (false))) } } },
               { "led", { { "normal", addImage ("lamp on", Png (Lamp (true))) } } } });
}
