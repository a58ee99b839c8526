/*
 * Puts a looping film strip, a box, a lamp and an arrow on page one and keeps their host ids for
 * Remove and Read. Each control is made independently: a zero id skips that one's setup and the
 * others are still built. Build overwrites the ids, so Remove has to come before another Build.
 */
#include "DemoImages.h"
#include "DemoNames.h"

#include <cstring>

void DemoImages::Build (int pageOne)
{
    using namespace DemoImagesProbe;

    // Serves the three controls placed by corner and size; the arrow is placed by its end points
    // instead.
    const auto place = [this, pageOne] (int id, int x, int y, int width, int height)
    {
        host.AddChildControl (pageOne, id);
        host.SetControlPosition (id, x, y);
        host.SetControlSize (id, width, height);
    };

    NameRecord (animationRecord, "spinner");
    ids.animation = host.CreateImage (&animationRecord, true);

    if (ids.animation != 0)
    {
        place (ids.animation, animationX, animationY, animationSize, animationSize);
        host.SetImage (ids.animation, DemoImagesArtwork::spinnerStrip);
        // The cells are 72 pixels square, the same as the control, so they need no scaling. Twelve
        // cells at 83 ms each take 996 ms, about one loop a second.
        host.SetImageFilmStrip (ids.animation, true, DemoImagesArtwork::spinnerCell, DemoImagesArtwork::spinnerCell);
        host.PlayImageAnimation (ids.animation, 0, true, animationIntervalMs, 0);
    }

    NameRecord (boxRecord, "box");
    ids.box = host.CreateRectangle (&boxRecord);

    if (ids.box != 0)
    {
        place (ids.box, boxX, boxY, boxWidth, boxHeight);
        host.SetRectangleFillColour (ids.box, 0x1b, 0x1f, 0x26, 0xff);
        host.SetRectangleOutlineColour (ids.box, 0xf2, 0xb8, 0x4b, 0xff);
        host.SetRectangleOutlineThickness (ids.box, 4);
        host.SetRectangleCornerSize (ids.box, 8);
    }

    NameRecord (lampRecord, "lamp");
    ids.lamp = host.CreateEllipse (&lampRecord);

    if (ids.lamp != 0)
    {
        // The lamp's centre is at y 502 + 12 = 514, which is also arrowY and the middle of the box
        // (478 + 36).
        place (ids.lamp, lampX, lampY, lampSize, lampSize);
        host.SetEllipseFillColour (ids.lamp, 0x4f, 0xc3, 0xb5, 0xff);
        host.SetEllipseOutlineColour (ids.lamp, 0x0e, 0x10, 0x14, 0xff);
        host.SetEllipseOutlineThickness (ids.lamp, 2);
    }

    NameRecord (arrowRecord, "arrow");
    ids.arrow = host.CreateLine (&arrowRecord);

    if (ids.arrow != 0)
    {
        // In page one first: the end points are in its coordinates.
        host.AddChildControl (pageOne, ids.arrow);
        host.SetLineColour (ids.arrow, 0xf2, 0xb8, 0x4b, 0xff);
        host.SetLineThickness (ids.arrow, arrowThickness);
        host.SetLineArrow (ids.arrow, true);
        host.SetLineArrowheadWidth (ids.arrow, arrowheadWidth);
        host.SetLineArrowheadLength (ids.arrow, arrowheadLength);
        host.SetLinePoints (ids.arrow, arrowX1, arrowY, arrowX2, arrowY);
    }
}

void DemoImages::Remove()
{
    // Goes through pointers so that each stored id is cleared too, which makes a second Remove do
    // nothing.
    for (auto* id : { &ids.arrow, &ids.lamp, &ids.box, &ids.animation })
    {
        if (*id != 0)
            host.DeleteControl (*id);

        *id = 0;
    }
}

int DemoImages::Read (const void* p) const
{
    if (p == nullptr)
        return 0;

    // Writes through a pointer the signature calls const, so the caller must pass a writable Ids
    // record.
    std::memcpy (const_cast<void*> (p), &ids, sizeof (ids));
    return 1;
}
