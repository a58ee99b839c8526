// A store server's reply page merged into the catalog as the client hands it over: the first byte
// picks the kind of page and whether it ends its run, the rest is the reply's JSON. The merge may
// not crash; the catalog stays sorted by id value with no empty id, and "Bundles" never becomes a
// category.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/SharedHelpers.h"
#include "online/Catalog.h"
#include "online/StoreReply.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    if (size < 1)
        return 0;

    const int mode = data[0] % 3;
    const bool lastPage = (data[0] & 0x80) != 0;
    const auto text = TextFromOutsideBytes (reinterpret_cast<const char*> (data + 1), size - 1);

    juce::var reply;

    if (! StoreReply::ParseJson (text, reply))
        return 0;

    Catalog catalog;
    catalog.UpdateCatalog (reply, mode, false);
    catalog.UpdateCatalog (reply, mode, lastPage);
    catalog.UpdateCatalogReviews (reply);

    juce::Array<CatalogProduct> products;
    catalog.GetProducts (products);

    for (int i = 0; i < products.size(); ++i)
        if (products[i].productID.isEmpty() || (i > 0 && products[i].IdValue() < products[i - 1].IdValue()))
            std::abort();

    if (catalog.GetCategories().contains ("Bundles"))
        std::abort();

    return 0;
}
