// The catalog of store products: the record, order and lookup by id value, the product filter, the
// cache file's round trip and layout, damaged cache files, failed writes, and start-up and exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "core/KxPrefs.h"
#include "core/Platform.h"
#include "online/Catalog.h"
#include "online/CatalogFile.h"
#include "online/KxInternet.h"

namespace
{
/** A data folder of the test's own, the product identity the start-up sets, and a log. */
class CatalogTest : public ::testing::Test
{
protected:
    // The data folder is switched before the KxPrefs instance is dropped and built again, so the
    // new instance comes to life with this test's folder in place and carries nothing over from an
    // earlier test.
    void SetUp() override
    {
        // The counter lives as long as the process, so every test gets its own folder name. It
        // starts again at 1 in the next run, which is why leftovers under the same name are
        // deleted before use.
        static int counter = 0;
        root = TestSupport::GetTestRoot().getChildFile ("catalog-test-" + juce::String (++counter));
        root.deleteRecursively();
        Platform::setDataFolderOverrideForTests (root);
        KxPrefs::DeleteInstance();
        // These ids drive the special lookups tested below: GetPluginProduct asks for 7093,
        // GetInstallerProduct for 7094, and GetStoreProduct for the 7100 set on the next line.
        KxPrefs::GetInstance()->SetProductIdentity ("Velmar", "Velmar", "1.0.0", "7093", "7095", "7094");
        KxPrefs::GetInstance()->storeProductId = "7100";
        log.reset();
        log = std::make_unique<TestSupport::CapturingLogger>();
    }

    // Runs before the fixture's members are destroyed, so the catalog member outlives the folder
    // deleted here. The shared test root becomes the data folder again first, so that nothing
    // later resolves to a path inside the deleted one.
    void TearDown() override
    {
        log.reset();
        KxPrefs::DeleteInstance();
        Platform::setDataFolderOverrideForTests (TestSupport::GetTestRoot());
        // Some tests leave read-only files behind, so write access is given back through the whole
        // tree before the delete.
        root.setReadOnly (false, true);
        root.deleteRecursively();
    }

    // A record without a given name is called "Product " plus its id. The lookup test relies on
    // this to tell which stored record a search has found.
    static CatalogProduct Product (const juce::String& id, const juce::String& name = {})
    {
        CatalogProduct product;
        product.productID = id;
        product.name = name.isNotEmpty() ? name : "Product " + id;
        return product;
    }

    // Asks for the products without a filter, so the ids come back in the catalog's own order and
    // a comparison checks content and order together.
    static juce::StringArray IdsOf (const Catalog& catalog)
    {
        juce::Array<CatalogProduct> all;
        catalog.GetProducts (all);
        juce::StringArray ids;

        for (const auto& product : all)
            ids.add (product.productID);

        return ids;
    }

    juce::File CatalogFile() const { return catalog.GetCatalogFile (false); }

    // The result of the load is not checked: a file that does not exist gives an empty block, so a
    // comparison with real content then fails instead of stopping the test.
    static juce::MemoryBlock Bytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    /** A record with every field away from its default. */
    juce::File installed;

    // The file named by filePath is really created, because reading the cache drops the path of a
    // file that is gone and the round trip would then lose the field. Each call points the
    // installed member at its own new file; records made earlier keep their path as text.
    CatalogProduct FullProduct (const juce::String& id, bool owned)
    {
        installed = root.getChildFile ("installed-" + id);
        installed.create();

        CatalogProduct p;
        p.productID = id;
        p.name = "Name " + id;
        p.productType = "presets";
        p.description = "A long description, with a comma";
        p.shortDescription = "Short";
        p.manufacturer = "Maker " + id;
        p.manufacturerID = 17;
        p.url = "https://store.example/p/" + id;
        p.help_url = "https://help.example/" + id;
        p.priceInUSCents = 1999;
        p.localizedDisplayPrice = juce::String::fromUTF8 ("19,99 \xe2\x82\xac");
        p.price = "$19.99";
        p.marketingPrice = "$24.99";
        p.basePrice = "$29.99";
        p.ratings = 3.75f;
        p.num_reviews = 12;
        p.imageID = "img-" + id;
        p.placeholder_id = "ph-" + id;
        p.sounds = { "s1", "s2" };
        p.keywords = { "warm", "pad" };
        p.bOwnedByUser = owned;
        p.bIsUnderDevelopment = true;
        p.bIsInBeta = true;
        p.bNeedsApproval = true;
        p.bHideProduct = true;
        p.not_sold_individually = true;
        p.edit_url = "https://edit.example/" + id;
        p.revisionNumber = 4;
        p.revisionNumberOnServer = 6;
        p.compatibleBuild = 5;
        p.apiLevel = 3;
        p.isNewProduct = true;
        // Months count from 0 in juce::Time, so this is 29 March 2024, and the last argument false
        // makes the time UTC. The layout test looks for 2024-03-29 for this reason. The sale's end
        // below passes true and is 30 April 2025 in local time.
        p.publishedDate = juce::Time (2024, 2, 29, 13, 14, 15, 678, false);
        p.acquiredDate = juce::Time (2025, 0, 1, 0, 0, 1, 2, false);
        p.downloadDate = juce::Time (2025, 6, 7, 8, 9, 10, 11, false);
        p.release_build = "1.2.3";
        p.serverCategory = "Pads";
        p.ecosystemID = 2;
        p.bIsOnSale = true;
        p.saleName = "Spring";
        p.saleEndDate = juce::Time (2025, 3, 30, 23, 59, 59, 0, true);
        p.bIsUpgradeForUser = true;
        p.localProduct = false;
        p.category = "Pads";
        p.filePath = installed.getFullPathName();
        p.relatedProducts = { "1", "2", "3" };
        p.downloadURL = "https://cdn.example/" + id;
        // 5 shifted left by 32 is 21474836480. Like the partial count on the next line it does not
        // fit in 32 bits, so a size narrowed to int anywhere between writing and reading would
        // show up as a difference.
        p.download_size = (juce::int64) 5 << 32;
        p.download_partial_bytes = 123456789012LL;
        return p;
    }

    // Collects action messages in the order they arrive. JUCE delivers them through the message
    // loop and not inside the sending call, so a test has to pump messages before it looks at the
    // list.
    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    };

