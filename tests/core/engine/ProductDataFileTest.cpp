// The product data file: the signature check on its own, then the whole reading and binding
// through the panel, each fault with its log line and nothing bound.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "TestSupport.h"
#include "core/DataFileFormat.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/ProductDataFile.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace
{
using DataFileFormat::Check;

// Each object makes a fresh pair of its own, so two objects in one test stand for two signers. The
// arrays start zeroed and the constructor body then fills both.
struct KeyPair
{
    KeyPair() { DataFileFormat::MakeKeyPair (publicKey, secretKey); }

    DataFileFormat::PublicKey publicKey {};
    DataFileFormat::SecretKey secretKey {};
};

// The index wraps at the block's size: 100 in a block of 60 bytes changes byte 40. Because the
// mask is not zero the byte's value is sure to change, and a second call with the same index
// restores it. The block must not be empty, as the index is taken modulo its size.
void FlipByte (juce::MemoryBlock& block, size_t index)
{
    static_cast<juce::uint8*> (block.getData())[index % block.getSize()] ^= 0x5a;
}

//==============================================================================
struct SignatureCase
{
    const char* name;
    // Whether the signer's public key joins the list. The list holds an unrelated key in either
    // case, so false means "signed by someone else", not "no keys at all".
    bool signerTrusted;
    // Runs after signing, so whatever it alters is something the signature was not made for.
    std::function<void (juce::MemoryBlock& image, juce::MemoryBlock& block)> change;
    Check expected;
};

void PrintTo (const SignatureCase& c, std::ostream* os) { *os << c.name; }

// The flipped offsets pick out parts of the signature block: 0 the mark, 4 the version, 8 the
// hash, 40 the key id, 100 the signature itself. A changed key id gives untrustedKey although the
// signer is listed, since it no longer names a listed key. A missing, shortened or unmarked block
// counts as notSigned, not as a bad signature. A change to the block's layout means new offsets
// here.
const SignatureCase signatureCases[] =
{
    { "Untouched",          true,  [] (auto&, auto&) {},                                   Check::trusted },
    { "UntrustedSigner",    false, [] (auto&, auto&) {},                                   Check::untrustedKey },
    { "ImageByteChanged",   true,  [] (auto& image, auto&) { FlipByte (image, 4000); },     Check::badSignature },
    { "ImageTruncated",     true,  [] (auto& image, auto&) { image.setSize (image.getSize() - 1); }, Check::badSignature },
    { "HashChanged",        true,  [] (auto&, auto& block) { FlipByte (block, 8); },        Check::badSignature },
    { "SignatureChanged",   true,  [] (auto&, auto& block) { FlipByte (block, 100); },      Check::badSignature },
    { "KeyIdChanged",       true,  [] (auto&, auto& block) { FlipByte (block, 40); },       Check::untrustedKey },
    { "NoBlock",            true,  [] (auto&, auto& block) { block.reset(); },              Check::notSigned },
    { "BlockCut",           true,  [] (auto&, auto& block) { block.setSize (60); },         Check::notSigned },
    { "BlockOfNoMark",      true,  [] (auto&, auto& block) { FlipByte (block, 0); },        Check::notSigned },
    { "LaterVersion",       true,  [] (auto&, auto& block) { static_cast<char*> (block.getData())[4] = 2; }, Check::unknownVersion },
};

class SignatureCheck : public ::testing::TestWithParam<SignatureCase> {};

TEST_P (SignatureCheck, ImageAndBlockAgainstTheTrustedKeys)
{
    const auto& c = GetParam();
    const KeyPair signer, other;
    const char imageText[] = "an engine library image, as far as the signature is concerned";
    juce::MemoryBlock image (imageText, sizeof (imageText));
    // Growing with zeroes gives the same 8192 bytes in each run, and leaves room for the case that
    // flips byte 4000, far behind the text.
    image.setSize (8192, true);
    auto block = DataFileFormat::SignImage (image.getData(), image.getSize(), signer.secretKey);

    c.change (image, block);
    // The stranger's key comes first, so a listed signer is found only if the check looks past an
    // entry that does not match.
    const std::vector<DataFileFormat::PublicKey> trusted { other.publicKey };
    auto keys = trusted;

    if (c.signerTrusted)
        keys.push_back (signer.publicKey);

    EXPECT_EQ (DataFileFormat::CheckImage (image.getData(), image.getSize(), block.getData(), block.getSize(), keys), c.expected);
}

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P (Cases, SignatureCheck, ::testing::ValuesIn (signatureCases),
                          [] (const ::testing::TestParamInfo<SignatureCase>& info) { return std::string (info.param.name); });

TEST (TrustedKeys, TheDefaultIsTheReleaseKeyAndEntriesThatAreNoKeysAreSkipped)
{
    const auto release = DataFileFormat::ParseKeyList (DataFileFormat::releasePublicKeyHex);
    ASSERT_EQ (release.size(), 1u);

    const KeyPair a, b;
    const auto aHex = DataFileFormat::ToHex (a.publicKey.data(), a.publicKey.size());
    const auto bHex = DataFileFormat::ToHex (b.publicKey.data(), b.publicKey.size()).toUpperCase();
    juce::StringArray refused;
    // One list covers the separators comma, semicolon, line break and space, and hex in both
    // cases. The last entry is a's key without its final two digits, one byte short, so it must be
    // refused rather than padded. Of four entries two remain as keys, in the order of the text,
    // and two land in refused.
    const auto keys = DataFileFormat::ParseKeyList (aHex + ", nonsense;\n" + bHex + " " + aHex.dropLastCharacters (2), &refused);

    ASSERT_EQ (keys.size(), 2u);
    EXPECT_EQ (keys[0], a.publicKey);
    EXPECT_EQ (keys[1], b.publicKey);
    juce::StringArray expectedRefused;
    expectedRefused.add ("nonsense");
    expectedRefused.add (aHex.dropLastCharacters (2));
    EXPECT_EQ (refused, expectedRefused);
}

//==============================================================================
/** The parts of a data file, each replaceable before it is written. */
struct FileParts
{
    // A ValueTree is a handle to shared data, so a copy of FileParts would edit the same tree.
    juce::ValueTree root;

    void Set (const char* name, const juce::var& value) { root.setProperty (name, value, nullptr); }
    void Remove (const char* name) { root.removeProperty (name, nullptr); }

    // The rez tree is stored as serialised bytes in a binary property, not as a child, so a
    // changed rez has to be written out again in full before it takes effect.
    void SetRez (const juce::ValueTree& rez)
    {
        juce::MemoryOutputStream out;
        rez.writeToStream (out);
        Set ("rez", out.getMemoryBlock());
    }

    juce::MemoryBlock Write() const
    {
        juce::MemoryOutputStream out;
        root.writeToStream (out);
        return out.getMemoryBlock();
    }
};

// Starts each case from a file that binds unchanged, read back into a tree of its own. A case
// therefore fails only for the part it alters, and no edit reaches the next case.
FileParts MakeParts()
{
    const auto bytes = TestSupport::MakeDataFile (DataFileFormat::MakeMinimalRez());
    return { juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()) };
}

