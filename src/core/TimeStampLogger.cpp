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

/** JUCE's current logger from the load of the program (or plug-in library) on, for its whole
    life. Logger::writeToLog reads a plain global pointer with no lock, so a
    logger installed there can never safely be deleted or even swapped while another thread may
    write: this one never goes, and switching the run log on and off only changes its target
    under its own lock. A writer inside the target holds that lock, so the target is never
    deleted under it. Without a target the lines go to the debug output, as JUCE sends them
    when no logger is installed. */
class RunLogForwarder final : public juce::Logger
{
public:
    ~RunLogForwarder() override
    {
        if (juce::Logger::getCurrentLogger() == this)
            juce::Logger::setCurrentLogger (nullptr);
    }

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);

        if (target != nullptr)
            target->logMessage (message);
        else
            juce::Logger::outputDebugString (message);
    }

    bool HasTarget() const
    {
        const juce::ScopedLock sl (lock);
        return target != nullptr;
    }

    /** Installs the new target and hands the old one back; it is no longer reachable by any
        writer when this returns. */
    std::unique_ptr<TimeStampLogger> SwapTarget (std::unique_ptr<TimeStampLogger> newTarget)
    {
        const juce::ScopedLock sl (lock);
        std::swap (target, newTarget);
        return newTarget;
    }

private:
    juce::CriticalSection lock;
    std::unique_ptr<TimeStampLogger> target;
};

RunLogForwarder& GetForwarder()
{
    static RunLogForwarder forwarder;
    return forwarder;
}

/** Installs the forwarder as JUCE's current logger unless another logger is; false when
    another one is. */
bool InstallForwarder()
{
    auto& forwarder = GetForwarder();
    auto* current = juce::Logger::getCurrentLogger();

    if (current == nullptr)
        juce::Logger::setCurrentLogger (&forwarder);
    else if (current != &forwarder)
        return false;

    return true;
}

// Installed when the program or plug-in library is loaded, before any of its threads can write,
// so JUCE's pointer never changes under a writer.
[[maybe_unused]] const bool forwarderInstalledAtLoad = InstallForwarder();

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

    GetForwarder().SwapTarget (std::make_unique<TimeStampLogger> (GetNewLogFile (folder, juce::Time::getCurrentTime()),
                                                                  prefs.productName + " " + prefs.productVersion + " firing up - caution!"));
    WriteHeader (prefs);
}

void StopSessionLog()
{
    // Deleted here, outside the forwarder's lock: no writer can reach it any more.
    GetForwarder().SwapTarget (nullptr);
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
    // A logger someone else installed keeps its place: the run log neither starts under it nor
    // takes it over. Switching off always stops the run log.
    const bool installed = InstallForwarder();

    if (! on)
        StopSessionLog();
    else if (installed && ! GetForwarder().HasTarget())
        StartNewLog (prefs);

    if (store)
        prefs.LoggingOn = on;
}

bool IsSessionLogRunning()
{
    return GetForwarder().HasTarget();
}

juce::Logger& GetSessionLogForwarder()
{
    return GetForwarder();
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