    juce::File root;
    std::unique_ptr<TestSupport::CapturingLogger> log;
    // Constructed together with the fixture, so before SetUp chooses the data folder. The tests
    // depend on the file's path being worked out after that, as the start-up test confirms by
    // comparing it with a path under root.
    Catalog catalog;
};

// Compares a written record a with the record b read back. The edit_url is left out because the
// file does not hold it, and acquiredDate is handled apart because it is stored just for owned
// products.
void ExpectSameStoredFields (const CatalogProduct& a, const CatalogProduct& b, bool acquiredKept)
{
// The field's name is turned into text and added to the failure message, so one line per field is
// enough to tell which one was lost.
#define VELMAR_SAME(field) EXPECT_EQ (a.field, b.field) << #field
    VELMAR_SAME (productID); VELMAR_SAME (name); VELMAR_SAME (productType); VELMAR_SAME (description);
    VELMAR_SAME (shortDescription); VELMAR_SAME (manufacturer); VELMAR_SAME (manufacturerID); VELMAR_SAME (url);
    VELMAR_SAME (help_url); VELMAR_SAME (priceInUSCents); VELMAR_SAME (localizedDisplayPrice); VELMAR_SAME (price);
    VELMAR_SAME (marketingPrice); VELMAR_SAME (basePrice); VELMAR_SAME (ratings); VELMAR_SAME (num_reviews);
    VELMAR_SAME (imageID); VELMAR_SAME (placeholder_id); VELMAR_SAME (sounds); VELMAR_SAME (keywords);
    VELMAR_SAME (bOwnedByUser); VELMAR_SAME (bIsUnderDevelopment); VELMAR_SAME (bIsInBeta); VELMAR_SAME (bNeedsApproval);
    VELMAR_SAME (bHideProduct); VELMAR_SAME (not_sold_individually); VELMAR_SAME (revisionNumber);
    VELMAR_SAME (revisionNumberOnServer); VELMAR_SAME (compatibleBuild); VELMAR_SAME (apiLevel); VELMAR_SAME (isNewProduct);
    VELMAR_SAME (publishedDate); VELMAR_SAME (downloadDate); VELMAR_SAME (release_build); VELMAR_SAME (serverCategory);
    VELMAR_SAME (ecosystemID); VELMAR_SAME (bIsOnSale); VELMAR_SAME (saleName); VELMAR_SAME (saleEndDate);
    VELMAR_SAME (bIsUpgradeForUser); VELMAR_SAME (localProduct); VELMAR_SAME (category); VELMAR_SAME (filePath);
    VELMAR_SAME (relatedProducts); VELMAR_SAME (downloadURL); VELMAR_SAME (download_size); VELMAR_SAME (download_partial_bytes);
#undef VELMAR_SAME

    // With acquiredKept false the writer had a real date, but the reader must come back with the
    // default time, which is 0 milliseconds.
    if (acquiredKept)
        EXPECT_EQ (a.acquiredDate, b.acquiredDate);
    else
        EXPECT_EQ (b.acquiredDate, juce::Time()) << "not stored for a product that is not owned";
}

//==============================================================================
TEST (CatalogProductTest, AFreshRecordHasItsDefaults)
{
    const CatalogProduct p;
    EXPECT_EQ (p.ratings, 5.0f);

    for (const auto number : { p.manufacturerID, p.priceInUSCents, p.num_reviews, p.revisionNumber, p.revisionNumberOnServer,
                               p.compatibleBuild, p.apiLevel, p.ecosystemID })
        EXPECT_EQ (number, 0);

    // The two download sizes are 64-bit and are checked apart from the numbers above, since a
    // braced list in a for loop needs one common type.
    EXPECT_EQ (p.download_size, 0);
    EXPECT_EQ (p.download_partial_bytes, 0);

    for (const auto flag : { p.bOwnedByUser, p.bIsUnderDevelopment, p.bIsInBeta, p.bNeedsApproval, p.bHideProduct,
                             p.not_sold_individually, p.isNewProduct, p.bIsOnSale, p.bIsUpgradeForUser, p.localProduct })
        EXPECT_FALSE (flag);

    for (const auto& date : { p.publishedDate, p.acquiredDate, p.downloadDate, p.saleEndDate })
        EXPECT_EQ (date.toMilliseconds(), 0);

    for (const auto* text : { &p.productID, &p.name, &p.productType, &p.description, &p.shortDescription, &p.manufacturer,
                              &p.url, &p.help_url, &p.localizedDisplayPrice, &p.price, &p.marketingPrice, &p.basePrice,
                              &p.imageID, &p.placeholder_id, &p.edit_url, &p.release_build, &p.serverCategory, &p.saleName,
                              &p.category, &p.filePath, &p.downloadURL })
        EXPECT_TRUE (text->isEmpty());

    for (const auto* list : { &p.sounds, &p.keywords, &p.relatedProducts })
        EXPECT_TRUE (list->isEmpty());
}

TEST (CatalogProductTest, IdsCompareByTheirValue)
{
    struct Case { const char* id; juce::int64 value; };
    // Text that holds no number counts as 0, so "abc" and the empty id have the same value.
    // 4294967296 is 2 to the power of 32 and shows that the value is kept in 64 bits.
    const Case cases[] = { { "12", 12 }, { "9", 9 }, { "007", 7 }, { "abc", 0 }, { "", 0 }, { "4294967296", 4294967296LL } };

    for (const auto& c : cases)
        EXPECT_EQ (CatalogProduct::IdValue (c.id), c.value) << c.id;

    // Compared as text, "12" would come before "9" because '1' is less than '9'. By value it is 9
    // before 12, and "09" and "9" are the same product.
    CatalogProduct twelve, nine, nineAgain;
    twelve.productID = "12";
    nine.productID = "9";
    nineAgain.productID = "09";
    EXPECT_TRUE (CatalogProduct::IdLess (nine, twelve)) << "9 before 12, not as text";
    EXPECT_FALSE (CatalogProduct::IdLess (twelve, nine));
    EXPECT_TRUE (nine.IsSameProduct (nineAgain));
}