struct BindCase
{
    const char* name;
    std::function<juce::MemoryBlock (FileParts&)> make;   // null: the file is not written at all
    // A fragment that has to occur in the captured log, so paths or other details after it may
    // vary.
    const char* logText;
    bool bound;
    bool fileBad;                   // only a bad file is to be fetched again
    const char* startupError;       // what the user is told, or null for nothing
};

void PrintTo (const BindCase& c, std::ostream* os) { *os << c.name; }

juce::MemoryBlock Written (FileParts& p) { return p.Write(); }

// An ASSERT cannot be used in a function that returns a value. If the file cannot be read, the
// failure is recorded and the test goes on with the bytes it has.
juce::MemoryBlock Packed (const char* lifecycleEngine)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (TestSupport::GetLifecycleDataFile (lifecycleEngine).loadFileAsData (bytes));
    return bytes;
}

// Nothing fetches the file again by itself: the user is told what happened and what helps.
const char* const badFile = "The engine file of Velmar failed its check and was not loaded. Please reinstall Velmar.";
// For code that passed the signature check but gave no usable module: no library, or one lacking
// an export. The file is not called bad in these cases.
const char* const notLoaded = "The engine of Velmar could not be loaded. Please reinstall Velmar.";

// Three groups of failure differ in what follows. A malformed file is marked bad but sets no
// startup error; a failed signature check is marked bad and tells the user; a library that does
// not load tells the user but leaves the file unmarked. NoLibraryBlock removes the property while
// Unsigned leaves an empty one, and the two must log different lines.
const BindCase bindCases[] =
{
    { "Signed",             Written, "Result: 1", true, false, nullptr },
    { "NoBuildNum",         [] (auto& p) { p.Remove ("BuildNum"); return p.Write(); }, "Result: 1", true, false, nullptr },
    { "NoFile",             nullptr, "Unable to load ", false, false, nullptr },
    { "Truncated",          [] (auto& p) { auto b = p.Write(); b.setSize (b.getSize() / 2); return b; },
                            "Unable to read file ", false, true, nullptr },
    { "CodeAsString",       [] (auto& p) { p.Set ("code", "code"); return p.Write(); },
                            "Error: LoadCodeRezFile: Invalid codeblock.", false, true, nullptr },
    { "NoLibraryBlock",     [] (auto& p) { p.Remove ("libraryLoader"); return p.Write(); },
                            "Error: LoadCodeRezFile: Invalid library block.", false, true, nullptr },
    { "RezAsNumber",        [] (auto& p) { p.Set ("rez", 9); return p.Write(); },
                            "Error: LoadCodeRezFile: Invalid rez block.", false, true, nullptr },
    { "RezNoTree",          [] (auto& p) { p.Set ("rez", juce::MemoryBlock ("\x01\x02", 2)); return p.Write(); },
                            "Error: LoadCodeRezFile: Invalid rez block 2.", false, true, nullptr },
    { "ApiVersion8",        [] (auto& p) { auto rez = DataFileFormat::MakeMinimalRez(); rez.setProperty ("apiVersion", 8, nullptr);
                                           // Only the code bytes are signed, so the changed rez
                                           // needs no new signature.
                                           p.SetRez (rez); return p.Write(); },
                            "Module API Level 8 does not match Host API Level 9", false, false, nullptr },
    { "Unsigned",           [] (auto& p) { p.Set ("libraryLoader", juce::MemoryBlock()); return p.Write(); },
                            "Error: LoadCodeRezFile: The module code is not signed.", false, true, badFile },
    { "BadSignature",       [] (auto& p) { juce::MemoryBlock code (*p.root.getProperty ("code").getBinaryData());
                                           // Works on a copy, because getBinaryData points into
                                           // the tree's own value; the copy is then set back while
                                           // the old signature stays.
                                           FlipByte (code, 5000); p.Set ("code", code); return p.Write(); },
                            "Error: LoadCodeRezFile: The module code does not match its signature.", false, true, badFile },
    { "UntrustedKey",       [] (auto& p) { const KeyPair stranger; juce::MemoryBlock code (*p.root.getProperty ("code").getBinaryData());
                                           // The signature is correct for this code, so the
                                           // unknown key is the only thing left to object to.
                                           p.Set ("libraryLoader", DataFileFormat::SignImage (code.getData(), code.getSize(), stranger.secretKey));
                                           return p.Write(); },
                            "Error: LoadCodeRezFile: The module code is signed with a key that is not trusted.", false, true, badFile },
    { "NoLibrary",          [] (auto& p) { juce::MemoryBlock code ("not a library", 13);
                                           // Signed with the test key so that the signature check
                                           // passes and the failure comes from loading the
                                           // library. The length 13 leaves out the text's
                                           // terminator.
                                           return DataFileFormat::WriteDataFile (code, DataFileFormat::MakeMinimalRez(), 7, TestSupport::GetTestSigningKey()); },
                            "Result: 0", false, false, notLoaded },
    { "NoGetModule",        [] (auto&) { return Packed ("lifecycle-engine-no-get"); },
                            "Failed to find GetModule() function", false, false, notLoaded },
    { "NoFreeModule",       [] (auto&) { return Packed ("lifecycle-engine-no-free"); },
                            "Failed to find FreeModule() function", false, false, notLoaded },
};

