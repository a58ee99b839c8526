#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip along the bottom of the editor that tells what the store client does: syncing,
    fetching the user's products, downloading (count, name and percent), finished, saved. It
    maps the client's and the catalog's messages to a notice, runs a row of dots while work goes
    on and fades out a while after it ends. ShowMessage shows a text of the caller's for a given
    time, during which the client's messages are dropped. Message thread. */
class WebStatusNoticeWindow : public juce::Component,
                              public juce::ActionListener,
                              public juce::MultiTimer,
                              public juce::ComponentListener,
                              public juce::ComponentAnimator
{
public:
    enum TimerIds { dotsTimer = 1, hideTimer = 2 };
    static constexpr int dotsIntervalMs = 500;
    static constexpr int hideAfterMs = 6000;
    static constexpr int fadeInMs = 300;
    static constexpr int fadeOutMs = 6000;

    explicit WebStatusNoticeWindow (juce::Component* parent = nullptr);

    // The animator base has a timer of its own: these are the window's timers.
    using juce::MultiTimer::startTimer;
    using juce::MultiTimer::stopTimer;
    using juce::MultiTimer::isTimerRunning;
    using juce::MultiTimer::getTimerInterval;
    ~WebStatusNoticeWindow() override;

    /** Shows the text for that many milliseconds, ahead of the client's messages. */
    void ShowMessage (const juce::String& text, int durationMs);

    const juce::String& GetText() const noexcept { return noticeText; }
    int GetDotCount() const noexcept { return dotCount; }
    const juce::String& GetFollowedProductId() const noexcept { return followedProductId; }
    bool IsMessageShown() const noexcept { return messageShown; }
    /** The line paint draws: the notice, the percent of a followed download, the dots. */
    juce::String GetDrawnText() const;

    /** "Downloading [ finished+1 / added ] name". */
    static juce::String MakeDownloadLine (const juce::String& name, int finished, int added);
    /** The notice, " [" percent "%] " while a followed product downloads, then the dots. */
    static juce::String ComposeLine (const juce::String& notice, const juce::String& followedProductId,
                                     int percent, int dots);

    void paint (juce::Graphics&) override;
    void resized() override {}
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback (int timerId) override;
    void componentMovedOrResized (juce::Component&, bool, bool) override {}

private:
    enum class Mode { busy, idle };
    void Apply (Mode mode, bool finish);
    void FollowDownload();

    juce::String lastMessage, followedProductId, noticeText;
    int dotCount = 0;
    int percent = 0;
    juce::WeakReference<juce::Component> parent;
    bool messageShown = false;
};