//==============================================================================
TEST_F (CatalogTest, LookupsAndInsertionKeepTheIdOrder)
{
    CatalogProduct out;
    out.name = "kept";
    EXPECT_EQ (catalog.GetProduct ("42", out), -1);
    EXPECT_EQ (out.productID, "42") << "the asked id, even when absent";
    EXPECT_EQ (out.name, "kept") << "the rest left as it was";

    // Inserted out of order on purpose. The values are 12, 9, 100, 0 and 10, so the catalog must
    // end up as abc, 9, 10, 12, 100. Appending, or sorting as text, would give another list.
    for (const auto* id : { "12", "9", "100", "abc", "10" })
        catalog.SetProduct (Product (id));

    EXPECT_EQ (IdsOf (catalog), juce::StringArray ({ "abc", "9", "10", "12", "100" }));

    struct Case { const char* asked; int index; const char* found; };
    // "09" must find the record stored as "9". The value 11 lies between 10 at index 2 and 12 at
    // index 3, so its search ends at a place where a record could be inserted, and it still has to
    // report -1.
    const Case cases[] = { { "9", 1, "9" }, { "09", 1, "9" }, { "100", 4, "100" }, { "abc", 0, "abc" }, { "11", -1, nullptr } };

    for (const auto& c : cases)
    {
        CatalogProduct found;
        EXPECT_EQ (catalog.GetProduct (c.asked, found), c.index) << c.asked;

        if (c.found != nullptr)
        {
            // The name is compared and not the id, because GetProduct puts the asked id into the
            // record even on a miss. The name can come from the stored record alone.
            EXPECT_EQ (found.name, "Product " + juce::String (c.found)) << c.asked;
        }
    }

    catalog.SetProduct (Product ("10", "replaced"));
    EXPECT_EQ (catalog.GetNumProducts(), 5) << "a known id replaces its record";
    ASSERT_EQ (catalog.GetProduct ("10", out), 2);
    EXPECT_EQ (out.name, "replaced");

    // No product 7093 has been added, so this lookup misses and still hands back a usable record:
    // the asked id, with the other fields at their defaults, such as the rating of 5.0.
    EXPECT_EQ (catalog.GetPluginProduct().productID, "7093") << "a default record with the asked id";
    EXPECT_EQ (catalog.GetPluginProduct().ratings, 5.0f);
    catalog.SetProduct (Product ("7094", "installer"));
    EXPECT_EQ (catalog.GetInstallerProduct().name, "installer");
    EXPECT_EQ (catalog.GetStoreProduct().productID, "7100");
}

TEST_F (CatalogTest, TheFilterSelectsByItsCriteria)
{
    // The three paths cover the cases of the file criterion: alpha points at this existing file,
    // November at a folder, and beta at a file that was never made. Just the first counts as
    // present.
    const auto existing = root.getChildFile ("present.zip");
    ASSERT_TRUE (existing.create().wasOk());

    auto alpha = Product ("1", "alpha");
    alpha.ratings = 5.0f;
    alpha.priceInUSCents = 0;
    alpha.bOwnedByUser = true;
    alpha.manufacturer = "Zembra";
    alpha.productType = "presets";
    alpha.category = "Pads";
    alpha.filePath = existing.getFullPathName();
    alpha.acquiredDate = juce::Time (2025, 0, 1, 0, 0);

    auto november = Product ("2", "November");
    november.ratings = 3.0f;
    november.priceInUSCents = 999;
    november.bIsOnSale = true;
    november.bHideProduct = true;
    november.manufacturer = "zembra";
    november.productType = "plugins";
    november.category = "pads";
    november.filePath = root.getFullPathName();    // a folder
    november.localProduct = true;

    auto beta = Product ("3", "beta");
    beta.ratings = 4.5f;
    beta.priceInUSCents = 1000;
    beta.bIsInBeta = true;
    beta.bIsUnderDevelopment = true;
    beta.bNeedsApproval = true;
    beta.not_sold_individually = true;
    beta.filePath = root.getChildFile ("gone.zip").getFullPathName();
    beta.acquiredDate = juce::Time (2024, 0, 1, 0, 0);

    for (const auto& p : { alpha, november, beta })
        catalog.SetProduct (p);

    // Each case changes a fresh filter. Most criteria are a switch and a wanted value, so useOwned
    // with owned left false selects what is not owned. Manufacturer and product type have no
    // switch and count once their text is not empty; the category needs both its switch and a
    // text.
    struct Case { const char* what; std::function<void (ProductFilter&)> set; juce::StringArray names; };
    // Ranges include their lower end and leave out the upper one: price 0 to 1000 keeps 0 and 999
    // but drops 1000, and initials A to N keep alpha and beta, whatever their case, but drop
    // November. With no criterion on, "all of" matches every product and "any of" matches none.
    const Case cases[] = {
        { "nothing enabled, all of", [] (ProductFilter&) {}, { "alpha", "November", "beta" } },
        { "nothing enabled, any of", [] (ProductFilter& f) { f.matchAny = true; }, {} },
        { "rating 3 to 5 leaves out 5.0", [] (ProductFilter& f) { f.useRatings = true; f.minRating = 3.0f; f.maxRating = 5.0f; }, { "November", "beta" } },
        { "price 0 to 1000", [] (ProductFilter& f) { f.usePrice = true; f.minPrice = 0; f.maxPrice = 1000; }, { "alpha", "November" } },
        { "owned only", [] (ProductFilter& f) { f = ProductFilter::OwnedOnly(); }, { "alpha" } },
        { "not owned", [] (ProductFilter& f) { f.useOwned = true; }, { "November", "beta" } },
        { "not sold individually", [] (ProductFilter& f) { f.useNotSoldIndividually = true; f.notSoldIndividually = true; }, { "beta" } },
        { "needs approval", [] (ProductFilter& f) { f.useNeedsApproval = true; f.needsApproval = true; }, { "beta" } },
        { "under development", [] (ProductFilter& f) { f.useUnderDevelopment = true; f.underDevelopment = true; }, { "beta" } },
        { "in beta", [] (ProductFilter& f) { f.useInBeta = true; f.inBeta = true; }, { "beta" } },
        { "file present: a file, not a folder", [] (ProductFilter& f) { f.useFilePresent = true; }, { "alpha" } },
        { "initial A to N", [] (ProductFilter& f) { f.useNameInitial = true; f.nameFrom = 'A'; f.nameTo = 'N'; }, { "alpha", "beta" } },
        { "local", [] (ProductFilter& f) { f.useLocal = true; f.local = true; }, { "November" } },
        { "hidden", [] (ProductFilter& f) { f.useHidden = true; f.hidden = true; }, { "November" } },
        { "acquired since 2025", [] (ProductFilter& f) { f.useAcquiredAfter = true; f.acquiredAfter = juce::Time (2025, 0, 1, 0, 0); }, { "alpha" } },
        { "on sale", [] (ProductFilter& f) { f.useOnSale = true; f.onSale = true; }, { "November" } },
        { "manufacturer exactly", [] (ProductFilter& f) { f.manufacturer = "Zembra"; }, { "alpha" } },
        { "product type", [] (ProductFilter& f) { f.productType = "plugins"; }, { "November" } },
        { "category ignoring case", [] (ProductFilter& f) { f.useCategory = true; f.category = "PADS"; }, { "alpha", "November" } },
        { "an empty category text is off", [] (ProductFilter& f) { f.useCategory = true; }, { "alpha", "November", "beta" } },
        { "all of two", [] (ProductFilter& f) { f.useOnSale = true; f.onSale = true; f.productType = "presets"; }, {} },
        { "any of two", [] (ProductFilter& f) { f.matchAny = true; f.useOnSale = true; f.onSale = true; f.productType = "presets"; }, { "alpha", "November" } },
    };

    for (const auto& c : cases)
    {
        ProductFilter filter;
        c.set (filter);
        // The array starts with a product that is not in the catalog. GetProducts must empty it
        // before filling it, or "Product 999" would lead every list of names.
        juce::Array<CatalogProduct> found { Product ("999") };
        const int count = catalog.GetProducts (found, &filter);
        juce::StringArray names;

        for (const auto& p : found)
            names.add (p.name);

        EXPECT_EQ (names, c.names) << c.what;
        EXPECT_EQ (count, names.size()) << c.what;
    }

    // November is hidden and still counts: a hidden product is left out only when the filter asks
    // for that.
    juce::Array<CatalogProduct> all;
    EXPECT_EQ (catalog.GetProducts (all), 3) << "no filter: every product";
}

