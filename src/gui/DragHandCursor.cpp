/*
 * Decodes the embedded GIF to an image and makes a JUCE cursor of it, at each call.
 */
#include "DragHandCursor.h"

#include "ImageDecoder.h"

juce::MouseCursor MakeDragHandCursor()
{
    // The picture JUCE draws the dragging hand from.
    static constexpr unsigned char dragHandGif[] = {
        71,73,70,56,57,97,16,0,16,0,145,2,0,0,0,0,255,255,255,0,0,0,0,0,0,33,249,4,1,0,0,2,0,44,0,0,0,0,16,0,16,0,
        0,2,52,148,47,0,200,185,16,130,90,12,74,139,107,84,123,39,132,117,151,116,132,146,248,60,209,138,98,22,203,
        114,34,236,37,52,77,217,247,154,191,119,110,240,193,128,193,95,163,56,60,234,98,135,2,0,59
    };

    const auto decoded = ImageDecoder::DecodeGif (dragHandGif, sizeof (dragHandGif));

    // A failed decode still gives a usable cursor, the system's pointing hand.
    if (! decoded.image.isValid())
        return juce::MouseCursor::PointingHandCursor;

    // The hot spot (8, 7) lies near the middle of the 16 x 16 picture.
    return juce::MouseCursor (decoded.image, 8, 7);
}
