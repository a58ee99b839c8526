#pragma once

#include <juce_core/juce_core.h>

class KxPrefs;

/** The run log: JUCE's file logger with the local time of day, to the millisecond, before
    every line. At most one runs in the process. JUCE's current logger is not the run log itself
    but a forwarder installed when the program (or plug-in library) loads and kept for its life,
    which writes to the running log or, when none runs, to the debug output: so switching the run
    log off never deletes, nor swaps, a logger another thread may be writing to. */
class TimeStampLogger : public juce::FileLogger
{
public:
    TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage);

    void logMessage (const juce::String& message) override;

    /** "HH:MM:SS.mmm " in local time; all zeros for a time the system cannot convert. */
    static juce::String MakeTimePrefix (juce::Time time);
};

/** Switches the run log on (a new file, unless one runs already or another logger than the
    run log's is installed) or off. With store set, "LoggingOn" takes the new state in memory.
    Message thread only; any thread may write lines meanwhile. */
void StartSessionLog (KxPrefs& prefs, bool on, bool store);

/** Whether a run log file is being written. */
bool IsSessionLogRunning();

/** The logger the run log installs as JUCE's current logger; it lives as long as the process. */
juce::Logger& GetSessionLogForwarder();

/** The folder the run logs go to: the product's "Logs" folder in the maker's user data
    folder. An empty File when there is no user data folder. */
juce::File GetLogsFolder (const KxPrefs& prefs);

/** The file for a log started at the given time; JUCE's sibling name when one exists already. */
juce::File GetNewLogFile (const juce::File& folder, juce::Time startTime);