//==============================================================================
TEST_F (CatalogTest, TheCacheFileReadsBackWhatWasWritten)
{
    auto owned = FullProduct ("12", true);
    auto notOwned = FullProduct ("9", false);
    // Chosen for the two lists checked at the end. The bundle repeats the manufacturer of product
    // 12 and brings a category that must not be listed, the local product brings another, and
    // product 41 repeats the category of the full records.
    auto bundle = Product ("30");
    bundle.category = "Bundles";
    bundle.manufacturer = "Maker 12";
    auto local = Product ("31");
    local.category = "Local Things";
    local.localProduct = true;
    auto gone = Product ("40");
    gone.filePath = root.getChildFile ("removed.zip").getFullPathName();
    auto second = Product ("41");
    second.category = "Pads";

    for (const auto& p : { owned, notOwned, bundle, local, gone, second })
        catalog.SetProduct (p);

    catalog.SetCatalogUpdateDate ("2025-05-05T10:00:00Z");
    catalog.SetCatalogEmail ("someone@example.com");
    ASSERT_TRUE (catalog.Write());
    ASSERT_TRUE (CatalogFile().existsAsFile());

    // A second catalog does the reading, so whatever it holds must have come from the file and not
    // from the memory of the one that wrote it.
    Catalog reader;
    Listener listener;
    reader.addActionListener (&listener);
    EXPECT_TRUE (reader.ReadCatalog());
    // The messages are still queued when ReadCatalog returns. They have to be pumped while the
    // listener is registered, and the listener has to be removed before the scope ends, since it
    // is destroyed before the reader that refers to it.
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return listener.messages.size() >= 2; }));
    reader.removeActionListener (&listener);
    EXPECT_EQ (listener.messages, juce::StringArray ({ "catalog_ready", "catalog_read_from_disk" }));

    EXPECT_TRUE (reader.IsCatalogRead());
    EXPECT_EQ (IdsOf (reader), juce::StringArray ({ "9", "12", "30", "31", "40", "41" }));
    EXPECT_EQ (reader.GetCatalogUpdateDate(), "2025-05-05T10:00:00Z");
    EXPECT_EQ (reader.GetCatalogEmail(), "someone@example.com");

    CatalogProduct read;
    ASSERT_EQ (reader.GetProduct ("12", read), 1);
    ExpectSameStoredFields (owned, read, true);
    EXPECT_TRUE (read.edit_url.isEmpty()) << "kept in memory only";
    ASSERT_EQ (reader.GetProduct ("9", read), 0);
    ExpectSameStoredFields (notOwned, read, false);
    // Product 40 names a file that was never created. The record itself survives the read, and
    // just its path is cleared.
    ASSERT_EQ (reader.GetProduct ("40", read), 4);
    EXPECT_TRUE (read.filePath.isEmpty()) << "a file that is gone is forgotten";
    ASSERT_EQ (reader.GetProduct ("30", read), 2);
    EXPECT_TRUE (read.keywords.isEmpty() && read.sounds.isEmpty()) << "an empty list stays empty";

    // Products without a category or a manufacturer must not add an empty entry. The manufacturers
    // follow the order of the products, 9 before 12; sorted as plain text, "Maker 12" would come
    // first.
    EXPECT_EQ (reader.GetCategories(), juce::StringArray ({ "Pads" })) << "no bundles, no local products, each once";
    EXPECT_EQ (reader.GetManufacturers(), juce::StringArray ({ "Maker 9", "Maker 12" }));
}

