// The checked SVG loader: hostile documents load and draw without crashing, hanging or asking for
// gigabytes, each with its log line; what is mended is mended as said; a plain document draws
// exactly as JUCE draws it unchecked.
#include "gui/CheckedSvg.h"

#include <gtest/gtest.h>

#include "TestImages.h"
#include "TestSupport.h"
#include "core/CheckedXml.h"
#include "core/SharedHelpers.h"

namespace
{
// The opening tag is left unfinished so that a caller can add its own attributes: Svg adds a view
// box, and one hostile case writes a broken view box, width and height itself. The xlink namespace
// is declared for the links of images and uses.
const juce::String header ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ");

juce::String Svg (const juce::String& viewBox, const juce::String& body)
{
    return header + "viewBox=\"" + viewBox + "\">" + body + "</svg>";
}

// The type is only a label put in front of the bytes; nothing here compares the two, so a caller
// with JPEG data has to pass the matching one.
juce::String DataUri (const juce::MemoryBlock& bytes, const char* mime = "image/png")
{
    return juce::String ("data:") + mime + ";base64," + juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

// Has an alpha channel, so the tests that use it also cover the rounding that Difference allows
// for.
juce::MemoryBlock SmallPng()
{
    return TestImages::Encode (juce::PNGImageFormat(), TestImages::Gradient (juce::Image::ARGB, 5, 4));
}

/** The largest difference of one channel: alpha is premultiplied again after our PNG. */
int Difference (juce::Colour a, juce::Colour b)
{
    // The channels are unsigned bytes, but they are widened to int before the subtraction, so 10 -
    // 12 gives -2 and then 2, with no wrapping. The callers accept up to 2.
    return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

// Drawing matters as much as loading, because dashes, clip paths and image scaling do their work
// only here. The image starts cleared, and stretching to fit makes the result fill it whatever the
// shape of the view box.
juce::Image Draw (juce::Drawable& drawable, int width = 48, int height = 32)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawable.drawWithin (g, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::stretchToFit, 1.0f);
    return image;
}

/** The document after mending, with the element of that id (if given). */
struct Mended
{
    // Owns the elements that Find returns, so those pointers are good only while this object
    // lives. Null when the checked parser gave nothing.
    std::unique_ptr<juce::XmlElement> xml;
    // Empty when the document was mended, but also when there was no document to mend, so on its
    // own it does not show that parsing worked.
    juce::String refusal;

    juce::XmlElement* Find (const juce::String& id) const
    {
        // A std::function held by reference, because the lambda has to call itself by name.
        std::function<juce::XmlElement* (juce::XmlElement&)> find = [&] (juce::XmlElement& e) -> juce::XmlElement*
        {
            if (e.getStringAttribute ("id") == id)
                return &e;

            // Depth first in document order, so with a repeated id the first element wins. The
            // test of dropped elements relies on that.
            for (auto* child : e.getChildIterator())
                if (auto* found = find (*child))
                    return found;

            return nullptr;
        };

        return xml != nullptr ? find (*xml) : nullptr;
    }
};

Mended Mend (const juce::String& text)
{
    Mended result { ParseCheckedXml (text), {} };

    // Mending changes the tree in place; the returned text is only the reason for refusing the
    // whole document.
    if (result.xml != nullptr)
        result.refusal = CheckedSvg::Mend (*result.xml);

    return result;
}
}

TEST (CheckedSvg, HostileDocumentsLoadAndDrawWithALogLine)
{
    // The file is deleted when this object goes, so it has to stay in scope until the last case
    // has been drawn.
    juce::TemporaryFile hugePngFile (".png");
    // A header that states this size is enough: the point is what a decoder would allocate if it
    // believed it.
    const auto claiming = TestImages::PngClaiming (100000, 100000);
    hugePngFile.getFile().replaceWithData (claiming.getData(), claiming.getSize());

    const auto jpeg = TestImages::Encode (juce::JPEGImageFormat(), TestImages::Gradient (juce::Image::RGB, 16, 16));
    // Only the first 40 bytes, so the data still starts as a JPEG but has no complete picture.
    const juce::MemoryBlock cutJpeg (jpeg.getData(), 40);
    const auto png = SmallPng();
    // The fixed id lets the case with a thousand uses refer to the image as #i.
    const auto image = [] (const juce::String& uri, const char* size)
    {
        return "<image id=\"i\" " + juce::String (size) + " xlink:href=\"" + uri + "\"/>";
    };

    juce::String deepChain;

    // Makes u0 to u11, each pointing at the next. There is no loop, so only the length of the
    // chain can trip the loader.
    for (int i = 0; i < 12; ++i)
        deepChain << "<use id=\"u" << i << "\" xlink:href=\"#u" << (i + 1) << "\"/>";

    // The shape at the end of the chain; without it u11 would point at nothing.
    deepChain << "<rect id=\"u12\" width=\"5\" height=\"5\"/>";

    // The third member is a fragment the log must contain, or null when loading and drawing
    // without harm is all that is asked. Some cases are harmful only in sum: one image of 4000 x
    // 2000 is 8 million pixels, but a thousand uses make 8000 million. Others are small in text
    // and large in work: a dash of 0.001 along a line of 100000 units is 100 million dashes and
    // gaps.
    const struct { const char* what; juce::String svg; const char* logged; } cases[] = {
        { "an image of a PNG claiming 100000 x 100000",
          Svg ("0 0 10 10", image (DataUri (TestImages::PngClaiming (100000, 100000)), "width=\"4\" height=\"4\"")), "cannot be decoded" },
        { "an image of a JPEG cut after its header",
          Svg ("0 0 10 10", image (DataUri (cutJpeg, "image/jpeg"), "width=\"4\" height=\"4\"")), "cannot be decoded" },
        { "an image that links a file holding a PNG claiming 100000 x 100000",
          Svg ("0 0 10 10", image (hugePngFile.getFile().getFullPathName(), "width=\"4\" height=\"4\"")), "links a file" },
        { "an image drawn at 60000 x 60000",
          Svg ("0 0 60000 60000", image (DataUri (png), "width=\"60000\" height=\"60000\"")), "60000 x 60000" },
        { "an image drawn at 1e10 x 1e10",
          Svg ("0 0 10 10", image (DataUri (png), "width=\"1e10\" height=\"1e10\"")), "image of 100000 x 100000" },
        { "a thousand uses of one image that each fit",
          Svg ("0 0 4000 4000", image (DataUri (png), "width=\"4000\" height=\"2000\"")
                                    + juce::String::repeatedString ("<use xlink:href=\"#i\"/>", 1000)), "pixels in one document" },
        { "a use that refers to itself",
          Svg ("0 0 10 10", "<use id=\"u\" xlink:href=\"#u\"/>"), "loop" },
        { "two uses that refer to each other",
          Svg ("0 0 10 10", "<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\" x=\"1\"/>"), "loop" },
        { "a use of text through a loop of uses",
          Svg ("0 0 10 10", "<use id=\"a\" xlink:href=\"#b\"/><Use id=\"b\" xlink:href=\"#a\"/><text id=\"t\">x</text>"), "loop" },
        { "a use that refers to its own id, which an earlier text in defs also has",
          Svg ("0 0 24 16", "<defs><text id=\"t\" x=\"1\" y=\"9\">Ab</text></defs><use id=\"t\" xlink:href=\"#t\"/>"),
          "sharing an id" },
        { "a view box whose numbers hide behind letters JUCE reads as units",
          header + "viewBox=\"0VAAAAAB6666666666666666666666666666URL6666666666666666666666666666kiAAAC9J\" width=\"24\" "
                   "height=\"1e-widt::1in\"/>", "held to" },
        { "a chain of twelve uses", Svg ("0 0 10 10", deepChain), "chain" },
        { "a clip path whose content clips by itself",
          Svg ("0 0 10 10", "<clipPath id=\"c\"><g><rect clip-path=\"url(#c)\" width=\"5\" height=\"5\"/></g></clipPath>"
                            "<rect clip-path=\"url(#c)\" width=\"8\" height=\"8\"/>"), nullptr },
        { "a clip path inherited by its own content",
          Svg ("0 0 10 10", "<g clip-path=\"url(#c)\"><clipPath id=\"c\"><g><rect width=\"5\" height=\"5\"/></g></clipPath>"
                            "<rect width=\"8\" height=\"8\"/></g>"), nullptr },
        { "a dash pattern of 0.001 on a very long line",
          Svg ("0 0 1000 1000", "<line x1=\"-50000\" y1=\"0\" x2=\"50000\" y2=\"0\" stroke=\"black\" stroke-dasharray=\"0.001\"/>"),
          "dash pattern" },
        { "a fine dash pattern from a style sheet on a long path",
          Svg ("0 0 1000 1000", "<style>.d { stroke-dasharray: 0.01 0 }</style>"
                                "<path class=\"d\" stroke=\"red\" d=\"M0 0 h90000 v900 h-90000 z\"/>"), "dash pattern" },
        { "coordinates of 3e37", Svg ("0 0 10 10", "<rect x=\"3e37\" y=\"-3e37\" width=\"5\" height=\"5\"/>"), "held to" },
        { "a rectangle of 1e10", Svg ("0 0 10 10", "<rect width=\"1e10\" height=\"1e10\"/>"), "far outside" },
        { "path data of 3e37", Svg ("0 0 10 10", "<path d=\"M0,0L3e37,1e38l1e30,5z\" stroke=\"red\"/>"), "held to" },
        { "nested scales of 1e5", Svg ("0 0 10 10", "<g transform=\"scale(1e5)\"><g transform=\"scale(100000)\">"
                                                    "<circle r=\"5\" stroke=\"red\"/></g></g>"), "far outside" },
        { "a view box of 1e-30", Svg ("0 0 1e-30 1e-30", "<rect width=\"5\" height=\"5\"/>"), "held to" },
        { "a huge stroke width", Svg ("0 0 10 10", "<rect width=\"5\" height=\"5\" stroke=\"red\" stroke-width=\"1e9in\"/>"),
          "far outside" },
        { "text of font size 1e9", Svg ("0 0 10 10", "<text x=\"1\" y=\"5\" font-size=\"1e9\">big</text>"), "far outside" },
        { "numbers whose exponents have many digits",
          Svg ("0 0 10 10", "<rect x=\"0e99999999999\" width=\"5\" height=\"1e-99999999999\"/>"
                            "<path d=\"M0,0L1e99999999999,2E+0000000000000000000000003 0e-2147483649,5z\" stroke=\"red\"/>"),
          "held to" },
        { "path data that ends in a V without a number",
          Svg ("0 0 10 10", "<path d=\"M0 0h6v&#1;v\" stroke=\"red\"/>"), "ends in a command" },
        { "path data whose H meets stray characters and closing blanks",
          Svg ("0 0 10 10", "<path d=\"M0 0H6 x , \" stroke=\"red\"/>"), nullptr },
        { "a colour of huge numbers", Svg ("0 0 10 10", "<rect width=\"5\" height=\"5\" fill=\"rgb(-2147483648,99999999999,1e99)\"/>"),
          "held to" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new logger for each case, so a line logged by an earlier document cannot satisfy this
        // one.
        TestSupport::CapturingLogger log;
        // The length is in UTF-8 bytes, which is what the loader is handed, and not in characters.
        const auto drawable = DrawableFromMemory (c.svg.toRawUTF8(), (int) c.svg.getNumBytesAsUTF8());
        // Each of these documents is mended and not refused, so a null drawable is a failure. It
        // is also dereferenced next, hence the ASSERT.
        ASSERT_NE (drawable, nullptr);
        Draw (*drawable);
        if (c.logged != nullptr)
        {
            // Two checks: that something was mended at all, and that it was mended for the reason
            // this case is about. The whole log is printed on failure.
            EXPECT_TRUE (log.Contains ("SVG drawing mended")) << log.GetLines().joinIntoString ("\n").toStdString();
            EXPECT_TRUE (log.Contains (c.logged)) << log.GetLines().joinIntoString ("\n").toStdString();
        }
    }
}

TEST (CheckedSvg, MendingKeepsWhatIsSafeAndCutsTheRest)
{
    const auto png = SmallPng();

    // An embedded PNG is written again by us and decodes to the same pixels.
    {
        const auto mended = Mend (Svg ("0 0 10 10", "<image id=\"i\" width=\"5\" height=\"4\" xlink:href=\"" + DataUri (png) + "\"/>"));
        // Find gives null for an unknown id, so this has to stop the test before the pointer is
        // used.
        ASSERT_NE (mended.Find ("i"), nullptr);
        EXPECT_EQ (mended.Find ("i")->getTagName(), "image");
        const auto link = mended.Find ("i")->getStringAttribute ("xlink:href");
        ASSERT_TRUE (link.startsWith ("data:image/png;base64,"));
        juce::MemoryOutputStream bytes;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (bytes, link.fromFirstOccurrenceOf (",", false, false)));
        // Both sides are decoded and compared as pixels, since an image encoded again need not
        // have the same bytes.
        const auto again = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getDataSize());
        const auto original = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
        // The loop below reads both images by the same coordinates, so differing sizes must end
        // the test first.
        ASSERT_EQ (again.getBounds(), original.getBounds());

        for (int y = 0; y < original.getHeight(); ++y)
            for (int x = 0; x < original.getWidth(); ++x)
                EXPECT_LE (Difference (again.getPixelAt (x, y), original.getPixelAt (x, y)), 2) << x << "," << y;
    }

