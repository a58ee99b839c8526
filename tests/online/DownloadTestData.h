#pragma once

// What the download tests send and check: the two builds of the demo engine's signed data file,
// zips made in memory, and the loader's own check of a data file.
#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

#include "TestPaths.h"
#include "core/ProductDataFile.h"
#include "online/Catalog.h"

namespace DownloadTestData
{
inline juce::MemoryBlock Bytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

inline juce::MemoryBlock Build1() { return Bytes (juce::File (TestPaths::demoDataFile)); }
inline juce::MemoryBlock Build2() { return Bytes (juce::File (TestPaths::demoBuild2DataFile)); }

/** The second build with one byte of its engine code changed: the signature no longer matches. */
inline juce::MemoryBlock ForgedBuild2()
{
    const auto build2 = Build2();
    auto tree = juce::ValueTree::readFromData (build2.getData(), build2.getSize());
    auto code = *tree.getProperty ("code").getBinaryData();
    static_cast<char*> (code.getData())[code.getSize() / 2] ^= 0x5a;
    tree.setProperty ("code", code, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock ZipOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& [name, data] : entries)
        builder.addEntry (new juce::MemoryInputStream (data, true), 9, name, juce::Time (2024, 0, 1, 0, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** Whether the engine loader would accept the file: read, signature checked, resources read. */
inline bool LoadsAsEngineData (const juce::File& file)
{
    juce::MemoryBlock bytes;
    ProductDataFile reader;
    return ProductDataFile::LoadFile (file, bytes)
        && reader.Read (bytes.getData(), bytes.getSize(), GetTrustedEngineKeys()) == ProductDataFile::Fault::none;
}

/** The engine product ("7093") as the catalog lists it: owned, that build installed, the
    server's build; put into the catalog. */
inline CatalogProduct EngineProduct (Catalog& catalog, int installed, int onServer)
{
    CatalogProduct product;
    product.productID = "7093";
    product.name = "Velmar engine";
    product.productType = "plugins";
    product.bOwnedByUser = true;
    product.revisionNumber = installed;
    product.revisionNumberOnServer = product.compatibleBuild = onServer;
    product.filePath = catalog.GetPluginDataFile();
    catalog.SetProduct (product);
    return product;
}
}
