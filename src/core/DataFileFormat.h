#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstddef>
#include <vector>

/*  How engine code travels in the product data file, and how it is signed. Shared by the host,
    which checks it, and the packing tool, which makes it; libsodium does all the cryptography.

    The product data file is a juce::ValueTree in binary form whose root holds:
      "BuildNum"       int, optional: the engine's build number
      "code"           binary: the engine library image, byte for byte
      "libraryLoader"  binary: the signature block below
      "rez"            binary: the resource tree, a juce::ValueTree in binary form

    The signature block ("libraryLoader"), version 1, exactly 112 bytes:
      offset  size  content
           0     4  "VLSB"
           4     1  version, 1
           5     3  zero
           8    32  SHA-256 of the image
          40     8  id of the signing key: the first 8 bytes of SHA-256 of its public key
          48    64  Ed25519 signature (detached) over signedContext followed by the 32-byte hash

    A block of another size or without the mark counts as no signature. The resource tree is not
    covered by the signature: it is only ever read through the bounded tree reader.
*/
namespace DataFileFormat
{
    constexpr size_t hashBytes = 32, keyIdBytes = 8, signatureBytes = 64;
    constexpr size_t publicKeyBytes = 32, secretKeyBytes = 64;
    constexpr size_t blockBytes = 112;
    constexpr juce::uint8 blockVersion = 1;
    constexpr char blockMark[4] = { 'V', 'L', 'S', 'B' };
    /** Keeps a signature made for engine images from meaning anything elsewhere. */
    constexpr char signedContext[] = "Velmar engine image v1";

    using PublicKey = std::array<juce::uint8, publicKeyBytes>;
    using SecretKey = std::array<juce::uint8, secretKeyBytes>;

    /** The product's release key, as hexadecimal text: the default of the trusted keys. */
    extern const char* const releasePublicKeyHex;

    enum class Check
    {
        trusted,
        notSigned,          // no block, or not one of ours
        unknownVersion,     // ours, of a version this host does not know
        untrustedKey,       // signed by a key the settings do not trust
        badSignature        // the image or the signature was changed
    };

    /** Checks the image against the block and the trusted keys. Any thread; never throws. */
    Check CheckImage (const void* image, size_t imageSize, const void* block, size_t blockSize,
                      const std::vector<PublicKey>& trustedKeys);

    /** The signature block for an image, signed with the secret key. This and the key functions
        throw std::runtime_error when libsodium cannot start. */
    juce::MemoryBlock SignImage (const void* image, size_t imageSize, const SecretKey& secretKey);

    /** A product data file in binary form. buildNumber < 0 leaves "BuildNum" out. */
    juce::MemoryBlock WriteDataFile (const juce::MemoryBlock& image, const juce::ValueTree& rez,
                                     int buildNumber, const SecretKey& secretKey);

    /** The smallest resource tree a host accepts: "apiVersion" 9 and nothing else. */
    juce::ValueTree MakeMinimalRez();

    /** A fresh key pair. */
    void MakeKeyPair (PublicKey& publicKey, SecretKey& secretKey);
    PublicKey PublicKeyOf (const SecretKey& secretKey);

    /** Keys written as hexadecimal text, separated by spaces, commas, semicolons or line breaks;
        an entry that is no key is skipped and, when refused is given, added to it. */
    std::vector<PublicKey> ParseKeyList (const juce::String& text, juce::StringArray* refused = nullptr);

    juce::String ToHex (const void* data, size_t size);
    /** False unless the text is exactly size bytes in hexadecimal. */
    bool FromHex (const juce::String& text, void* data, size_t size);
}
