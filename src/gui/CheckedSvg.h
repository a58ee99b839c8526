#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** JUCE's SVG parser trusts its document: an <image> is read by JUCE's own image loaders (or from
    any file its link names), a <use> that refers back to itself recurses until the stack runs out,
    an image is rescaled to whatever size the document asks, a dash pattern is cut along the whole
    path however fine it is, and coordinates become ints wherever they lie. So every SVG document
    is checked and mended here before JUCE draws it:
    - more than maxSvgElements elements refuse the whole document;
    - numbers beyond maxSvgNumber become maxSvgNumber (sign kept), smaller than minSvgNumber 0;
    - an <image> keeps only a data: PNG or JPEG that ImageDecoder decodes, written again as a PNG
      of our own; its size obeys ImageDecoder's caps and the document's pixel budget (each drawn
      occurrence counts), else it is dropped, and so is one that links a file;
    - an element whose id an earlier element already has loses its id;
    - a <use> whose links loop or chain more than maxSvgUseChain deep loses its link;
    - inside a <clipPath> nothing clips, dashes or shows an image again;
    - an element drawn further out than maxSvgExtent times the canvas is dropped;
    - a dash pattern that would cut a path into more than maxSvgDashes pieces is dropped for it.
    A dropped element is renamed, so references by id still find it and draw nothing. Every
    mended document writes one log line. Message thread (drawables are components). */
namespace CheckedSvg
{
constexpr int maxSvgElements = 10000;
constexpr int maxSvgUseChain = 4;
constexpr double maxSvgNumber = 1.0e5;
constexpr double minSvgNumber = 1.0e-6;
constexpr double maxSvgExtent = 100.0;
constexpr double maxSvgDashes = 20000.0;

/** Mends the parsed document in place for juce::Drawable::createFromSVG. Empty when it may be
    drawn, otherwise why the whole document is refused. */
juce::String Mend (juce::XmlElement& svg);

/** The mended document as JUCE's drawable; null (logged) when refused or not an <svg>. */
std::unique_ptr<juce::Drawable> DrawableFromXml (juce::XmlElement& svg);

/** Text through the checked XML reader, then DrawableFromXml. */
std::unique_ptr<juce::Drawable> DrawableFromText (const juce::String& text);
}
