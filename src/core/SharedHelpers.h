#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>

/** True in the standalone application, false in a plug-in. */
inline bool IsApplication() { return juce::JUCEApplicationBase::isStandaloneApp(); }

/** The maker's data folder as a full path without a trailing separator: the
    user's application-data folder, or the folder shared by all users, with
    "ZembraAudio" joined on when withMakerFolder is set. Empty when the system
    has no such folder. */
juce::String GetMakerDataFolder (bool shared, bool withMakerFolder);

/** Applies an engine justification code: codes 0-6 change only the horizontal
    or only the vertical part of the given value, 7-15 replace it, anything
    else gives left. */
void JustificationFromCode (juce::Justification& justification, int code);

/** True for a right-button event, or for a touch held still (under half a
    pixel from the press) for at least 1000 ms. */
bool IsPopupClick (const juce::MouseEvent& e);

/** The rule IsPopupClick applies, on the values it takes from the event. */
bool IsPopupClick (bool rightButton, bool isTouch, float distanceFromPress, int millisSincePress);

/** On macOS, replaces modifier and key words by their symbols; elsewhere the
    text comes back unchanged. */
juce::String KeyPressToDisplayText (const juce::String& text);

/** The same with the operating-system test given, so the macOS table can be
    checked anywhere. */
juce::String KeyPressToDisplayText (const juce::String& text, bool isMacOS);

/** True when the first 128 bytes, up to the first zero byte, contain "svg" in
    any letter case. */
bool IsSvgData (const char* data, int size);
bool IsSvgData (const juce::MemoryBlock& block);

/** A raster image or an SVG document in memory as a drawable; null when it is
    neither. The memory is read in place, not copied first. */
std::unique_ptr<juce::Drawable> DrawableFromMemory (const void* data, int size);

/** "Trebuchet MS" for "Trebuchet" in any letter case, otherwise the name. */
juce::String GetFontFallbackName (const juce::String& name);

/** First character of the key's name for a set-1 scan code (bit 8 marks an
    extended key), or an empty text for an unknown code. */
juce::String KeyNameFromScanCode (unsigned int scanCode);

/** True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing
    above U+10FFFF, no sequence cut off at the end. */
bool IsValidUtf8 (const char* bytes, size_t size) noexcept;

/** Text from bytes that came from outside (files, trees, skins, engines), safe for every JUCE
    string operation: valid UTF-8 sequences are read as UTF-8, and every other byte is one
    character of the same code (so Latin-1 text survives). Reads up to the first zero byte,
    at most size bytes. */
juce::String TextFromOutsideBytes (const char* bytes, size_t size);

/** The same for a zero-terminated text; null gives an empty text. */
juce::String TextFromOutsideBytes (const char* text);

/** The path with every link and "." or ".." step resolved; empty when it names nothing. */
juce::String RealPath (const juce::File& file);

/** What stat tells of the file a name holds: a rename over the name, or a write into the
    file, gives another identity. */
struct FileIdentity
{
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = -1, modifiedNs = 0;

    bool IsKnown() const { return size >= 0; }
    bool operator== (const FileIdentity& other) const;
    bool operator!= (const FileIdentity& other) const { return ! operator== (other); }
};

/** The identity of the file the name holds now; unknown when it holds none. */
FileIdentity IdentityOf (const juce::File& file);
/** The identity of an open file descriptor's file; unknown when fstat fails. */
FileIdentity IdentityOfOpenFile (int fd);

/** Whether a file name is the temporary of a replacement in progress or left by a crash: ours
    (".<name>.<16 hex digits>.tmp"), or the hidden ".<stem>_temp<hex><extension>" that earlier
    builds wrote. Readers of a folder skip these: another process may be writing one. */
bool IsReplacementTemporary (const juce::String& fileName);

/** A temporary of a replacement is this old before it can belong to no writer: no save takes
    nearly as long. */
constexpr juce::int64 staleTemporaryMs = 60 * 60 * 1000;

/** One replacement of a file: the bytes go to a new temporary beside the target, created
    exclusively under a name no reader's pattern matches, and Commit renames it over the
    target, so the old file stays whole until the new one is complete. A temporary not
    committed is removed with this object. Any thread; one object per thread. */
class FileReplacement
{
public:
    explicit FileReplacement (const juce::File& target);
    ~FileReplacement();

    /** Appends bytes to the temporary. False when it could not be made or written. */
    bool Write (const void* data, size_t size);
    /** Renames the temporary over the target, then removes the target's stale temporaries. */
    bool Commit();

    const juce::File& GetTemporary() const { return temporary; }

private:
    juce::File target, temporary;
    int fd = -1;
    bool ok = false;

    JUCE_DECLARE_NON_COPYABLE (FileReplacement)
};

/** Writes the bytes through one FileReplacement. False when any step failed. */
bool ReplaceFileWith (const juce::File& target, const juce::MemoryBlock& bytes);

/** Renames a file (or folder) that could not be read to its name + ".bad", or a numbered sibling
    of that name when one exists: kept for a look, never deleted. The new file, or an empty File
    when it could not be moved. With the identity of what was read, only when the name still
    holds that file, read whole: a file another process renamed over it meanwhile stays. */
juce::File PutFileAside (const juce::File& file, const FileIdentity& read = {}, juce::int64 bytesRead = -1);
