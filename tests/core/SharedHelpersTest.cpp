/*
 * Checks a set of free helper functions, mostly by running tables of inputs and expected results
 * through them in a loop. The helpers cover data folders, text justification, popup clicks,
 * shortcut texts, SVG detection, image decoding, bytes of unknown encoding, font names, scan codes
 * and the setting aside of a damaged file. The tests do not build on one another. Only the folder
 * tests change a setting of the whole process, and their fixture puts it back. The failure
 * messages name the row, so a new case usually needs just one more table line.
 */
#include "core/Platform.h"
#include "core/SharedHelpers.h"

#include <gtest/gtest.h>
#include "TestSupport.h"

#include <cstring>
#include <string>

namespace
{
    //==========================================================================
    class MakerDataFolderTest : public ::testing::Test
    {
    protected:
        // The override has to be in place before a test asks for any folder, because the expected
        // paths are read through the same Platform calls.
        void SetUp() override { Platform::setDataFolderOverrideForTests (root); }

        void TearDown() override
        {
            // The override goes back to the common test root and is not merely cleared, so later
            // tests in this process do not reach the real user folders. Only then is the temporary
            // folder deleted.
            Platform::setDataFolderOverrideForTests (TestSupport::GetTestRoot());
            root.deleteRecursively();
        }

        // createTempFile only picks an unused name and creates nothing on disk. GoogleTest builds
        // a new fixture object for each test, so each test gets its own name.
        juce::File root = juce::File::createTempFile ("maker-folder-test");
    };

    TEST_F (MakerDataFolderTest, JoinsTheMakerFolderOntoTheUserOrSharedBase)
    {
        const auto user = Platform::getUserDataFolder().getFullPathName();
        const auto shared = Platform::getSharedDataFolder().getFullPathName();
        const auto sep = juce::File::getSeparatorString();

        // The four rows are all combinations of the two flags. The user and shared bases come from
        // Platform, so the table holds on any machine and tests only the choice of base and the
        // added folder.
        struct Case { bool shared, withMaker; juce::String expected; };
        const Case cases[] =
        {
            { false, false, user },
            { false, true,  user + sep + "ZembraAudio" },
            { true,  false, shared },
            { true,  true,  shared + sep + "ZembraAudio" },
        };

        for (const auto& c : cases)
        {
            const auto folder = GetMakerDataFolder (c.shared, c.withMaker);
            EXPECT_EQ (folder, c.expected) << "shared " << c.shared << ", maker " << c.withMaker;
            EXPECT_FALSE (folder.endsWith (sep));
        }
    }

    //==========================================================================
    TEST (JustificationFromCodeTest, AppliesTheCodeTable)
    {
        using J = juce::Justification;
        // Codes 0 to 2 and 6 replace the horizontal part of the flags, codes 3 to 5 the vertical
        // part, and codes 7 to 15 set both. For example topRight is right (2) plus top (8); code 0
        // swaps the 2 for left (1) and keeps the 8, which gives topLeft. The rows for 16 and -1
        // show that codes outside the table give plain left, with no vertical flag kept.
        struct Case { int start; int code; int expected; };
        const Case cases[] =
        {
            { J::topRight,       0,  J::topLeft },
            { J::bottomRight,    1,  J::bottomRight },
            { J::centredLeft,    1,  J::centredRight },
            { J::topLeft,        2,  J::centredTop },
            { J::bottomRight,    3,  J::topRight },
            { J::centredLeft,    4,  J::bottomLeft },
            { J::topRight,       5,  J::centredRight },
            { J::bottomLeft,     6,  J::bottom | J::horizontallyJustified },
            // Only the part the code is about changes, even from no flags.
            { 0,                 0,  J::left },
            { 0,                 3,  J::top },
            { J::topLeft,        7,  J::centred },
            { J::topLeft,        8,  J::centredLeft },
            { J::topLeft,        9,  J::centredRight },
            { J::bottomLeft,     10, J::centredTop },
            { J::topLeft,        11, J::centredBottom },
            { J::bottomRight,    12, J::topLeft },
            { J::bottomLeft,     13, J::topRight },
            { J::topRight,       14, J::bottomLeft },
            { J::topLeft,        15, J::bottomRight },
            { J::bottomRight,    16, J::left },
            { J::centred,        -1, J::left },
        };

        for (const auto& c : cases)
        {
            // The helper changes the object it is given, so each row starts from a fresh one and
            // no flags carry over.
            J j (c.start);
            JustificationFromCode (j, c.code);
            EXPECT_EQ (j.getFlags(), c.expected) << "start " << c.start << ", code " << c.code;
        }
    }

