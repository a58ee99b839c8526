#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <functional>

#include "CatalogProduct.h"

/** The catalog cache file "Catalog.db": one tree in JUCE's binary form, type "catalog" with
    "catalog_update_date" and "catalog_email", and a child "data" whose children "i0", "i1", ...
    hold the products in catalog order, one property per stored field. No shared state; any
    thread. */
namespace CatalogFile
{
/** Larger files are refused unread (a catalog of 5,000 products takes about 10 MB). */
constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

/** What the file holds, products in file order. */
struct Contents
{
    juce::String updateDate;
    juce::String email;
    juce::Array<CatalogProduct> products;
};

/** A read of the file's bytes: the contents, or an error and nothing. */
struct ReadResult
{
    Contents contents;
    juce::String error;

    bool IsValid() const noexcept { return error.isEmpty(); }
};

/** Writes the whole file into a stream, in JUCE's binary tree form (the same bytes as building
    the trees and ValueTree::writeToStream); false when a write failed. */
bool Write (juce::OutputStream& out, const juce::String& updateDate, const juce::String& email,
            const juce::Array<CatalogProduct>& products);

/** The whole file's bytes. */
juce::MemoryBlock Write (const juce::String& updateDate, const juce::String& email,
                         const juce::Array<CatalogProduct>& products);

/** One product's tree, of type "i" + index. edit_url is not stored; acquiredDate only for an
    owned product. */
juce::ValueTree ProductToTree (const CatalogProduct& product, int index);

/** A product from its tree: a missing key reads as its value type's default (so "ratings" as 0);
    dates that do not parse read as the epoch. Nothing on disk is looked at. */
CatalogProduct ProductFromTree (const juce::ValueTree& tree);

/** Reads bytes that came from disk through the bounded tree reader: anything that is not a
    "catalog" tree is an error with its reason. Keys it does not know are ignored. */
ReadResult Read (const void* data, size_t size);

/** Writes the target through a hidden temporary file in its folder, renamed over it only when
    write succeeded and every byte reached the disk: the old file stays whole until then. */
bool ReplaceFileByWriting (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);
}