TEST_F (CatalogTest, TheCacheFileHasItsLayout)
{
    catalog.SetProduct (FullProduct ("5", true));
    catalog.SetProduct (FullProduct ("6", false));
    catalog.SetCatalogEmail ("a@b.c");
    ASSERT_TRUE (catalog.Write());

    juce::FileInputStream in (CatalogFile());
    const auto tree = juce::ValueTree::readFromStream (in);
    ASSERT_TRUE (tree.hasType ("catalog"));
    // The update date was never set in this test, yet its property is there with an empty text:
    // both properties are written whether or not they have a value.
    ASSERT_EQ (tree.getNumProperties(), 2);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "catalog_update_date");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "catalog_email");
    EXPECT_EQ (tree["catalog_email"].toString(), "a@b.c");

    // The same bytes as JUCE writes the same trees.
    {
        // A ValueTree is written with its properties and children in their order, so the same
        // bytes mean the same order, types and nesting. The products here come from ProductToTree
        // itself, so this checks what surrounds them; their own keys are checked further down.
        juce::ValueTree expected ("catalog", { { "catalog_update_date", juce::String() }, { "catalog_email", "a@b.c" } });
        juce::ValueTree expectedData ("data");
        juce::Array<CatalogProduct> all;
        catalog.GetProducts (all);

        for (int i = 0; i < all.size(); ++i)
            expectedData.appendChild (CatalogFile::ProductToTree (all[i], i), nullptr);

        expected.appendChild (expectedData, nullptr);
        juce::MemoryOutputStream out;
        expected.writeToStream (out);
        EXPECT_TRUE (out.getMemoryBlock() == Bytes (CatalogFile()));
    }

    const auto data = tree.getChildWithName ("data");
    ASSERT_EQ (data.getNumChildren(), 2);
    EXPECT_EQ (data.getChild (0).getType().toString(), "i0");
    EXPECT_EQ (data.getChild (1).getType().toString(), "i1");

    // The order counts as well as the names, because the comparison is list against list. The
    // acquired date stands last and appears just for owned products, and edit_url is missing
    // because it is not written.
    const juce::StringArray keys {
        "productID", "name", "productType", "description", "shortDescription", "manufacturer", "priceInUSCents",
        "localizedDisplayPrice", "publishedDate", "price", "marketingPrice", "basePrice", "bIsOnSale", "saleName",
        "bIsUpgradeForUser", "saleEndDate", "ratings", "num_reviews", "bOwnedByUser", "bIsUnderDevelopment", "bIsInBeta",
        "bNeedsApproval", "revisionNumber", "compatibleBuild", "apiLevel", "revisionNumberOnServer", "localProduct",
        "not_sold_individually", "category", "serverCategory", "ecosystemID", "url", "help_url", "filePath",
        "relatedProducts", "keywords", "imageID", "sounds", "placeholder_id", "manufacturerID", "isNewProduct",
        "release_build", "bHideProduct", "downloadDate", "downloadURL", "download_size", "download_partial_bytes",
        "acquiredDate" };

    const auto owned = data.getChild (0);
    juce::StringArray names;

    for (int i = 0; i < owned.getNumProperties(); ++i)
        names.add (owned.getPropertyName (i).toString());

    EXPECT_EQ (names, keys);
    EXPECT_FALSE (data.getChild (1).hasProperty ("acquiredDate")) << "only for owned products";

    // Value types as the file records them.
    EXPECT_TRUE (owned["priceInUSCents"].isInt());
    // The record's rating is a float, but a juce::var has no float type and holds it as a double.
    // The binary stream keeps the type of each value, so the types can be checked on the tree that
    // was read.
    EXPECT_TRUE (owned["ratings"].isDouble());
    EXPECT_TRUE (owned["bOwnedByUser"].isBool());
    EXPECT_TRUE (owned["download_size"].isInt64());
    EXPECT_EQ (owned["keywords"].toString(), "warm,pad");
    EXPECT_EQ (owned["relatedProducts"].toString(), "1,2,3");

    // Dates: with separators, but the download date without.
    const auto published = owned["publishedDate"].toString();
    // Hours and minutes are wildcards because the text is in the local time of the machine running
    // the test, and some zones are off by half an hour. Seconds and milliseconds do not depend on
    // the zone, and the star takes the offset at the end.
    EXPECT_TRUE (published.matchesWildcard ("2024-03-29T??:??:15.678*", false)) << published;
    const auto downloaded = owned["downloadDate"].toString();
    EXPECT_TRUE (downloaded.matchesWildcard ("20250707T????10.011*", false)) << downloaded;
    EXPECT_FALSE (downloaded.containsChar (':'));
    // The form without separators has to be readable too: parsing it must give back the exact
    // instant, down to its 11 milliseconds.
    EXPECT_EQ (juce::Time::fromISO8601 (downloaded), juce::Time (2025, 6, 7, 8, 9, 10, 11, false));
}

TEST (CatalogFileTest, DatesReadBackAsTheSameInstantInEveryZone)
{
    const auto* previous = std::getenv ("TZ");
    // The text is copied because the pointer from getenv may no longer hold it once setenv has
    // replaced the variable. After that the pointer serves just to tell whether TZ was set at all.
    const std::string kept = previous != nullptr ? previous : "";
    // The awkward instants are given in UTC. Berlin moves its clocks at 01:00 UTC on 31 March
    // 2024, so 01:30 is just past the jump. On 3 November, 05:30 UTC is 01:30 in New York, a local
    // time that comes round again an hour later, so the text needs the right offset to name one
    // instant.
    const juce::Time instants[] = {
        juce::Time(),
        juce::Time (2025, 6, 7, 8, 9, 10, 11, false),
        juce::Time (2024, 2, 31, 1, 30, 0, 0, false),     // the hour Berlin moves its clocks on
        juce::Time (2024, 10, 3, 5, 30, 0, 999, false),   // the hour New York moves them back
        juce::Time (9998, 11, 31, 0, 0, 0, 0, false),
    };

    for (const auto* zone : { "UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata" })
    {
        // The C library picks up a changed TZ for certain once tzset is called. Asia/Kolkata is in
        // the list for its offset of five and a half hours, which a text with whole hours could
        // not carry.
        setenv ("TZ", zone, 1);
        tzset();

        for (const auto& instant : instants)
        {
            CatalogProduct p;
            // Needed for acquiredDate: a product that is not owned is written without it, and the
            // date would read back as 0 for every instant but the first.
            p.bOwnedByUser = true;
            p.publishedDate = p.acquiredDate = p.downloadDate = p.saleEndDate = instant;
            const auto tree = CatalogFile::ProductToTree (p, 0);
            const auto read = CatalogFile::ProductFromTree (tree);
            const auto what = juce::String (zone) + " " + juce::String (instant.toMilliseconds());

            for (const auto& date : { read.publishedDate, read.acquiredDate, read.downloadDate, read.saleEndDate })
                EXPECT_EQ (date.toMilliseconds(), instant.toMilliseconds()) << what;
        }

        // Away from a change of offset the text is JUCE's own.
        CatalogProduct p;
        p.publishedDate = p.downloadDate = instants[1];
        const auto tree = CatalogFile::ProductToTree (p, 0);
        EXPECT_EQ (tree["publishedDate"].toString(), instants[1].toISO8601 (true)) << zone;
        EXPECT_EQ (tree["downloadDate"].toString(), instants[1].toISO8601 (false)) << zone;
    }

    // The zone belongs to the whole process, so it must be put back for the tests that follow. The
    // checks above are EXPECT and not ASSERT, so a failure does not return early and skip this.
    if (previous != nullptr)
        setenv ("TZ", kept.c_str(), 1);
    else
        unsetenv ("TZ");

    tzset();
}

