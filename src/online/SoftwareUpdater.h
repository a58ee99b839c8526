#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KxCore;

/** The application update check: compares the installer product's release version with the
    application's. Message thread. */
class SoftwareUpdater
{
public:
    explicit SoftwareUpdater (KxCore& core);

    /** True when the installer product's release version is greater than the product version
        (both three numbers separated by dots). */
    bool IsUpdateAvailable() const;
    /** Opens the installer's download address in the browser, or the product's store page when
        it has none. Only https addresses are opened. */
    void OpenDownloadPage() const;

    /** "a.b.c" compared number by number; missing numbers count as 0. */
    static int CompareVersions (const juce::String& a, const juce::String& b);

private:
    KxCore& core;
};
