// The catalog cache file "Catalog.db" as a crash, another program or a damaged disk may have left
// it: whatever reads as a catalog writes back to bytes that read again to the same catalog
// (compared as the bytes of the second write: a NaN rating is never equal to itself).
#include <cstdlib>

#include "FuzzSupport.h"
#include "online/CatalogFile.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    const auto read = CatalogFile::Read (data, size);

    if (! read.IsValid())
        return 0;

    const auto& first = read.contents;
    const auto written = CatalogFile::Write (first.updateDate, first.email, first.products);
    const auto again = CatalogFile::Read (written.getData(), written.getSize());

    if (! again.IsValid() || again.contents.products.size() != first.products.size())
        std::abort();

    const auto& second = again.contents;

    if (CatalogFile::Write (second.updateDate, second.email, second.products) != written)
        std::abort();

    return 0;
}