    // A loop of uses loses one link; the shape a short chain reaches stays.
    {
        // Two chains side by side: a and b form a loop, while c leads through d to a rectangle and
        // must come through untouched.
        const auto mended = Mend (Svg ("0 0 10 10", "<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/>"
                                                    "<use id=\"c\" xlink:href=\"#d\"/><use id=\"d\" xlink:href=\"#r\"/>"
                                                    "<rect id=\"r\" width=\"2\" height=\"2\"/>"));
        // The loop is cut at a single link, the one of the first use. With that gone, b can keep
        // pointing at a, which now leads nowhere.
        EXPECT_FALSE (mended.Find ("a")->hasAttribute ("xlink:href"));
        EXPECT_EQ (mended.Find ("b")->getStringAttribute ("xlink:href"), "#a");
        EXPECT_EQ (mended.Find ("c")->getStringAttribute ("xlink:href"), "#d");
        EXPECT_EQ (mended.Find ("r")->getTagName(), "rect");
    }

    // Dropped elements keep their id, so nothing that referred to them finds another.
    {
        // Image and rectangle share an id on purpose. If the image that links a file were removed
        // outright, #x would resolve to the rectangle, and the use would draw something the
        // document never showed there.
        const auto mended = Mend (Svg ("0 0 10 10", "<image id=\"x\" xlink:href=\"file.png\"/><rect id=\"x\" width=\"1\" height=\"1\"/>"
                                                    "<use id=\"u\" xlink:href=\"#x\"/>"));
        // Find returns the first match, so this is the former image: renamed in its place, with
        // the id still on it.
        EXPECT_EQ (mended.Find ("x")->getTagName(), "dropped");
        EXPECT_EQ (mended.Find ("u")->getStringAttribute ("xlink:href"), "#x");
    }