TEST_F (CatalogTest, KeysMissingFromTheFileReadAsTheirTypesDefault)
{
    // A product tree with nothing but its id, and keys this version does not know.
    juce::ValueTree product ("i0", { { "productID", "77" }, { "futureKey", 3 } });
    juce::ValueTree data ("data");
    data.appendChild (product, nullptr);
    juce::ValueTree tree ("catalog");
    tree.appendChild (data, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    // This file is put in place without Catalog::Write, so the test makes the cache folder itself.
    ASSERT_TRUE (CatalogFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (CatalogFile().replaceWithData (out.getData(), out.getDataSize()));

    // A key the reader does not know does not make the file bad, and neither do the missing
    // catalog date and e-mail: the read succeeds and the product is there.
    EXPECT_TRUE (catalog.ReadCatalog());
    CatalogProduct read;
    ASSERT_EQ (catalog.GetProduct ("77", read), 0);
    EXPECT_EQ (read.ratings, 0.0f) << "the type's default, not the record's";
    EXPECT_EQ (read.publishedDate, juce::Time());
    EXPECT_EQ (read.name, "");
}

TEST_F (CatalogTest, EqualIdsFromTheFileKeepTheirOrder)
{
    juce::Array<CatalogProduct> list { Product ("5", "first"), Product ("5", "second"), Product ("3", "third") };
    // The file is built directly with CatalogFile::Write, because SetProduct replaces the record
    // of a known id and a catalog could not be given two products with id 5.
    const auto bytes = CatalogFile::Write ({}, {}, list);
    ASSERT_TRUE (CatalogFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (CatalogFile().replaceWithData (bytes.getData(), bytes.getSize()));

    ASSERT_TRUE (catalog.ReadCatalog());
    juce::Array<CatalogProduct> all;
    catalog.GetProducts (all);
    ASSERT_EQ (all.size(), 3);
    EXPECT_EQ (all[0].name, "third");
    EXPECT_EQ (all[1].name, "first");
    EXPECT_EQ (all[2].name, "second") << "an equal id goes after the one before it";
}

TEST_F (CatalogTest, AReadOnlyFileIsMadeWritableAndRead)
{
    catalog.SetProduct (Product ("8"));
    ASSERT_TRUE (catalog.Write());
    ASSERT_TRUE (CatalogFile().setReadOnly (true));

    Catalog reader;
    EXPECT_TRUE (reader.ReadCatalog());
    EXPECT_EQ (reader.GetNumProducts(), 1);
    // Reading takes the read-only mark off the file itself and does not just work around it, so a
    // later write is not held up by it.
    EXPECT_TRUE (CatalogFile().hasWriteAccess());
    EXPECT_FALSE (log->Contains ("Catalog is read only...skipping."));
}

TEST_F (CatalogTest, AMissingFileGivesAnEmptyCatalogQuietly)
{
    catalog.SetProduct (Product ("8"));
    Listener listener;
    catalog.addActionListener (&listener);
    // Product 8 was set but never written, so there is no file. The call returns false, yet the
    // catalog counts as read afterwards, and listeners hear that the read is over but get no
    // "catalog_ready".
    EXPECT_FALSE (catalog.ReadCatalog());
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return listener.messages.size() >= 1; }));
    catalog.removeActionListener (&listener);

    EXPECT_EQ (catalog.GetNumProducts(), 0) << "a read starts from an empty catalog";
    EXPECT_TRUE (catalog.IsCatalogRead());
    EXPECT_EQ (listener.messages, juce::StringArray ({ "catalog_read_from_disk" }));
    EXPECT_FALSE (log->Contains ("cannot be read"));
    EXPECT_FALSE (CatalogFile().getSiblingFile ("Catalog.db.bad").exists());
}

