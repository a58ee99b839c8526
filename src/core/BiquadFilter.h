#pragma once

/** One second-order filter section: coefficients, then the last two inputs and outputs.
    The ten doubles keep this order; a0 is always 1 and not used. */
struct BiquadFilter
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double ProcessSample (double input) noexcept
    {
        const double output = b0 * input + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = input;
        y2 = y1;
        y1 = output;
        return output;
    }

    void ClearState() noexcept { x1 = x2 = y1 = y2 = 0.0; }
};
