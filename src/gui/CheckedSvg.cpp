/*
 * Edits an SVG tree in place until JUCE can draw it within fixed bounds on work, pixels and
 * extent, then hands it to JUCE's own parser. Mender::Run first counts, clamps, re-encodes images,
 * indexes ids and cuts link chains, and then walks the tree as JUCE would, passing a State of
 * transform and view box down to the children. Budgets and document-wide maxima build up in the
 * Mender. An offending element is renamed or loses an attribute and the rest is still drawn; only
 * too many elements refuse the whole document. The steps lean on each other, so their order
 * matters.
 */
#include "CheckedSvg.h"

#include "ImageDecoder.h"
#include "SvgSyntax.h"
#include "core/CheckedXml.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>

// The walk below follows juce::Drawable::createFromSVG (JUCE 7's SVGState) step by step, with
// bounds where JUCE builds drawables, so what it lets through JUCE draws within those bounds.

namespace CheckedSvg
{
namespace
{
using juce::String;
using juce::XmlElement;
using namespace SvgSyntax;

constexpr double rawExtentLimit = 1.0e7;        // far below where JUCE's float-to-int casts overflow
constexpr double maxClipWork = 100000.0;        // ParseCost of clip paths JUCE parses again per clipped element
constexpr double maxStyleWork = 5.0e7;          // style sheet bytes JUCE scans, times elements
constexpr int maxTransformParts = 32;           // JUCE copies the rest of the text per part
constexpr double maxPathWork = 2.0e7;           // path data characters JUCE parses, each use again

// Ignores prefix and case, so svg:IMAGE counts as image. The walk below compares exact names in
// places, so the preparing passes catch at least as much as it visits.
bool LocalNameIs (const XmlElement& e, const char* name)
{
    return ! e.isTextElement() && e.getTagNameWithoutNamespace().equalsIgnoreCase (name);
}

// Calls f on an element before its children, so f may rename the element or change its attributes.
// It must leave the element itself in the tree, since the children are walked next.
void ForEachElement (XmlElement& e, const std::function<void (XmlElement&)>& f)
{
    f (e);

    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            ForEachElement (*child, f);
}

/** What JUCE spends parsing the elements: one per element, one per hundred characters of path data. */
double ParseCost (const XmlElement& e)
{
    double cost = 1.0 + (e.getStringAttribute ("d").length() + e.getStringAttribute ("points").length()) / 100.0;

    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            cost += ParseCost (*child);

    return cost;
}

int CountElements (const XmlElement& e)
{
    int n = 1;

    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            n += CountElements (*child);

    return n;
}

/** Every value a property gets in a style attribute or style sheet ("name: value;"). */
void ForEachStyleValue (const String& text, const char* property, const std::function<void (const String&)>& f)
{
    // Finds the property name wherever it stands, also at the end of a longer name, and keeps only
    // matches followed by a colon. From "stroke-width : 3px; fill: red" it passes on "3px". Adding
    // strlen, which counts bytes, to a character index works because the names given are plain
    // ASCII.
    for (int i = text.indexOf (property); i >= 0; i = text.indexOf (i + 1, property))
    {
        auto p = text.getCharPointer() + (i + (int) std::strlen (property));
        p.incrementToEndOfWhitespace();

        if (*p != ':')
            continue;

        ++p;
        auto end = p;

        while (! end.isEmpty() && *end != ';' && *end != '}')
            ++end;

        f (String (p, end).trim());
    }
}

// What a parent hands to its children: m maps local coordinates to the canvas, and the view box
// sides are the base for percentages. A view box side of 0 means none is set yet, which VisitSvg
// tests for.
struct State
{
    Matrix m;
    double width = 512, height = 512, viewBoxW = 0, viewBoxH = 0;
};

// Serves one Run on one document, as budgets, notes and indexes are not reset. The maps hold raw
// pointers into the tree, so no step may delete an element while the Mender is in use; Drop
// accordingly only renames.
class Mender
{
public:
    explicit Mender (XmlElement& svg) : root (svg) {}

    String Run()
    {
        if (const auto n = CountElements (root); n > maxSvgElements)
            return String (n) + " elements, more than " + String (maxSvgElements);

        // Numbers are clamped before the other steps read them, so those steps measure the same
        // values that JUCE will parse.
        ClampAllNumbers();
        LimitStyleSheets();
        ForEachElement (root, [this] (XmlElement& e) { if (LocalNameIs (e, "image")) MendImage (e); });
        // Ids must be indexed before use chains are cut, since Linked looks them up. Chains must
        // be cut before the walk, since VisitText and VisitImage recurse along them without a step
        // count.
        IndexIds();
        CutUseChains();
        CalmClipPaths();
        GatherDocumentBounds();

        // A dry run over the contents of each clip path, before the main walk needs its results.
        // Percentages are measured against the largest view box in the document, and Fits records
        // the widest extent in seen, which becomes clipExtent. clipSize keeps the cost of the
        // costliest clip path, which the main walk charges for every element that may be clipped.
        if (hasClipPath)
        {
            clipMode = true;
            ForEachElement (root, [this] (XmlElement& e)
            {
                if (! LocalNameIs (e, "clipPath"))
                    return;

                State relative;
                relative.width = relative.height = relative.viewBoxW = relative.viewBoxH = viewBoxMax;
                VisitChildren (e, relative, false);
                clipSize = juce::jmax (clipSize, ParseCost (e));
            });
            clipExtent = seen;
            clipMode = false;
        }

        VisitSvg (root, State());

        if (! notes.isEmpty())
            juce::Logger::writeToLog ("SVG drawing mended: " + notes.joinIntoString ("; "));

        return {};
    }

private:
    void Note (const String& why) { notes.addIfNotAlreadyThere (why); }

