// Server replies merged into the catalog: how each key of a product object becomes a field (and
// which absent keys keep the record's value), runs of pages with the pruning of the last one,
// pages without product data, ratings, pages in any order of ids, and the store client's results
// arriving at the catalog, merged in slices between the message thread's other work, with the
// downloads the update mode allows.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>

#include "StoreClientFixture.h"

namespace
{
using namespace StoreClientTest;

// Reads the literal as UTF-8 and hands back the parsed tree. A parse error is caught by the
// assertion alone and nothing is thrown, so a build without assertions carries on with whatever
// the parser left in the result.
juce::var Json (const char* text)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (juce::String::fromUTF8 (text), parsed);
    jassert (result.wasOk());
    // Without assertions the check above expands to nothing and the result would be an unused
    // variable.
    juce::ignoreUnused (result);
    return parsed;
}

// Keeps the broadcast texts in order of arrival. They come through the message loop, so a test has
// to pump messages before it reads the list, and has to remove the listener before this local
// object goes out of scope.
struct CatalogListener : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

// Tests that merge hand-written JSON work on the fixture's own catalog member and need no running
// client. Those that start the store client use the catalog that client returns instead, so a
// listener or record put into one is not seen in the other.
class CatalogUpdateTest : public StoreClientFixture
{
protected:
    void SetUp() override
    {
        StoreClientFixture::SetUp();
        // Makes 7093 the id that the engine cases below rely on. The catalog member is constructed
        // with the fixture, before SetUp runs, so it already exists when the identity is set.
        KxPrefs::GetInstance()->SetProductIdentity ("Velmar", "Velmar", "1.1.2", "7093", "7095", "7094");
    }

    // Looks the product up by id and returns a copy. A miss is reported with EXPECT because ASSERT
    // needs a function returning void; the caller then goes on with a default product, and its
    // later checks fail as well.
    CatalogProduct Get (const juce::String& id) const
    {
        CatalogProduct p;
        EXPECT_GE (catalog.GetProduct (id, p), 0) << "product " << id;
        return p;
    }

    // Returns the ids in the order in which the catalog lists its records, so comparing the result
    // with a literal list checks the sorting as well as the content.
    juce::StringArray Ids() const
    {
        juce::Array<CatalogProduct> all;
        catalog.GetProducts (all);
        juce::StringArray ids;

        for (const auto& p : all)
            ids.add (p.productID);

        return ids;
    }

    /** A file in the product's download folder of the cache. */
    juce::File DownloadedFile (const juce::String& id) const
    {
        // The file has to lie below the cache's Downloads folder, in a folder named by the id,
        // because pruning deletes files there and leaves those elsewhere alone. Creating it also
        // creates the missing parent folders.
        auto file = catalog.GetCacheFolder ("Downloads").getChildFile (id).getChildFile (id + ".bin");
        file.create();
        return file;
    }

    Catalog catalog;
};

// 31 January 2024, 12:00 UTC: juce::Time counts months from 0, and the final false says that the
// fields are not local time.
const juce::Time utcNoon (2024, 0, 31, 12, 0, 0, 0, false);
}