    //==========================================================================
    TEST (IsPopupClickTest, RuleOnPressValues)
    {
        // A right press counts at once, whatever its movement. A touch must last at least 1000 ms
        // and stay almost still: 0.4 passes and 0.5 does not. A left press of the mouse does not
        // count however long it is held.
        struct Case { bool right, touch; float distance; int millis; bool expected; };
        const Case cases[] =
        {
            { true,  false, 0.0f,  0,    true },   // right button at once
            { true,  false, 30.0f, 0,    true },   // whatever the movement
            { false, false, 0.0f,  5000, false },  // a long left press of the mouse
            { false, true,  0.0f,  999,  false },
            { false, true,  0.0f,  1000, true },
            { false, true,  0.4f,  1000, true },
            { false, true,  0.5f,  1000, false },
            { false, true,  1.0f,  1500, false },  // a touch that moved a pixel
        };

        for (const auto& c : cases)
            EXPECT_EQ (IsPopupClick (c.right, c.touch, c.distance, c.millis), c.expected)
                << "right " << c.right << ", touch " << c.touch << ", distance " << c.distance
                << ", ms " << c.millis;
    }

    // Touch sources cannot be had on this platform; mouse events run the real path.
    TEST (IsPopupClickTest, MouseEvents)
    {
        juce::Component component;
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        // A touch source would turn the long presses below into popup clicks, so the expectations
        // hold only for a mouse.
        ASSERT_FALSE (source.isTouch());

        // Event times are built from this fixed moment, so the held time is an exact difference
        // and does not depend on the clock.
        const juce::Time down (1700000000000);

        // The press position is the origin and the press time is the fixed moment, so the position
        // passed in is also the movement, and heldMs is the whole duration of the press.
        const auto makeEvent = [&] (juce::ModifierKeys mods, juce::Point<float> at, int heldMs)
        {
            return juce::MouseEvent (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &component, &component, down + juce::RelativeTime::milliseconds (heldMs),
                                     {}, down, 1, false);
        };

        // The first right press is immediate and unmoved. The second also carries ctrl and has
        // moved about 7 pixels (the root of 50), and neither may change the answer.
        EXPECT_TRUE (IsPopupClick (makeEvent (juce::ModifierKeys::rightButtonModifier, {}, 0)));
        EXPECT_TRUE (IsPopupClick (makeEvent (juce::ModifierKeys::rightButtonModifier
                                               | juce::ModifierKeys::ctrlModifier, { 5.0f, 5.0f }, 10)));
        EXPECT_FALSE (IsPopupClick (makeEvent (juce::ModifierKeys::leftButtonModifier, {}, 0)));
        EXPECT_FALSE (IsPopupClick (makeEvent (juce::ModifierKeys::leftButtonModifier, {}, 2000)));
        // With no button flag at all, even two seconds are not a popup click.
        EXPECT_FALSE (IsPopupClick (makeEvent ({}, {}, 2000)));
    }

    //==========================================================================
    juce::String sym (juce::juce_wchar c) { return juce::String::charToString (c); }