    // Numbers are held where JUCE reads them; ids, colours and references stay.
    {
        // The id, the two colours and the clip reference all contain something like 1e99 that is
        // not a number. Only the path data, the stroke width inside the style and the transform
        // hold real ones.
        const auto mended = Mend (Svg ("0 0 10 10", "<path id=\"p1e99\" d=\"M0,0L3e37,5\" fill=\"#1e9999\" clip-path=\"url(#c1e99)\" "
                                                    "style=\"stroke-width:1e50;fill:#2e1234\" transform=\"translate(1e-9,-9e99)\"/>"));
        const auto* p = mended.Find ("p1e99");
        ASSERT_NE (p, nullptr);
        // 3e37 is held to the limit of 100000, while the ordinary numbers beside it keep their
        // text.
        EXPECT_EQ (p->getStringAttribute ("d"), "M0,0L100000,5");
        EXPECT_EQ (p->getStringAttribute ("fill"), "#1e9999");
        EXPECT_EQ (p->getStringAttribute ("clip-path"), "url(#c1e99)");
        EXPECT_EQ (p->getStringAttribute ("style"), "stroke-width:100000;fill:#2e1234");
        // The limit works in both directions and near zero: 1e-9 becomes 0, and -9e99 becomes
        // -100000.
        EXPECT_EQ (p->getStringAttribute ("transform"), "translate(0,-100000)");
    }