//==============================================================================
TEST_F (CatalogTest, ABadFileIsPutAsideAndTheCatalogStartsEmpty)
{
    for (const auto& id : { "1", "2", "3" })
        catalog.SetProduct (FullProduct (id, true));

    ASSERT_TRUE (catalog.Write());
    const auto good = Bytes (CatalogFile());
    const auto folder = CatalogFile().getParentDirectory();
    const bool superuser = geteuid() == 0;    // permissions do not bind the superuser

    // Gives a case the raw output stream, so it can write counts and names that no real tree would
    // produce.
    const auto tree = [] (const std::function<void (juce::MemoryOutputStream&)>& write)
    {
        juce::MemoryOutputStream out;
        write (out);
        return out.getMemoryBlock();
    };

    // What a case does: make puts the damaged file in place, mend undoes anything that outlasts
    // the case, and applies is false where permissions would have no effect. With movedAside false
    // the file is expected to stay where it is.
    struct Case
    {
        const char* what;
        bool applies;
        std::function<void()> make, mend;
        bool movedAside = true;
    };

    // Clears whatever the last case left, which may be a folder, before writing. The ASSERT inside
    // returns from this lambda and not from the test, so the caller carries on after a failure.
    const auto place = [this] (const juce::MemoryBlock& bytes)
    {
        CatalogFile().deleteRecursively();
        // JUCE deletes the file for no bytes.
        ASSERT_TRUE (bytes.isEmpty() ? CatalogFile().create().wasOk() : CatalogFile().replaceWithData (bytes.getData(), bytes.getSize()));
    };

    const Case cases[] = {
        { "truncated", true, [&] { place (juce::MemoryBlock (good.getData(), good.getSize() / 2)); }, {} },
        { "random bytes", true, [&]
          {
              // The fixed seed gives the same 4096 bytes in every run, so a failure can be
              // repeated.
              juce::Random random (1234);
              juce::MemoryBlock bytes (4096);

              for (size_t i = 0; i < bytes.getSize(); ++i)
                  bytes[i] = (char) random.nextInt (256);

              place (bytes);
          }, {} },
        { "a huge property count", true, [&]
          { place (tree ([] (auto& out) { out.writeString ("catalog"); out.writeCompressedInt (0x7fffffff); })); }, {} },
        { "a huge product count", true, [&]
          {
              place (tree ([] (auto& out)
              {
                  // Follows the layout of a ValueTree: name, property count, properties, child
                  // count, children. The catalog has no properties and one child, "data", which
                  // claims 2147483647 children while the stream ends right there. The reader has
                  // to reject the count and not reserve room for it.
                  out.writeString ("catalog");
                  out.writeCompressedInt (0);
                  out.writeCompressedInt (1);
                  out.writeString ("data");
                  out.writeCompressedInt (0);
                  out.writeCompressedInt (0x7fffffff);
              }));
          }, {} },
        { "empty", true, [&] { place ({}); }, {} },
        { "another kind of tree", true, [&]
          { place (tree ([] (auto& out) { juce::ValueTree ("plugin_properties").writeToStream (out); })); }, {} },
        { "larger than the cap", true, [&]
          {
              // Starts from good content and extends it with zeros to one byte more than the cap,
              // so the beginning is a proper catalog and the size is what makes it unacceptable.
              place (good);
              ASSERT_EQ (truncate (CatalogFile().getFullPathName().toRawUTF8(), CatalogFile::maxFileBytes + 1), 0);
          }, {} },
        { "a folder in its place", true, [&]
          {
              // Creating a file below this path turns Catalog.db into a folder that is not empty.
              // It has to be moved aside as a folder, with the same name as a bad file would get.
              CatalogFile().deleteFile();
              ASSERT_TRUE (CatalogFile().getChildFile ("inside").create().wasOk());
          }, {} },
        { "unreadable", ! superuser, [&]
          {
              place (good);
              ASSERT_EQ (chmod (CatalogFile().getFullPathName().toRawUTF8(), 0200), 0);
          }, {} },
        // Nothing can be renamed in a folder that is read-only: the file stays where it is.
        { "in a read-only folder", ! superuser, [&]
          {
              place (juce::MemoryBlock (good.getData(), 10));
              folder.setReadOnly (true);
          }, [&] { folder.setReadOnly (false); }, false },
    };

    for (const auto& c : cases)
    {
        if (! c.applies)
            continue;

        // Without this sweep the name Catalog.db.bad would still be taken by the previous case,
        // and the checks below would look at that older file.
        for (const auto& old : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "Catalog.db*bad"))
            old.deleteRecursively();

        catalog.SetProduct (Product ("99"));    // what a read must not keep
        c.make();
        // Recorded before the read, since a read that puts the file aside leaves nothing at this
        // path to examine.
        const bool wasFolder = CatalogFile().isDirectory();
        const auto before = wasFolder ? juce::MemoryBlock() : Bytes (CatalogFile());
        // A new log for each case keeps the count of exactly one message meaningful. The old
        // logger is released first, because the assignment alone would build the second while the
        // first still exists.
        log.reset();
        log = std::make_unique<TestSupport::CapturingLogger>();

        EXPECT_FALSE (catalog.ReadCatalog()) << c.what;
        EXPECT_EQ (catalog.GetNumProducts(), 0) << c.what;
        EXPECT_TRUE (catalog.IsCatalogRead()) << c.what;
        EXPECT_EQ (log->Count ("Catalog::ReadCatalog() " + CatalogFile().getFullPathName() + " cannot be read ("), 1) << c.what;

        const auto aside = CatalogFile().getSiblingFile ("Catalog.db.bad");

        if (c.movedAside)
        {
            EXPECT_TRUE (log->Contains ("kept as Catalog.db.bad")) << c.what;
            EXPECT_FALSE (CatalogFile().exists()) << c.what;
            EXPECT_EQ (aside.isDirectory(), wasFolder) << c.what;

            if (! wasFolder)
            {
                aside.setReadOnly (false);
                EXPECT_EQ (aside.getSize(), (juce::int64) before.getSize()) << c.what << ": kept whole";
            }

            // The next write makes a good file again.
            catalog.SetProduct (Product ("7"));
            EXPECT_TRUE (catalog.Write()) << c.what;
            Catalog reader;
            EXPECT_TRUE (reader.ReadCatalog()) << c.what;
            // Product 99 was set before the failed read and must not turn up here: the read
            // emptied the catalog, so the new file holds just product 7.
            EXPECT_EQ (IdsOf (reader), juce::StringArray ({ "7" })) << c.what;
        }
        else
        {
            EXPECT_TRUE (log->Contains ("left in place")) << c.what;
            EXPECT_FALSE (aside.exists()) << c.what;
            EXPECT_EQ (Bytes (CatalogFile()), before) << c.what;
        }

        // Runs after the checks, because they look at the state the damage has caused. The
        // read-only folder must be writable again before the files below are placed.
        if (c.mend)
            c.mend();
    }

    // A second bad file does not replace the first one put aside.
    place (juce::MemoryBlock (good.getData(), 5));
    EXPECT_FALSE (catalog.ReadCatalog());
    place (juce::MemoryBlock (good.getData(), 7));
    EXPECT_FALSE (catalog.ReadCatalog());
    // The two counted here are the ones just made. The read-only case has swept away older ones
    // and left none, and when the superuser skips that case, the folder still lying at
    // Catalog.db.bad is passed over because the search takes files alone.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "Catalog.db*bad").size(), 2);
}

