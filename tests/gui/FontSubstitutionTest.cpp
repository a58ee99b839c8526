// Fonts asked for by names this machine lacks: what they are drawn with, and that text shows.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/FontSubstitution.h"
#include "gui/KxLookAndFeel.h"

namespace
{
// Counts every pixel that is not fully transparent, so the faint edges of smoothed letters count
// too.
int InkedPixels (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return count;
}

int InkOf (const juce::Font& font)
{
    // The last argument clears the image to transparent. InkedPixels() depends on it: whatever is
    // counted afterwards was drawn by the text.
    juce::Image image (juce::Image::ARGB, 120, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText ("Panic", image.getBounds(), juce::Justification::centred);
    return InkedPixels (image);
}
}

TEST (FontSubstitution, InstalledFamiliesAndPlaceholdersStayAndOthersBecomeInstalledOnes)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE (installed.isEmpty()) << "the machine has no fonts at all";

    struct Case { juce::String family; bool keptAsItIs; };
    // For the two Windows families the expectation is worked out from the installed list, so the
    // test holds on machines with and without them. The empty name must come back empty.
    const Case cases[] = {
        { installed[0], true },
        { juce::Font::getDefaultSansSerifFontName(), true },
        { juce::Font::getDefaultMonospacedFontName(), true },
        { {}, true },
        { "Arial", installed.contains ("Arial") },
        { "Trebuchet MS", installed.contains ("Trebuchet MS") },
        { "No Such Family Anywhere 7", false },
    };

    for (const auto& c : cases)
    {
        const auto chosen = FontSubstitution::InstalledFamilyFor (c.family);

        if (c.keptAsItIs)
            EXPECT_EQ (chosen, c.family);
        else
            EXPECT_TRUE (installed.contains (chosen) || chosen == juce::Font::getDefaultSansSerifFontName()) << c.family << " became " << chosen;

        // Asks a second time with the original name: a substitute, once chosen, must not change
        // between calls.
        EXPECT_EQ (FontSubstitution::InstalledFamilyFor (c.family), chosen) << c.family << ": the answer is kept";
    }
}

// The look and feel asks for "Arial" as its sans-serif font and engines name Windows fonts for
// their labels: all of them must draw, whatever the machine has.
TEST (FontSubstitution, TextDrawsInTheLookAndFeelsDefaultFontAndInFontsThisMachineLacks)
{
    KxLookAndFeel::GetInstance();

    struct Case { const char* name; juce::Font font; };
    const Case cases[] = {
        { "default", juce::Font (20.0f) },
        { "Arial", juce::Font ("Arial", 20.0f, juce::Font::plain) },
        { "Arial Black", juce::Font ("Arial", "Black", 20.0f) },
        { "Trebuchet MS bold", juce::Font ("Trebuchet MS", 20.0f, juce::Font::bold) },
        { "unknown", juce::Font ("No Such Family Anywhere 7", 20.0f, juce::Font::italic) },
    };

    // The image has 120 * 40 = 4800 pixels. Text that fails to draw leaves 0 of them inked, while
    // a few strokes pass 20, so the limit does not depend on the font chosen.
    for (const auto& c : cases)
        EXPECT_GT (InkOf (c.font), 20) << c.name;

    KxLookAndFeel::ReleaseInstance();
}
