/*
 * Signs a binary image into a fixed-size block, checks such a block against a list of public keys,
 * and packs image, block and resource tree into one data file. The Ed25519 signature covers a
 * context text and the image's SHA-256 hash, not the image itself, so a check has two halves: the
 * signature over the stored hash, then the stored hash against the image. A short id derived from
 * the public key tells the check which keys to try. When libsodium cannot start, signing and key
 * making throw, while checking returns a failure.
 */
#include "DataFileFormat.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace DataFileFormat
{
// Only the public half is here; the secret half never enters the repository.
const char* const releasePublicKeyHex = "7f684b9e8d4e837578efe91fa20a78121ff91a503aea0117da687a0f4b03cce0";

namespace
{
using Hash = std::array<juce::uint8, hashBytes>;
using KeyId = std::array<juce::uint8, keyIdBytes>;

// The offsets leave 32 bytes for the hash (8 to 39) and 8 for the key id (40 to 47). Signing and
// checking both use them, so moving one makes existing blocks unreadable.
constexpr size_t markOffset = 0, versionOffset = 4, hashOffset = 8, keyIdOffset = 40, signatureOffset = 48;
static_assert (signatureOffset + signatureBytes == blockBytes, "block layout");

/** Safe to call from any thread and any number of times. */
bool SodiumStarted()
{
    // sodium_init gives 0 the first time, 1 when already started and -1 on failure.
    return sodium_init() >= 0;
}

void StartSodium()
{
    if (! SodiumStarted())
        throw std::runtime_error ("libsodium cannot start");
}

Hash HashOf (const void* data, size_t size)
{
    Hash hash {};
    crypto_hash_sha256 (hash.data(), static_cast<const unsigned char*> (data), size);
    return hash;
}

// The id is the leading bytes of the key's SHA-256 hash. Signer and checker both get it here, so
// the two always agree.
KeyId KeyIdOf (const PublicKey& key)
{
    const auto hash = HashOf (key.data(), key.size());
    KeyId id {};
    std::memcpy (id.data(), hash.data(), id.size());
    return id;
}

/** signedContext followed by the image's hash. */
juce::MemoryBlock SignedMessage (const juce::uint8* hash)
{
    // The minus one drops the text's terminating zero. The signed bytes must stay exactly these,
    // or signatures already made stop verifying.
    juce::MemoryBlock message (signedContext, sizeof (signedContext) - 1);
    message.append (hash, hashBytes);
    return message;
}
}

Check CheckImage (const void* image, size_t imageSize, const void* blockData, size_t blockSize,
                  const std::vector<PublicKey>& trustedKeys)
{
    // Nothing is trusted that could not be checked.
    if (! SodiumStarted())
        return Check::badSignature;

    const auto* block = static_cast<const juce::uint8*> (blockData);

    // Asks only for enough bytes to read the mark and the version. A block of another version may
    // have another size, and is then reported as unknownVersion rather than notSigned.
    if (block == nullptr || blockSize < versionOffset + 1 || std::memcmp (block + markOffset, blockMark, sizeof (blockMark)) != 0)
        return Check::notSigned;

    if (block[versionOffset] != blockVersion)
        return Check::unknownVersion;

    // From here on the block has its full size, so the fixed offsets below stay inside it.
    if (blockSize != blockBytes)
        return Check::notSigned;

    // Built from the hash stored in the block; whether the image has that hash is settled only
    // after a signature verifies.
    const auto message = SignedMessage (block + hashOffset);
    bool knownKey = false;

    // Ids are short and may collide: every trusted key with the id gets its try.
    for (const auto& key : trustedKeys)
    {
        if (std::memcmp (KeyIdOf (key).data(), block + keyIdOffset, keyIdBytes) != 0)
            continue;

        knownKey = true;

        if (crypto_sign_verify_detached (block + signatureOffset, static_cast<const unsigned char*> (message.getData()),
                                         message.getSize(), key.data()) == 0)
        {
            // The image is hashed only once a signature has verified, and that comparison is
            // final: no further key is tried.
            const auto hash = HashOf (image, imageSize);
            return sodium_memcmp (hash.data(), block + hashOffset, hashBytes) == 0 ? Check::trusted : Check::badSignature;
        }
    }

    // badSignature means a key with the id was there but none verified; untrustedKey means no key
    // had the id, as with an empty list.
    return knownKey ? Check::badSignature : Check::untrustedKey;
}

juce::MemoryBlock SignImage (const void* image, size_t imageSize, const SecretKey& secretKey)
{
    StartSodium();
    // Zero-filled, so bytes that no field below writes have a fixed value.
    juce::MemoryBlock block (blockBytes, true);
    auto* bytes = static_cast<juce::uint8*> (block.getData());

    std::memcpy (bytes + markOffset, blockMark, sizeof (blockMark));
    bytes[versionOffset] = blockVersion;

    const auto hash = HashOf (image, imageSize);
    std::memcpy (bytes + hashOffset, hash.data(), hash.size());

    // The public key is taken from the secret key, so the id cannot name a different pair from the
    // one that signs.
    const auto id = KeyIdOf (PublicKeyOf (secretKey));
    std::memcpy (bytes + keyIdOffset, id.data(), id.size());

    const auto message = SignedMessage (hash.data());
    crypto_sign_detached (bytes + signatureOffset, nullptr, static_cast<const unsigned char*> (message.getData()),
                          message.getSize(), secretKey.data());
    return block;
}

juce::MemoryBlock WriteDataFile (const juce::MemoryBlock& image, const juce::ValueTree& rez, int buildNumber,
                                 const SecretKey& secretKey)
{
    // The tree is turned into bytes first and stored as one binary value, so reading the outer
    // tree does not parse it.
    juce::MemoryOutputStream rezBytes;
    rez.writeToStream (rezBytes);

    juce::ValueTree root ("ProductDataFile");

    // A negative number leaves the property out; 0 is written.
    if (buildNumber >= 0)
        root.setProperty ("BuildNum", buildNumber, nullptr);

    root.setProperty ("code", juce::var (image), nullptr);
    // Signs exactly the bytes stored under "code"; changing them afterwards makes the check fail.
    root.setProperty ("libraryLoader", juce::var (SignImage (image.getData(), image.getSize(), secretKey)), nullptr);
    root.setProperty ("rez", juce::var (rezBytes.getMemoryBlock()), nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

juce::ValueTree MakeMinimalRez()
{
    juce::ValueTree rez ("rez");
    rez.setProperty ("apiVersion", 9, nullptr);
    return rez;
}

void MakeKeyPair (PublicKey& publicKey, SecretKey& secretKey)
{
    StartSodium();
    crypto_sign_keypair (publicKey.data(), secretKey.data());
}

// A libsodium Ed25519 secret key contains its public key, so this only copies it out.
PublicKey PublicKeyOf (const SecretKey& secretKey)
{
    StartSodium();
    PublicKey key {};
    crypto_sign_ed25519_sk_to_pk (key.data(), secretKey.data());
    return key;
}

std::vector<PublicKey> ParseKeyList (const juce::String& text, juce::StringArray* refused)
{
    std::vector<PublicKey> keys;

    for (const auto& entry : juce::StringArray::fromTokens (text, " \t\r\n,;", {}))
    {
        // Neighbouring separators, as in ", ", produce empty tokens, which are not errors.
        if (entry.isEmpty())
            continue;

        PublicKey key {};

        // One bad entry does not stop the rest. Order and duplicates are kept.
        if (FromHex (entry, key.data(), key.size()))
            keys.push_back (key);
        else if (refused != nullptr)
            refused->add (entry);
    }

    return keys;
}

juce::String ToHex (const void* data, size_t size)
{
    // Group size 0 writes the digits without spaces, as FromHex requires.
    return juce::String::toHexString (data, (int) size, 0);
}

bool FromHex (const juce::String& text, void* data, size_t size)
{
    const auto trimmed = text.trim();

    // Both tests come before the first write, so a refused text leaves the destination untouched.
    // A 32-byte key needs exactly 64 digits.
    if ((size_t) trimmed.length() != size * 2 || ! trimmed.containsOnly ("0123456789abcdefABCDEF"))
        return false;

    auto* bytes = static_cast<juce::uint8*> (data);

    // Byte i comes from characters 2i and 2i + 1, high digit first: "7f" gives 127.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (juce::uint8) trimmed.substring ((int) i * 2, (int) i * 2 + 2).getHexValue32();

    return true;
}
}