TEST_F (CatalogTest, AFailedWriteLeavesTheOldFile)
{
    catalog.SetProduct (FullProduct ("1", true));
    ASSERT_TRUE (catalog.Write());
    const auto old = Bytes (CatalogFile());
    const auto folder = CatalogFile().getParentDirectory();

    // Adds ids 2 to 39, so the catalog now differs from the file on disk and is much larger. A
    // write that touched the old file would change its bytes, and the size limit is reached
    // partway through.
    for (int i = 2; i < 40; ++i)
        catalog.SetProduct (FullProduct (juce::String (i), true));

    TestSupport::FileSizeLimit sizeLimit;

    struct Case { const char* what; bool applies; std::function<void()> fail, mend; };
    const Case cases[] = {
        { "a read-only folder", geteuid() != 0, [&] { folder.setReadOnly (true); }, [&] { folder.setReadOnly (false); } },
        // The write stops short, as on a full disk: the stream itself reports nothing.
        { "a file size limit", true, [&] { sizeLimit.Set (1000); }, [&] { sizeLimit.Lift(); } },
    };

    for (const auto& c : cases)
    {
        if (! c.applies)
            continue;

        log.reset();
        log = std::make_unique<TestSupport::CapturingLogger>();
        c.fail();
        // The result is kept and the cause removed before anything is checked, so reading the file
        // and listing the folder happen under normal conditions.
        const bool written = catalog.Write();
        c.mend();

        EXPECT_FALSE (written) << c.what;
        EXPECT_TRUE (log->Contains ("Catalog::Write() could not write " + CatalogFile().getFullPathName())) << c.what;
        EXPECT_EQ (Bytes (CatalogFile()), old) << c.what;
        // The one visible file is Catalog.db. Hidden files are left out here and looked for on the
        // next line, as a temporary file may have a name that starts with a dot.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1) << c.what;
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << c.what << ": no temporary file stays";
    }

    EXPECT_TRUE (catalog.Write()) << "writes again once the cause is gone";
    Catalog reader;
    reader.ReadCatalog();
    // 39 is product 1 plus the 38 added since: the failed attempts took nothing out of the catalog
    // in memory.
    EXPECT_EQ (reader.GetNumProducts(), 39);
}

//==============================================================================
TEST_F (CatalogTest, StartUpMakesTheFoldersAndReadsTheFileOnce)
{
    catalog.SetProduct (Product ("3"));
    ASSERT_TRUE (catalog.Write());

    // Init finds a use count of one, so this catalog also writes itself when it is destroyed. That
    // happens at the end of the test body, before TearDown removes the folder.
    KxInternet::IncrementUseCount();
    Catalog started;
    started.Init();
    KxInternet::DecrementUseCount();

    for (const auto& folder : { started.GetImageFolder(), started.GetSoundFolder(), started.GetPluginFolder() })
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();

    EXPECT_EQ (started.GetImageFolder(), root.getChildFile ("UserData/ZembraAudio/Velmar/Cache/Images"));
    EXPECT_EQ (CatalogFile(), root.getChildFile ("UserData/ZembraAudio/Velmar/Cache/Catalog.db"));
    EXPECT_EQ (IdsOf (started), juce::StringArray ({ "3" }));

    // A later start-up in the same process keeps what the catalog has learned since.
    started.SetProduct (Product ("4"));
    // Reading the file again would begin by emptying the catalog and leave product 3 alone, so
    // product 4 staying shows that the second Init does not read.
    started.Init();
    EXPECT_EQ (IdsOf (started), juce::StringArray ({ "3", "4" }));
}

TEST_F (CatalogTest, TheCatalogIsWrittenOnExitByTheOnlyUsersStartUp)
{
    for (const int users : { 1, 2 })
    {
        // Removed in each round, so a file found afterwards must have been written by this round's
        // catalog as it was destroyed.
        CatalogFile().deleteFile();

        for (int i = 0; i < users; ++i)
            KxInternet::IncrementUseCount();

        {
            // The inner braces end the catalog's life while the use count is still up. With one
            // user its destructor writes the file, and with two it must not.
            Catalog started;
            started.Init();
            EXPECT_EQ (started.WillWriteOnExit(), users == 1) << users;
            started.SetProduct (Product ("5"));
        }

        for (int i = 0; i < users; ++i)
            KxInternet::DecrementUseCount();

        EXPECT_EQ (CatalogFile().existsAsFile(), users == 1) << users << " users at start-up";
    }

    Catalog reader;
    CatalogFile().deleteFile();
    {
        KxInternet::IncrementUseCount();
        Catalog started;
        started.Init();
        started.SetProduct (Product ("6"));
        // Here the count is back at zero before the catalog is destroyed, and the file is still
        // expected: what Init found decides, not the count at the end.
        KxInternet::DecrementUseCount();
    }
    ASSERT_TRUE (reader.ReadCatalog());
    EXPECT_EQ (IdsOf (reader), juce::StringArray ({ "6" }));
}

TEST_F (CatalogTest, ClearAndTheFlags)
{
    auto p = FullProduct ("1", true);
    catalog.SetProduct (p);
    catalog.SetCatalogEmail ("a@b.c");
    catalog.SetCatalogUpdateDate ("today");
    ASSERT_TRUE (catalog.Write());
    ASSERT_TRUE (catalog.ReadCatalog());
    // Shows that there is something to clear. If the read had left the categories empty, the check
    // after Clear would pass without proving anything.
    ASSERT_FALSE (catalog.GetCategories().isEmpty());

    catalog.Clear();
    EXPECT_EQ (catalog.GetNumProducts(), 0);
    EXPECT_TRUE (catalog.GetCategories().isEmpty());
    EXPECT_TRUE (catalog.GetManufacturers().isEmpty());
    EXPECT_TRUE (catalog.GetCatalogEmail().isEmpty());
    EXPECT_TRUE (catalog.GetCatalogUpdateDate().isEmpty());
    EXPECT_TRUE (log->Contains ("Catalog::Clear()"));

    // Still false after a write, a read and a Clear: none of them raises the flag. Taking it
    // returns the value and lowers it in one step, so one request is not acted on twice.
    EXPECT_FALSE (catalog.TakeUpdatesPending());
    catalog.SetUpdatesPending();
    EXPECT_TRUE (catalog.TakeUpdatesPending());
    EXPECT_FALSE (catalog.TakeUpdatesPending()) << "taken once";

    using C = Catalog::Completion;

    for (const auto which : { C::library, C::catalog, C::storeView })
    {
        // Checked before each flag is set, with the earlier ones already up, so setting one must
        // not raise the next. Lowering the catalog flag below must likewise leave the library flag
        // alone.
        EXPECT_FALSE (catalog.IsComplete (which));
        catalog.SetComplete (which, true);
        EXPECT_TRUE (catalog.IsComplete (which));
    }

    catalog.SetComplete (C::catalog, false);
    EXPECT_TRUE (catalog.IsComplete (C::library));
    EXPECT_FALSE (catalog.IsComplete (C::catalog));
}
}
