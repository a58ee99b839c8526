/*
 * Draws the swatch grid into a shared image and finds the picked colour by reading the pixel under
 * the mouse, so the picture is also the hit map. A press or the "Random" button updates the held
 * colour or flag and ends in Close, which detaches the palette and tells the listeners. Image
 * pixels and component coordinates must therefore stay one to one. PopupColorPicker wraps the same
 * palette, cut in height, for use in a menu.
 */
#include "ColorPicker.h"

#include "gui/SvgDrawableCache.h"

namespace
{
// The width follows from the grid: the last of 19 columns starts at 5 + 18 * 18 = 329 and ends at
// 346, which leaves a margin of 5. The last row ends at 4 + 18 * 4 + 17 = 93, above the button.
constexpr int paletteWidth = 351, paletteHeight = 125;
// A step one pixel larger than the swatch leaves a gap of background between neighbours, where a
// press picks nothing.
constexpr int swatchSize = 17, swatchStep = 18, firstSwatchX = 5, firstSwatchY = 4;
constexpr int randomWidth = 77, randomHeight = 19, randomMargin = 5;

// Rows from light to dark; columns: the hues, then a grey, a dark grey and a brown.
constexpr juce::uint32 swatchColours[ColorPicker::rows][ColorPicker::columns] = {
    { 0xfff79979, 0xfffaac82, 0xfffdca8b, 0xfff8f49f, 0xffc2de9d, 0xffa2d399, 0xff88cba0, 0xff7bccc7, 0xff6ecff5, 0xff7aa8d9,
      0xff8596ca, 0xff8882bd, 0xff9d85be, 0xffb288b9, 0xfff49dc3, 0xfff5989e, 0xffc2c0c2, 0xff707072, 0xffc59c68 },
    { 0xfff1694e, 0xfff69058, 0xfffbb15e, 0xfff6f171, 0xffaad371, 0xff78c474, 0xff32b777, 0xff0dbbb3, 0xff32c3f1, 0xff3e8ecc,
      0xff5675b9, 0xff5f5ca8, 0xff895ea8, 0xffa462a4, 0xfff06ca9, 0xfff06c74, 0xffadadac, 0xff525353, 0xffa37b50 },
    { 0xffec222b, 0xfff26824, 0xfff79721, 0xfff0eb26, 0xff90c744, 0xff3bb54a, 0xff16a84b, 0xff12ad9b, 0xff26b6e9, 0xff0772ba,
      0xff0d56a6, 0xff2b3891, 0xff642e8f, 0xff8e298d, 0xffeb098e, 0xffec195c, 0xff979694, 0xff464647, 0xff8d6438 },
    { 0xff9d1d21, 0xff9f4423, 0xffa36428, 0xffada535, 0xff58893d, 0xff147b3e, 0xff0c723c, 0xff0e746c, 0xff1078a7, 0xff084f79,
      0xff193866, 0xff26235c, 0xff40225d, 0xff60205e, 0xff9f1f5f, 0xff9d1b39, 0xff8b8c89, 0xff343533, 0xff774e24 },
    { 0xff751113, 0xff7b3219, 0xff7e4c1f, 0xff837e31, 0xff3f6731, 0xff105e31, 0xff115b30, 0xff0b5b51, 0xff125b87, 0xff1a3867,
      0xff1c2553, 0xff181145, 0xff2e1347, 0xff491449, 0xff7a1648, 0xff77102a, 0xff6d7172, 0xff090909, 0xff613919 },
};

// Not quite opaque, so that a press on it picks nothing: picking takes only pixels of alpha 255.
constexpr juce::uint32 backgroundColour = 0xfe282827;

// juce::ImageCache is shared by the whole process, so this key must differ from every other one
// used there, or a different picture would come back.
constexpr juce::int64 paletteCacheKey = 0x56c0105a7e1a0c01LL;

// The "Random" button's states; the cache keys them by address, so they stay static.
const char randomNormalSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="77" height="19" viewBox="0 0 77 19">)"
    R"(<rect x="0.5" y="0.5" width="76" height="18" rx="3" fill="#3a3a39" stroke="#5a5a58"/>)"
    R"(<text x="38.5" y="13.5" font-family="Arial" font-size="11" text-anchor="middle" fill="#d8d8d6">Random</text></svg>)";

const char randomOverSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="77" height="19" viewBox="0 0 77 19">)"
    R"(<rect x="0.5" y="0.5" width="76" height="18" rx="3" fill="#4a4a48" stroke="#8a8a86"/>)"
    R"(<text x="38.5" y="13.5" font-family="Arial" font-size="11" text-anchor="middle" fill="#ffffff">Random</text></svg>)";

const char randomDownSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="77" height="19" viewBox="0 0 77 19">)"
    R"(<rect x="0.5" y="0.5" width="76" height="18" rx="3" fill="#1e1e1d" stroke="#8a8a86"/>)"
    R"(<text x="38.5" y="13.5" font-family="Arial" font-size="11" text-anchor="middle" fill="#ffa500">Random</text></svg>)";

