// Time to bind the engine from a product data file that carries 50 MB of resources, in its four
// steps: reading the file into a bounded tree, checking the engine's signature, loading the
// library image, and taking in the resources (parsing the resource tree and registering every
// resource with the resource manager).
#include <benchmark/benchmark.h>

#include <juce_data_structures/juce_data_structures.h>

#include "core/DataFileFormat.h"
#include "core/EngineLoader.h"
#include "core/ProductDataFile.h"
#include "gui/ResourceManager.h"

namespace
{
// The payload comes to 50 * 1,048,576 = 52,428,800 bytes, before anything the tree and the file
// format add.
constexpr int resourceCount = 50;
constexpr size_t resourceBytes = 1024 * 1024;

// Shared input of the four benchmarks: a signed data file on disk and the key that checks it. Read
// parses that file in every pass; the others parse it once before their loop, so that only their
// own step is timed.
struct Bench
{
    Bench()
    {
        // The pair has to be filled in first: trusted takes a copy of the public key, and
        // WriteDataFile below signs with the secret one.
        DataFileFormat::MakeKeyPair (publicKey, secretKey);
        trusted.push_back (publicKey);

        // The fixed seed gives the same payload bytes in every run; the ids and the key pair still
        // differ.
        juce::Random random (1234);
        auto rez = DataFileFormat::MakeMinimalRez();
        juce::ValueTree resources ("resources");

        for (int i = 0; i < resourceCount; ++i)
        {
            juce::MemoryBlock data (resourceBytes);
            random.fillBitsRandomly (data.getData(), data.getSize());
            juce::ValueTree resource ("resource");
            // Each resource needs an id of its own, because ResourceIntake later releases the
            // resources one by one by this string.
            resource.setProperty ("id", juce::Uuid().toString(), nullptr);
            resource.setProperty ("type", 2, nullptr);
            resource.setProperty ("data", data, nullptr);
            resources.appendChild (resource, nullptr);
        }

        rez.appendChild (resources, nullptr);

        juce::MemoryBlock image;
        juce::File (VELMAR_TEST_ENGINE_PATH).loadFileAsData (image);
        file = juce::File::createTempFile ("velmar-bind-bench");
        const auto bytes = DataFileFormat::WriteDataFile (image, rez, 1, secretKey);
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    ~Bench() { file.deleteFile(); }

    /** The file read and parsed, as the first step leaves it. */
    ProductDataFile Parsed() const
    {
        juce::MemoryBlock bytes;
        ProductDataFile::LoadFile (file, bytes);
        ProductDataFile dataFile;
        dataFile.Parse (bytes.getData(), bytes.getSize());
        return dataFile;
    }

    DataFileFormat::PublicKey publicKey {};
    DataFileFormat::SecretKey secretKey {};
    std::vector<DataFileFormat::PublicKey> trusted;
    juce::File file;
};

Bench& GetBench()
{
    // Built on the first call, which each benchmark makes before its loop, so generating and
    // signing the file is never timed. Later calls reuse the same file, and it is deleted when the
    // static is destroyed at exit.
    static Bench bench;
    return bench;
}

void Read (benchmark::State& state)
{
    auto& bench = GetBench();

    for (auto _ : state)
    {
        auto dataFile = bench.Parsed();

        if (dataFile.GetFault() != ProductDataFile::Fault::none)
            state.SkipWithError ("the data file does not read");
    }
}

void Check (benchmark::State& state)
{
    auto& bench = GetBench();
    auto dataFile = bench.Parsed();

    for (auto _ : state)
    {
        // Each pass checks a fresh copy, leaving dataFile as parsed; the copying is part of the
        // measured time.
        auto copy = dataFile;

        if (copy.CheckSignature (bench.trusted) != ProductDataFile::Fault::none)
            state.SkipWithError ("the signature does not check");
    }
}

void Load (benchmark::State& state)
{
    auto& bench = GetBench();
    auto dataFile = bench.Parsed();
    const auto* image = dataFile.GetCode();

    for (auto _ : state)
    {
        // The loader lives for one pass, so its destruction is timed along with the load.
        MemoryFileLoader loader;

        if (! loader.Load (image->getData(), image->getSize()))
            state.SkipWithError (loader.LastError().toRawUTF8());

        benchmark::DoNotOptimize (loader.GetProc ("GetModule"));
    }
}

void ResourceIntake (benchmark::State& state)
{
    auto& bench = GetBench();
    auto dataFile = bench.Parsed();
    // Checked once ahead of the loop, which keeps the signature's cost out of the intake time.
    dataFile.CheckSignature (bench.trusted);
    ResourceManager::AddUser();

    for (auto _ : state)
    {
        auto copy = dataFile;
        copy.ReadRez();
        const auto resources = copy.GetRez().getChildWithName ("resources");
        ResourceManager::AddModuleResources (resources);

        // Releasing the ids untimed lets the next pass register the same resources again from the
        // start.
        state.PauseTiming();

        for (const auto& child : resources)
            ResourceManager::ReleaseResource (juce::Uuid (child.getProperty ("id").toString()));

        // copy and resources go out of scope after this, so destroying them counts towards the
        // pass.
        state.ResumeTiming();
    }

    ResourceManager::RemoveUser();
}
}

BENCHMARK (Read)->Unit (benchmark::kMillisecond);
BENCHMARK (Check)->Unit (benchmark::kMillisecond);
BENCHMARK (Load)->Unit (benchmark::kMillisecond);
BENCHMARK (ResourceIntake)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
