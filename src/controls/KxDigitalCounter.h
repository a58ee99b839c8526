#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>
#include <vector>

#include "KxDisplayControl.h"
#include "gui/SkinImageSet.h"

/** A seven-segment display of 1 to 9 digit cells drawn from skin images. In number mode it shows
    the engine's integer with unlit leading cells, a minus sign and optional images for the
    leftmost cell; in segment mode the engine lights any segments of each cell.

    Threads: the segment operations may be called from any thread (the masks and the mode are kept
    under a small lock that painting takes too, and the repaint is queued); everything else belongs
    to the message thread, values from other threads arriving through the update queue. */
class KxDigitalCounter : public juce::Component,
                         public KxDisplayControl,
                         public juce::SettableTooltipClient
{
public:
    static constexpr int maxDigits = 9;
    static constexpr int numSegments = 7;
    /** Skin sections of the segments, in the order of the mask bits. */
    static const std::array<const char*, numSegments> segmentSections;

    explicit KxDigitalCounter (KxCore* core);
    ~KxDigitalCounter() override;

    /** 1..9 cells; the range follows, the value returns to 0 and every mask to blank. A count
        outside 1..9 is refused: the previous one stays. */
    void SetDigits (int count);
    /** Segment mode; the mask of that digit (0 the rightmost; beyond the left end the leftmost).
        A negative index changes nothing else. Any thread. */
    void SetSegments (int index, int mask);
    /** Segment mode; blanks one digit, or all for a negative index. Any thread. */
    void ClearSegments (int index);
    void SetJustification (juce::Justification justification);

    int GetDigits() const;
    int GetMinimum() const;
    int GetMaximum() const;
    bool IsNumberMode() const;
    int GetMask (int index) const;
    juce::Justification GetJustification() const noexcept { return justification; }

    /** What paint draws into one cell: its area and the skin sections drawn there, bottom first. */
    struct Cell
    {
        juce::Rectangle<int> area;
        juce::StringArray layers;
    };

    /** Which optional pictures the skin gave, and the heights that scale the cells. */
    struct Pictures
    {
        bool back = false, unlit = false, unlitLead = false, minus = false;
        std::array<bool, 10> lead {};
        int backHeight = 0, unlitHeight = 0;
    };

    /** The cells of a counter of that size showing what it shows now with those pictures; none
        without unlit pictures. */
    std::vector<Cell> PlanCells (const Pictures& pictures, int width, int height) const;
    Pictures GetPictures() const;

    //==============================================================================
    // KxComponent.
    juce::String GetTypeName() const override { return "digital-counter"; }
    /** Number mode: the value truncated and kept in the range (not a number: the minimum).
        Ignored unless updateWidget is set. */
    void SetValue (double value, bool updateWidget, bool notifyModule, bool unused) override;
    double GetValue() const override;
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    void OnSkinUnloaded() override;

    //==============================================================================
    // juce.
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    /** The image set a layer name of PlanCells stands for; null for none. */
    SkinImageSet* ImagesFor (const juce::String& section);
    void ClearImages();

    SkinImageSet backImages, unlitImages, unlitLeadImages;
    std::array<std::unique_ptr<SkinImageSet>, 10> digitImages, leadDigitImages;
    std::array<std::unique_ptr<SkinImageSet>, numSegments> segmentImages;
    juce::Justification justification { juce::Justification::centred };

    // What engine threads write and paint reads.
    mutable juce::SpinLock lock;
    int digitCount = 2;
    bool numberMode = true;
    int value = 0;
    int maximum = 99;
    int minimum = -9;
    std::array<int, maxDigits> masks {};

    JUCE_DECLARE_NON_COPYABLE (KxDigitalCounter)
};