//==============================================================================
TEST_F (CatalogUpdateTest, EachKeyOfAProductObjectBecomesItsField)
{
    // One server object and what must come of it. The optional callback prepares a record 501 that
    // is in the catalog before the object is parsed, and check receives the record as read back
    // afterwards, not the parser's own copy.
    struct Case
    {
        const char* what;
        std::function<void (CatalogProduct&)> existing;     // null: a new product
        const char* json;
        // Passed on to ParseServerProduct. Ownership, the compatible build and the purchase date
        // are taken over in library mode; the last case sends the latter two in catalog mode and
        // expects the record unchanged.
        bool libraryMode;
        std::function<void (const CatalogProduct&)> check;
    };

    // The two cents cases belong together: 0 cents with "$0.00" stays 0, a free product, while the
    // unusable -5 gives way to the price text, so "$12.50" becomes 1250.
    const Case cases[] = {
        { "plain keys", nullptr,
          R"({"id": 501, "name": "Warm Pads", "tag_line": "Short", "description": "Long", "type": "presets",
              "download_size": 5000000000, "url": "https://s/p", "current_build": 7, "api_level": 3, "ecosystem_id": 2,
              "avg_rating": 4.5, "download_url": "https://cdn/p", "icon_id": "ic-1", "placeholder_id": "ph",
              "manufacturer_name": "Maker", "manufacturer_id": 12, "price_in_dollars": "12,50", "current_price": "$12.50",
              "current_price_in_cents": 1250, "base_price": "$20", "marketing_price": "$15", "is_discounted": true,
              "is_on_sale": true, "sale_name": "Spring", "sounds": ["a", 7], "products": ["3", "", "3", 4]})",
          false, [] (const CatalogProduct& p)
          {
              EXPECT_EQ (p.productID, "501");
              EXPECT_EQ (p.name, "Warm Pads");
              EXPECT_EQ (p.shortDescription, "Short");
              EXPECT_EQ (p.description, "Long");
              EXPECT_EQ (p.productType, "presets");
              // 5000000000 is beyond the 2147483647 that a 32-bit int can hold, so this fails if
              // the size passes through an int anywhere on its way.
              EXPECT_EQ (p.download_size, 5000000000LL);
              EXPECT_EQ (p.url, "https://s/p");
              // The server's current build goes into its own field. The installed build,
              // revisionNumber, is separate, and comparing the two is what makes an update
              // visible.
              EXPECT_EQ (p.revisionNumberOnServer, 7);
              EXPECT_EQ (p.apiLevel, 3);
              EXPECT_EQ (p.ecosystemID, 2);
              EXPECT_FLOAT_EQ (p.ratings, 4.5f);
              EXPECT_EQ (p.downloadURL, "https://cdn/p");
              EXPECT_EQ (p.imageID, "ic-1");
              EXPECT_EQ (p.placeholder_id, "ph");
              EXPECT_EQ (p.manufacturer, "Maker");
              EXPECT_EQ (p.manufacturerID, 12);
              // The two price texts are easily swapped: price_in_dollars fills
              // localizedDisplayPrice, and current_price fills price.
              EXPECT_EQ (p.localizedDisplayPrice, "12,50");
              EXPECT_EQ (p.price, "$12.50");
              EXPECT_EQ (p.priceInUSCents, 1250);
              EXPECT_EQ (p.basePrice, "$20");
              EXPECT_EQ (p.marketingPrice, "$15");
              // The flag is fed by is_discounted, whereas is_on_sale has a field of its own.
              EXPECT_TRUE (p.bIsUpgradeForUser);
              EXPECT_TRUE (p.bIsOnSale);
              EXPECT_EQ (p.saleName, "Spring");
              // A number in the list is taken over as text, so 7 becomes "7".
              EXPECT_EQ (p.sounds, (juce::StringArray { "a", "7" }));
              // The list sent is "3", "", "3", 4: the empty entry and the repeated one are dropped
              // and the number becomes text, which leaves 3 and 4.
              EXPECT_EQ (p.relatedProducts, (juce::StringArray { "3", "4" }));
              EXPECT_FALSE (p.bOwnedByUser);
              EXPECT_TRUE (p.filePath.isEmpty());
          } },
        { "absent keys keep the record's values; sounds are always replaced",
          [] (CatalogProduct& p) { p.name = "Old"; p.category = "Keys"; p.sounds = { "s" }; p.relatedProducts = { "9" }; p.price = "$3"; p.priceInUSCents = 300; },
          R"({"id": "501", "products": []})", false,
          [] (const CatalogProduct& p)
          {
              EXPECT_EQ (p.name, "Old");
              EXPECT_EQ (p.category, "Keys");
              // The prepared record sets category alone, so serverCategory has been filled from it
              // although the object names no category.
              EXPECT_EQ (p.serverCategory, "Keys");
              EXPECT_TRUE (p.sounds.isEmpty());
              // An empty products list counts like an absent one and the old entry stays. Sounds
              // behave differently: the object has no such key and the record's list is emptied
              // all the same.
              EXPECT_EQ (p.relatedProducts, juce::StringArray { "9" });
              EXPECT_EQ (p.priceInUSCents, 300);
          } },
        { "dates: a space for the T, no zone is UTC; the settings' date wins", nullptr,
          R"({"id": "501", "published_at": "2023-05-01 08:00:00",
              "settings": {"last_published_at": "2024-01-31 12:00:00"}})", false,
          [] (const CatalogProduct& p) { EXPECT_EQ (p.publishedDate, utcNoon); } },
        { "the sale's end is local wall-clock time", nullptr,
          R"({"id": "501", "sale_end_date": "2024-01-31T12:00:00"})", false,
          [] (const CatalogProduct& p)
          {
              EXPECT_EQ (p.saleEndDate, utcNoon - juce::RelativeTime::seconds (juce::Time::getCurrentTime().getUTCOffsetSeconds()));
          } },
        { "categories: the first of the list when there is no category", nullptr,
          R"({"id": "501", "categories": ["Bass", "Lead"]})", false,
          [] (const CatalogProduct& p) { EXPECT_EQ (p.category, "Bass"); } },
        { "a bundle without category", nullptr, R"({"id": "501", "type": "bundles", "categories": []})", false,
          [] (const CatalogProduct& p) { EXPECT_EQ (p.category, "Bundles"); EXPECT_EQ (p.serverCategory, "Bundles"); } },
        { "settings keys; the later help address and release win",
          nullptr,
          R"({"id": "501", "release_build": "1.0.0", "help_url": "https://top",
              "settings": {"not_sold_individually": true, "release_build": "2.1.0", "help_url": "https://settings",
                           "keywords": "warm,pad", "hide_in_store": true}})", false,
          [] (const CatalogProduct& p)
          {
              EXPECT_TRUE (p.not_sold_individually);
              // The two keys have opposite precedence: for the release the value in settings
              // replaces the top-level 1.0.0, while for the help address the top-level one
              // replaces that of settings.
              EXPECT_EQ (p.release_build, "2.1.0");
              EXPECT_EQ (p.help_url, "https://top");
              EXPECT_EQ (p.keywords, (juce::StringArray { "warm", "pad" }));
              EXPECT_TRUE (p.bHideProduct);
          } },
        { "status testing", [] (CatalogProduct& p) { p.bIsInBeta = true; },
          R"({"id": "501", "status": "testing", "edit_url": "https://edit"})", false,
          [] (const CatalogProduct& p)
          {
              // The status sets the three flags together, so the earlier beta flag has to be
              // cleared when testing sets bNeedsApproval. Otherwise a product could be in two
              // stages at once.
              EXPECT_FALSE (p.bIsUnderDevelopment); EXPECT_FALSE (p.bIsInBeta); EXPECT_TRUE (p.bNeedsApproval);
              EXPECT_EQ (p.edit_url, "https://edit");
          } },
        { "status in_development without edit address", [] (CatalogProduct& p) { p.edit_url = "old"; },
          R"({"id": "501", "status": "in_development"})", false,
          [] (const CatalogProduct& p) { EXPECT_TRUE (p.bIsUnderDevelopment); EXPECT_EQ (p.edit_url, ""); } },
        { "status published clears all three", [] (CatalogProduct& p) { p.bIsUnderDevelopment = p.bIsInBeta = p.bNeedsApproval = true; },
          R"({"id": "501", "status": "published", "edit_url": "https://edit"})", false,
          [] (const CatalogProduct& p)
          {
              EXPECT_FALSE (p.bIsUnderDevelopment || p.bIsInBeta || p.bNeedsApproval);
              // The object does send an edit address, but a published product keeps none.
              EXPECT_EQ (p.edit_url, "");
          } },
        { "free: no cents and $0.00", nullptr, R"({"id": "501", "current_price_in_cents": 0, "current_price": "$0.00"})", false,
          [] (const CatalogProduct& p) { EXPECT_EQ (p.priceInUSCents, 0); } },
        { "cents from the price text", nullptr, R"({"id": "501", "current_price_in_cents": -5, "current_price": "$12.50"})", false,
          [] (const CatalogProduct& p) { EXPECT_EQ (p.priceInUSCents, 1250); } },
        { "an engine product lives in the data file", nullptr, R"({"id": "7093", "type": "plugins"})", false,
          [this] (const CatalogProduct& p) { EXPECT_EQ (p.filePath, catalog.GetPluginDataFile()); } },
        { "library: a product not owned becomes owned and new", nullptr,
          R"({"id": "501", "compatible_build": 4, "purchase_date": "2024-01-31 12:00:00"})", true,
          [] (const CatalogProduct& p)
          {
              // There was no record before, so the library object creates it, marks it as owned
              // and flags it as new. The owned record with build 4 of 4 in the next case is not
              // flagged and keeps its earlier purchase date.
              EXPECT_TRUE (p.bOwnedByUser); EXPECT_TRUE (p.isNewProduct);
              EXPECT_EQ (p.compatibleBuild, 4); EXPECT_EQ (p.acquiredDate, utcNoon);
          } },
        { "library: owned with equal builds stays as it was",
          [] (CatalogProduct& p) { p.bOwnedByUser = true; p.revisionNumber = 4; p.compatibleBuild = 4; p.acquiredDate = utcNoon; },
          R"({"id": "501", "compatible_build": 4, "purchase_date": "2020-01-01 00:00:00"})", true,
          [] (const CatalogProduct& p) { EXPECT_FALSE (p.isNewProduct); EXPECT_EQ (p.acquiredDate, utcNoon); } },
        { "library: no compatible build forgets the installed one",
          [] (CatalogProduct& p) { p.bOwnedByUser = true; p.revisionNumber = 3; p.compatibleBuild = 3; },
          R"({"id": "501", "compatible_build": 0})", true,
          [] (const CatalogProduct& p) { EXPECT_EQ (p.revisionNumber, 0); EXPECT_FALSE (p.isNewProduct) << "builds now equal"; } },
        { "catalog: the compatible build is the library's business",
          [] (CatalogProduct& p) { p.revisionNumber = 3; p.compatibleBuild = 3; },
          R"({"id": "501", "compatible_build": 0, "purchase_date": "2024-01-31 12:00:00"})", false,
          [] (const CatalogProduct& p)
          {
              // A compatible build of 0 would reset the installed build to 0 in library mode, as
              // the case before shows. Here both must stay 3, or a plain catalog page could make
              // installed products look uninstalled.
              EXPECT_EQ (p.compatibleBuild, 3); EXPECT_EQ (p.revisionNumber, 3);
              EXPECT_FALSE (p.bOwnedByUser); EXPECT_EQ (p.acquiredDate, juce::Time());
          } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from an empty catalog, which is what lets the count below be exactly 1.
        catalog.Clear();

        if (c.existing != nullptr)
        {
            CatalogProduct p;
            p.productID = "501";
            c.existing (p);
            catalog.SetProduct (p);
        }

        // Returns the id of the record that was created or changed, and an empty string when the
        // object has none.
        const auto id = catalog.ParseServerProduct (Json (c.json), c.libraryMode);
        ASSERT_TRUE (id.isNotEmpty()) << c.what;
        // Holds for new and prepared records alike: an object whose id is already known must be
        // merged into that record, not added beside it. The id may arrive as the number 501 or as
        // the text "501".
        EXPECT_EQ (catalog.GetNumProducts(), 1) << c.what;
        // The checks inside the callbacks do not say which case they belong to; the trace adds its
        // name to their failures.
        SCOPED_TRACE (c.what);
        c.check (Get (id));
    }
}