class DataFileBinding : public ::testing::TestWithParam<BindCase>
{
protected:
    // Runs even when an ASSERT ends the test early, so no case leaves its data file for the next
    // processor to find at startup.
    void TearDown() override { TestSupport::RemoveDemoEngine(); }
};
}

TEST_P (DataFileBinding, EachFaultIsLoggedAndBindsNothing)
{
    const auto& c = GetParam();
    // Must come before the processor is made: a data file left in place would be bound at startup,
    // and the module could not be null below.
    TestSupport::RemoveDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    auto* core = processor->GetCore();
    ASSERT_EQ (core->module, nullptr);

    const auto file = TestSupport::GetPluginDataFile();

    if (c.make != nullptr)
    {
        auto parts = MakeParts();
        const auto bytes = c.make (parts);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Created after the processor, so the lines of its startup cannot satisfy the expected text.
    TestSupport::CapturingLogger log;
    auto* container = core->guiManager->GetContainer();

    EXPECT_EQ (container->LoadCodeRezFile (file.getFullPathName()), c.bound);
    EXPECT_TRUE (log.Contains (c.logText)) << log.GetLines().joinIntoString ("\n");
    EXPECT_EQ (core->module != nullptr, c.bound);
    EXPECT_EQ (container->WasDataFileBad(), c.fileBad);
    EXPECT_EQ (core->guiManager->startupErrorTitle.isNotEmpty(), c.startupError != nullptr);
    EXPECT_EQ (core->guiManager->startupErrorText, juce::String (c.startupError != nullptr ? c.startupError : ""));
    EXPECT_EQ (file.existsAsFile(), c.make != nullptr) << "the file is kept";

    if (c.bound)
    {
        // The file from MakeParts carries build 7; without the BuildNum property the build reads
        // as 0 and the module still binds.
        const int build = juce::String (c.name) == "NoBuildNum" ? 0 : 7;
        EXPECT_EQ (container->GetBuildNumber(), build);
        EXPECT_TRUE (log.Contains ("Module Velmar Build: " + juce::String (build)));
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, DataFileBinding, ::testing::ValuesIn (bindCases),
                          [] (const ::testing::TestParamInfo<BindCase>& info) { return std::string (info.param.name); });

// A plain TEST shares only the suite's name, not the fixture, so TearDown does not run here and
// the engine is removed by hand. The logger is made before the processor because the startup lines
// are what is tested.
TEST (DataFileBinding, TheProductStartupBindsTheSignedDemoEngine)
{
    TestSupport::InstallDemoEngine();
    TestSupport::CapturingLogger log;
    auto processor = TestSupport::CreateProcessor();

    EXPECT_NE (processor->GetCore()->module, nullptr);
    EXPECT_TRUE (log.Contains ("Loading module code.")) << log.GetLines().joinIntoString ("\n");
    EXPECT_TRUE (log.Contains ("Result: 1"));
    // The processor goes first, so that the data file is not deleted while its module is still
    // bound.
    processor.reset();
    TestSupport::RemoveDemoEngine();
}

TEST (DataFileBinding, AProductStartupWithoutADataFileSaysWhereItLooked)
{
    TestSupport::RemoveDemoEngine();
    TestSupport::CapturingLogger log;
    auto processor = TestSupport::CreateProcessor();

    EXPECT_EQ (processor->GetCore()->module, nullptr);
    EXPECT_TRUE (log.Contains ("No product data file at " + TestSupport::GetPluginDataFile().getFullPathName() + "; no engine is bound"))
        << log.GetLines().joinIntoString ("\n");
    // Shows that a missing file ends the startup before loading is tried, rather than as a failed
    // load.
    EXPECT_FALSE (log.Contains ("Loading module code."));
    processor.reset();
}
