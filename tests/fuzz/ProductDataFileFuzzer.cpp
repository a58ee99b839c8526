// The product data file reader on arbitrary bytes, up to and including the signature check and
// the resource tree behind it. Seeds: data files made by velmar-pack-data-file; their signing key
// is trusted when its hexadecimal public key is in VELMAR_FUZZ_TRUSTED_KEY (the release key is
// trusted always).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/DataFileFormat.h"
#include "core/ProductDataFile.h"

namespace
{
const std::vector<DataFileFormat::PublicKey>& TrustedKeys()
{
    static const auto keys = []
    {
        juce::String text (DataFileFormat::releasePublicKeyHex);

        if (const char* extra = std::getenv ("VELMAR_FUZZ_TRUSTED_KEY"))
            text << " " << extra;

        return DataFileFormat::ParseKeyList (text);
    }();

    return keys;
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ProductDataFile dataFile;
    const auto fault = dataFile.Read (data, size, TrustedKeys());

    // A file that passes has everything binding needs.
    if (fault == ProductDataFile::Fault::none && (dataFile.GetCode() == nullptr || ! dataFile.GetRez().isValid()))
        std::abort();

    (void) ProductDataFile::DescribeFault (fault, "fuzz");
    return 0;
}