TEST_F (CatalogUpdateTest, ObjectsWithoutIdChangeNothingAndTheNameListsGrowOnce)
{
    // The last entry wraps a valid object in an array. It is refused rather than unwrapped, since
    // this call takes a single product object.
    for (const char* json : { R"({"name": "No id"})", R"({"id": ""})", R"("text")", R"([{"id": 5}])" })
        EXPECT_TRUE (catalog.ParseServerProduct (Json (json), false).isEmpty()) << json;

    EXPECT_EQ (catalog.GetNumProducts(), 0);

    catalog.ParseServerProduct (Json (R"({"id": 3, "manufacturer_name": "B", "category": "Pads"})"), false);
    catalog.ParseServerProduct (Json (R"({"id": 1, "manufacturer_name": "A", "category": "Bass"})"), false);
    catalog.ParseServerProduct (Json (R"({"id": 2, "manufacturer_name": "B", "type": "bundles"})"), false);
    catalog.UpdateCatalog (Json (R"({"data": []})"), Catalog::storeViewPages, false);

    EXPECT_EQ (Ids(), (juce::StringArray { "1", "2", "3" }));
    // B comes with the first object and again with the third. Manufacturers are listed once each
    // in order of arrival, so B stays ahead of A, unlike the categories, which are expected
    // sorted.
    EXPECT_EQ (catalog.GetManufacturers(), (juce::StringArray { "B", "A" }));
    EXPECT_EQ (catalog.GetCategories(), (juce::StringArray { "Bass", "Pads" })) << "sorted, and never Bundles";
}