    TEST (KeyPressToDisplayTextTest, MacReplacesWordsBySymbols)
    {
        const auto cmd = sym (0x2318), shift = sym (0x21e7), alt = sym (0x2325), ctrl = sym (0x2303);

        // The rows fix the matching rules: upper and lower case are alike, square brackets
        // disappear, and a plus sign goes together with the spaces around it. The comma between
        // two shortcuts stays, so both halves are converted on their own. Text without a known
        // word comes back unchanged, as does the empty text.
        struct Case { juce::String text, expected; };
        const Case cases[] =
        {
            { "ctrl + z",                ctrl + "z" },
            { "ctrl +z",                 ctrl + "z" },
            { "Command + Shift + S",     cmd + shift + "S" },
            { "[shift]+A",               shift + "A" },
            { "alt + ctrl + X",          alt + ctrl + "X" },
            { "Control + Q",             ctrl + "Q" },
            { "Backspace",               sym (0x232b) },
            { "ctrl + delete",           ctrl + sym (0x2326) },
            { "[Tab]",                   sym (0x21e5) },
            { "shift + tab",             shift + sym (0x21e5) },
            { "cursor left",             sym (0x2190) },
            { "CURSOR RIGHT",            sym (0x2192) },
            { "ctrl + z, ctrl + y",      ctrl + "z, " + ctrl + "y" },
            { "F5",                      "F5" },
            { "",                        "" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (KeyPressToDisplayText (c.text, true), c.expected) << c.text;
    }

    TEST (KeyPressToDisplayTextTest, OtherSystemsKeepTheText)
    {
        for (const juce::String text : { "ctrl + shift + s", "command + z", "backspace" })
        {
            EXPECT_EQ (KeyPressToDisplayText (text, false), text);
            // Without the second argument the helper follows the platform the test is built for,
            // so this line would fail on a Mac.
            EXPECT_EQ (KeyPressToDisplayText (text), text); // this system is not macOS
        }
    }

    //==========================================================================
    std::string padded (size_t offset, const std::string& tail)
    {
        // The tail starts right after offset bytes, so its last byte is number offset plus the
        // tail's length: 125 and "svg" end on byte 128.
        return std::string (offset, 'x') + tail;
    }

    TEST (IsSvgDataTest, LooksForSvgInTheFirst128BytesBeforeAnyZero)
    {
        // The whole word must fit into the first 128 bytes. With 126 bytes in front it would end
        // on byte 129 and is not found. The row with the zero byte gives its length of 12, because
        // a std::string made from a plain literal would end at the zero and the row would test
        // nothing.
        struct Case { std::string data; bool expected; const char* what; };
        const Case cases[] =
        {
            { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true, "xml declaration then svg" },
            { "<SVG width=\"1\"/>",                   true,  "upper case" },
            { "sVg",                                  true,  "exactly three bytes" },
            { padded (125, "svg"),                    true,  "ends on byte 128" },
            { padded (126, "svg"),                    false, "crosses byte 128" },
            { padded (130, "svg"),                    false, "at byte 130" },
            { std::string ("<?xml\0 <svg>", 12),      false, "zero byte before svg" },
            { "\x89PNG\r\n\x1a\n",                    false, "raster header" },
            { "sv",                                   false, "too short" },
        };

        for (const auto& c : cases)
        {
            EXPECT_EQ (IsSvgData (c.data.data(), (int) c.data.size()), c.expected) << c.what;

            // The overload for a memory block has to agree with the one for pointer and size on
            // every row.
            const juce::MemoryBlock block (c.data.data(), c.data.size());
            EXPECT_EQ (IsSvgData (block), c.expected) << c.what << " (block)";
        }
    }

    TEST (IsSvgDataTest, SizeLimitsTheSearch)
    {
        const std::string data ("<svg/>");
        // Three bytes are "<sv" and four are "<svg", so the answer shows that the given size, not
        // the terminating zero, ends the search. Sizes of zero or less, a null pointer and an
        // empty block all give false.
        EXPECT_FALSE (IsSvgData (data.data(), 3));
        EXPECT_TRUE (IsSvgData (data.data(), 4));
        EXPECT_FALSE (IsSvgData (data.data(), 0));
        EXPECT_FALSE (IsSvgData (data.data(), -1));
        EXPECT_FALSE (IsSvgData (nullptr, 10));
        EXPECT_FALSE (IsSvgData (juce::MemoryBlock()));
    }

    //==========================================================================
    TEST (DrawableFromMemoryTest, DecodesRasterAndSvgAndRefusesOtherData)
    {
        // Two different, small side lengths make a swap of width and height show in the bounds.
        juce::Image image (juce::Image::ARGB, 7, 5, true);
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, png));

        auto raster = DrawableFromMemory (png.getData(), (int) png.getDataSize());
        ASSERT_NE (raster, nullptr);
        // The concrete type tells which way the data went: raster data becomes a DrawableImage,
        // while the SVG below must become some other drawable.
        ASSERT_NE (dynamic_cast<juce::DrawableImage*> (raster.get()), nullptr);
        EXPECT_EQ (raster->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 7.0f, 5.0f));

