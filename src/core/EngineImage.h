#pragma once

#include <cstddef>
#include <string>

/** How an engine library image names the JUCE library it runs on.

    Engines are built once for every deliverable, against a JUCE library whose soname is a
    placeholder. Each deliverable carries a JUCE of its own under a soname of its own (two copies of
    one JUCE in a host must not meet), so the loader gives the engine's needed-library entry, in
    the private copy it maps, the soname of the JUCE library the loading binary was linked with.
    The dynamic linker then finds that library already loaded and binds the engine to it.

    Any thread: these only read. */
namespace EngineImage
{
/** A string of the image's dynamic string table: where its bytes lie in the image, without the
    terminating zero. */
struct TextRange
{
    size_t offset = 0;
    size_t length = 0;
};

enum class Lookup
{
    found,
    absent,       // the image needs no library of that name
    unreadable    // not a 64-bit ELF library of this machine's byte order, or its tables lie
                  // outside the image, or the name's bytes are shared with another name
};

/** Finds the needed-library entry `name` in the image's dynamic section. When it is found, the
    range may be overwritten with any name no longer than it (padded with zeros). */
Lookup FindNeededLibrary (const void* image, size_t size, const std::string& name, TextRange& where);

/** The JUCE library the binary holding `code` was linked with: the soname of its needed-library
    entry that starts with "libvelmar_juce"; empty when there is none. */
std::string LinkedJuceLibrary (const void* code);
}
