// Cost of the catalog cache file "Catalog.db" for a catalog of 5,000 products with store texts
// of the usual length (a 600-character description, keywords, sounds, prices and dates; every
// fourth product installed), in a temporary data folder: writing the whole catalog (tree, bytes,
// temporary file renamed over the old one) and reading it at start-up (bounded read, records,
// sorted insertion, installed files looked up, category and manufacturer lists). Each reports the
// products (products), the file's size (bytes) and the milliseconds per run (ms). The file sits
// in the page cache.
//
// Merging one server page of 100,000 products into an empty catalog, their ids ascending,
// descending or shuffled (the order is the benchmark's argument: 0, 1, 2), each product with a
// name, a type, a build, one of 40 manufacturers and one of 25 categories: the page is parsed
// beforehand, the merge alone is timed.
#include <algorithm>
#include <chrono>
#include <random>

#include "BenchmarkMain.h"
#include "core/KxPrefs.h"
#include "core/Platform.h"
#include "online/Catalog.h"

namespace
{
using Clock = std::chrono::steady_clock;

/** A temporary data folder and a catalog of the given size. */
class Fixture
{
public:
    explicit Fixture (int numProducts)
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("velmar-catalog-bench-" + juce::String (numProducts));
        root.deleteRecursively();
        Platform::setDataFolderOverrideForTests (root);
        KxPrefs::DeleteInstance();
        KxPrefs::GetInstance()->SetProductIdentity ("Velmar", "Velmar", "1.0.0", "7093", "7095", "7094");

        const auto installedFile = root.getChildFile ("installed.zip");
        installedFile.create();
        const auto description = juce::String::repeatedString ("A warm evolving pad with slow filter sweeps. ", 14);

        for (int i = 0; i < numProducts; ++i)
        {
            CatalogProduct p;
            p.productID = juce::String (1000 + i);
            p.name = "Product " + juce::String (i);
            p.productType = i % 3 == 0 ? "presets" : "software";
            p.description = description;
            p.shortDescription = "Pads and textures";
            p.manufacturer = "Maker " + juce::String (i % 40);
            p.manufacturerID = i % 40;
            p.url = "https://store.example.com/products/" + p.productID;
            p.help_url = "https://help.example.com/products/" + p.productID;
            p.priceInUSCents = 1999;
            p.localizedDisplayPrice = "$19.99";
            p.price = "$19.99";
            p.marketingPrice = "$24.99";
            p.basePrice = "$29.99";
            p.ratings = 4.5f;
            p.num_reviews = 12;
            p.imageID = "img" + p.productID;
            p.placeholder_id = "ph" + p.productID;
            p.sounds = { "snd" + p.productID + "a", "snd" + p.productID + "b" };
            p.keywords = { "warm", "pad", "ambient", "texture" };
            p.bOwnedByUser = i % 4 == 0;
            p.revisionNumber = 3;
            p.revisionNumberOnServer = 4;
            p.compatibleBuild = 4;
            p.publishedDate = juce::Time (2024, 1, 2, 3, 4);
            p.acquiredDate = juce::Time (2025, 1, 2, 3, 4);
            p.downloadDate = juce::Time (2025, 1, 3, 3, 4);
            p.release_build = "1.2.3";
            p.serverCategory = p.category = "Category " + juce::String (i % 25);
            p.filePath = i % 4 == 0 ? installedFile.getFullPathName() : juce::String();
            p.downloadURL = "https://cdn.example.com/" + p.productID + ".zip";
            p.download_size = 123456789;
            catalog.SetProduct (p);
        }
    }

    ~Fixture()
    {
        KxPrefs::DeleteInstance();
        root.deleteRecursively();
    }

    Catalog catalog;

private:
    juce::File root;
};

double MillisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

void Report (benchmark::State& state, const Catalog& catalog, double totalMs)
{
    state.counters["products"] = catalog.GetNumProducts();
    state.counters["bytes"] = (double) catalog.GetCatalogFile (false).getSize();
    state.counters["ms"] = totalMs / (double) state.iterations();
}

void WriteCatalog (benchmark::State& state)
{
    Fixture fixture ((int) state.range (0));
    double totalMs = 0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        const bool written = fixture.catalog.Write();
        const auto ms = MillisecondsSince (start);

        if (! written)
            state.SkipWithError ("the catalog could not be written");

        state.SetIterationTime (ms / 1000.0);
        totalMs += ms;
    }

    Report (state, fixture.catalog, totalMs);
}

void ReadCatalog (benchmark::State& state)
{
    Fixture fixture ((int) state.range (0));
    fixture.catalog.Write();
    double totalMs = 0;

    for (auto _ : state)
    {
        Catalog reader;
        const auto start = Clock::now();
        reader.ReadCatalog();
        const auto ms = MillisecondsSince (start);

        if (reader.GetNumProducts() != (int) state.range (0))
            state.SkipWithError ("the catalog did not read back whole");

        state.SetIterationTime (ms / 1000.0);
        totalMs += ms;
    }

    Report (state, fixture.catalog, totalMs);
}

juce::var ServerPage (int numProducts, int order)
{
    std::vector<int> ids;

    for (int i = 0; i < numProducts; ++i)
        ids.push_back (1000 + i);

    if (order == 1)
        std::reverse (ids.begin(), ids.end());
    else if (order == 2)
        std::shuffle (ids.begin(), ids.end(), std::mt19937 (74));

    juce::Array<juce::var> data;

    for (const auto id : ids)
    {
        auto* product = new juce::DynamicObject();
        product->setProperty ("id", id);
        product->setProperty ("name", "Product " + juce::String (id));
        product->setProperty ("type", "presets");
        product->setProperty ("manufacturer_name", "Maker " + juce::String (id % 40));
        product->setProperty ("category", "Category " + juce::String (id % 25));
        product->setProperty ("current_build", 3);
        data.add (juce::var (product));
    }

    auto* page = new juce::DynamicObject();
    page->setProperty ("data", data);
    return juce::var (page);
}

void MergePage (benchmark::State& state)
{
    Fixture fixture (0);
    const int numProducts = 100000;
    const auto page = ServerPage (numProducts, (int) state.range (0));
    double totalMs = 0;

    for (auto _ : state)
    {
        Catalog catalog;
        const auto start = Clock::now();
        catalog.UpdateCatalog (page, Catalog::catalogPages, false);
        const auto ms = MillisecondsSince (start);

        if (catalog.GetNumProducts() != numProducts)
            state.SkipWithError ("the page did not merge whole");

        state.SetIterationTime (ms / 1000.0);
        totalMs += ms;
    }

    state.counters["products"] = numProducts;
    state.counters["ms"] = totalMs / (double) state.iterations();
}
}

BENCHMARK (WriteCatalog)->Arg (5000)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (ReadCatalog)->Arg (5000)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (MergePage)->Arg (0)->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);

int main (int argc, char** argv)
{
    return RunBenchmarksWithoutLog (argc, argv);
}
