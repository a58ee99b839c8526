#pragma once

#include <juce_core/juce_core.h>

/** The store's record of one product: what the server says about it and what this machine knows
    (owned, build installed, where its file lies). A plain value: every holder owns its copy, and
    a record leaves the catalog only as a copy. The field names, edit_url apart, are also the keys
    of the catalog cache file. */
struct CatalogProduct
{
    juce::String productID;                 // decimal digits as text; order and lookup use its value
    juce::String name;
    juce::String productType;               // "plugins", "presets", "software" or "bundles"
    juce::String description;
    juce::String shortDescription;
    juce::String manufacturer;
    int manufacturerID = 0;
    juce::String url;                       // the product's store page
    juce::String help_url;
    int priceInUSCents = 0;                 // 0: free or not given
    juce::String localizedDisplayPrice;
    juce::String price;
    juce::String marketingPrice;
    juce::String basePrice;
    float ratings = 5.0f;
    int num_reviews = 0;
    juce::String imageID;
    juce::String placeholder_id;
    juce::StringArray sounds;
    juce::StringArray keywords;
    bool bOwnedByUser = false;
    bool bIsUnderDevelopment = false;
    bool bIsInBeta = false;
    bool bNeedsApproval = false;
    bool bHideProduct = false;
    bool not_sold_individually = false;
    juce::String edit_url;                  // kept in memory only
    int revisionNumber = 0;                 // build installed; 0 = none
    int revisionNumberOnServer = 0;
    int compatibleBuild = 0;                // the server's build for this program; <= 0: no download
    int apiLevel = 0;
    bool isNewProduct = false;
    juce::Time publishedDate;
    juce::Time acquiredDate;
    juce::Time downloadDate;
    juce::String release_build;             // the application installer's version, "a.b.c"
    juce::String serverCategory;
    int ecosystemID = 0;
    bool bIsOnSale = false;
    juce::String saleName;
    juce::Time saleEndDate;
    bool bIsUpgradeForUser = false;
    bool localProduct = false;              // not delivered by the server: updates never remove it
    juce::String category;
    juce::String filePath;                  // the installed file or folder; empty when none
    juce::StringArray relatedProducts;      // the products a bundle holds
    juce::String downloadURL;
    juce::int64 download_size = 0;
    juce::int64 download_partial_bytes = 0;

    /** The integer value of a product id; text that is not a number counts as 0. */
    static juce::int64 IdValue (const juce::String& productId) noexcept;
    juce::int64 IdValue() const noexcept { return IdValue (productID); }

    /** Two records are the same product when their ids have the same value. */
    bool IsSameProduct (const CatalogProduct& other) const noexcept { return IdValue() == other.IdValue(); }

    /** Ascending by id value; a stable sort keeps records of equal ids in their order. */
    static bool IdLess (const CatalogProduct& a, const CatalogProduct& b) noexcept { return a.IdValue() < b.IdValue(); }

    /** True for the kinds that are judged to need a download: "plugins" and "presets". */
    bool IsModuleOrPreset() const { return productType == "plugins" || productType == "presets"; }
};

/** What Catalog::GetProducts selects. Every criterion has its own switch and is ignored while it
    is off; an empty manufacturer, product type or category text switches its criterion off. */
struct ProductFilter
{
    bool matchAny = false;                  // any enabled criterion instead of all of them

    bool useRatings = false;                // minRating <= ratings < maxRating
    float minRating = 0.0f, maxRating = 0.0f;
    bool usePrice = false;                  // minPrice <= priceInUSCents < maxPrice
    int minPrice = 0, maxPrice = 0;
    bool useOwned = false;
    bool owned = false;
    bool useNotSoldIndividually = false;
    bool notSoldIndividually = false;
    bool useNeedsApproval = false;
    bool needsApproval = false;
    bool useUnderDevelopment = false;
    bool underDevelopment = false;
    bool useInBeta = false;
    bool inBeta = false;
    bool useFilePresent = false;            // filePath names an existing file, not a folder
    bool useNameInitial = false;            // from <= first letter of name (a-z as A-Z) < to
    juce::juce_wchar nameFrom = 'A', nameTo = 'Z';
    bool useLocal = false;
    bool local = false;
    bool useHidden = false;
    bool hidden = false;
    bool useAcquiredAfter = false;          // acquiredDate >= acquiredAfter
    juce::Time acquiredAfter;
    bool useOnSale = false;
    bool onSale = false;
    juce::String manufacturer;              // equal exactly
    juce::String productType;               // equal exactly
    bool useCategory = false;               // equal ignoring case
    juce::String category;

    /** The filter the update code uses: owned products only. */
    static ProductFilter OwnedOnly();

    /** With matchAny, at least one enabled criterion holds; otherwise every enabled criterion
        holds. With nothing enabled, all-of matches every product and any-of none. */
    bool Matches (const CatalogProduct& product) const;
};