        const std::string svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                               "<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\" fill=\"#ff0000\"/></svg>");
        auto vector = DrawableFromMemory (svg.data(), (int) svg.size());
        ASSERT_NE (vector, nullptr);
        EXPECT_EQ (dynamic_cast<juce::DrawableImage*> (vector.get()), nullptr);
        EXPECT_FALSE (vector->getDrawableBounds().isEmpty());

        const std::string text ("neither an image nor a drawing");
        EXPECT_EQ (DrawableFromMemory (text.data(), (int) text.size()), nullptr);

        // Drawings whose XML JUCE's reader must not see: it would recurse without end.
        const std::string entities ("<!DOCTYPE svg [<!ENTITY a \"&a;\">]><svg>&a;</svg>");
        EXPECT_EQ (DrawableFromMemory (entities.data(), (int) entities.size()), nullptr);
        // Here the nesting is finite but 100000 elements deep and never closed. A reader that
        // calls itself for each element would run out of stack, so the text has to be refused
        // before it gets that far.
        std::string deep ("<svg>");

        for (int i = 0; i < 100000; ++i)
            deep += "<g>";

        EXPECT_EQ (DrawableFromMemory (deep.data(), (int) deep.size()), nullptr);
        // The data begins like a PNG but stops after five bytes, inside the signature, so the
        // decoder finds no image.
        const std::string brokenPng ("\x89PNG\r", 5);
        EXPECT_EQ (DrawableFromMemory (brokenPng.data(), (int) brokenPng.size()), nullptr);
        EXPECT_EQ (DrawableFromMemory (nullptr, 10), nullptr);
        EXPECT_EQ (DrawableFromMemory (svg.data(), 0), nullptr);
    }

    //==========================================================================
    TEST (TextFromOutsideBytesTest, ValidUtf8StaysAndEveryOtherByteIsOneCharacter)
    {
        // Builds the expected text from code points, so the table does not depend on the encoding
        // of the source file.
        const auto chars = [] (std::initializer_list<juce::juce_wchar> codes)
        {
            juce::String s;

            for (auto c : codes)
                s += juce::String::charToString (c);

            return s;
        };

        // Well-formed sequences become their character: c3 a9 gives 0xe9. A byte that belongs to
        // no well-formed sequence becomes the character with the same number, so nothing is
        // dropped and reading resumes at the next byte. In "\xe2\x82z\xc3\xa9" the cut sequence
        // gives 0xe2 and 0x82, then z, then 0xe9. The valid column says whether the bytes were
        // good UTF-8 to begin with.
        struct Case { const char* what; std::string bytes; juce::String expected; bool valid; };
        const Case cases[] =
        {
            { "ASCII",                           "knob 1",                   "knob 1",                              true },
            { "two, three and four bytes",       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", chars ({ 0xe9, 0x20ac, 0x1f3b9 }), true },
            { "a Latin-1 degree sign",           "12 \xb0",                   chars ({ '1', '2', ' ', 0xb0 }),       false },
            { "a lead byte at the end",          "a\xf0",                     chars ({ 'a', 0xf0 }),                 false },
            { "a lead byte before the zero",     std::string ("a\xe2\0\x82\x82", 5), chars ({ 'a', 0xe2 }),         false },
            { "a cut sequence, then valid text", "\xe2\x82z\xc3\xa9",          chars ({ 0xe2, 0x82, 'z', 0xe9 }),     false },
            { "an overlong slash",               "\xc0\xaf",                  chars ({ 0xc0, 0xaf }),                false },
            { "a surrogate",                     "\xed\xa0\x80",               chars ({ 0xed, 0xa0, 0x80 }),          false },
            { "beyond U+10FFFF",                 "\xf4\x90\x80\x80",           chars ({ 0xf4, 0x90, 0x80, 0x80 }),    false },
            { "bytes JUCE's old writer made",    "\xf8\x88\x80\x80\x80",        chars ({ 0xf8, 0x88, 0x80, 0x80, 0x80 }), false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto text = TextFromOutsideBytes (c.bytes.data(), c.bytes.size());
            EXPECT_EQ (text, c.expected);
            // Whatever bytes came in, the result must be well-formed, since it is passed on as
            // ordinary text.
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
            // Using strlen stops the check at the first zero, where the reading stops too. For the
            // row with the embedded zero that leaves two bytes, and the lead byte at their end
            // makes them invalid.
            EXPECT_EQ (IsValidUtf8 (c.bytes.data(), std::strlen (c.bytes.c_str())), c.valid);
            EXPECT_EQ (TextFromOutsideBytes (c.bytes.c_str()), c.expected) << "the zero-terminated form reads the same";
        }

        // No pointer and no bytes both give the empty text; with a size of 0 the characters behind
        // the pointer are not used.
        EXPECT_EQ (TextFromOutsideBytes (nullptr), "");
        EXPECT_EQ (TextFromOutsideBytes ("abc", 0), "");
    }

    //==========================================================================
    TEST (GetFontFallbackNameTest, OnlyTrebuchetIsMapped)
    {
        // The whole name has to match apart from case: a trailing space is enough to leave it
        // unmapped. A name that is already complete stays as it is, so mapping twice does no harm.
        struct Case { const char* name; const char* expected; };
        const Case cases[] =
        {
            { "trebuchet",    "Trebuchet MS" },
            { "TREBUCHET",    "Trebuchet MS" },
            { "Trebuchet MS", "Trebuchet MS" },
            { "Trebuchet ",   "Trebuchet " },
            { "Arial",        "Arial" },
            { "",             "" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (GetFontFallbackName (c.name), juce::String (c.expected)) << c.name;
    }

    //==========================================================================
    TEST (KeyNameFromScanCodeTest, GivesTheFirstCharacterOfTheKeyName)
    {
        // Only the first character of the key's name is kept, which is why Space gives S. 0x11C is
        // 0x1C with 0x100 added for the extended key, so Num Enter gives N where Enter gives E.
        // Codes without a name give the empty text.
        struct Case { unsigned int scanCode; const char* expected; };
        const Case cases[] =
        {
            { 0x1E,  "A" },
            { 0x02,  "1" },
            { 0x39,  "S" },   // Space
            { 0x1C,  "E" },   // Enter
            { 0x11C, "N" },   // extended: Num Enter
            { 0x0E,  "B" },
            { 0x35,  "/" },
            { 0x00,  "" },
            { 0xFF,  "" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (KeyNameFromScanCode (c.scanCode), juce::String (c.expected))
                << "scan code 0x" << juce::String::toHexString ((int) c.scanCode);
    }
    //==========================================================================
    TEST (PutFileAsideTest, OnlyWhileTheNameHoldsTheWholeFileRead)
    {
        const auto root = TestSupport::GetTestRoot().getChildFile ("put-aside");
        // Files left by an earlier run could change the name the damaged file gets or fail the
        // last check.
        root.deleteRecursively();
        const auto file = root.getChildFile ("Catalog.db");
        // The folder has just been deleted and is not made here, so this also needs
        // ReplaceFileWith to create the missing parent.
        ASSERT_TRUE (ReplaceFileWith (file, juce::MemoryBlock ("damaged", 7)));
        // The identity is taken while the name still holds the damaged content. It stands for the
        // moment of the read and is compared with the file found there later.
        const auto read = IdentityOf (file);
        ASSERT_TRUE (read.IsKnown());

        // Another process's save renamed over the name since the read: it stays.
        ASSERT_TRUE (ReplaceFileWith (file, juce::MemoryBlock ("good one", 8)));
        // A refusal returns an empty File and leaves the name untouched, so the caller can tell it
        // from success.
        EXPECT_EQ (PutFileAside (file, read, 7), juce::File());
        EXPECT_EQ (file.loadFileAsString(), "good one");

        // Read only in part: not whole, so it stays too.
        const auto now = IdentityOf (file);
        EXPECT_EQ (PutFileAside (file, now, 3), juce::File());

        // Now the identity is current and 8 is the file's full length, so the file moves to the
        // same name with ".bad" added.
        const auto aside = PutFileAside (file, now, 8);
        EXPECT_EQ (aside, root.getChildFile ("Catalog.db.bad"));
        EXPECT_FALSE (file.exists());
        // The pattern looks for names that begin with a dot, and the ".bad" file is not one of
        // them.
        EXPECT_TRUE (root.findChildFiles (juce::File::findFiles, false, ".*").isEmpty()) << "no temporary is left";
    }
}