//==============================================================================
TEST_F (CatalogUpdateTest, ACatalogRunPrunesOnlyAfterItsLastPage)
{
    // Records parsed one by one do not count as seen by a run. That is why 11 and 13 can be pruned
    // further down although they entered the catalog through the same parser.
    for (const char* id : { "10", "11", "12", "13" })
        catalog.ParseServerProduct (Json (("{\"id\": " + juce::String (id) + "}").toRawUTF8()), false);

    catalog.UpdateCatalog (Json (R"({"data": [{"id": 10}], "timestamp": "t1"})"), Catalog::catalogPages, false);
    // A page may carry a single object instead of a list under data; it is merged like a list of
    // one.
    catalog.UpdateCatalog (Json (R"({"data": {"id": 20}, "timestamp": "t2"})"), Catalog::catalogPages, false);

    // Neither page was the last, so nothing is pruned, the run is not complete and the timestamps
    // t1 and t2 are not stored. A run broken off here loses no products.
    EXPECT_EQ (Ids(), (juce::StringArray { "10", "11", "12", "13", "20" }));
    EXPECT_FALSE (catalog.IsComplete (Catalog::Completion::catalog));
    EXPECT_EQ (catalog.GetCatalogUpdateDate(), "");

    catalog.UpdateCatalog (Json (R"({"data": [{"id": 12}], "timestamp": 1700000000})"), Catalog::catalogPages, true);

    // The three pages together listed 10, 20 and 12. The ids seen are collected over the whole
    // run; judged by the last page alone, 10 and 20 would go as well.
    EXPECT_EQ (Ids(), (juce::StringArray { "10", "12", "20" }));
    EXPECT_TRUE (catalog.IsComplete (Catalog::Completion::catalog));
    EXPECT_EQ (catalog.GetCatalogUpdateDate(), "1700000000");
    EXPECT_TRUE (log->Contains ("Update Catalog - update mode=Catalog Count in this batch = 1 Do validation = true"));

    // The seen ids were emptied: the next run lists only 20.
    catalog.UpdateCatalog (Json (R"({"data": [{"id": 20}]})"), Catalog::catalogPages, true);
    EXPECT_EQ (Ids(), (juce::StringArray { "20" }));
}