// Column 2, row 1 gives x = 5 + 36 = 41 and y = 4 + 18 = 22, so the swatch covers pixels 41 to 57
// across and 22 to 38 down.
juce::Rectangle<int> SwatchBounds (int column, int row) noexcept
{
    return { firstSwatchX + swatchStep * column, firstSwatchY + swatchStep * row, swatchSize, swatchSize };
}

juce::Image DrawPalette()
{
    juce::Image image (juce::Image::ARGB, paletteWidth, paletteHeight, false);
    // The image was created uncleared, so this has to cover all of it. Image::clear replaces
    // pixels instead of blending, which keeps the background's alpha of 254 exact.
    image.clear (image.getBounds(), juce::Colour (backgroundColour));

    for (int row = 0; row < ColorPicker::rows; ++row)
        for (int column = 0; column < ColorPicker::columns; ++column)
            image.clear (SwatchBounds (column, row), juce::Colour (swatchColours[row][column]));

    return image;
}
}

//==============================================================================
juce::Image ColorPicker::GetPaletteImage()
{
    // The cache may drop an image nobody uses any more, so a miss can happen again later and
    // simply redraws it. The returned juce::Image is a shared handle, not a copy of the pixels.
    auto image = juce::ImageCache::getFromHashCode (paletteCacheKey);

    if (image.isNull())
    {
        image = DrawPalette();
        juce::ImageCache::addImageToCache (image, paletteCacheKey);
    }

    return image;
}

ColorPicker::ColorPicker() : palette (GetPaletteImage())
{
    // Top left and unscaled keeps each image pixel at the same component coordinate, which
    // mouseDown relies on, even after PopupColorPicker has reduced the height.
    setImage (palette, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop
                           | juce::RectanglePlacement::doNotResize);
    setSize (palette.getWidth(), palette.getHeight());

    // The length leaves out the string's terminating zero.
    auto* normal = SvgDrawableCache::GetDrawable (randomNormalSvg, (int) sizeof (randomNormalSvg) - 1);
    auto* over = SvgDrawableCache::GetDrawable (randomOverSvg, (int) sizeof (randomOverSvg) - 1);
    auto* down = SvgDrawableCache::GetDrawable (randomDownSvg, (int) sizeof (randomDownSvg) - 1);
    randomButton.setImages (normal, over, down);   // copies them

    // Pairs each GetDrawable with a Release; the button already has its own copies.
    for (auto* drawable : { normal, over, down })
        SvgDrawableCache::Release (drawable);

    // The top edge lies at 125 - 19 - 5 = 101, just below the 100 pixels that PopupColorPicker
    // leaves visible.
    randomButton.setBounds (randomMargin, palette.getHeight() - randomHeight - randomMargin, randomWidth, randomHeight);
    addAndMakeVisible (randomButton);
    randomButton.addListener (this);
}

ColorPicker::~ColorPicker()
{
    // A palette deleted while open must not stay among the desktop's mouse listeners.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void ColorPicker::mouseDown (const juce::MouseEvent& e)
{
    // As a global listener the palette also gets presses on other components, so the position must
    // be converted from the component that was hit.
    const auto position = getLocalPoint (e.eventComponent, e.position);

    // The button reports its click through buttonClicked; closing at the press would take it away
    // before the release.
    if (randomButton.getBounds().toFloat().contains (position))
        return;

    const auto pixel = position.toInt();

    // Both tests count: the component can be shorter than the image, and presses elsewhere must
    // not read pixels at all.
    if (getLocalBounds().contains (pixel) && palette.getBounds().contains (pixel))
    {
        // A press at (45.6, 30.2) reads pixel (45, 30), in column 2 of row 1, and picks
        // 0xfffbb15e. Pixel (58, 30) is in the gap, so colour and flag stay as they were.
        const auto picked = palette.getPixelAt (pixel.x, pixel.y);

        if (picked.getAlpha() == 255)
        {
            colour = picked;
            random = false;
        }
    }

    Close();
}

void ColorPicker::buttonClicked (juce::Button* button)
{
    if (button != &randomButton)
        return;

    // The colour is left alone, so GetColour still returns the last one held.
    random = true;
    Close();
}

// Runs for a pick, for "Random" and for a press that picks nothing, so listeners hear of every
// closing. The message arrives later, when the palette is already detached.
void ColorPicker::Close()
{
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    sendChangeMessage();
    // JUCE passes a press on the palette first to the palette and then to the global listeners;
    // unregistering here keeps the same press from being handled twice.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

//==============================================================================
PopupColorPicker::PopupColorPicker() : juce::PopupMenu::CustomComponent (true)
{
    // Hides the button by height alone: the swatches end at 93 and the button starts at 101.
    picker.setSize (picker.getWidth(), visibleHeight);
    addAndMakeVisible (picker);
}

void PopupColorPicker::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = picker.getWidth();
    idealHeight = visibleHeight;
}