    // A renamed element matches no tag that the walk visits, while its pointer and its place in
    // the tree stay valid. Dropping it a second time adds no note.
    void Drop (XmlElement& e, const String& why)
    {
        if (e.getTagName() != "dropped")
            Note (why);

        e.setTagName ("dropped");
    }

    //==============================================================================
    void ClampAllNumbers()
    {
        ForEachElement (root, [this] (XmlElement& e)
        {
            for (int i = 0; i < e.getNumAttributes(); ++i)
            {
                const auto name = e.getAttributeName (i);

                // These values are names and links, not quantities; a digit changed in an id would
                // break the references to it.
                if (name == "id" || name == "class" || name.endsWith ("href") || name == "font-family")
                    continue;

                // Each opening bracket counts as one part, so "translate(1) scale(2)" has two. The
                // attribute is removed as well as the element renamed, and i steps back because
                // the next attribute moves into the freed place.
                if ((name == "transform" || name == "gradientTransform")
                    && e.getAttributeValue (i).indexOfChar ('(') >= 0
                    && e.getAttributeValue (i).retainCharacters ("(").length() > maxTransformParts)
                {
                    Drop (e, "a transform of more than " + String (maxTransformParts) + " parts");
                    e.removeAttribute (name);
                    --i;
                    continue;
                }

                if (name == "d")
                {
                    bool cutCommand = false;
                    const auto path = WithoutDanglingPathTail (e.getAttributeValue (i), cutCommand);

                    if (path != e.getAttributeValue (i))
                        e.setAttribute (name, path);

                    if (cutCommand)
                        Note ("path data that ends in a command without numbers");
                }

                bool changed = false;
                const auto value = ClampNumbers (e.getAttributeValue (i), name == "d" || name == "points", changed);

                if (changed)
                {
                    e.setAttribute (name, value);
                    Note ("numbers held to " + String (maxSvgNumber) + " at most, tiny ones to 0");
                }
            }

            // Style sheet text can sit in nested elements too, and getAllSubText gathers it from
            // there later, so the search goes through the whole subtree.
            if (LocalNameIs (e, "style"))
                ForEachElement (e, [this] (XmlElement& inner)
                {
                    for (auto* child : inner.getChildIterator())
                    {
                        if (! child->isTextElement())
                            continue;

                        bool changed = false;
                        const auto text = ClampNumbers (child->getText(), false, changed);

                        if (changed)
                        {
                            child->setText (text);
                            Note ("numbers held to " + String (maxSvgNumber) + " at most, tiny ones to 0");
                        }
                    }
                });
        });
    }

    /** JUCE looks up every class in every style sheet for each attribute of each element. */
    void LimitStyleSheets()
    {
        // A sheet of 100000 bytes in a document of 600 elements gives 6.0e7, above the limit of
        // 5.0e7. Every style element is then dropped, not only the largest.
        double bytes = 0;
        ForEachElement (root, [&bytes] (XmlElement& e) { if (LocalNameIs (e, "style")) bytes += e.getAllSubText().getNumBytesAsUTF8(); });

        if (bytes * CountElements (root) > maxStyleWork)
            ForEachElement (root, [this] (XmlElement& e) { if (LocalNameIs (e, "style")) Drop (e, "style sheets too large for the document"); });
    }

