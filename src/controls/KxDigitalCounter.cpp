/*
 * Turns an integer or per-digit segment masks into a row of skin-image cells. SetValue and
 * SetSegments store their input under one spin lock, switch between number and segment mode and
 * request a repaint. On paint, GetPictures reports which images the skin gave, PlanCells turns a
 * snapshot of the state into cells holding section names, and ImagesFor maps each name back to the
 * image set to draw. Naming layers rather than drawing at once keeps the layout separate from the
 * graphics context. The value and the masks are stored apart, so a change of mode keeps both,
 * while SetDigits resets both.
 */
#include "KxDigitalCounter.h"

#include <cmath>

#include "gui/ControlSkin.h"

// The array position is the mask bit, so a mask of 36 (bits 2 and 5) lights bar-top-right and
// bar-bottom-right. GetPictures relies on index 3 being bar-middle, which doubles as the minus
// sign, so the order must not change.
const std::array<const char*, KxDigitalCounter::numSegments> KxDigitalCounter::segmentSections {
    "bar-top", "bar-top-left", "bar-top-right", "bar-middle", "bar-bottom-left", "bar-bottom-right", "bar-bottom"
};

namespace
{
// Integer arithmetic keeps the result exact. Exponents here go up to maxDigits, and 10^9 still
// fits a 32-bit int; 10^10 would not.
int PowerOfTen (int exponent)
{
    int p = 1;

    for (int i = 0; i < exponent; ++i)
        p *= 10;

    return p;
}

bool HasPicture (const SkinImageSet& images)
{
    return images.GetHighQualitySlots()[SkinImageSet::normal].loaded || images.GetLowQualitySlots()[SkinImageSet::normal].loaded;
}

// Prefers the high-quality size, in step with HasPicture, which accepts either quality.
int PictureHeight (const SkinImageSet& images)
{
    return images.GetHighQualitySlots()[SkinImageSet::normal].loaded ? images.GetHighQualitySize().getHeight()
                                                                      : images.GetLowQualitySize().getHeight();
}
}

KxDigitalCounter::KxDigitalCounter (KxCore* owner) : KxDisplayControl (owner, this)
{
    for (auto* images : { &backImages, &unlitImages, &unlitLeadImages })
        images->SetOwner (this);

    for (auto* list : { &digitImages, &leadDigitImages })
        for (auto& images : *list)
            images = std::make_unique<SkinImageSet> (this, juce::String());

    // Every slot gets a set here and is never reset, so the other methods dereference these
    // pointers without a null check.
    for (auto& images : segmentImages)
        images = std::make_unique<SkinImageSet> (this, juce::String());
}

// Done in this destructor because the lock and the masks are destroyed before any base class
// destructor runs.
KxDigitalCounter::~KxDigitalCounter()
{
    // Engine threads may hold the counter until it has left the table.
    RetireFromEngineThreads();
}

//==============================================================================
void KxDigitalCounter::SetDigits (int count)
{
    if (count < 1 || count > maxDigits)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        digitCount = count;
        maximum = PowerOfTen (count) - 1;
        // A minus sign takes up one cell, so the negative side has one digit fewer: 3 cells give
        // -99 to 999, and a single cell gives 0 to 9.
        minimum = count > 1 ? 1 - PowerOfTen (count - 1) : 0;
        value = 0;
        masks.fill (0);
    }

    repaint();
}

// With two cells, 150.6 is stored as 99, -3.7 as -3 and -12 as -9.
void KxDigitalCounter::SetValue (double newValue, bool updateWidget, bool, bool)
{
    if (! updateWidget)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        numberMode = true;
        // Limited as a double, so that nothing outside the int range is converted.
        value = std::isnan (newValue) ? minimum : (int) std::trunc (juce::jlimit ((double) minimum, (double) maximum, newValue));
    }

    // Requested after the lock is released: the spin lock is not re-entrant, and paint takes it as
    // well.
    Repaint ({}, false);
}

double KxDigitalCounter::GetValue() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return value;
}

