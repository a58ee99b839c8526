#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

#include "DataFileFormat.h"

/** Reads a product data file (layout in DataFileFormat.h) from bytes that came from outside.
    Nothing in it is trusted until CheckSignature has passed: the file is read through the bounded
    tree reader, and the resource tree is only parsed after the check. Any thread; one object per
    reading. */
class ProductDataFile
{
public:
    enum class Fault
    {
        none,
        notATree,               // "Unable to read file "
        invalidCode,            // "code" is no binary block
        invalidLibraryBlock,    // "libraryLoader" is no binary block
        invalidRez,             // "rez" is no binary block
        notSigned,
        unknownSignature,
        untrustedKey,
        badSignature,
        invalidRezTree          // the "rez" block is no tree
    };

    /** Files above this size are not read at all. */
    static constexpr juce::int64 maxFileBytes = 512 * 1024 * 1024;

    /** Reads a whole file of at most maxFileBytes into bytes, in one piece (JUCE's
        loadFileAsData grows its block a megabyte at a time, which costs seconds here). */
    static bool LoadFile (const juce::File& file, juce::MemoryBlock& bytes);

    /** The three steps in order; each returns the first fault, and a step after a fault does
        nothing. Read runs all three. */
    Fault Parse (const void* data, size_t size);
    Fault CheckSignature (const std::vector<DataFileFormat::PublicKey>& trustedKeys);
    Fault ReadRez();
    Fault Read (const void* data, size_t size, const std::vector<DataFileFormat::PublicKey>& trustedKeys);

    Fault GetFault() const noexcept { return fault; }
    bool HasBuildNumber() const noexcept { return hasBuildNumber; }
    int GetBuildNumber() const noexcept { return buildNumber; }
    /** The library image; valid while this object lives, null before a successful Parse. */
    const juce::MemoryBlock* GetCode() const noexcept { return code; }
    /** The resource tree, after ReadRez. */
    const juce::ValueTree& GetRez() const noexcept { return rez; }

    /** The run-log line for a fault of the file at path. */
    static juce::String DescribeFault (Fault fault, const juce::String& path);

private:
    Fault fault = Fault::notATree;
    juce::ValueTree root;       // owns the blocks
    const juce::MemoryBlock* code = nullptr;
    const juce::MemoryBlock* libraryBlock = nullptr;
    const juce::MemoryBlock* rezBlock = nullptr;
    juce::ValueTree rez;
    bool hasBuildNumber = false;
    int buildNumber = 0;
    bool checked = false;
};

/** The keys engine code may be signed with: the "TrustedEngineKeys" setting (its default is the
    product's release key), and any key a test added. Message thread. */
std::vector<DataFileFormat::PublicKey> GetTrustedEngineKeys();

/** Test hook, process-wide: trusts one more key, as if the setting held it. Not for production
    code. */
void TrustEngineKeyForTests (const DataFileFormat::PublicKey& key);
