#pragma once

#include <juce_core/juce_core.h>

class KxPrefs;

/** The run log: JUCE's file logger with the local time of day, to the millisecond, before
    every line. At most one runs in the process, installed as JUCE's current logger. */
class TimeStampLogger : public juce::FileLogger
{
public:
    TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage);

    void logMessage (const juce::String& message) override;

    /** "HH:MM:SS.mmm " in local time; all zeros for a time the system cannot convert. */
    static juce::String MakeTimePrefix (juce::Time time);
};

/** Switches the run log on (a new file, unless a logger is already installed) or off.
    With store set, "LoggingOn" takes the new state in memory. Message thread only. */
void StartSessionLog (KxPrefs& prefs, bool on, bool store);

/** The folder the run logs go to: the product's "Logs" folder in the maker's user data
    folder. An empty File when there is no user data folder. */
juce::File GetLogsFolder (const KxPrefs& prefs);

/** The file for a log started at the given time; JUCE's sibling name when one exists already. */
juce::File GetNewLogFile (const juce::File& folder, juce::Time startTime);
