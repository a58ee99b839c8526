#pragma once

#include <functional>
#include <memory>

class KxCore;
class PlatformLoopWake;

/** Work an instance's other threads (the engine's, a host's) hand to the message thread, run
    there in the order it came. Each turn of the message loop runs only what had come when the
    turn began: what comes meanwhile waits for the next turn, so however fast a thread hands work
    over, the loop keeps turning and everything else it serves (timers, repaints, the window
    system's events, JUCE's own messages) keeps its turn (see PlatformLoopWake). Work still waiting
    when the queue goes is dropped: it must hold what it reaches weakly, as a message would. */
class MessageThreadWork
{
public:
    /** On the thread that makes the instance (the message thread, or a host's before it gives one). */
    MessageThreadWork();
    /** Once no other thread hands work over any more. */
    ~MessageThreadWork();

    /** Any thread but the audio thread. False when there is no message loop to take it. */
    bool Post (std::function<void()> work);

private:
    struct Queue;
    std::shared_ptr<Queue> queue;
    std::unique_ptr<PlatformLoopWake> wake;
};

/** Any thread but the audio thread: the work to the core's queue, or to JUCE's message queue
    without a core. False when neither can take it. */
bool PostToMessageThread (KxCore* core, std::function<void()> work);
