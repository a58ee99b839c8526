/*
 * Builds the toolbar's SVG drawings by joining strings, and encodes one PNG icon painted with
 * JUCE. A request enters at Get, which looks up the id and role in a static table and on a miss
 * has Build compose the text. Build turns the role into a state number and flags and passes them
 * to one composer per kind of drawing, which wraps its shapes in Document. The table keeps empty
 * results too, so each pair is composed once. The raster icon takes a separate path.
 */
#include "ToolbarArtwork.h"

#include <juce_graphics/juce_graphics.h>
#include <map>
#include <string>

namespace ToolbarArtwork
{
namespace
{
// The colours of one state. The members point to string literals, so a Palette can be copied or
// have a member swapped, as ButtonDrawing does, with nothing to free.
struct Palette
{
    const char* tile;
    const char* glyph;
    const char* edge;
};

// State 1 is hover and 2 is pushed; any other number gets the normal colours. In the normal and
// hover palettes edge equals tile, so the edge line shows only when pushed or when ButtonDrawing
// replaces the tile colour.
Palette PaletteFor (int state)
{
    switch (state)
    {
        case 1: return { "#3d3049", "#ffffff", "#3d3049" };
        case 2: return { "#1b1422", "#a89fb2", "#8f7aa8" };
        default: return { "#2e2438", "#c8c2d0", "#2e2438" };
    }
}

// The viewBox repeats the pixel size, so one unit in body is one pixel at natural size. The body
// goes in unescaped and must already be valid SVG markup.
std::string Document (int width, int height, const std::string& body)
{
    const auto w = std::to_string (width), h = std::to_string (height);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " "
         + h + "\">" + body + "</svg>";
}

// For width 38 the tile spans x 1 to 37 and the edge line x 2 to 36. The line lies at y 33 to 34,
// inside the tile, so it must come second to be painted over it.
std::string Tile (int width, const Palette& p)
{
    return "<rect x=\"1\" y=\"2\" width=\"" + std::to_string (width - 2) + "\" height=\"33\" rx=\"4\" fill=\"" + p.tile
         + "\"/><rect x=\"2\" y=\"33\" width=\"" + std::to_string (width - 4) + "\" height=\"1\" fill=\"" + p.edge + "\"/>";
}

/** The symbol of an item, drawn around the centre of a 38-pixel tile (cx, 18). */
std::string Glyph (int itemId, int cx, const char* colour, bool highlighted)
{
    const std::string c = colour, x = std::to_string (cx);
    // Gives an x coordinate relative to the centre as text: with cx 19, at (-7) is "12". The y
    // values are fixed for the 37-pixel height.
    const auto at = [cx] (int dx) { return std::to_string (cx + dx); };
    const std::string stroke = "fill=\"none\" stroke=\"" + c + "\" stroke-width=\"2\"";

    switch (itemId)
    {
        case 3: return "<rect x=\"" + at (-7) + "\" y=\"10\" width=\"14\" height=\"17\" " + stroke + "/><path d=\"M" + x
                     + " 14 V23 M" + at (-4) + " 18.5 H" + at (4) + "\" " + stroke + "/>";
        case 5: return "<rect x=\"" + at (-8) + "\" y=\"10\" width=\"16\" height=\"17\" " + stroke + "/><rect x=\"" + at (-4)
                     + "\" y=\"10\" width=\"8\" height=\"5\" fill=\"" + c + "\"/>";
        case 7: return "<path d=\"M" + at (3) + " 12 L" + at (-3) + " 18.5 L" + at (3) + " 25\" " + stroke + "/>";
        case 8: return "<path d=\"M" + at (-3) + " 12 L" + at (3) + " 18.5 L" + at (-3) + " 25\" " + stroke + "/>";
        case 9: return "<path d=\"M" + at (6) + " 25 A7 7 0 1 0 " + at (-6) + " 16 M" + at (-9) + " 12 L" + at (-6) + " 16 L"
                     + at (-2) + " 14\" " + stroke + "/>";
        case 10: return "<path d=\"M" + at (-6) + " 25 A7 7 0 1 1 " + at (6) + " 16 M" + at (9) + " 12 L" + at (6) + " 16 L"
                      + at (2) + " 14\" " + stroke + "/>";
        case 11: return "<circle cx=\"" + x + "\" cy=\"18.5\" r=\"6\" " + stroke + "/><circle cx=\"" + x
                      + "\" cy=\"18.5\" r=\"2\" fill=\"" + c + "\"/>";
        case 12: return "<circle cx=\"" + at (-2) + "\" cy=\"16.5\" r=\"5.5\" " + stroke + "/><path d=\"M" + at (2) + " 20.5 L"
                      + at (7) + " 25.5\" " + stroke + "/>";
        case 13:
        {
            // Highlighting recolours the middle and right bars only; the left one keeps the glyph
            // colour. All three end at y 27, for example 15 + 12 for the middle one.
            const std::string bar = highlighted ? "#f5c542" : c;
            return "<rect x=\"" + at (-8) + "\" y=\"20\" width=\"4\" height=\"7\" fill=\"" + c + "\"/><rect x=\"" + at (-2)
                 + "\" y=\"15\" width=\"4\" height=\"12\" fill=\"" + bar + "\"/><rect x=\"" + at (4)
                 + "\" y=\"10\" width=\"4\" height=\"17\" fill=\"" + bar + "\"/>";
        }
        // The outline reaches y 23 with its stroke (15 + 7 + 1), which keeps it above y 26, where
        // MIDIButton puts its LED.
        case 14: return "<circle cx=\"" + x + "\" cy=\"15\" r=\"7\" " + stroke + "/><circle cx=\"" + at (-3)
                      + "\" cy=\"14\" r=\"1.2\" fill=\"" + c + "\"/><circle cx=\"" + at (3) + "\" cy=\"14\" r=\"1.2\" fill=\"" + c
                      + "\"/><circle cx=\"" + x + "\" cy=\"11.5\" r=\"1.2\" fill=\"" + c + "\"/>";
        case 15: return "<path d=\"M" + at (-9) + " 19 Q" + at (-5) + " 9 " + at (-1) + " 19 T" + at (7) + " 19\" " + stroke + "/>";
        case 17: return "<circle cx=\"" + x + "\" cy=\"18.5\" r=\"7\" " + stroke + "/><path d=\"M" + x + " 11.5 A7 7 0 0 1 " + x
                      + " 25.5 Z\" fill=\"" + c + "\"/>";
        case 19: return "<path d=\"M" + at (-9) + " 13 C" + at (-4) + " 30 " + at (4) + " 30 " + at (9) + " 13\" " + stroke
                      + "/><circle cx=\"" + at (-9) + "\" cy=\"13\" r=\"2.5\" fill=\"" + c + "\"/><circle cx=\"" + at (9)
                      + "\" cy=\"13\" r=\"2.5\" fill=\"" + c + "\"/>";
        case 20: return "<rect x=\"" + at (-10) + "\" y=\"12\" width=\"20\" height=\"13\" " + stroke + "/><path d=\"M" + at (-5)
                      + " 12 V20 M" + x + " 12 V20 M" + at (5) + " 12 V20\" " + stroke + "/>";
        case 21: return "<path d=\"M" + x + " 10 L" + at (9) + " 26 H" + at (-9) + " Z\" " + stroke + "/><rect x=\"" + at (-1)
                      + "\" y=\"15\" width=\"2\" height=\"6\" fill=\"" + c + "\"/><rect x=\"" + at (-1)
                      + "\" y=\"22.5\" width=\"2\" height=\"2\" fill=\"" + c + "\"/>";
        case 23: return "<circle cx=\"" + x + "\" cy=\"18.5\" r=\"8\" " + stroke + "/><path d=\"M" + at (-3) + " 15.5 A3 3 0 1 1 "
                      + x + " 18.5 V20.5\" " + stroke + "/><circle cx=\"" + x + "\" cy=\"23.5\" r=\"1.2\" fill=\"" + c + "\"/>";
        case 24: return "<path d=\"M" + x + " 9 V23 M" + at (-6) + " 17 L" + x + " 24 L" + at (6) + " 17\" fill=\"none\" "
                      "stroke=\"#f5c542\" stroke-width=\"3\"/>";
        default: return {};
    }
}

// Doubles as the list of items that ButtonDrawing can draw: 0 means there is no such drawing. An
// id added here also needs a case in Glyph, or its button is a bare tile.
int ButtonWidth (int itemId)
{
    switch (itemId)
    {
        case 3: return 70;
        case 5: return 64;
        case 7: case 8: return 27;
        case 24: return 131;
        case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 17: case 19: case 20: case 21: case 23: return 38;
        default: return 0;
    }
}

std::string ButtonDrawing (int itemId, int state, bool highlighted, bool on)
{
    const int width = ButtonWidth (itemId);

    // Stopping here keeps an unknown id from getting a tile of negative width (0 - 2).
    if (width == 0)
        return {};

    auto p = PaletteFor (state);

    if (on)
        p.tile = state == 2 ? "#3a2150" : "#55307a";

    // Integer division rounds odd widths down: 27 gives 13. Item 24 is 131 wide and has its arrow
    // near the left end, at 16, instead of the middle at 65.
    const int glyphCentre = itemId == 24 ? 16 : width / 2;
    return Document (width, 37, Tile (width, p) + Glyph (itemId, glyphCentre, p.glyph, highlighted));
}

// The field spans x 17 to 229 and y 7 to 31. ToolbarPresetDisplay writes the name over it at fixed
// coordinates, so moving the field means moving that text rectangle too.
std::string PresetDisplay (int state, bool modified)
{
    const auto p = PaletteFor (state);
    const char* field = modified ? "#4a2f2f" : "#d8d3de";
    const char* fieldEdge = modified ? "#c0604f" : "#9d93aa";
    return Document (275, 37, Tile (275, p) + "<rect x=\"17\" y=\"7\" width=\"212\" height=\"24\" rx=\"3\" fill=\"" + field
                                  + "\" stroke=\"" + fieldEdge + "\"/><path d=\"M247 15 L253 21 L259 15\" fill=\"none\" stroke=\""
                                  + p.glyph + "\" stroke-width=\"2\"/>");
}

std::string TempoDrawing (int state)
{
    const auto p = PaletteFor (state);
    return Document (134, 37, Tile (134, p) + "<path d=\"M14 27 L22 10 L30 27 Z M18 21 H26\" fill=\"none\" stroke=\"" + p.glyph
                                  + "\" stroke-width=\"2\"/><rect x=\"38\" y=\"14\" width=\"24\" height=\"10\" rx=\"2\" fill=\""
                                  + p.glyph + "\"/><rect x=\"69\" y=\"7\" width=\"63\" height=\"24\" rx=\"3\" fill=\"#d8d3de\"/>");
}

std::string Led (bool on)
{
    return Document (27, 7, on ? "<rect x=\"1\" y=\"1\" width=\"25\" height=\"5\" rx=\"2\" fill=\"#3dff6a\"/>"
                               : "<rect x=\"1\" y=\"1\" width=\"25\" height=\"5\" rx=\"2\" fill=\"#5a5a5a\"/>");
}

std::string Star (const char* fill, const char* outline)
{
    return Document (15, 15, std::string ("<path d=\"M7.5 1 L9.4 5.4 L14 5.8 L10.5 8.9 L11.6 13.5 L7.5 11 L3.4 13.5 L4.5 8.9 "
                                          "L1 5.8 L5.6 5.4 Z\" fill=\"")
                                 + fill + "\" stroke=\"" + outline + "\"/>");
}

// The colours are chosen here rather than through PaletteFor: hover changes only the chevron,
// while pushed also darkens the tile and adds a light line at its foot.
std::string ColourItem (int state)
{
    const char* tile = state == 2 ? "#1b1422" : "#2e2438";
    const char* chevron = state == 1 ? "#ffffff" : state == 2 ? "#8f7aa8" : "#c8c2d0";
    std::string body = std::string ("<rect x=\"1\" y=\"2\" width=\"36\" height=\"33\" rx=\"4\" fill=\"") + tile
                     + "\"/><path d=\"M16 29 L19 32 L22 29\" fill=\"none\" stroke=\"" + chevron + "\" stroke-width=\"1.5\"/>";

    if (state == 2)
        body += "<rect x=\"2\" y=\"34\" width=\"34\" height=\"1\" fill=\"#d8d3de\"/>";

    return Document (38, 37, body);
}

std::string Build (int itemId, Role role)
{
    switch (role)
    {
        case Role::normal:
        case Role::hover:
        case Role::pushed:
        {
            // The cast relies on normal, hover and pushed being the first three enumerators, with
            // the values 0, 1 and 2 that PaletteFor expects. Reordering Role would break it.
            const int state = (int) role;

            if (itemId == 6)
                return PresetDisplay (state, false);

            if (itemId == 16)
                return state < 2 ? TempoDrawing (state) : std::string();

            return ButtonDrawing (itemId, state, false, false);
        }
        case Role::qualityHighlighted: return itemId == 13 ? ButtonDrawing (13, 0, true, false) : std::string();
        case Role::toggleOnNormal: return ButtonDrawing (itemId, 0, false, true);
        case Role::toggleOnHover: return ButtonDrawing (itemId, 1, false, true);
        case Role::toggleOnPushed: return ButtonDrawing (itemId, 2, false, true);
        case Role::presetModifiedNormal: return PresetDisplay (0, true);
        case Role::presetModifiedHover: return PresetDisplay (1, true);
        case Role::presetModifiedPushed: return PresetDisplay (2, true);
        case Role::tempoNormal: return TempoDrawing (0);
        case Role::tempoHover: return TempoDrawing (1);
        case Role::ledOff: return Led (false);
        case Role::ledOn: return Led (true);
        case Role::starPlain: return Star ("none", "#c8c2d0");
        case Role::starFavouriteColour: return Star ("#f5c542", "#f5c542");
        case Role::starFavourite: return Star ("#f5c542", "#b8901f");
        case Role::starFavouriteHighlighted: return Star ("#ffe08a", "#f5c542");
        case Role::colourItemNormal: return ColourItem (0);
        case Role::colourItemHover: return ColourItem (1);
        case Role::colourItemPushed: return ColourItem (2);
        case Role::sliderBar:
            return Document (121, 33, "<rect x=\"0\" y=\"0\" width=\"121\" height=\"33\" rx=\"4\" fill=\"#2e2438\"/>"
                                      "<rect x=\"8\" y=\"14\" width=\"105\" height=\"5\" rx=\"2\" fill=\"#d8d3de\"/>");
        case Role::sliderKnob:
            return Document (15, 37, "<circle cx=\"7.5\" cy=\"18.5\" r=\"7.5\" fill=\"#f5c542\"/>");
    }

    return {};
}
}

Text Get (int itemId, Role role)
{
    // Built once; the strings never move, so their addresses may key the drawable cache.
    static std::map<std::pair<int, int>, std::string> table;
    // The id is part of the key even for roles that ignore it: ledOn asked for with ids 0 and 14
    // is stored as two equal texts at two addresses.
    const auto key = std::make_pair (itemId, (int) role);
    auto found = table.find (key);

    if (found == table.end())
        found = table.emplace (key, Build (itemId, role)).first;

    // An item without the drawing gets the default Text, with null data and size 0, rather than a
    // pointer to an empty string.
    if (found->second.empty())
        return {};

    return { found->second.c_str(), (int) found->second.size() };
}

const juce::MemoryBlock& GetRasterIcon()
{
    // The lambda runs once, at the first call; callers then share the one block, so its data
    // pointer stays valid until static objects are destroyed.
    static const juce::MemoryBlock png = []
    {
        juce::Image image (juce::Image::ARGB, 39, 37, true);
        {
            // The inner block destroys the Graphics before the image is encoded, so that its
            // drawing has been finished by then.
            juce::Graphics g (image);
            g.setColour (juce::Colour (0xff2e2438));
            g.fillRoundedRectangle (1.0f, 2.0f, 37.0f, 33.0f, 4.0f);
            g.setColour (juce::Colour (0xffc8c2d0));
            g.drawRect (12, 10, 15, 17, 2);
        }
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }();
    return png;
}
}