TEST_F (CatalogUpdateTest, PruningKeepsWhatIsOursAndDeletesOnlyInsideTheDownloadCache)
{
    const auto outside = root.getChildFile ("elsewhere/keep.bin");
    outside.create();
    const juce::File liveData (catalog.GetPluginDataFile());
    liveData.create();

    // An unlisted record with the state that set gives it, and whether it must survive a complete
    // run that lists 40 and nothing else.
    struct Case
    {
        const char* id;
        std::function<void (CatalogProduct&)> set;
        bool stays;
    };

    const auto inCache = DownloadedFile ("31");
    const auto inCacheToo = DownloadedFile ("35");

    // 30, 31 and 32 are not listed either but stay, being local, owned or awaiting approval. 33 to
    // 36 lose their records wherever their path points; the path decides only whether a file is
    // deleted too.
    const Case cases[] = {
        { "30", [] (CatalogProduct& p) { p.localProduct = true; }, true },
        { "31", [&] (CatalogProduct& p) { p.bOwnedByUser = true; p.filePath = inCache.getFullPathName(); }, true },
        { "32", [] (CatalogProduct& p) { p.bNeedsApproval = true; }, true },
        { "33", [&] (CatalogProduct& p) { p.filePath = outside.getFullPathName(); }, false },
        { "34", [&] (CatalogProduct& p) { p.filePath = liveData.getFullPathName(); }, false },
        { "35", [&] (CatalogProduct& p) { p.filePath = inCacheToo.getFullPathName(); }, false },
        { "36", [&] (CatalogProduct& p) { p.filePath = "relative/path"; }, false },
        { "40", [] (CatalogProduct&) {}, true },   // listed
    };

    for (const auto& c : cases)
    {
        CatalogProduct p;
        p.productID = c.id;
        c.set (p);
        catalog.SetProduct (p);
    }

    // A run that lists nothing says nothing: everything stays.
    catalog.UpdateCatalog (Json (R"({"data": []})"), Catalog::catalogPages, true);
    // The page is marked as the last one, yet no id was seen in the run. Pruning against an empty
    // set would drop 33 to 36 and also 40, so an empty reply must leave the records alone.
    EXPECT_EQ (catalog.GetNumProducts(), (int) std::size (cases));

    catalog.UpdateCatalog (Json (R"({"data": [{"id": "40"}]})"), Catalog::catalogPages, true);

    for (const auto& c : cases)
    {
        CatalogProduct p;
        // GetProduct returns the record's position, and 0 is a valid one, so found means zero or
        // more.
        EXPECT_EQ (catalog.GetProduct (c.id, p) >= 0, c.stays) << c.id;
    }

    EXPECT_TRUE (inCache.existsAsFile()) << "an owned product keeps its file";
    EXPECT_FALSE (inCacheToo.existsAsFile()) << "the unlisted product's download goes";
    EXPECT_TRUE (outside.existsAsFile()) << "a path outside the download cache is not ours to delete";
    EXPECT_TRUE (liveData.existsAsFile()) << "never the live data file";
    EXPECT_TRUE (log->Contains ("Catalog::UpdateCatalog -> Deleting file: " + inCacheToo.getFullPathName()));
    EXPECT_TRUE (log->Contains ("Catalog::UpdateCatalog Removing item from catalog :   product ID: 33"));
}

TEST_F (CatalogUpdateTest, APageWithoutProductDataChangesNothing)
{
    catalog.ParseServerProduct (Json (R"({"id": 5, "name": "Kept"})"), false);
    catalog.SetCatalogUpdateDate ("before");

    // These replies have no usable data: the key is missing, is a text or is null, or the top
    // level is an array. They differ from an empty list, which is a proper page, and even the
    // last-page flag must not complete the run.
    for (const char* page : { R"({"timestamp": "t", "email": "user@example.com"})", R"({"data": "x", "timestamp": "t"})", R"([1, 2])", R"({"data": null})" })
    {
        log.reset();    // the old logger goes first: each puts back the one before it
        // Each page gets a fresh log, so the error line of an earlier page cannot satisfy the
        // check for this one.
        log = std::make_unique<TestSupport::CapturingLogger>();
        catalog.UpdateCatalog (Json (page), Catalog::catalogPages, true);

        EXPECT_TRUE (log->Contains ("ERROR!! Could not read catalog data from server!")) << page;
        EXPECT_FALSE (log->Contains ("user@example.com")) << "reply bodies stay out of the log";
        EXPECT_EQ (Ids(), juce::StringArray { "5" }) << page;
        EXPECT_FALSE (catalog.IsComplete (Catalog::Completion::catalog)) << page;
        EXPECT_EQ (catalog.GetCatalogUpdateDate(), "before") << page;
    }
}