void KxDigitalCounter::SetSegments (int index, int mask)
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        numberMode = false;

        if (index < 0)
            return;

        // An index past the left end lands on the leftmost cell, whereas ClearSegments ignores
        // such an index.
        masks[(size_t) juce::jmin (index, digitCount - 1)] = mask;
    }

    Repaint ({}, false);
}

void KxDigitalCounter::ClearSegments (int index)
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        numberMode = false;

        if (index < 0)
            masks.fill (0);
        else if (index < digitCount)
            masks[(size_t) index] = 0;
    }

    Repaint ({}, false);
}

void KxDigitalCounter::SetJustification (juce::Justification newJustification)
{
    justification = newJustification;
    repaint();
}

int KxDigitalCounter::GetDigits() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return digitCount;
}

int KxDigitalCounter::GetMinimum() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return minimum;
}

int KxDigitalCounter::GetMaximum() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return maximum;
}

bool KxDigitalCounter::IsNumberMode() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return numberMode;
}

int KxDigitalCounter::GetMask (int index) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return index >= 0 && index < digitCount ? masks[(size_t) index] : 0;
}

//==============================================================================
KxDigitalCounter::Pictures KxDigitalCounter::GetPictures() const
{
    Pictures pictures;
    pictures.back = HasPicture (backImages);
    pictures.unlit = HasPicture (unlitImages);
    pictures.unlitLead = HasPicture (unlitLeadImages);
    // Index 3 is bar-middle, the layer PlanCells uses for the minus sign.
    pictures.minus = HasPicture (*segmentImages[3]);

    for (size_t d = 0; d < 10; ++d)
        pictures.lead[d] = HasPicture (*leadDigitImages[d]);

    pictures.backHeight = PictureHeight (backImages);
    pictures.unlitHeight = PictureHeight (unlitImages);
    return pictures;
}

std::vector<KxDigitalCounter::Cell> KxDigitalCounter::PlanCells (const Pictures& pictures, int width, int height) const
{
    if (! pictures.unlit)
        return {};

    int n, shown;
    bool numbers;
    std::array<int, maxDigits> digitMasks;

    {
        // Copies everything in one go, so the plan never mixes two states and the strings are
        // built without holding the lock. The members are read directly because getters such as
        // GetDigits would try to take the same lock again and spin forever.
        const juce::SpinLock::ScopedLockType sl (lock);
        n = digitCount;
        shown = value;
        numbers = numberMode;
        digitMasks = masks;
    }

    // Keeps the cells in proportion to the background: with a back picture 40 high and unlit cells
    // 30 high, a control 80 high gets cells 60 high.
    const double scale = pictures.back && pictures.backHeight > 0 ? (double) pictures.unlitHeight / pictures.backHeight : 1.0;
    const int f = (int) ((double) height * scale);
    // Leaves 2 pixels free at each side. The division rounds down, so a width of 100 with 5 cells
    // gives 19 each, and the spare pixel falls where the justification puts it.
    const int d = (width - 4) / n;
    const int flags = justification.getFlags();

    int x = (flags & juce::Justification::left) != 0    ? 2
          : (flags & juce::Justification::right) != 0   ? width - n * d - 2
                                                        : width / 2 - (n * d) / 2;
    const int y = (flags & juce::Justification::top) != 0      ? 1
                : (flags & juce::Justification::bottom) != 0   ? height - f - 1
                                                               : height / 2 - f / 2;

    const juce::String unlitLeft = pictures.unlitLead ? "numoffLead" : "numoff";
    std::vector<Cell> cells;

    const int magnitude = std::abs (shown);
    // The minus goes just left of the highest digit: -5 gives position 1 and -42 gives 2, counted
    // from the right. The range set by SetDigits guarantees that this cell exists.
    const int minusPosition = shown < 0 ? (int) (std::log10 ((double) magnitude) + 1.0) : -1;
    bool begun = false;

    // Runs from the highest power of ten down, so x advances left to right while i counts from the
    // right.
    for (int i = n - 1; i >= 0; --i, x += d)
    {
        Cell cell { { x, y, d, f }, {} };
        const bool leftmost = i == n - 1;

        if (numbers)
        {
            const int digit = (magnitude / PowerOfTen (i)) % 10;
            // Stays true after the first nonzero digit, so with 4 cells 105 shows one unlit cell,
            // then 1, 0, 5.
            begun = begun || digit != 0;

            if (i == minusPosition && pictures.minus)
                cell.layers = { "numoff", "bar-middle" };
            else if (digit == 0 && ! begun && i != 0)
                cell.layers.add (leftmost ? unlitLeft : "numoff");
            else
                cell.layers.add ((leftmost && pictures.lead[(size_t) digit] ? "numLead" : "num") + juce::String (digit));
        }
        else
        {
            cell.layers.add (leftmost ? unlitLeft : "numoff");

            for (int bit = 0; bit < numSegments; ++bit)
                if ((digitMasks[(size_t) i] & (1 << bit)) != 0)
                    cell.layers.add (segmentSections[(size_t) bit]);
        }

        cells.push_back (std::move (cell));
    }

    return cells;
}

