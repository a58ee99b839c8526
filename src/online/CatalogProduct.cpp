/*
 * Reads product ids as numbers and decides whether a product record passes a filter. Matches makes
 * one pass that counts the enabled criteria and those that hold, then judges the two counts at the
 * end. OwnedOnly prepares a filter for it with a single criterion on.
 */
#include "CatalogProduct.h"

juce::int64 CatalogProduct::IdValue (const juce::String& productId) noexcept
{
    return productId.getLargeIntValue();
}

ProductFilter ProductFilter::OwnedOnly()
{
    ProductFilter filter;
    filter.useOwned = true;
    filter.owned = true;
    return filter;
}

bool ProductFilter::Matches (const CatalogProduct& p) const
{
    int enabled = 0, satisfied = 0;

    const auto test = [&] (bool use, bool holds)
    {
        if (use)
        {
            ++enabled;
            satisfied += holds ? 1 : 0;
        }
    };

    test (useRatings, minRating <= p.ratings && p.ratings < maxRating);
    test (usePrice, minPrice <= p.priceInUSCents && p.priceInUSCents < maxPrice);
    test (useOwned, p.bOwnedByUser == owned);
    test (useNotSoldIndividually, p.not_sold_individually == notSoldIndividually);
    test (useNeedsApproval, p.bNeedsApproval == needsApproval);
    test (useUnderDevelopment, p.bIsUnderDevelopment == underDevelopment);
    test (useInBeta, p.bIsInBeta == inBeta);

    // The arguments of test are evaluated even when its switch is off, so this criterion has its
    // own if and the disk is asked only on demand.
    if (useFilePresent)
        test (true, p.filePath.isNotEmpty() && juce::File::isAbsolutePath (p.filePath) && juce::File (p.filePath).existsAsFile());

    if (useNameInitial)
    {
        auto initial = p.name[0];

        // Only a-z is folded: "kick" is tested as 'K'. An empty name gives 0, which lies below
        // 'A'.
        if (initial >= 'a' && initial <= 'z')
            initial = initial - 'a' + 'A';

        test (true, initial >= nameFrom && initial < nameTo);
    }

    test (useLocal, p.localProduct == local);
    test (useHidden, p.bHideProduct == hidden);
    test (useAcquiredAfter, p.acquiredDate >= acquiredAfter);
    test (useOnSale, p.bIsOnSale == onSale);
    test (manufacturer.isNotEmpty(), p.manufacturer == manufacturer);
    test (productType.isNotEmpty(), p.productType == productType);
    test (useCategory && category.isNotEmpty(), p.category.equalsIgnoreCase (category));

    // With three enabled and two satisfied, any-of passes (2 > 0) and all-of fails (2 against 3).
    return matchAny ? satisfied > 0 : satisfied == enabled;
}
