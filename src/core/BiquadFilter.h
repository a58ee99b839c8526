#pragma once

/** One second-order low-pass section of the oversampling anti-alias filter: coefficients,
    then the last two inputs and outputs. The ten doubles keep this order; a0 is always 1 and
    not used. The history holds values in units of one fifth of a sample value. */
struct BiquadFilter
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double ProcessSample (double input) noexcept
    {
        const double x = input * 0.2;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y * 5.0;
    }

    /** Second-order Butterworth low-pass by the bilinear transform, cut off at the host rate's
        Nyquist frequency for the given total oversampling factor. */
    void SetLowPassForFactor (double totalFactor) noexcept;

    void ClearState() noexcept { x1 = x2 = y1 = y2 = 0.0; }
};
