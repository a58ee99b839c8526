#pragma once

#include <functional>
#include <juce_core/juce_core.h>

// Opening web pages in the user's browser. Addresses often come from the store server or the
// engine, so only plain http and https addresses are opened, and the browser is started without
// a shell. Any thread.

/** True for an http or https address with a host and without control characters, quotes,
    backslashes or white space. */
bool IsOpenableWebAddress (const juce::String& address);

/** Opens the address in the default browser. A refused address or a failed start is logged and
    gives false. */
bool OpenWebPage (const juce::String& address);

/** Starts the browser with the given argument vector; true when it started. */
using WebPageLauncher = std::function<bool (const juce::StringArray& arguments)>;

/** Replaces how the browser is started (tests); an empty launcher restores the default. Returns
    the previous one. */
WebPageLauncher SetWebPageLauncher (WebPageLauncher launcher);