    // A dash pattern too fine for its path goes; the same pattern on a short path stays.
    {
        // The missing coordinates default to 0, so the lines are 900 and 9 units long. At 0.01
        // that is 90000 pieces against 900, and the limit lies between them.
        const auto mended = Mend (Svg ("0 0 1000 1000", "<line id=\"long\" x2=\"900\" stroke=\"red\" stroke-dasharray=\"0.01\"/>"
                                                        "<line id=\"short\" x2=\"9\" stroke=\"red\" stroke-dasharray=\"0.01\"/>"));
        // The attribute is set to "none" and not removed, and the line itself stays.
        EXPECT_EQ (mended.Find ("long")->getStringAttribute ("stroke-dasharray"), "none");
        EXPECT_EQ (mended.Find ("short")->getStringAttribute ("stroke-dasharray"), "0.01");
    }

    // Too many elements refuse the whole document.
    EXPECT_TRUE (Mend (Svg ("0 0 10 10", juce::String::repeatedString ("<g/>", CheckedSvg::maxSvgElements))).refusal.isNotEmpty());
    // The root element counts too: maxSvgElements - 1 groups plus the svg element reach the limit
    // exactly, which is still accepted, and one more group is refused.
    EXPECT_TRUE (Mend (Svg ("0 0 10 10", juce::String::repeatedString ("<g/>", CheckedSvg::maxSvgElements - 1))).refusal.isEmpty());
}

