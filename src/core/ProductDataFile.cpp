/*
 * Reads a product file in stages: load the bytes, split the tree into its blocks, check the
 * signature, then parse the resource block. The stages share the fault member, which starts each
 * reading in Parse and, once set, is passed on unchanged by the later ones. The key list for the
 * check is put together at the end of the file from the preferences and the keys added by tests.
 */
#include "ProductDataFile.h"

#include <mutex>

#include "BoundedTreeReader.h"
#include "KxPrefs.h"

bool ProductDataFile::LoadFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    const auto size = in.getTotalLength();

    // The limit of 512 * 1024 * 1024 = 536,870,912 bytes also keeps the casts to int below in
    // range.
    if (size < 0 || size > maxFileBytes)
        return false;

    bytes.setSize ((size_t) size);
    // An empty file counts as read and gives an empty block; a read that comes up short fails,
    // with bytes already resized.
    return size == 0 || in.read (bytes.getData(), (int) size) == (int) size;
}

ProductDataFile::Fault ProductDataFile::Parse (const void* data, size_t size)
{
    // A check passed by earlier bytes must not count for new ones, and the block pointers would
    // dangle once root is replaced.
    checked = false;
    code = libraryBlock = rezBlock = nullptr;
    rez = {};

    auto result = ReadBoundedTree (data, size);

    if (! result.IsValid())
        return fault = Fault::notATree;

    root = std::move (result.tree);
    hasBuildNumber = root.hasProperty ("BuildNum");
    // A missing number reads as 0; hasBuildNumber tells that apart from a stored 0.
    buildNumber = hasBuildNumber ? (int) root.getProperty ("BuildNum") : 0;

    // These point into values held by root, so the large blocks are not copied, and root must stay
    // unmodified while they are in use. A missing property or one of another type gives null.
    code = root.getProperty ("code").getBinaryData();
    libraryBlock = root.getProperty ("libraryLoader").getBinaryData();
    rezBlock = root.getProperty ("rez").getBinaryData();

    // The order decides which fault is reported: with both "code" and "rez" missing, the result is
    // invalidCode.
    if (code == nullptr)                return fault = Fault::invalidCode;
    if (libraryBlock == nullptr)        return fault = Fault::invalidLibraryBlock;
    if (rezBlock == nullptr)            return fault = Fault::invalidRez;

    return fault = Fault::none;
}

ProductDataFile::Fault ProductDataFile::CheckSignature (const std::vector<DataFileFormat::PublicKey>& trustedKeys)
{
    // Also guards the dereferences below: no fault means that Parse found all three blocks.
    if (fault != Fault::none)
        return fault;

    using Check = DataFileFormat::Check;

    switch (DataFileFormat::CheckImage (code->getData(), code->getSize(), libraryBlock->getData(), libraryBlock->getSize(), trustedKeys))
    {
        // The one place where checked becomes true, which ReadRez requires.
        case Check::trusted:         checked = true; return fault;
        case Check::notSigned:       return fault = Fault::notSigned;
        case Check::unknownVersion:  return fault = Fault::unknownSignature;
        case Check::untrustedKey:    return fault = Fault::untrustedKey;
        case Check::badSignature:    return fault = Fault::badSignature;
    }

    // Reached only if the check returns a value with no case above; it then counts as a failure.
    return fault = Fault::badSignature;
}

ProductDataFile::Fault ProductDataFile::ReadRez()
{
    if (fault != Fault::none)
        return fault;

    // Never parsed before the check: until then it is anyone's bytes.
    if (! checked)
        return fault = Fault::notSigned;

    auto result = ReadBoundedTree (rezBlock->getData(), rezBlock->getSize());

    if (! result.IsValid())
        return fault = Fault::invalidRezTree;

    rez = std::move (result.tree);
    return fault;
}

ProductDataFile::Fault ProductDataFile::Read (const void* data, size_t size,
                                              const std::vector<DataFileFormat::PublicKey>& trustedKeys)
{
    // The results can be ignored because each step stores its fault: an untrustedKey from the
    // check comes back out of ReadRez unchanged.
    Parse (data, size);
    CheckSignature (trustedKeys);
    return ReadRez();
}

juce::String ProductDataFile::DescribeFault (Fault f, const juce::String& path)
{
    switch (f)
    {
        case Fault::none:                return {};
        case Fault::notATree:            return "Unable to read file " + path;
        case Fault::invalidCode:         return "Error: LoadCodeRezFile: Invalid codeblock.";
        case Fault::invalidLibraryBlock: return "Error: LoadCodeRezFile: Invalid library block.";
        case Fault::invalidRez:          return "Error: LoadCodeRezFile: Invalid rez block.";
        case Fault::notSigned:           return "Error: LoadCodeRezFile: The module code is not signed.";
        case Fault::unknownSignature:    return "Error: LoadCodeRezFile: The module code's signature is of an unknown version.";
        case Fault::untrustedKey:        return "Error: LoadCodeRezFile: The module code is signed with a key that is not trusted.";
        case Fault::badSignature:        return "Error: LoadCodeRezFile: The module code does not match its signature.";
        case Fault::invalidRezTree:      return "Error: LoadCodeRezFile: Invalid rez block 2.";
    }

    return {};
}

//==============================================================================
namespace
{
// Guards testKeys, which tests may extend while another thread builds a key list.
std::mutex testKeysLock;
std::vector<DataFileFormat::PublicKey> testKeys;
}

std::vector<DataFileFormat::PublicKey> GetTrustedEngineKeys()
{
    const auto* prefs = KxPrefs::GetInstanceIfExists();
    // With no preferences object, the built-in release key stands in for the setting.
    const auto text = prefs != nullptr ? prefs->TrustedEngineKeys : juce::String (DataFileFormat::releasePublicKeyHex);
    juce::StringArray refused;
    auto keys = DataFileFormat::ParseKeyList (text, &refused);

    // A malformed entry costs only itself; the remaining keys still count.
    for (const auto& entry : refused)
        juce::Logger::writeToLog ("Settings: TrustedEngineKeys: \"" + entry + "\" is no public key; it is skipped");

    const std::lock_guard<std::mutex> lock (testKeysLock);
    keys.insert (keys.end(), testKeys.begin(), testKeys.end());
    return keys;
}

void TrustEngineKeyForTests (const DataFileFormat::PublicKey& key)
{
    const std::lock_guard<std::mutex> lock (testKeysLock);
    testKeys.push_back (key);
}
