/*
 * Translates the store client's and the catalog's action messages into a one-line notice with
 * animated dots. A message is looked up in a table, which gives the text and two flags, and Apply
 * turns those into fades and timers. The dots timer animates the line and refreshes the download
 * percent; the hide timer ends the notice and resets the state that filters messages. ShowMessage
 * bypasses the table and blocks client messages until the hide timer fires.
 */
#include "WebStatusNoticeWindow.h"

#include "online/KxInternet.h"

namespace
{
// How a matched row affects the notice: keep the current text, replace it with the row's
// translated text, or build a line from the running download.
enum class Text { unchanged, fixed, downloadLine };

struct Row
{
    const char* message;
    bool contains;          // a part of the name, not the whole
    Text text;
    const char* fixedText;
    // busy keeps the dots running; finish also arms the hide timer, provided no added products are
    // counted. A row may set both, as "saved_preset" does.
    bool busy, finish;
};

// First matching row wins; any message not listed leaves the text and counts as idle.
const Row rows[] = {
    { "refreshing_from_server",     false, Text::fixed,        "Syncing With Server..",            true,  false },
    { "got_user_info",              false, Text::unchanged,    nullptr,                            false, false },
    { "user_getProducts_success",   false, Text::fixed,        "Getting Your Stuff",               true,  false },
    { "user_getProducts",           false, Text::fixed,        "Getting Your Stuff",               true,  false },
    { "full_user_catalog_received", false, Text::fixed,        "Retrieved Your Stuff",             false, false },
    { "catalog_getInfo_success",    false, Text::unchanged,    nullptr,                            true,  false },
    { "full_catalog_received",      false, Text::unchanged,    nullptr,                            true,  false },
    { "catalog_getInfo",            false, Text::unchanged,    nullptr,                            true,  false },
    { "user_getProducts_fail",      false, Text::fixed,        "Failed To Sync With The Server..", false, true  },
    { "catalog_getInfo_fail",       false, Text::fixed,        "Failed To Sync With The Server..", false, true  },
    { "plugin_downloaded",          false, Text::unchanged,    nullptr,                            true,  false },
    { "userStoreView_getInfo",      false, Text::unchanged,    nullptr,                            true,  false },
    { "user_getStoreView_success",  false, Text::unchanged,    nullptr,                            true,  false },
    { "full_user_view_received",    false, Text::unchanged,    nullptr,                            true,  false },
    { "downloading_image",          false, Text::fixed,        "Downloading Images",               true,  false },
    { "downloading_sound",          false, Text::fixed,        "Downloading Sound",                true,  false },
    { "downloading_item",           false, Text::downloadLine, nullptr,                            true,  false },
    { "downloaded_file_",           true,  Text::fixed,        "Finished Downloading",             false, true  },
    { "done",                       false, Text::unchanged,    nullptr,                            false, true  },
    { "saved_preset",               false, Text::fixed,        "Saved",                            true,  true  },
};

// Rows are compared whole unless they ask for a partial match, so "user_getProducts" does not
// catch "user_getProducts_success", while "downloaded_file_" matches with anything after it.
// Returns null when no row fits.
const Row* FindRow (const juce::String& message)
{
    for (const auto& row : rows)
        if (row.contains ? message.contains (row.message) : message == row.message)
            return &row;

    return nullptr;
}
}

WebStatusNoticeWindow::WebStatusNoticeWindow (juce::Component* parentComponent) : parent (parentComponent)
{
    setName ("webStatusNotice");
    auto* internet = KxInternet::GetInstance();
    internet->addActionListener (this);
    internet->GetCatalog().addActionListener (this);
    // The strip lets clicks through to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
    // Being opaque obliges paint to fill the whole area, which it does first.
    setOpaque (true);
    setVisible (false);
}

WebStatusNoticeWindow::~WebStatusNoticeWindow()
{
    stopTimer (dotsTimer);
    stopTimer (hideTimer);

    // Looks the client up without creating it, so destroying this window during shutdown cannot
    // bring a new instance to life.
    if (KxInternet::GetUseCount() > 0)
        if (auto* internet = KxInternet::GetInstanceIfExists())
        {
            internet->removeActionListener (this);
            internet->GetCatalog().removeActionListener (this);
        }
}

void WebStatusNoticeWindow::ShowMessage (const juce::String& text, int durationMs)
{
    if (! isVisible())
        fadeIn (this, fadeInMs);

    // From here actionListenerCallback drops client messages. Only the hide timer clears the flag,
    // so that timer must be started below.
    messageShown = true;
    dotCount = 0;
    stopTimer (dotsTimer);
    stopTimer (hideTimer);
    // A duration of zero or less becomes 1 ms, so the timer still runs and releases the block.
    startTimer (hideTimer, juce::jmax (1, durationMs));
    noticeText = lastMessage = text;
    repaint();
}

