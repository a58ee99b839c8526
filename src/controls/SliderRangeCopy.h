#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <cmath>

/** A slider widget's range and value as other threads read them: the message thread publishes a
    copy whenever either changes, next to the range the engine gave (which may be empty). */
class SliderRangeCopy
{
public:
    struct Range
    {
        juce::NormalisableRange<double> widget { 0.0, 1.0 };
        double engineMin = 0.0, engineMax = 0.0;
    };

    Range Get() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return range;
    }

    void SetEngineBounds (double min, double max)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        range.engineMin = min;
        range.engineMax = max;
    }

    /** Message thread, after the widget's range or value changed. */
    void Publish (const juce::Slider& widget)
    {
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            range.widget = juce::NormalisableRange<double> (widget.getMinimum(), widget.getMaximum(), widget.getInterval(),
                                                            widget.getSkewFactor(), widget.isSymmetricSkew());
        }

        StoreValue (widget.getValue());
    }

    void StoreValue (double value) noexcept { value_.store (value, std::memory_order_release); }
    double GetValue() const noexcept { return value_.load (std::memory_order_acquire); }

    /** The value's position on the widget's skewed range; 0 on an empty engine range. */
    double ValueToProportion (double value) const
    {
        const auto r = Get();

        if (! (r.engineMax > r.engineMin) || ! std::isfinite (value))
            return 0.0;

        return r.widget.convertTo0to1 (juce::jlimit (r.widget.start, r.widget.end, value));
    }

    /** The value at a position of the widget's skewed range; the minimum on an empty one. */
    double SkewedProportionToValue (double proportion) const
    {
        const auto r = Get();

        if (! (r.engineMax > r.engineMin) || ! std::isfinite (proportion))
            return r.engineMin;

        return r.widget.convertFrom0to1 (juce::jlimit (0.0, 1.0, proportion));
    }

private:
    mutable juce::SpinLock lock;
    Range range;
    std::atomic<double> value_ { 0.0 };
};