TEST_F (CatalogUpdateTest, RatingsMergeIntoKnownProducts)
{
    catalog.ParseServerProduct (Json (R"({"id": 5, "avg_rating": 2})"), false);
    catalog.ParseServerProduct (Json (R"({"id": 6, "avg_rating": 2})"), false);
    CatalogListener heardByCatalog;
    catalog.addActionListener (&heardByCatalog);

    // Product 6 is listed without a rating, which resets its 2 to 0 instead of keeping it. The
    // unknown 99 must not create a record, and the entry without an id is passed over.
    catalog.UpdateCatalogReviews (Json (R"({"data": [{"product_id": 5, "avg_rating": 4.5, "num_reviews": 12},
                                                    {"product_id": "6"}, {"product_id": 99, "avg_rating": 1}, {}],
                                           "timestamp": "2024-02-01T00:00:00Z"})"));

    EXPECT_FLOAT_EQ (Get ("5").ratings, 4.5f);
    EXPECT_EQ (Get ("5").num_reviews, 12);
    EXPECT_FLOAT_EQ (Get ("6").ratings, 0.0f);
    EXPECT_EQ (Get ("6").num_reviews, 0);
    EXPECT_EQ (catalog.GetNumProducts(), 2);
    EXPECT_EQ (catalog.GetRatingsTimestamp(), "2024-02-01T00:00:00Z");

    catalog.UpdateCatalogReviews (Json (R"({"data": {}, "timestamp": "later"})"));
    EXPECT_EQ (catalog.GetRatingsTimestamp(), "2024-02-01T00:00:00Z") << "no list, no merge";

    // Two calls were made and one message is expected: the second call carried an object where a
    // list belongs, so it merged nothing.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heardByCatalog.messages.size() >= 1; }));
    EXPECT_EQ (heardByCatalog.messages, juce::StringArray { "catalog_ready" });
    catalog.removeActionListener (&heardByCatalog);
}

//==============================================================================
/** A catalog page of the ids in that order, each product named by its id and the text. */
juce::var PageOf (const std::vector<int>& ids, const juce::String& text)
{
    juce::MemoryOutputStream json;
    json << "{\"data\": [";

    for (size_t i = 0; i < ids.size(); ++i)
        json << (i > 0 ? "," : "") << "{\"id\": " << ids[i] << ", \"name\": \"" << text << " " << ids[i] << "\"}";

    json << "], \"meta\": {\"current_page\": 1, \"last_page\": 1}}";
    return Json (json.toString().toRawUTF8());
}

// The ids run upwards from 1000. The fixed seed repeats the same shuffle from run to run, and an
// order text other than the two tested for leaves them ascending.
std::vector<int> IdsInOrder (const char* order, int count)
{
    std::vector<int> ids;

    for (int i = 0; i < count; ++i)
        ids.push_back (1000 + i);

    if (juce::String (order) == "descending")
        std::reverse (ids.begin(), ids.end());
    else if (juce::String (order) == "shuffled")
        std::shuffle (ids.begin(), ids.end(), std::mt19937 (74));

    return ids;
}

TEST_F (CatalogUpdateTest, APageInAnyOrderOfIdsJoinsTheSortedRecords)
{
    for (const char* order : { "ascending", "descending", "shuffled" })
    {
        SCOPED_TRACE (order);
        catalog.Clear();

        // Held before: every third id of the page and two the page does not list, one below and
        // one above all of them; the page lists one id twice, and the later object counts.
        for (const int id : { 5, 1000, 1003, 1006, 99999 })
            catalog.ParseServerProduct (Json (("{\"id\": " + juce::String (id) + ", \"name\": \"old\", \"type\": \"presets\"}").toRawUTF8()), false);

        auto ids = IdsInOrder (order, 3000);
        // The second 1700 lands at index 3000, behind the 3000 regular ids, whatever their order.
        // The next lines use that index to rename this object and not the first one.
        ids.push_back (1700);
        const auto page = PageOf (ids, "new");
        // A var holds its array and objects by reference, so the change reaches the page although
        // the page itself is const.
        page["data"].getArray()->getReference (3000).getDynamicObject()->setProperty ("name", "again");
        catalog.UpdateCatalog (page, Catalog::storeViewPages, false);

        juce::Array<CatalogProduct> all;
        catalog.GetProducts (all);
        // 3000 different ids from the page plus the unlisted 5 and 99999. The repeated 1700 adds
        // no record, and the two unlisted ones stay because this is not a completed catalog run.
        ASSERT_EQ (all.size(), 3002);
        // The order is numeric: sorted as text, "5" would come after "3999".
        EXPECT_EQ (all.getFirst().productID, "5");
        EXPECT_EQ (all.getLast().productID, "99999");

        for (int i = 1; i <= 3000; ++i)
        {
            const auto& p = all.getReference (i);
            ASSERT_EQ (p.productID, juce::String (999 + i));
            // The page's objects changed only the keys they name; the records held keep the rest.
            EXPECT_EQ (p.name, p.productID == "1700" ? "again" : "new " + p.productID);
            // Of the records held before, 1000, 1003 and 1006 are on the page. They keep the type
            // they had, while the records created by the page have none.
            EXPECT_EQ (p.productType, (999 + i - 1000) % 3 == 0 && 999 + i <= 1006 ? "presets" : "");
        }

        CatalogProduct found;
        // 5 takes place 0 and 1000 place 1, so an id n of the page is found at n - 999, and 2999
        // at 2000.
        EXPECT_EQ (catalog.GetProduct ("2999", found), 2000) << "looked up by its place in the sorted records";
    }
}

