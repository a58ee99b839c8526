// Makes product data files and the keys that sign them.
//
//   velmar-pack-data-file keygen --secret FILE --public FILE
//       A new Ed25519 key pair; an existing pair is kept (only its time is refreshed).
//   velmar-pack-data-file pack --library LIB --key SECRETFILE --output FILE [--rez TREEFILE] [--build N]
//       Signs LIB and packs it with the resource tree (binary ValueTree; without one, a tree
//       holding only "apiVersion" 9) and the build number.
//   velmar-pack-data-file trust --settings FILE --public FILE
//       Adds the public key to the "TrustedEngineKeys" setting of that settings file.
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>

#include "core/DataFileFormat.h"

namespace
{
using Options = std::map<juce::String, juce::String>;

// Returns the exit status 1, so a mode can report and leave in one statement.
int Fail (const juce::String& message)
{
    std::fprintf (stderr, "velmar-pack-data-file: %s\n", message.toRawUTF8());
    return 1;
}

// Reads name and value pairs after the mode in argv[1]. A name without a value fails: in "pack
// --key a --output" the last name has nothing behind it. The value is taken as it stands, even if
// it begins with "--", and a repeated name keeps its last value. Unknown names are stored and
// simply not read.
bool ParseOptions (int argc, char** argv, Options& options)
{
    for (int i = 2; i < argc; i += 2)
    {
        const auto name = juce::String::fromUTF8 (argv[i]);

        if (! name.startsWith ("--") || i + 1 >= argc)
            return false;

        options[name.substring (2)] = juce::String (juce::CharPointer_UTF8 (argv[i + 1]));
    }

    return true;
}

/** Written whole with owner-only rights; never over an existing file. */
bool WriteNewPrivateFile (const juce::File& file, const juce::String& text)
{
    // O_EXCL refuses a path that already exists, and giving 0600 at creation means the file never
    // has wider rights, not even before the key is written.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    // A short write counts as a failure. The close stands first in the next line's condition so
    // that the descriptor is released even then.
    const bool written = ::write (fd, bytes, size) == (ssize_t) size;
    return ::close (fd) == 0 && written;
}

/** Written beside the target and renamed over it. */
bool ReplaceFile (const juce::File& target, const void* data, size_t size)
{
    // The temporary file is removed when this object goes out of scope, so a failed write leaves
    // the old target as it was.
    const juce::TemporaryFile temp (target);
    return temp.getFile().replaceWithData (data, size) && temp.overwriteTargetFileWithTemporary();
}

int KeyGen (Options& o)
{
    // A missing option reads as an empty string, which gives the null File tested below.
    const juce::File secretFile (o["secret"]), publicFile (o["public"]);

    if (secretFile == juce::File() || publicFile == juce::File())
        return Fail ("keygen needs --secret and --public");

    // Both halves must be there to be kept. If only one is left, it is deleted below and a whole
    // new pair is made, since the missing half cannot be replaced alone.
    if (secretFile.existsAsFile() && publicFile.existsAsFile())
    {
        const auto now = juce::Time::getCurrentTime();
        secretFile.setLastModificationTime (now);
        publicFile.setLastModificationTime (now);
        return 0;
    }

    DataFileFormat::PublicKey publicKey {};
    DataFileFormat::SecretKey secretKey {};
    DataFileFormat::MakeKeyPair (publicKey, secretKey);

    secretFile.getParentDirectory().createDirectory();
    // WriteNewPrivateFile fails on an existing file, so an old secret has to go first.
    secretFile.deleteFile();
    publicFile.deleteFile();

    // The secret is written first, and the public key only if that worked. If the second write
    // fails, the lone secret makes the next run start over with a new pair.
    if (! WriteNewPrivateFile (secretFile, DataFileFormat::ToHex (secretKey.data(), secretKey.size()) + "\n")
        || ! publicFile.replaceWithText (DataFileFormat::ToHex (publicKey.data(), publicKey.size()) + "\n"))
        return Fail ("cannot write the key pair");

    return 0;
}

// Reads and checks every input before touching the output, so a bad library, key or tree leaves an
// earlier data file in place.
int Pack (Options& o)
{
    const juce::File library (o["library"]), keyFile (o["key"]), output (o["output"]);

    if (library == juce::File() || keyFile == juce::File() || output == juce::File())
        return Fail ("pack needs --library, --key and --output");

    juce::MemoryBlock image;

    if (! library.loadFileAsData (image) || image.isEmpty())
        return Fail ("cannot read " + library.getFullPathName());

    DataFileFormat::SecretKey secretKey {};

    if (! DataFileFormat::FromHex (keyFile.loadFileAsString(), secretKey.data(), secretKey.size()))
        return Fail (keyFile.getFullPathName() + " holds no secret key");

    auto rez = DataFileFormat::MakeMinimalRez();

    // Asks with count because operator[] would add an empty entry for a missing option.
    if (o.count ("rez") != 0)
    {
        juce::MemoryBlock rezBytes;

        if (! juce::File (o["rez"]).loadFileAsData (rezBytes))
            return Fail ("cannot read " + o["rez"]);

        rez = juce::ValueTree::readFromData (rezBytes.getData(), rezBytes.getSize());

        if (! rez.isValid())
            return Fail (o["rez"] + " is no resource tree");
    }

    // Without the option the build is -1. Text that is not a number gives 0, so "--build 12" packs
    // 12 and "--build x" packs 0.
    const int build = o.count ("build") != 0 ? o["build"].getIntValue() : -1;
    const auto file = DataFileFormat::WriteDataFile (image, rez, build, secretKey);
    // The key is not needed after signing. A plain memset on memory that is not read again could
    // be optimised away; sodium_memzero is not.
    sodium_memzero (secretKey.data(), secretKey.size());

    output.getParentDirectory().createDirectory();

    if (! ReplaceFile (output, file.getData(), file.getSize()))
        return Fail ("cannot write " + output.getFullPathName());

    return 0;
}

int Trust (Options& o)
{
    const juce::File settings (o["settings"]), publicFile (o["public"]);
    DataFileFormat::PublicKey key {};

    if (settings == juce::File() || ! DataFileFormat::FromHex (publicFile.loadFileAsString(), key.data(), key.size()))
        return Fail ("trust needs --settings and --public with a public key");

    std::unique_ptr<juce::XmlElement> doc;

    if (settings.existsAsFile())
        doc = juce::parseXML (settings);

    // A null document means either no file or one that does not parse. Only the first case starts
    // a new document; an unreadable file is refused, as writing over it would lose the user's
    // other settings.
    if (doc == nullptr)
    {
        if (settings.existsAsFile())
            return Fail (settings.getFullPathName() + " is no settings file");

        doc = std::make_unique<juce::XmlElement> ("PROPERTIES");
    }

    auto* entry = doc->getChildByAttribute ("name", "TrustedEngineKeys");

    // A new entry begins with the release key, so adding a key does not push that one out of the
    // list. An existing entry is taken as it is, and the release key is not put back.
    if (entry == nullptr)
    {
        entry = doc->createNewChildElement ("VALUE");
        entry->setAttribute ("name", "TrustedEngineKeys");
        entry->setAttribute ("val", DataFileFormat::releasePublicKeyHex);
    }

    // Accepts blanks, line ends, commas and semicolons between keys; neighbouring separators give
    // empty tokens, which are removed. The new key is compared without regard to case, so "AA,,
    // bb" with "aa" added is stored as "AA bb".
    auto keys = juce::StringArray::fromTokens (entry->getStringAttribute ("val"), " \t\r\n,;", {});
    keys.removeEmptyStrings();
    keys.addIfNotAlreadyThere (DataFileFormat::ToHex (key.data(), key.size()), true);
    entry->setAttribute ("val", keys.joinIntoString (" "));

    settings.getParentDirectory().createDirectory();
    // Kept in a variable because toRawUTF8 points into the string, which must live until the write
    // is done.
    const auto text = doc->toString();

    if (! ReplaceFile (settings, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return Fail ("cannot write " + settings.getFullPathName());

    return 0;
}
}

int main (int argc, char** argv)
{
    Options options;

    // The argument count is tested first, as both the parser and the mode below rely on argv[1]
    // being there.
    if (argc < 2 || ! ParseOptions (argc, argv, options))
        return Fail ("usage: velmar-pack-data-file keygen|pack|trust --option value ...");

    const juce::String mode (argv[1]);

    // Exceptions from the packing and key code end as a message and exit status 1, like the other
    // failures.
    try
    {
        if (mode == "keygen") return KeyGen (options);
        if (mode == "pack")   return Pack (options);
        if (mode == "trust")  return Trust (options);
    }
    catch (const std::exception& e)
    {
        return Fail (e.what());
    }

    return Fail ("unknown mode " + mode);
}
