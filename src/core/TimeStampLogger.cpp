#include "TimeStampLogger.h"

#include "Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>
#include "KxPrefs.h"
#include "SharedHelpers.h"
#include "online/KxInternet.h"

namespace
{
constexpr int logsToKeep = 19;
constexpr const char* logNameTimeFormat = "%Y-%m-%d_%H-%M-%S";

// The run log this code installed and owns.
TimeStampLogger* sessionLogger = nullptr;

// Run logs that were switched off while another logger sat on top of them: that logger hands
// one back as the current logger when it goes, so each lives until it is replaced again or
// the process ends. Made on first use only, so it goes before JUCE's leak check at exit.
bool anyRetired = false;

std::vector<std::unique_ptr<TimeStampLogger>>& RetiredLoggers()
{
    static std::vector<std::unique_ptr<TimeStampLogger>> retired;
    anyRetired = true;
    return retired;
}

bool IsRetiredLogger (const juce::Logger* logger)
{
    if (! anyRetired || logger == nullptr)
        return false;

    for (const auto& retired : RetiredLoggers())
        if (retired.get() == logger)
            return true;

    return false;
}

void DeleteRetiredLogger (const juce::Logger* logger)
{
    auto& retired = RetiredLoggers();
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [logger] (const auto& r) { return r.get() == logger; }),
                   retired.end());
}

juce::String GetOperatingSystemText()
{
    using OS = juce::SystemStats;

    switch (OS::getOperatingSystemType())
    {
        case OS::Win2000:    return "Windows 2000";
        case OS::WinXP:      return "Windows XP";
        case OS::WinVista:   return "Windows Vista";
        case OS::Windows7:   return "Windows 7";
        case OS::Windows8_0: return "Windows 8.0";
        case OS::Windows8_1: return "Windows 8.1";
        case OS::Windows10:  return "Windows 10";
        case OS::Linux:      return "Linux";
        default:             return "Unknown OS";
    }
}

juce::String YesNo (bool value)
{
    return value ? "true" : "false";
}

void WriteHeader (const KxPrefs& prefs)
{
    using juce::SystemStats;
    const auto log = [] (const juce::String& line) { juce::Logger::writeToLog (line); };

    log (prefs.productName + " version = " + prefs.productVersion);
    log ("O/S = " + GetOperatingSystemText() + (sizeof (void*) == 8 ? " (64 bits)" : " ( 32 bits )"));
    log ("Actual Computer Name = " + SystemStats::getComputerName());
    log ("Clean Computer Name = " + KxInternet::GetCleanComputerName());
    log ("Host Name = " + SystemStats::getComputerName());
    log ("Display Language = " + SystemStats::getDisplayLanguage());
    log ("Num CPUS = " + juce::String (SystemStats::getNumCpus())
         + " # Physical CPUS = " + juce::String (SystemStats::getNumPhysicalCpus()));
    log ("CPU Speed = " + juce::String (SystemStats::getCpuSpeedInMegahertz()) + " MegaHz");
    log ("RAM = " + juce::String (SystemStats::getMemorySizeInMegabytes()) + " MB");
    log ("CPU Model = " + SystemStats::getCpuModel());
    log ("CPU Vendor = " + SystemStats::getCpuVendor());
    log ("SSE: " + YesNo (SystemStats::hasSSE()) + ", SSE2: " + YesNo (SystemStats::hasSSE2())
         + ", SSE3: " + YesNo (SystemStats::hasSSE3()) + ", SSE41: " + YesNo (SystemStats::hasSSE41())
         + ", SSE42: " + YesNo (SystemStats::hasSSE42()) + ", MMX: " + YesNo (SystemStats::hasMMX()));
    log ("Build = Linux");

    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;

    for (int i = 0; i < displays.size(); ++i)
    {
        const auto& display = displays.getReference (i);
        const auto area = display.totalArea;

        log ("Display " + juce::String (i) + " DPI = " + juce::String (display.dpi)
             + " & scale = " + juce::String (display.scale));
        log ("Display " + juce::String (i) + "  Size = " + juce::String (area.getX()) + " "
             + juce::String (area.getY()) + " " + juce::String (area.getWidth()) + " "
             + juce::String (area.getHeight()) + (display.isMain ? " (MAIN)" : ""));
    }
}

struct LogAge
{
    juce::String startTime;  // "%Y-%m-%d_%H-%M-%S": text order is time order
    int sequence = 1;        // JUCE's sibling number for starts within the same second
    juce::File file;
};

/** The start time in a log's own name ("Log<time>.txt" or "Log<time>(n).txt"); for any other
    file its last change, which is when a log stops growing. */