// A page of many products, from the store, in descending ids: the catalog merges it in slices,
// and the message thread handles what else comes meanwhile (here a timer's ticks) instead of
// being held until the whole page is in.
TEST_F (CatalogUpdateTest, ALargePageIsMergedWhileTheMessageThreadGoesOn)
{
    auto& client = StartClient();
    auto& shared = client.GetCatalog();
    CatalogListener heardByCatalog;
    shared.addActionListener (&heardByCatalog);

    const int count = 10000;
    juce::MemoryOutputStream body;
    body << "{\"data\": [";

    for (int i = 0; i < count; ++i)
        body << (i > 0 ? "," : "") << "{\"id\": " << 100000 - i << "}";

    body << "], \"meta\": {\"current_page\": 1, \"last_page\": 1}}";
    // The reply is scripted before the client starts, so it is there when the first request comes
    // in.
    server->Script ("/api/products", ReplyWithBody (body.toString()));

    // A timer's ticks come through the message loop as the system's events do.
    struct Ticks : juce::Timer
    {
        explicit Ticks (const Catalog& c) : catalog (c) { startTimer (1); }
        ~Ticks() override { stopTimer(); }
        // Runs on the message thread, so a tick that finds the catalog merging shows that the
        // merge had given the thread back in between.
        void timerCallback() override { duringMerge += catalog.IsMerging() ? 1 : 0; }

        const Catalog& catalog;
        int duringMerge = 0;
    } ticks (shared);

    client.Start (nullptr, false, true, false);
    // The outcome is kept and asserted three lines further down. An ASSERT here would return at
    // once and leave the shared catalog with a pointer to the local listener.
    const bool merged = TestSupport::PumpMessagesUntil ([&] { return heardByCatalog.messages.contains ("full_catalog_received"); });
    ticks.stopTimer();
    shared.removeActionListener (&heardByCatalog);
    ASSERT_TRUE (merged) << heardByCatalog.messages.joinIntoString (" ");

    // Held for the whole merge, the loop ticks at most twice while the pages wait for it.
    EXPECT_GT (ticks.duringMerge, 2) << "the message thread was held for the whole merge";
    juce::Array<CatalogProduct> all;
    shared.GetProducts (all);
    ASSERT_EQ (all.size(), count);

    // The page ran from 100000 down to 90001; the records have to run upwards, so index 0 holds
    // 100000 - 10000 + 1 = 90001.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ (all.getReference (i).productID, juce::String (100000 - count + 1 + i));
}