juce::String WebStatusNoticeWindow::MakeDownloadLine (const juce::String& name, int finished, int added)
{
    // With 1 finished and 4 added, the line reads "Downloading [ 2 / 4 ] " and the name: the
    // running download counts as the next one.
    return "Downloading [ " + juce::String (finished + 1) + " / " + juce::String (added) + " ] " + name;
}

void WebStatusNoticeWindow::FollowDownload()
{
    auto* internet = KxInternet::GetInstance();
    const auto name = internet->GetActiveDownloadName();
    followedProductId = internet->GetDownloadingProductID();
    const int added = internet->GetProductsAddedCount();

    // Without a name or a count the earlier text stays, though the followed product has already
    // been updated.
    if (name.isNotEmpty() && added > 0)
        noticeText = MakeDownloadLine (name, internet->GetDownloadsFinishedCount(), added);
}

void WebStatusNoticeWindow::actionListenerCallback (const juce::String& message)
{
    // A message repeated in a row is ignored and does not restart any timer. The hide timer clears
    // lastMessage, after which the same message is accepted again.
    if (messageShown || message == lastMessage)
        return;

    lastMessage = message;
    const auto* row = FindRow (message);

    if (row != nullptr && row->text == Text::fixed)
        noticeText = juce::translate (row->fixedText);
    else if (row != nullptr && row->text == Text::downloadLine)
        FollowDownload();

    // An unlisted message counts as idle: it stops the dots and arms the hide timer.
    Apply (row != nullptr && row->busy ? Mode::busy : Mode::idle, row != nullptr && row->finish);
}

void WebStatusNoticeWindow::Apply (Mode mode, bool finish)
{
    auto* internet = KxInternet::GetInstance();

    // Forgets the followed product once nothing is pending, so the percent disappears from later
    // lines.
    if (followedProductId.isNotEmpty() && ! internet->AreProductDownloadsPending())
        followedProductId = {};

    if (mode == Mode::busy)
    {
        if (! isVisible())
            fadeIn (this, fadeInMs);

        // A further busy message leaves a running timer alone; restarting it each time would reset
        // the dots and could keep them from advancing.
        if (! isTimerRunning (dotsTimer))
        {
            dotCount = 0;
            startTimer (dotsTimer, dotsIntervalMs);
        }

        repaint();
    }
    else
    {
        repaint();
        dotCount = 0;
        stopTimer (dotsTimer);
        startTimer (hideTimer, hideAfterMs);
    }

    // Needed for rows that are busy and finished at once, since the busy branch arms no hide
    // timer. For idle rows it merely restarts the one just set.
    if (finish && isVisible() && internet->GetProductsAddedCount() == 0)
    {
        repaint();
        dotCount = 0;
        startTimer (hideTimer, hideAfterMs);
    }
}

void WebStatusNoticeWindow::timerCallback (int timerId)
{
    if (timerId == dotsTimer)
    {
        // Progress is fetched on the tick and kept, so painting does not query the client.
        percent = followedProductId.isNotEmpty() ? KxInternet::GetInstance()->GetDownloadProgress (followedProductId) : 0;
        // Runs from 0 to 7 dots and back to 0, a cycle of 8 ticks or 4 seconds.
        dotCount = (dotCount + 1) % 8;
        repaint();
        return;
    }

    if (timerId == hideTimer)
    {
        stopTimer (dotsTimer);
        // A MultiTimer repeats until stopped, and hiding should happen once.
        stopTimer (hideTimer);
        lastMessage = {};

        // The JUCE animator fades a proxy image of the component, so the real one can be hidden
        // straight away below. It has to be called while the component is still showing.
        if (isShowing())
            fadeOut (this, fadeOutMs);

        setVisible (false);
        // Client messages are accepted again as soon as the fade begins, not when it ends.
        messageShown = false;
    }
}

juce::String WebStatusNoticeWindow::ComposeLine (const juce::String& notice, const juce::String& followedId, int percentDone, int dots)
{
    // The percent needs both a downloading text and a followed product. "Downloading [ 2 / 4 ]
    // Bass" at 40 percent with 3 dots becomes "Downloading [ 2 / 4 ] Bass [40%] ...".
    const auto suffix = notice.contains ("Downloading") && followedId.isNotEmpty()
                            ? " [" + juce::String (percentDone) + "%] " : juce::String();
    return notice + suffix + juce::String::repeatedString (".", juce::jmax (0, dots));
}

juce::String WebStatusNoticeWindow::GetDrawnText() const
{
    return ComposeLine (noticeText, followedProductId, percent, dotCount);
}

void WebStatusNoticeWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141414));
    g.setColour (juce::Colour (0xff17b4b4));
    g.drawText (GetDrawnText(), juce::Rectangle<int> (5, 0, juce::jmax (getWidth() - 5, 0), getHeight()),
                juce::Justification::centredLeft, true);
}