LogAge GetLogAge (const juce::File& file)
{
    LogAge age;
    age.file = file;

    const auto name = file.getFileNameWithoutExtension();
    const auto stamp = name.substring (3, 22);
    const auto rest = name.substring (22);
    const bool stampIsTime = stamp.length() == 19 && stamp.containsOnly ("0123456789-_")
                             && stamp[4] == '-' && stamp[7] == '-' && stamp[10] == '_'
                             && stamp[13] == '-' && stamp[16] == '-';
    const bool restIsSequence = rest.isEmpty()
                                || (rest.startsWithChar ('(') && rest.endsWithChar (')')
                                    && rest.length() > 2 && rest.substring (1, rest.length() - 1).containsOnly ("0123456789"));

    if (name.startsWith ("Log") && stampIsTime && restIsSequence)
    {
        age.startTime = stamp;
        age.sequence = rest.isEmpty() ? 1 : rest.substring (1).getIntValue();
    }
    else
    {
        age.startTime = file.getLastModificationTime().formatted (logNameTimeFormat);
        age.sequence = 0;
    }

    return age;
}

void PruneLogs (const juce::File& folder)
{
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.txt");

    if (files.size() <= logsToKeep)
        return;

    std::vector<LogAge> ages;

    for (const auto& file : files)
        ages.push_back (GetLogAge (file));

    std::sort (ages.begin(), ages.end(), [] (const LogAge& a, const LogAge& b)
    {
        if (a.startTime != b.startTime)
            return a.startTime > b.startTime;

        return a.sequence > b.sequence;
    });

    for (size_t i = logsToKeep; i < ages.size(); ++i)
        ages[i].file.deleteFile();
}

void StartNewLog (const KxPrefs& prefs)
{
    auto folder = GetLogsFolder (prefs);

    if (folder == juce::File() || folder.createDirectory().failed())
    {
        // The shared temporary folder: only inside a folder no other user can reach, or a
        // planted link could redirect the log (or the pruning) to someone else's files.
        const auto privateFolder = Platform::getPrivateTempFolder (prefs.productFolderName);

        if (privateFolder == juce::File())
        {
            juce::Logger::outputDebugString ("No folder for the run log could be made.");
            return;
        }

        folder = privateFolder.getChildFile ("Logs");
        folder.createDirectory();
    }

    PruneLogs (folder);

    sessionLogger = new TimeStampLogger (GetNewLogFile (folder, juce::Time::getCurrentTime()),
                                         prefs.productName + " " + prefs.productVersion + " firing up - caution!");
    juce::Logger::setCurrentLogger (sessionLogger);
    WriteHeader (prefs);
}

void StopSessionLog()
{
    if (auto* current = juce::Logger::getCurrentLogger(); IsRetiredLogger (current))
    {
        juce::Logger::setCurrentLogger (nullptr);
        DeleteRetiredLogger (current);
    }

    if (sessionLogger == nullptr)
        return;

    if (juce::Logger::getCurrentLogger() == sessionLogger)
    {
        juce::Logger::setCurrentLogger (nullptr);
        delete sessionLogger;
    }
    else
    {
        RetiredLoggers().emplace_back (sessionLogger);
    }

    sessionLogger = nullptr;
}
}

//==============================================================================
TimeStampLogger::TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage)
    : juce::FileLogger (file, welcomeMessage)
{
}

void TimeStampLogger::logMessage (const juce::String& message)
{
    juce::FileLogger::logMessage (MakeTimePrefix (juce::Time::getCurrentTime()) + message);
}

juce::String TimeStampLogger::MakeTimePrefix (juce::Time time)
{
    const auto millis = time.toMilliseconds();
    auto seconds = millis / 1000;

    if (millis < 0 && seconds * 1000 != millis)
        --seconds;

    const auto milliseconds = (int) (millis - seconds * 1000);
    const auto t = (std::time_t) seconds;
    std::tm local {};

    if (localtime_r (&t, &local) == nullptr)
        local = std::tm {};

    char text[32];
    std::snprintf (text, sizeof (text), "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
    return text;
}

//==============================================================================
void StartSessionLog (KxPrefs& prefs, bool on, bool store)
{
    if (! on)
    {
        StopSessionLog();
    }
    else if (auto* current = juce::Logger::getCurrentLogger(); current == nullptr)
    {
        StartNewLog (prefs);
    }
    else if (IsRetiredLogger (current))
    {
        StartNewLog (prefs);
        DeleteRetiredLogger (current);
    }

    if (store)
        prefs.LoggingOn = on;
}

juce::File GetLogsFolder (const KxPrefs& prefs)
{
    const auto maker = GetMakerDataFolder (false, true);

    if (maker.isEmpty())
        return {};

    return juce::File (maker).getChildFile (prefs.productFolderName).getChildFile ("Logs");
}

juce::File GetNewLogFile (const juce::File& folder, juce::Time startTime)
{
    return folder.getChildFile ("Log" + startTime.formatted (logNameTimeFormat) + ".txt").getNonexistentSibling();
}
