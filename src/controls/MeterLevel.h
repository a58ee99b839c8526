#pragma once

#include <juce_core/juce_core.h>
#include <cmath>

/** A meter's level smoothing: a new target is reached in a fixed number of equal steps, one per
    timer tick (or at once when the caller says so). Owned by one meter on the message thread. */
class MeterLevel
{
public:
    explicit MeterLevel (int stepsPerChange) : stepCount (stepsPerChange) {}

    /** A new target; one that is not a finite number, or equals the target, is ignored (false).
        jump takes it at the next tick without steps. */
    bool SetTarget (float v, bool jump)
    {
        if (! std::isfinite (v) || v == target)
            return false;

        target = v;

        if (jump || stepCount <= 0)
        {
            current = v;
            stepsLeft = 0;
            return true;
        }

        stepsLeft = stepCount;
        step = (v - current) / (float) stepCount;
        return true;
    }

    /** One tick: the level to show. */
    float Next()
    {
        if (stepsLeft <= 0)
            return target;

        --stepsLeft;
        current = stepsLeft == 0 ? target : current + step;
        return current;
    }

    float GetTarget() const noexcept { return target; }

private:
    float current = 0.0f;
    float target = 0.0f;
    int stepsLeft = 0;
    float step = 0.0f;
    int stepCount;
};