SkinImageSet* KxDigitalCounter::ImagesFor (const juce::String& section)
{
    if (section == "numoff")
        return &unlitImages;

    if (section == "numoffLead")
        return &unlitLeadImages;

    // Tested before the plain "num" prefix, which would match these names too and return the
    // ordinary digit.
    if (section.startsWith ("numLead"))
        return leadDigitImages[(size_t) juce::jlimit (0, 9, section.getTrailingIntValue())].get();

    if (section.startsWith ("num"))
        return digitImages[(size_t) juce::jlimit (0, 9, section.getTrailingIntValue())].get();

    for (size_t bit = 0; bit < segmentSections.size(); ++bit)
        if (section == segmentSections[bit])
            return segmentImages[bit].get();

    return nullptr;
}

void KxDigitalCounter::paint (juce::Graphics& g)
{
    const auto pictures = GetPictures();

    if (pictures.back)
        backImages.Draw (g, SkinImageSet::normal, false, 0.0f, nullptr, nullptr, 1.0f, 1.0f);

    for (const auto& cell : PlanCells (pictures, getWidth(), getHeight()))
        for (const auto& layer : cell.layers)
            if (auto* images = ImagesFor (layer))
                images->Draw (g, SkinImageSet::normal, false, 0.0f, &cell.area, nullptr, 1.0f, 1.0f);
}

//==============================================================================
void KxDigitalCounter::ClearImages()
{
    for (auto* images : { &backImages, &unlitImages, &unlitLeadImages })
        images->ClearAll();

    for (auto* list : { &digitImages, &leadDigitImages })
        for (auto& images : *list)
            images->ClearAll();

    for (auto& images : segmentImages)
        images->ClearAll();
}

void KxDigitalCounter::LoadSkinImages (ControlSkin& loadedSkin)
{
    backImages.LoadFromSkin (loadedSkin, "back");
    unlitImages.LoadFromSkin (loadedSkin, "numoff");
    unlitLeadImages.LoadFromSkin (loadedSkin, "numoffLead");

    for (size_t d = 0; d < 10; ++d)
    {
        digitImages[d]->LoadFromSkin (loadedSkin, "num" + juce::String ((int) d));
        leadDigitImages[d]->LoadFromSkin (loadedSkin, "numLead" + juce::String ((int) d));
    }

    for (size_t bit = 0; bit < segmentImages.size(); ++bit)
    {
        // Cleared first because the load is skipped when the skin lacks the section; otherwise a
        // bar from the previous skin would remain and still count as a minus picture.
        segmentImages[bit]->ClearAll();

        if (loadedSkin.FindSection (segmentSections[bit]) >= 0)
            segmentImages[bit]->LoadFromSkin (loadedSkin, segmentSections[bit]);
    }
}

void KxDigitalCounter::OnSkinUnloaded()
{
    ClearImages();
}

void KxDigitalCounter::visibilityChanged()
{
    FollowVisibility (isVisible());
}