TEST (CheckedSvg, APlainDocumentDrawsAsJuceDrawsItUnchecked)
{
    // Uses the features the mender inspects, but with ordinary values: a gradient, a clip path, a
    // use, nested transforms, a dash pattern and an embedded image. A new check that is too strict
    // should show up here, either as a log line or as changed pixels.
    const auto svg = Svg ("0 0 48 32",
        "<defs><linearGradient id=\"g\" x1=\"0\" x2=\"1\"><stop offset=\"0\" stop-color=\"#102030\"/>"
        "<stop offset=\"1\" stop-color=\"#f0e0d0\"/></linearGradient>"
        "<clipPath id=\"c\"><circle cx=\"24\" cy=\"16\" r=\"14\"/></clipPath>"
        "<path id=\"tri\" d=\"M0 0 L8 0 L4 7 z\"/></defs>"
        "<rect width=\"48\" height=\"32\" fill=\"url(#g)\"/>"
        "<g transform=\"translate(4,4) rotate(10)\" clip-path=\"url(#c)\"><rect width=\"30\" height=\"20\" rx=\"3\" fill=\"#3a6\"/></g>"
        "<use xlink:href=\"#tri\" transform=\"translate(30,20)\" fill=\"#c33\" stroke=\"#000\" stroke-width=\"0.5\"/>"
        "<polyline points=\"2,30 10,24 18,30\" fill=\"none\" stroke=\"#fff\" stroke-dasharray=\"2,1\"/>"
        "<image x=\"38\" y=\"2\" width=\"8\" height=\"6\" xlink:href=\"" + DataUri (SmallPng()) + "\"/>");

    TestSupport::CapturingLogger log;
    const auto checked = CheckedSvg::DrawableFromText (svg);
    // The parsed document is dereferenced without a check, so the text above has to stay well
    // formed when it is edited.
    const auto unchecked = juce::Drawable::createFromSVG (*juce::parseXML (svg));
    ASSERT_NE (checked, nullptr);
    ASSERT_NE (unchecked, nullptr);
    // Mending reports itself with "SVG" in the line, so a log without that word means nothing was
    // changed that is worth reporting.
    EXPECT_FALSE (log.Contains ("SVG")) << log.GetLines().joinIntoString ("\n").toStdString();

    // Twice the size of the view box in both directions, so small shifts in the geometry cover
    // more pixels.
    const auto a = Draw (*checked, 96, 64), b = Draw (*unchecked, 96, 64);
    // Counts differing pixels instead of checking each one, so a mismatch gives one number out of
    // 96 x 64 = 6144 and not thousands of failures. Differences up to 2 are let through because of
    // the embedded image with alpha.
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += Difference (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 2 ? 1 : 0;

    EXPECT_EQ (differing, 0);
}