    //==============================================================================
    /** An embedded PNG or JPEG as JUCE would read it, decoded by our decoder and written again
        as a PNG of our own; anything else dropped. */
    void MendImage (XmlElement& e)
    {
        const auto link = e.getStringAttribute ("xlink:href");

        if (! link.startsWith ("data:"))
            return Drop (e, "an image that links a file");

        const auto comma = link.indexOf (",");
        // For "data:image/png;base64,AAAA" the format is "image/png;base64" and the mime part
        // "image/png". Index 5 stands just after "data:".
        const auto format = link.substring (5, comma).trim();
        const auto semi = format.indexOf (";");
        const auto mime = format.substring (0, semi).trim();

        if (comma < 0 || ! format.substring (semi + 1).trim().equalsIgnoreCase ("base64")
            || ! (mime.equalsIgnoreCase ("image/png") || mime.equalsIgnoreCase ("image/jpeg")))
            return Drop (e, "an image that is no base64 PNG or JPEG");

        juce::MemoryOutputStream bytes;

        if (! juce::Base64::convertFromBase64 (bytes, link.substring (comma + 1).removeCharacters ("\t\n\r ")))
            return Drop (e, "an image whose base64 is damaged");

        const auto decoded = ImageDecoder::Decode (bytes.getData(), bytes.getDataSize());

        if (! decoded.image.isValid())
            return Drop (e, "an image that cannot be decoded: " + decoded.error);

        juce::MemoryOutputStream png;

        if (! juce::PNGImageFormat().writeImageToStream (decoded.image, png))
            return Drop (e, "an image that cannot be written again");

        e.setAttribute ("xlink:href", "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize()));
        // VisitImage takes an entry here as proof that the image was decoded, and uses the size
        // for its pixel budget.
        imageSizes[&e] = { decoded.image.getWidth(), decoded.image.getHeight() };
    }

    //==============================================================================
    /** What JUCE's applyOperationToChildWithID finds: the first element below the root in
        document order with that id, <defs> excepted. */
    void IndexIds()
    {
        IndexParents (root);

        for (auto* child : root.getChildIterator())
            if (! child->isTextElement())
                ForEachElement (*child, [this] (XmlElement& e)
                {
                    // JUCE goes on to a later element of the same id when the first is not
                    // of the kind it wants, so a <use> could reach itself past every check.
                    if (e.hasAttribute ("id") && ! e.hasTagName ("defs")
                        && ! ids.emplace (e.getStringAttribute ("id"), &e).second)
                    {
                        e.removeAttribute ("id");
                        Note ("elements sharing an id: only the first keeps it");
                    }
                });
    }

    void IndexParents (const XmlElement& e)
    {
        for (auto* child : e.getChildIterator())
        {
            if (child->isTextElement())
                continue;

            parents[child] = &e;
            IndexParents (*child);
        }
    }

    const XmlElement* ParentOf (const XmlElement& e) const
    {
        const auto found = parents.find (&e);
        return found != parents.end() ? found->second : nullptr;
    }

    // For "#a" this looks up "a"; any other link, an empty one included, gives null. A dropped
    // element can still be returned, so callers must test the tag.
    XmlElement* Linked (const XmlElement& e) const
    {
        const auto link = e.getStringAttribute ("xlink:href");

        if (! link.startsWithChar ('#'))
            return nullptr;

        const auto found = ids.find (link.substring (1));
        return found != ids.end() ? found->second : nullptr;
    }

    /** A <use> leads on through the <use> it refers to; a loop or a long chain loses its link.
        Cutting only removes links, so chains checked earlier stay short. */
    void CutUseChains()
    {
        ForEachElement (root, [this] (XmlElement& e)
        {
            if (! LocalNameIs (e, "use"))
                return;

            // The set starts with the element itself, so a loop back to it is seen. If a and b
            // refer to each other and a comes first, a loses its link; b then leads to a, which
            // leads nowhere, and keeps its own.
            std::set<const XmlElement*> visited { &e };
            const XmlElement* current = &e;

            for (int steps = 0;; ++steps)
            {
                const auto* next = Linked (*current);

                if (next == nullptr || ! LocalNameIs (*next, "use"))
                    return;

                if (! visited.insert (next).second || steps >= maxSvgUseChain)
                    break;

                current = next;
            }

            e.removeAttribute ("xlink:href");
            Note ("a <use> whose links loop or chain more than " + String (maxSvgUseChain) + " deep");
        });
    }

    /** Clip paths are parsed again for every element they clip; inside them a clip path would
        nest (or loop), a dash pattern or an image only costs. */
    void CalmClipPaths()
    {
        ForEachElement (root, [this] (XmlElement& clip)
        {
            if (! LocalNameIs (clip, "clipPath"))
                return;

            hasClipPath = true;

            for (auto* child : clip.getChildIterator())
                if (! child->isTextElement())
                    ForEachElement (*child, [this] (XmlElement& e)
                    {
                        // The nearest attribute outranks inherited values, so "none" here shuts
                        // off what an ancestor or a style sheet would bring in.
                        e.setAttribute ("clip-path", "none");
                        e.setAttribute ("stroke-dasharray", "none");

                        if (LocalNameIs (e, "image"))
                            Drop (e, "an image inside a clip path");
                    });
        });
    }

    //==============================================================================
    /** Largest view box, stroke width and font size anywhere, and the finest dash pattern: these
        reach JUCE through inherited styles and style sheets, so the walk takes the worst. */
    void GatherDocumentBounds()
    {
        // Runs to the end before any stroke width is read, because AddStrokeWidth measures against
        // viewBoxMax.
        ForEachElement (root, [this] (XmlElement& e)
        {
            if (! LocalNameIs (e, "svg"))
                return;

            for (const char* name : { "width", "height" })
                if (e.hasAttribute (name))
                    viewBoxMax = juce::jmax (viewBoxMax, std::abs (CoordLength (e.getStringAttribute (name), 0.0)));

            auto text = e.getStringAttribute ("viewBox");
            auto p = text.getCharPointer();
            String number;

            for (int i = 0; i < 4 && NextNumber (p, number, true); ++i)
                viewBoxMax = juce::jmax (viewBoxMax, std::abs (CoordLength (number, 0.0)));
        });

        std::vector<String> styleTexts;

        ForEachElement (root, [&] (XmlElement& e)
        {
            if (e.hasAttribute ("style"))
                styleTexts.push_back (e.getStringAttribute ("style"));

            if (LocalNameIs (e, "style"))
                styleTexts.push_back (e.getAllSubText());

            if (e.hasAttribute ("stroke-width"))
                AddStrokeWidth (e.getStringAttribute ("stroke-width"));

            if (e.hasAttribute ("font-size"))
                AddFontSize (e.getStringAttribute ("font-size"));

            if (e.hasAttribute ("stroke-dasharray"))
                AddDashes (e.getStringAttribute ("stroke-dasharray"));

            if (e.hasAttribute ("clip-path"))
                clipReferences = true;
        });

        for (const auto& text : styleTexts)
        {
            ForEachStyleValue (text, "stroke-width", [this] (const String& v) { AddStrokeWidth (v); });
            ForEachStyleValue (text, "font-size", [this] (const String& v) { AddFontSize (v); });
            ForEachStyleValue (text, "stroke-dasharray", [this] (const String& v) { AddDashes (v); });
            // clipReferences says that a clip path may be used at all, clipInStyleSheet that an
            // element's class may bring one in. A style attribute that names clip-path sets both,
            // which can only add to the elements treated as clipped.
            clipReferences = clipReferences || text.contains ("clip-path");
            clipInStyleSheet = clipInStyleSheet || text.contains ("clip-path");
        }

        // The canvas the drawing is placed by, as JUCE's parseSVGElement sets its content area.
        const auto width = CoordLength (root.getStringAttribute ("width", "512"), 0.0);
        const auto height = CoordLength (root.getStringAttribute ("height", "512"), 0.0);
        auto canvas = juce::jmin (width > 0 ? width : 100.0, height > 0 ? height : 100.0);
        auto text = root.getStringAttribute ("viewBox");
        auto p = text.getCharPointer();
        juce::Point<double> origin, size;

        if (NextPoint (p, origin, 0.0, 0.0) && NextPoint (p, size, 0.0, 0.0) && size.x > 0 && size.y > 0)
            canvas = juce::jmin (size.x, size.y);

        // The limit scales with the shorter side of the canvas: a valid view box of 200 by 50
        // gives 50 times maxSvgExtent, but no more than rawExtentLimit. A side under 1 counts as
        // 1, so a tiny canvas does not shrink the limit to nothing.
        extentLimit = juce::jmin (rawExtentLimit, maxSvgExtent * juce::jmax (canvas, 1.0));
    }

    void AddStrokeWidth (const String& v) { strokeMax = juce::jmax (strokeMax, std::abs (CoordLength (v, viewBoxMax))); }
    void AddFontSize (const String& v) { fontMax = juce::jmax (fontMax, std::abs (CoordLength (v, 1.0))); }

    /** JUCE's parseDashArray; a percentage counts as fine as it may get. */
    void AddDashes (const String& list)
    {
        if (list.equalsIgnoreCase ("null") || list.equalsIgnoreCase ("none"))
            return;

        double period = 0;
        int count = 0;
        bool positive = false;
        String number;

        for (auto t = list.getCharPointer(); NextNumber (t, number, true);)
        {
            const auto value = number.endsWithChar ('%') ? SafeFloat (number) * 1.0e-4 : CoordLength (number, 0.0);
            positive = positive || value > 0;
            // Each entry counts at least 0.001, so the period is above zero and VisitShape can
            // divide by it. "4,2" gives a period of 6 and a count of 2.
            period += juce::jmax (value, 0.001);
            ++count;

            t.incrementToEndOfWhitespace();

            if (*t == ',')
                ++t;
        }

        if (count == 0 || (count == 1 && ! positive))
            return;

        // The smallest period and the largest count may come from different patterns, so together
        // they are at least as bad as any one of them.
        dashPeriodMin = juce::jmin (dashPeriodMin, period);
        dashCountMax = juce::jmax (dashCountMax, (double) count);
    }

    //==============================================================================
    Matrix TransformOf (const XmlElement& e) const
    {
        return Matrix::From (ParseTransform (e.getStringAttribute ("transform")));
    }

    State WithTransform (const XmlElement& e, const State& s) const
    {
        // Starts from a copy, so the caller's state stays as it was for the element's siblings.
        // The element's own transform comes first, then the inherited one.
        auto n = s;
        n.m = TransformOf (e).FollowedBy (s.m);
        return n;
    }

    /** True when the extent may be drawn; the widest one seen is kept for clip paths. */
    bool Fits (double extent)
    {
        // The comparison is negated so that NaN is refused too, as every ordered comparison with
        // NaN is false.
        if (! (extent <= extentLimit))
            return false;

        seen = juce::jmax (seen, extent);
        return true;
    }

    /** parseSVGElement */
    void VisitSvg (XmlElement& e, const State& s)
    {
        auto n = e.hasAttribute ("transform") ? WithTransform (e, s) : s;
        // A missing width or height falls back to the inherited one, and percentages refer to the
        // outer view box, not to the one this element may set below.
        n.width = CoordLength (e.getStringAttribute ("width", String ((float) n.width)), s.viewBoxW);
        n.height = CoordLength (e.getStringAttribute ("height", String ((float) n.height)), s.viewBoxH);

        if (n.width <= 0) n.width = 100;
        if (n.height <= 0) n.height = 100;

        if (e.hasAttribute ("viewBox"))
        {
            auto text = e.getStringAttribute ("viewBox");
            auto p = text.getCharPointer();
            juce::Point<double> xy, wh;

            // All four numbers must be there and both sizes positive; otherwise the inherited view
            // box stays in force.
            if (NextPoint (p, xy, s.viewBoxW, s.viewBoxH) && NextPoint (p, wh, s.viewBoxW, s.viewBoxH) && wh.x > 0 && wh.y > 0)
            {
                n.viewBoxW = wh.x;
                n.viewBoxH = wh.y;

                // The fit is applied before the transforms gathered so far. A centred placement of
                // a 100 by 100 view box in a 200 by 200 area doubles every size.
                if (const auto flags = PlacementFlags (e.getStringAttribute ("preserveAspectRatio").trim()); flags != 0)
                    n.m = Matrix::From (juce::RectanglePlacement (flags).getTransformToFit (
                              juce::Rectangle<double> (xy.x, xy.y, wh.x, wh.y).toFloat(),
                              juce::Rectangle<double> (n.width, n.height).toFloat())).FollowedBy (n.m);
            }
        }
        else
        {
            // Without a viewBox the outer one stays the base for percentages; only where there is
            // none does the element's own size take its place.
            if (s.viewBoxW == 0) n.viewBoxW = n.width;
            if (s.viewBoxH == 0) n.viewBoxH = n.height;
        }

        VisitChildren (e, n, true);
    }

    /** parseSubElements: each child, and the clip path JUCE parses for it in this state. */
    void VisitChildren (XmlElement& parent, const State& s, bool clips)
    {
        for (auto* e : parent.getChildIterator())
        {
            if (e->isTextElement())
                continue;

            VisitElement (*e, s);

            if (clips && hasClipPath && clipReferences && MayBeClipped (*e))
            {
                // Each element is charged for the costliest clip path, because which one it names
                // is not looked up. With a clipSize of 500, 200 elements use up the limit of
                // 100000 exactly, and any further one loses its clip path. The extent test uses
                // the parent's transform, without the child's own.
                clipWork += clipSize;

                if (! (s.m.Extent (clipExtent) <= extentLimit))
                {
                    e->setAttribute ("clip-path", "none");
                    Note ("a clip path drawn far outside its canvas");
                }
                else if (clipWork > maxClipWork)
                {
                    e->setAttribute ("clip-path", "none");
                    Note ("clip paths parsed again past a cost of " + String (maxClipWork));
                }
            }
        }
    }

    /** Whether a clip path may reach the element: its own or an inherited clip-path. */
    bool MayBeClipped (const XmlElement& e) const
    {
        // Style text and classes are not resolved: clip-path named in an element's style counts
        // whatever its value, and so does any class once some style text names it. The answer may
        // thus be yes without need.
        for (auto* x = &e; x != nullptr; x = ParentOf (*x))
        {
            // The nearest attribute decides, as in JUCE's getStyleAttribute.
            if (x->hasAttribute ("clip-path"))
                return ! x->getStringAttribute ("clip-path").trim().equalsIgnoreCase ("none");

            if (x->getStringAttribute ("style").contains ("clip-path") || (clipInStyleSheet && x->hasAttribute ("class")))
                return true;
        }

        return false;
    }

    /** parseSubElement */
    void VisitElement (XmlElement& e, const State& s)
    {
        // Tags not listed here, such as defs, clipPath and dropped, are passed over with their
        // children. What they hold is reached only through a use element or in the clip path pass.
        const auto tag = e.getTagNameWithoutNamespace();

        if (IsShapeTag (tag))
            return VisitShape (e, e, s);

        if (tag == "use")
        {
            // A shape takes its geometry from the target and its style and transform from the use
            // element. Otherwise both text and image are tried, and the one that does not match
            // the target's tag returns without effect. The use element is the owner, so a refusal
            // drops it and leaves the target for others.
            if (auto* target = PathTarget (e))
                return VisitShape (e, *target, s);

            VisitText (e, s, false, {}, e);
            VisitImage (e, s, false, {}, e);
            return;
        }

        if (tag == "g" || tag == "a")
            VisitGroup (e, s);
        else if (tag == "svg")
            VisitSvg (e, s);
        else if (tag == "text")
            VisitText (e, s, true, {}, e);
        else if (tag == "image")
            VisitImage (e, s, true, {}, e);
        else if (tag == "switch")
            if (auto* group = e.getChildByName ("g"))
                VisitGroup (*group, s);
    }

    static bool IsShapeTag (const String& tag)
    {
        return tag == "path" || tag == "rect" || tag == "circle" || tag == "ellipse" || tag == "line"
            || tag == "polyline" || tag == "polygon";
    }

    /** parseUsePath: the shape a <use> chain ends at, if any. */
    XmlElement* PathTarget (const XmlElement& use) const
    {
        auto* target = Linked (use);

        for (int steps = 0; target != nullptr && steps <= maxSvgUseChain + 1; ++steps)
        {
            const auto tag = target->getTagNameWithoutNamespace();

            if (IsShapeTag (tag))
                return target;

            if (tag != "use")
                return nullptr;

            target = Linked (*target);
        }

        return nullptr;
    }

    void VisitGroup (XmlElement& e, const State& s)
    {
        VisitChildren (e, e.hasAttribute ("transform") ? WithTransform (e, s) : s, true);
    }

    /** parseShape, with the geometry of the element itself or of the shape a <use> refers to. */
    void VisitShape (XmlElement& styled, const XmlElement& shape, const State& s)
    {
        const auto n = styled.hasAttribute ("transform") ? WithTransform (styled, s) : s;
        // Charged before parsing and again at each use: a path of 10000 characters shown 2000
        // times comes to 2.0e7, and one more use goes over. From then on every further shape is
        // dropped, even one without path data.
        pathWork += shape.getStringAttribute ("d").length() + shape.getStringAttribute ("points").length();

        if (pathWork > maxPathWork)
            return Drop (styled, "path data parsed more than " + String (maxPathWork) + " characters in all");

        const auto path = LocalPath (shape, s);
        const auto bounds = path.getBounds();

        if (! (std::isfinite (bounds.getX()) && std::isfinite (bounds.getY())
               && std::isfinite (bounds.getRight()) && std::isfinite (bounds.getBottom())))
            return Drop (styled, "a shape whose coordinates are no numbers");

        // The farthest edge from the origin in any direction: bounds with x from -30 to 20 and y
        // from 0 to 10 give 30.
        const auto local = juce::jmax (std::abs ((double) bounds.getX()), std::abs ((double) bounds.getY()),
                                       std::abs ((double) bounds.getRight()), std::abs ((double) bounds.getBottom()));

        // A mitred stroke reaches a few widths beyond the path.
        if (! Fits (n.m.Extent (local + 4.0 * strokeMax)))
            return Drop (styled, "a shape drawn far outside its canvas");

        if (dashCountMax <= 0)
            return;

        // An estimate made with the worst dash values in the document, whether or not this shape
        // is dashed. An outline of 600 at scale 1, with a period of 6 and a count of 2, gives
        // about 848.5 / 6 * 2 = 283 pieces.
        const auto length = std::sqrt (2.0) * n.m.Scale() * OutlineLength (path);
        const auto pieces = length / dashPeriodMin * dashCountMax;

        if (! (pieces <= maxSvgDashes))
        {
            styled.setAttribute ("stroke-dasharray", "none");
            Note ("a dash pattern that would cut a path into more than " + String (maxSvgDashes) + " pieces");
        }
    }

    /** The path JUCE's parsePathElement builds, in the element's own coordinates. */
    static juce::Path LocalPath (const XmlElement& e, const State& s)
    {
        const auto tag = e.getTagNameWithoutNamespace();
        const auto length = [&e] (const char* name, double size) { return (float) CoordLength (e.getStringAttribute (name), size); };
        juce::Path path;

        if (tag == "path")
        {
            path = juce::Drawable::parseSVGPath (e.getStringAttribute ("d"));
        }
        else if (tag == "rect")
        {
            const auto x = length ("x", s.viewBoxW), y = length ("y", s.viewBoxH);
            const auto w = length ("width", s.viewBoxW), h = length ("height", s.viewBoxH);
            auto rx = length ("rx", s.viewBoxW), ry = length ("ry", s.viewBoxH);

            // A missing radius takes the value of the other, so an rx of 5 alone gives 5 for both.
            if (! e.hasAttribute ("rx")) rx = ry;
            else if (! e.hasAttribute ("ry")) ry = rx;

            if (e.hasAttribute ("rx") || e.hasAttribute ("ry"))
                path.addRoundedRectangle (x, y, w, h, rx, ry);
            else
                path.addRectangle (x, y, w, h);
        }
        else if (tag == "circle")
        {
            const auto cx = length ("cx", s.viewBoxW), cy = length ("cy", s.viewBoxH), r = length ("r", s.viewBoxW);
            path.addEllipse (cx - r, cy - r, r * 2.0f, r * 2.0f);
        }
        else if (tag == "ellipse")
        {
            const auto cx = length ("cx", s.viewBoxW), cy = length ("cy", s.viewBoxH);
            const auto rx = length ("rx", s.viewBoxW), ry = length ("ry", s.viewBoxH);
            path.addEllipse (cx - rx, cy - ry, rx * 2.0f, ry * 2.0f);
        }
        else if (tag == "line")
        {
            path.startNewSubPath (length ("x1", s.viewBoxW), length ("y1", s.viewBoxH));
            path.lineTo (length ("x2", s.viewBoxW), length ("y2", s.viewBoxH));
        }
        else if (tag == "polyline" || tag == "polygon")
        {
            auto text = e.getStringAttribute ("points");
            auto p = text.getCharPointer();
            juce::Point<double> point;

            if (NextPoint (p, point, s.viewBoxW, s.viewBoxH))
            {
                path.startNewSubPath (point.toFloat());

                while (NextPoint (p, point, s.viewBoxW, s.viewBoxH))
                    path.lineTo (point.toFloat());

                // Closing a polyline as well leaves its bounds alone and can only lengthen the
                // outline, so the dash estimate errs upwards.
                path.closeSubPath();
            }
        }

        return path;
    }

    /** The length of the path's control polygon, which no curve through it exceeds. */
    static double OutlineLength (const juce::Path& path)
    {
        // A quadratic curve from 0,0 over 3,4 to 6,0 counts 5 + 5 = 10, more than the curve
        // itself. Moving to a new sub-path adds nothing, and closing adds the edge back to the
        // start.
        double total = 0;
        juce::Point<double> start, last;
        const auto to = [&] (float x, float y)
        {
            const juce::Point<double> p (x, y);
            total += last.getDistanceFrom (p);
            last = p;
        };

        for (juce::Path::Iterator i (path); i.next();)
        {
            switch (i.elementType)
            {
                case juce::Path::Iterator::startNewSubPath: start = last = { i.x1, i.y1 }; break;
                case juce::Path::Iterator::lineTo:          to (i.x1, i.y1); break;
                case juce::Path::Iterator::quadraticTo:     to (i.x1, i.y1); to (i.x2, i.y2); break;
                case juce::Path::Iterator::cubicTo:         to (i.x1, i.y1); to (i.x2, i.y2); to (i.x3, i.y3); break;
                case juce::Path::Iterator::closePath:       to ((float) start.x, (float) start.y); break;
                default: break;
            }
        }

        return total;
    }

    /** parseText and useText; 'owner' is what a refusal drops. */
    void VisitText (XmlElement& e, const State& s, bool ownTransform, const Matrix& extra, XmlElement& owner)
    {
        if (ownTransform && e.hasAttribute ("transform"))
            return VisitText (e, WithTransform (e, s), false, extra, owner);

        if (e.hasTagName ("use"))
        {
            // The recursion ends because CutUseChains has removed the loops. In a chain, the
            // offset of the last use element replaces those before it.
            if (auto* target = Linked (e))
                VisitText (*target, s, true, UseTranslation (e), owner);

            return;
        }

        if (! e.hasTagName ("text") && ! e.hasTagNameIgnoringNamespace ("tspan"))
            return;

        const auto x = std::abs (FirstInherited (e, "x", s.viewBoxW));
        const auto y = std::abs (FirstInherited (e, "y", s.viewBoxH));
        const auto m = s.m.FollowedBy (extra);

        for (auto* child : e.getChildIterator())
        {
            if (child->isTextElement())
            {
                // No glyph is wider than two ems in the fonts JUCE falls back to.
                const auto characters = (double) child->getText().trim().length();

                // Ten characters at the starting fontMax of 15 reach 15 * 22 = 330 beyond x + y.
                // The largest font size in the document is taken, since the one that applies here
                // is not resolved.
                if (! Fits (m.Extent (x + y + fontMax * (2.0 * characters + 2.0))))
                    return Drop (owner, "text drawn far outside its canvas");
            }
            else if (child->hasTagNameIgnoringNamespace ("tspan"))
            {
                VisitText (*child, s, true, {}, owner);
            }
        }
    }

    /** The first coordinate of an attribute inherited from the element or its ancestors. */
    double FirstInherited (const XmlElement& e, const char* name, double size) const
    {
        for (auto* x = &e; x != nullptr; x = ParentOf (*x))
        {
            // The nearest element with the attribute decides, even when its value holds no number,
            // which gives 0. From the list "10 20 30" only 10 is used. Ancestors are those in the
            // document, not the use element that led here.
            if (x->hasAttribute (name))
            {
                auto text = x->getStringAttribute (name);
                auto p = text.getCharPointer();
                String number;
                return NextNumber (p, number, true) ? CoordLength (number, size) : 0.0;
            }
        }

        return 0.0;
    }

    static Matrix UseTranslation (const XmlElement& use)
    {
        Matrix t;
        t.tx = SafeFloat (use.getStringAttribute ("x"));
        t.ty = SafeFloat (use.getStringAttribute ("y"));
        return t;
    }

    /** parseImage and useImage: size caps, the pixel budget and the extent. */
    void VisitImage (XmlElement& e, const State& s, bool ownTransform, const Matrix& extra, XmlElement& owner)
    {
        if (ownTransform && e.hasAttribute ("transform"))
            return VisitImage (e, WithTransform (e, s), false, extra, owner);

        if (e.hasTagName ("use"))
        {
            if (auto* target = Linked (e))
                VisitImage (*target, s, true, UseTranslation (e), owner);

            return;
        }

        if (! e.hasTagName ("image"))
            return;

        const auto found = imageSizes.find (&e);

        if (found == imageSizes.end())
            return Drop (owner, "an image that was not checked");

        // Images within a clip path are gone already; this catches one outside it that a use
        // element in the clip path refers to.
        if (clipMode)
            return Drop (owner, "an image inside a clip path");

        const auto source = found->second;
        const auto x = SafeFloat (e.getStringAttribute ("x"));
        const auto y = SafeFloat (e.getStringAttribute ("y"));
        const auto w = SafeFloat (e.getStringAttribute ("width", String (source.x)));
        const auto h = SafeFloat (e.getStringAttribute ("height", String (source.y)));

        // JUCE rescales the decoded image to (int) width x (int) height.
        if (! (w >= 1.0 && h >= 1.0 && ImageDecoder::IsWithinCap ((juce::int64) w, (juce::int64) h)))
            return Drop (owner, "an image of " + String (w) + " x " + String (h) + " pixels");

        // Counts the decoded image and its rescaled copy: a 100 by 100 source shown at 200 by 50
        // costs 10000 + 10000 = 20000. An image shown twice is charged twice.
        const auto pixels = (juce::int64) source.x * source.y + (juce::int64) w * (juce::int64) h;

        if (pixelsUsed + pixels > ImageDecoder::maxImagePixels)
            return Drop (owner, "images beyond " + String (ImageDecoder::maxImagePixels) + " pixels in one document");

        // The sum of offsets and sizes is at least as large as any coordinate of the image's
        // corners.
        if (! Fits (s.m.FollowedBy (extra).Extent (std::abs (x) + std::abs (y) + w + h)))
            return Drop (owner, "an image drawn far outside its canvas");

        // Charged only after every test has passed, so a dropped image leaves the budget to those
        // that follow.
        pixelsUsed += pixels;
    }

    //==============================================================================
    XmlElement& root;
    std::map<String, XmlElement*> ids;
    std::map<const XmlElement*, const XmlElement*> parents;
    std::map<const XmlElement*, juce::Point<int>> imageSizes;
    juce::StringArray notes;

    double viewBoxMax = 512, strokeMax = 1, fontMax = 15;
    // Infinity lets the first pattern found replace it, and a dashCountMax of 0 means that there
    // was none.
    double dashPeriodMin = std::numeric_limits<double>::infinity(), dashCountMax = 0;
    double extentLimit = rawExtentLimit;
    bool hasClipPath = false, clipReferences = false, clipInStyleSheet = false, clipMode = false;
    double clipExtent = 0, clipSize = 0, clipWork = 0, pathWork = 0, seen = 0;
    juce::int64 pixelsUsed = 0;
};
}

// Changes the caller's tree. An empty result means it may go to JUCE; otherwise the text says why
// not, and the tree is as it was, because the element count is tested before any change.
juce::String Mend (juce::XmlElement& svg)
{
    return Mender (svg).Run();
}

std::unique_ptr<juce::Drawable> DrawableFromXml (juce::XmlElement& svg)
{
    // Mend walks the root as an svg element whatever its tag, so the tag is checked first.
    if (! svg.hasTagNameIgnoringNamespace ("svg"))
        return nullptr;

    if (const auto why = Mend (svg); why.isNotEmpty())
    {
        juce::Logger::writeToLog ("SVG drawing refused: " + why);
        return nullptr;
    }

    return juce::Drawable::createFromSVG (svg);
}

// Gives null when the text does not parse, when its root is no svg element or when Mend refuses
// it.
std::unique_ptr<juce::Drawable> DrawableFromText (const juce::String& text)
{
    if (auto svg = ParseCheckedXml (text))
        return DrawableFromXml (*svg);

    return nullptr;
}
}
