#pragma once

#include <juce_events/juce_events.h>

/** The frame stepping of an animated picture: the current frame, four play modes, looping,
    whole-frame or fractional stepping, and the timer's interval with a change that waits for the
    next tick. It drives the owner's timer; the owner calls Tick from that timer with its frame
    count and repaints. Message thread only. */
class ImageAnimation
{
public:
    enum Mode { forward = 0, backward = 1, backAndForthDown = 2, backAndForthUp = 3 };

    explicit ImageAnimation (juce::Timer& timer) : timer (timer) {}

    /** Clamped into the frames (an index of 0 or more stays when there are none). */
    void SetFrame (int index, int frameCount);
    /** The frame the engine's frame callback picked, taken as it is. */
    void SetFrameUnchecked (int index) noexcept { frame = index; }
    void Play (int newMode, bool shouldLoop, int intervalMs, int startFrame, int frameCount);
    /** The mode only: neither the direction nor the timer changes. */
    void SetMode (int newMode) noexcept { mode = newMode; }
    /** Also (re)starts the timer. */
    void SetLoop (bool shouldLoop);
    void Stop() { timer.stopTimer(); }
    /** Fractional stepping by framesPerTick. Either way the timer runs afterwards. */
    void SetSpeed (int intervalMs, float framesPerTick, bool restartNow);
    /** Whole-frame stepping; without restartNow the new interval waits for the next tick and a
        stopped timer stays stopped. */
    void SetInterval (int intervalMs, bool restartNow);
    /** One timer tick. */
    void Tick (int frameCount);

    int GetFrame() const noexcept { return frame; }
    int GetMode() const noexcept { return mode; }
    int GetDirection() const noexcept { return direction; }
    bool IsLooping() const noexcept { return loop; }
    int GetInterval() const noexcept { return interval; }
    bool IsIntervalChangePending() const noexcept { return intervalChangePending; }
    bool IsFractional() const noexcept { return fractional; }
    float GetPosition() const noexcept { return position; }

private:
    void StartTimer (int intervalMs);
    void Move (int steps);

    juce::Timer& timer;
    int frame = 0;
    int direction = 1;
    int mode = forward;
    bool loop = false;
    bool intervalChangePending = false;
    int pendingInterval = 0;
    int interval = 15;
    float speed = 1.0f;
    bool fractional = false;
    float position = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ImageAnimation)
};
