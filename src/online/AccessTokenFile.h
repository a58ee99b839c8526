#pragma once

#include <juce_core/juce_core.h>

/** The account's access token, kept in a file of its own beside the settings file (never in the
    settings), readable by its owner only. Any thread; nothing here logs the token. */
namespace AccessTokenFile
{
    /** Longest token read. */
    constexpr juce::int64 maxBytes = 8192;

    /** The token file that belongs to a settings file: same folder, "<name>.token". */
    juce::File GetFileFor (const juce::File& settingsFile);

    /** The token, or empty when there is no file or it cannot be used (group or others may read
        or write it, too long, control characters or spaces, which would break the request
        header); such a file gets a log line. */
    juce::String Read (const juce::File& file);

    /** Writes the token through a temporary file created with owner-only rights and renamed over
        the old one; an empty token deletes the file. False when any step failed. */
    bool Write (const juce::File& file, const juce::String& token);
}
