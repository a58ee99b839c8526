/*
 * Steps a frame index through an image sequence: forwards, backwards or to and fro, once or
 * looping. Play sets the mode and start frame and starts the timer; each Tick then applies any
 * waiting interval, moves the frame and handles the ends. The frame is an integer, while position
 * carries the fraction for speeds that are not whole frames, so the two are brought back together
 * whenever the frame is set directly.
 */
#include "ImageAnimation.h"

#include <cmath>

void ImageAnimation::StartTimer (int intervalMs)
{
    // The framework runs an interval of 0 or less at 1 ms.
    timer.startTimer (juce::jmax (1, intervalMs));
}

void ImageAnimation::SetFrame (int index, int frameCount)
{
    if (index < 0)
        index = 0;

    // Without a known frame count there is no upper limit.
    if (frameCount > 0 && index >= frameCount)
        index = frameCount - 1;

    frame = index;
    position = (float) index;
}

void ImageAnimation::Play (int newMode, bool shouldLoop, int intervalMs, int startFrame, int frameCount)
{
    if (frameCount > 0 && startFrame >= frameCount)
        startFrame = frameCount - 1;

    mode = newMode;
    loop = shouldLoop;

    // A negative start frame asks for the mode's natural start: the last frame here, frame 0 for
    // the other modes.
    if (mode == backward || mode == backAndForthDown)
    {
        direction = -1;

        if (startFrame < 0)
            startFrame = frameCount - 1;
    }
    else
    {
        direction = 1;

        if (startFrame < 0)
            startFrame = 0;
    }

    frame = startFrame;
    position = (float) frame;
    timer.stopTimer();
    StartTimer (intervalMs);
}

void ImageAnimation::SetLoop (bool shouldLoop)
{
    loop = shouldLoop;
    timer.stopTimer();
    StartTimer (interval);
}

void ImageAnimation::SetSpeed (int intervalMs, float framesPerTick, bool restartNow)
{
    speed = framesPerTick;
    fractional = true;
    interval = intervalMs;
    position = (float) frame;

    if (restartNow)
    {
        timer.stopTimer();
        StartTimer (intervalMs);
        intervalChangePending = false;
    }
    else
    {
        // A running timer keeps its old interval until the next Tick picks up the pending one; a
        // stopped timer has no next Tick, so it is started here.
        if (! timer.isTimerRunning())
            StartTimer (intervalMs);

        intervalChangePending = true;
    }

    pendingInterval = intervalMs;
}

// Returns to whole-frame steps, so a speed given to SetSpeed no longer affects Move.
void ImageAnimation::SetInterval (int intervalMs, bool restartNow)
{
    fractional = false;
    interval = intervalMs;

    if (restartNow)
    {
        StartTimer (intervalMs);
        intervalChangePending = false;
    }
    else
    {
        intervalChangePending = true;
    }

    pendingInterval = intervalMs;
}

void ImageAnimation::Move (int steps)
{
    if (fractional)
    {
        // The fraction builds up in position rather than in the rounded frame, or slow speeds
        // would never advance: at speed 0.4 from 0, the frames are 0, 1, 1, 2, 2.
        position += speed * (float) steps;
        frame = (int) std::nearbyint (position);   // halves to the even neighbour
    }
    else
    {
        frame += steps;
    }
}

void ImageAnimation::Tick (int n)
{
    if (intervalChangePending)
    {
        // Drops the built-up fraction, so the new speed starts from the frame on show.
        if (fractional)
            position = (float) frame;

        interval = pendingInterval;
        timer.stopTimer();
        StartTimer (interval);
        intervalChangePending = false;
    }

    // Nothing to step through: a looping run would wrap by a remainder of zero.
    if (n <= 0 && loop)
        return;

    switch (mode)
    {
        case forward:
            Move (1);

            if (frame >= n)
            {
                if (loop)
                {
                    // The remainder keeps an overshoot: with 5 frames, stepping 3 from frame 4
                    // reaches 7 and wraps to 2.
                    frame %= n;
                }
                else
                {
                    frame = n - 1;
                    timer.stopTimer();
                }

                position = (float) frame;
            }
            break;

        case backward:
            Move (-1);

            if (frame < 0)
            {
                if (loop)
                {
                    // Unlike the forward wrap, this drops any overshoot and lands on the last
                    // frame.
                    frame = n - 1;
                }
                else
                {
                    frame = 0;
                    timer.stopTimer();
                }

                position = (float) frame;
            }
            break;

        case backAndForthDown:
            // The sign is reversed in this mode, so direction 1 counts down. With 5 frames,
            // starting at 4 with direction -1, the first tick reaches 5, is held at 4 and turns;
            // the following ones give 3, 2, 1, 0.
            Move (-direction);

            if (frame >= n)
            {
                direction = -direction;
                frame = n - 1;
                position = (float) frame;
            }
            else if (frame < 0)
            {
                if (loop)
                    direction = -direction;
                else
                    timer.stopTimer();

                frame = 0;
                position = 0.0f;
            }
            break;

        case backAndForthUp:
            Move (direction);

            if (frame >= n)
            {
                // Without looping the run ends at the top, whereas backAndForthDown ends at the
                // bottom. When looping, the last frame shows for two ticks, because the turn puts
                // it back.
                if (! loop)
                    timer.stopTimer();

                direction = -direction;
                frame = n - 1;
                position = (float) frame;
            }
            else if (frame < 0)
            {
                direction = -direction;
                frame = 0;
                position = 0.0f;
            }
            break;

        default:
            break;
    }
}