TEST_F (CatalogUpdateTest, TheClientsResultsReachTheCatalogAndTheUpdateModeChoosesTheDownloads)
{
    struct Case
    {
        // Mode 0 queues both updates and the product never installed. Mode 1 queues just the
        // latter, 602, and reports the updates as pending. Mode 2 queues nothing, unless the
        // engine file is missing: then the same three as in mode 0 are fetched.
        int updateMode;
        bool engineFileThere;
        juce::StringArray queued;
        bool updatesPending;
        bool catalogAfterLibrary = false;
    };

    // 7093 is the engine, owned with build 2 of 3; 601 presets owned and installed with an older
    // build; 602 presets owned, never installed.
    const Case cases[] = {
        { 0, true, { "601", "602", "7093" }, false },
        { 1, true, { "602" }, true },
        { 2, true, {}, false },
        { 2, false, { "601", "602", "7093" }, false },
        // The library's run ends first: what it owns is chosen once the catalog has listed it.
        { 0, true, { "601", "602", "7093" }, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("update mode " + juce::String (c.updateMode) + (c.engineFileThere ? "" : ", no engine file"));
        auto& client = StartClient();
        auto& shared = client.GetCatalog();
        KxPrefs::GetInstance()->UpdateMode = c.updateMode;

        const auto installed = root.getChildFile ("Presets/601");
        installed.createDirectory();
        const juce::File engineFile (shared.GetPluginDataFile());

        // The file is put into the wanted state either way, so a case does not depend on what the
        // one before it left behind.
        if (c.engineFileThere)
            engineFile.create();
        else
            engineFile.deleteFile();

        // Only the installed builds are prepared, 1 for 601 and 2 for the engine. Ownership comes
        // with the library page, and 602 has no record until a page brings it.
        CatalogProduct p;
        p.productID = "601";
        p.productType = "presets";
        p.revisionNumber = 1;
        p.filePath = installed.getFullPathName();
        shared.SetProduct (p);
        p.productID = "7093";
        p.productType = "plugins";
        p.revisionNumber = 2;
        shared.SetProduct (p);

        CatalogListener heardByCatalog;
        shared.addActionListener (&heardByCatalog);

        StoreTestServer::Reply catalogPage;
        catalogPage.body = R"({"data": [{"id": 601, "type": "presets", "current_build": 3},
                                         {"id": 602, "type": "presets", "current_build": 3},
                                         {"id": 7093, "type": "plugins", "current_build": 3}], "timestamp": "ts-1"})";
        server->Script ("/api/products", catalogPage);
        StoreTestServer::Reply libraryPage;
        libraryPage.body = R"({"data": [{"id": 601, "compatible_build": 3}, {"id": 602, "compatible_build": 3},
                                         {"id": 7093, "compatible_build": 3}]})";
        server->Script ("/api/library", libraryPage);
        // The server's handler polls the flag while the test sets it, hence the atomic. The
        // handler holds its own share, so the flag outlives this pass of the loop if the handler
        // does.
        const auto libraryMerged = std::make_shared<std::atomic<bool>> (false);

        if (c.catalogAfterLibrary)
            server->SetHandler ([libraryMerged, catalogPage, libraryPage] (const StoreTestServer::Request& r) {
                if (r.path != "/api/products")
                    return r.path == "/api/library" ? libraryPage : ReplyWithBody ("{}");

                // Holds the catalog page back until the library has been merged. The limit of
                // 20000 ms in steps of 5 lets the request end even if that never happens.
                for (int waited = 0; ! *libraryMerged && waited < 20000; waited += 5)
                    juce::Thread::sleep (5);

                return catalogPage;
            });

        client.Start (nullptr, true, true, false);

        if (c.catalogAfterLibrary)
        {
            ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return shared.IsComplete (Catalog::Completion::library); }));
            EXPECT_FALSE (heardByCatalog.messages.contains ("full_user_catalog_received")) << "announced once the catalog is in";
            *libraryMerged = true;
        }

        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heardByCatalog.messages.contains ("catalog_and_library_received"); }))
            << heardByCatalog.messages.joinIntoString (" ");

        EXPECT_TRUE (heardByCatalog.messages.contains ("full_catalog_received"));
        EXPECT_TRUE (heardByCatalog.messages.contains ("full_user_catalog_received"));
        EXPECT_EQ (shared.GetCatalogUpdateDate(), "ts-1");
        EXPECT_TRUE (log->Contains ("actionListenerCallback VW_CATALOG_SUCCESS: parsing 1 json data dumps"));
        EXPECT_TRUE (log->Contains ("actionListenerCallback VW_USER_PRODUCTS_SUCCESS: parsing 1 json data dumps"));

        // What the catalog handed to the store client, as its log says.
        juce::StringArray queued;

        // The whole log is read, so the lines of an earlier case must be gone by now: the second
        // case expects 602 alone after the first queued three. A product logged more than once
        // counts once.
        for (const auto& line : log->GetLines())
            if (line.contains (" for download. Product ID="))
                queued.addIfNotAlreadyThere (line.fromLastOccurrenceOf ("Product ID=", false, false).trim());

        // Sorting makes the comparison independent of the order in which the downloads were
        // queued.
        queued.sort (false);
        EXPECT_EQ (queued, c.queued) << queued.joinIntoString (" ");
        EXPECT_EQ (shared.TakeUpdatesPending(), c.updatesPending);

        // The listener is local to this pass of the loop, so it has to leave the catalog before it
        // is destroyed.
        shared.removeActionListener (&heardByCatalog);
        Restart();
    }
}

TEST_F (CatalogUpdateTest, DownloadMessagesOfTheClientAreHeardFromTheCatalog)
{
    CatalogListener heardByCatalog;
    catalog.addActionListener (&heardByCatalog);

    catalog.actionListenerCallback ("downloaded_file_601");
    catalog.actionListenerCallback ("download_failed_file_602");
    catalog.actionListenerCallback ("something_else");

    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return heardByCatalog.messages.size() >= 1; }));
    // The wait above ends with the first message. Another 50 ms of dispatching gives a wrongly
    // forwarded failure or unknown text the chance to arrive and break the comparison.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (heardByCatalog.messages, juce::StringArray { "downloaded_file_601" });
    catalog.removeActionListener (&heardByCatalog);
}
