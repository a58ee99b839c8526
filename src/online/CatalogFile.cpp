/*
 * Turns catalog records into the bytes of JUCE's binary ValueTree form and back. Writing sends
 * each record through VisitStoredFields, which feeds either a tree builder or TreeStreamWriter, so
 * both give the same keys, order and value types. Reading takes the opposite path: ReadBoundedTree
 * rebuilds a tree, the root's type is checked, and ProductFromTree converts each child, clamping
 * numbers and dates that its fields cannot hold. A new stored field therefore has to be added to
 * the keys, VisitStoredFields, CountStoredFields and ProductFromTree together. No state is shared
 * between calls, and no lock is taken here.
 */
#include "CatalogFile.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <type_traits>

#include "core/BoundedTreeReader.h"

namespace
{
namespace Key
{
// The texts are the names stored in the file. Changing one makes existing files fail the root
// check in Read, or lose the products under "data".
const juce::Identifier catalog ("catalog"), data ("data");
const juce::Identifier updateDate ("catalog_update_date"), email ("catalog_email");

// Property names as stored. A changed text makes ProductFromTree find nothing under the new name
// in existing files, and the field then reads as empty, 0 or false.
const juce::Identifier productID ("productID"), name ("name"), productType ("productType"),
    description ("description"), shortDescription ("shortDescription"), manufacturer ("manufacturer"),
    priceInUSCents ("priceInUSCents"), localizedDisplayPrice ("localizedDisplayPrice"),
    publishedDate ("publishedDate"), price ("price"), marketingPrice ("marketingPrice"), basePrice ("basePrice"),
    bIsOnSale ("bIsOnSale"), saleName ("saleName"), bIsUpgradeForUser ("bIsUpgradeForUser"),
    saleEndDate ("saleEndDate"), ratings ("ratings"), num_reviews ("num_reviews"), bOwnedByUser ("bOwnedByUser"),
    bIsUnderDevelopment ("bIsUnderDevelopment"), bIsInBeta ("bIsInBeta"), bNeedsApproval ("bNeedsApproval"),
    revisionNumber ("revisionNumber"), compatibleBuild ("compatibleBuild"), apiLevel ("apiLevel"),
    revisionNumberOnServer ("revisionNumberOnServer"), localProduct ("localProduct"),
    not_sold_individually ("not_sold_individually"), category ("category"), serverCategory ("serverCategory"),
    ecosystemID ("ecosystemID"), url ("url"), help_url ("help_url"), filePath ("filePath"),
    relatedProducts ("relatedProducts"), keywords ("keywords"), imageID ("imageID"), sounds ("sounds"),
    placeholder_id ("placeholder_id"), manufacturerID ("manufacturerID"), isNewProduct ("isNewProduct"),
    release_build ("release_build"), bHideProduct ("bHideProduct"), downloadDate ("downloadDate"),
    downloadURL ("downloadURL"), download_size ("download_size"), download_partial_bytes ("download_partial_bytes"),
    acquiredDate ("acquiredDate");
}

// Entries are joined without escaping, so they must not contain a comma themselves: the single
// entry "a,b" would come back from Split as "a" and "b".
juce::String Joined (const juce::StringArray& list) { return list.joinIntoString (","); }

// The inverse of Joined: "12,7,30" gives three entries in that order. No quote characters are
// passed, so a quoted comma separates like any other.
juce::StringArray Split (const juce::String& text)
{
    juce::StringArray list;

    if (text.isNotEmpty())
        list.addTokens (text, ",", {});

    return list;
}

// Values come from disk: a double out of an integer's range converts by clamping, never by
// JUCE's plain cast.
template <typename Integer>
Integer IntegerFrom (const juce::var& value)
{
    if (value.isDouble())
    {
        // Converting an out-of-range double to an integer is undefined in C++, hence the limits.
        // The maximum of int64 rounds up to 2^63 as a double, one past the type's range, so the
        // upper limit steps down to the next double, 2^63 - 1024. For int the same step makes 3e9
        // read as 2147483646, because the cast drops the fraction of the limit.
        const double d = value;
        constexpr auto low = (double) std::numeric_limits<Integer>::min();
        // The largest value a double holds below the type's maximum.
        const auto high = std::nextafter ((double) std::numeric_limits<Integer>::max(), 0.0);
        // Only NaN differs from itself. It becomes 0, as no limit could bring it into range.
        return d != d ? Integer() : (Integer) juce::jlimit (low, high, d);
    }

    // Narrowing to int would otherwise cut off the upper bits: 3000000000 reads as 2147483647
    // instead of a negative number. For int64 the limits change nothing.
    if (value.isInt64())
        return (Integer) juce::jlimit<juce::int64> (std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max(), value);

    // Left are ints, bools, texts and absent values, which JUCE's own conversions handle: the text
    // "12" gives 12, an absent property 0.
    return std::is_same_v<Integer, int> ? (Integer) (int) value : (Integer) (juce::int64) value;
}

float FloatFrom (const juce::var& value)
{
    // A finite double beyond a float's range is clamped to the largest float of its sign.
    // Infinities and NaN skip the clamp and keep their kind.
    const double d = value;
    return std::isfinite (d) ? (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, d) : (float) d;
}

/** ISO 8601 in local time with the offset, as juce::Time::toISO8601 writes it ("Z" at offset
    zero). JUCE's own asks the zone for each field and finds the offset with mktime, which reads
    the zone file every time: too slow for thousands of dates, and wrong in the hour a zone
    changes its offset. Times before the epoch go to JUCE (they are never store dates). */
juce::String DateText (juce::Time time, bool separators)
{
    const auto millis = time.toMilliseconds();

    if (millis < 0)
        return time.toISO8601 (separators);

    // Whole seconds go to the zone conversion; the remaining 0 to 999 milliseconds are printed
    // separately below, since a tm has no field for them.
    const auto seconds = (time_t) (millis / 1000);
    std::tm local {};

    // The reentrant form fills our own struct, so threads do not share a result buffer. A time it
    // cannot convert goes to JUCE's formatter.
    if (localtime_r (&seconds, &local) == nullptr)
        return time.toISO8601 (separators);

    // The date and time take 23 characters with separators and 19 without, and the offset at most
    // 6 for usual zones, so the buffer has ample room. The length returned is where the offset is
    // appended.
    char text[64];
    int length = std::snprintf (text, sizeof (text), separators ? "%04d-%02d-%02dT%02d:%02d:%02d.%03d" : "%04d%02d%02dT%02d%02d%02d.%03d",
                                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                (int) (millis % 1000));

    // The offset is in seconds east of UTC and belongs to this very moment, daylight saving
    // included. For example, 19800 gives 19800 / 3600 = 5 and (19800 / 60) % 60 = 30, so "+05:30";
    // -12600 gives "-03:30". The sign is printed on its own because the division works on the
    // absolute value.
    if (const long offset = local.tm_gmtoff; offset == 0)
        std::snprintf (text + length, sizeof (text) - (size_t) length, "Z");
    else
        std::snprintf (text + length, sizeof (text) - (size_t) length, separators ? "%c%02ld:%02ld" : "%c%02ld%02ld",
                       offset < 0 ? '-' : '+', std::labs (offset) / 3600, (std::labs (offset) / 60) % 60);

    return juce::String (text);
}

/** JUCE's parser gives the epoch for an empty or unparsable text. Times before the epoch or
    past year 9998 read as the epoch too: JUCE writes them as text it cannot parse again, so they
    would change at the next write. */
juce::Time DateFrom (const juce::var& value)
{
    // The start of 9999 in UTC. DateText writes local time, so the spare year keeps a date near
    // the limit at four year digits even in a zone ahead of UTC.
    static const juce::Time latest (9999, 0, 1, 0, 0, 0, 0, false);
    const auto time = juce::Time::fromISO8601 (value.toString());
    return time.toMilliseconds() < 0 || time >= latest ? juce::Time() : time;
}

/** Hands every stored field to set (key, value) in the file's order. */
template <typename Set>
void VisitStoredFields (const CatalogProduct& p, Set&& set)
{
    // The C++ type of each argument picks the stored marker, so changing a field's type changes
    // the file's bytes too. The number of calls must equal CountStoredFields, since that count is
    // written before the fields.
    set (Key::productID, p.productID);
    set (Key::name, p.name);
    set (Key::productType, p.productType);
    set (Key::description, p.description);
    set (Key::shortDescription, p.shortDescription);
    set (Key::manufacturer, p.manufacturer);
    set (Key::priceInUSCents, p.priceInUSCents);
    set (Key::localizedDisplayPrice, p.localizedDisplayPrice);
    set (Key::publishedDate, DateText (p.publishedDate, true));
    set (Key::price, p.price);
    set (Key::marketingPrice, p.marketingPrice);
    set (Key::basePrice, p.basePrice);
    set (Key::bIsOnSale, p.bIsOnSale);
    set (Key::saleName, p.saleName);
    set (Key::bIsUpgradeForUser, p.bIsUpgradeForUser);
    set (Key::saleEndDate, DateText (p.saleEndDate, true));
    set (Key::ratings, (double) p.ratings);
    set (Key::num_reviews, p.num_reviews);
    set (Key::bOwnedByUser, p.bOwnedByUser);
    set (Key::bIsUnderDevelopment, p.bIsUnderDevelopment);
    set (Key::bIsInBeta, p.bIsInBeta);
    set (Key::bNeedsApproval, p.bNeedsApproval);
    set (Key::revisionNumber, p.revisionNumber);
    set (Key::compatibleBuild, p.compatibleBuild);
    set (Key::apiLevel, p.apiLevel);
    set (Key::revisionNumberOnServer, p.revisionNumberOnServer);
    set (Key::localProduct, p.localProduct);
    set (Key::not_sold_individually, p.not_sold_individually);
    set (Key::category, p.category);
    set (Key::serverCategory, p.serverCategory);
    set (Key::ecosystemID, p.ecosystemID);
    set (Key::url, p.url);
    set (Key::help_url, p.help_url);
    set (Key::filePath, p.filePath);
    set (Key::relatedProducts, Joined (p.relatedProducts));
    set (Key::keywords, Joined (p.keywords));
    set (Key::imageID, p.imageID);
    set (Key::sounds, Joined (p.sounds));
    set (Key::placeholder_id, p.placeholder_id);
    set (Key::manufacturerID, p.manufacturerID);
    set (Key::isNewProduct, p.isNewProduct);
    set (Key::release_build, p.release_build);
    set (Key::bHideProduct, p.bHideProduct);
    // This date is stored without separators, unlike the others. DateFrom reads both forms.
    set (Key::downloadDate, DateText (p.downloadDate, false));
    set (Key::downloadURL, p.downloadURL);
    set (Key::download_size, p.download_size);
    set (Key::download_partial_bytes, p.download_partial_bytes);

    if (p.bOwnedByUser)
        set (Key::acquiredDate, DateText (p.acquiredDate, true));
}

/** Properties a product's tree has. */
int CountStoredFields (const CatalogProduct& p) { return p.bOwnedByUser ? 48 : 47; }

/** Writes JUCE's binary tree form straight from the records: the same bytes as building the
    trees and ValueTree::writeToStream, without a copy of every value in between. */
class TreeStreamWriter
{
public:
    // Keeps only a reference: the stream must outlive the writer.
    explicit TreeStreamWriter (juce::OutputStream& o) : out (o) {}

    /** False when a write of a text failed (numbers and markers go through the stream's buffer;
        the file's size shows a short write). */
    bool AllWritten() const noexcept { return ! failed; }

    void Text (const char* utf8)
    {
        // The write stands before the "or" so that it runs even after an earlier failure, while
        // the flag, once set, stays set.
        failed = ! out.write (utf8, std::strlen (utf8) + 1) || failed;
    }

    // Property names and tree types have the same form: UTF-8 text with its terminating zero and
    // no length in front.
    void Name (const juce::Identifier& key) { Text (key.getCharPointer().getAddress()); }

    // A value is stored as its byte count, a type marker and the payload. The count includes the
    // marker and, for a text, the terminating zero: "abc" has size 4 and is stored with the count
    // 5.
    void operator() (const juce::Identifier& key, const juce::String& value)
    {
        Name (key);
        const auto* utf8 = value.toRawUTF8();
        const auto size = std::strlen (utf8) + 1;
        out.writeCompressedInt ((int) size + 1);
        out.writeByte ((char) markerString);
        failed = ! out.write (utf8, size) || failed;
    }

    void operator() (const juce::Identifier& key, int value)
    {
        Name (key);
        // One marker byte and four bytes of value.
        out.writeCompressedInt (5);
        out.writeByte ((char) markerInt);
        out.writeInt (value);
    }

    void operator() (const juce::Identifier& key, bool value)
    {
        // The marker itself carries the value, so the count is 1 and no payload follows.
        Name (key);
        out.writeCompressedInt (1);
        out.writeByte ((char) (value ? markerTrue : markerFalse));
    }

    void operator() (const juce::Identifier& key, double value)
    {
        Name (key);
        // One marker byte and eight bytes of value, as for int64 below; only the marker tells the
        // two apart.
        out.writeCompressedInt (9);
        out.writeByte ((char) markerDouble);
        out.writeDouble (value);
    }

    void operator() (const juce::Identifier& key, juce::int64 value)
    {
        Name (key);
        out.writeCompressedInt (9);
        out.writeByte ((char) markerInt64);
        out.writeInt64 (value);
    }

private:
    // JUCE's var markers in its stream form.
    enum { markerInt = 1, markerTrue = 2, markerFalse = 3, markerDouble = 4, markerString = 5, markerInt64 = 6 };

    juce::OutputStream& out;
    // Set by a short text write and never reset, so one writer serves one output.
    bool failed = false;
};
}

namespace CatalogFile
{
// Builds the child that Write would stream for this record at that index, with the type "i0" for
// the first. No undo manager is passed, so the changes are not recorded.
juce::ValueTree ProductToTree (const CatalogProduct& p, int index)
{
    juce::ValueTree tree ("i" + juce::String (index));
    VisitStoredFields (p, [&tree] (const juce::Identifier& key, const auto& value) { tree.setProperty (key, value, nullptr); });
    return tree;
}

// Accepts a tree with any properties missing: an absent text reads as empty, a number as 0, a flag
// as false and a date as the epoch. The tree's type, which holds the index, is not looked at.
CatalogProduct ProductFromTree (const juce::ValueTree& tree)
{
    CatalogProduct p;
    const auto text = [&tree] (const juce::Identifier& key) { return tree.getProperty (key).toString(); };
    const auto number = [&tree] (const juce::Identifier& key) { return IntegerFrom<int> (tree.getProperty (key)); };
    const auto flag = [&tree] (const juce::Identifier& key) { return (bool) tree.getProperty (key); };

    p.productID = text (Key::productID);
    p.name = text (Key::name);
    p.productType = text (Key::productType);
    p.description = text (Key::description);
    p.shortDescription = text (Key::shortDescription);
    p.manufacturer = text (Key::manufacturer);
    p.priceInUSCents = number (Key::priceInUSCents);
    p.localizedDisplayPrice = text (Key::localizedDisplayPrice);
    p.publishedDate = DateFrom (tree.getProperty (Key::publishedDate));
    p.price = text (Key::price);
    p.marketingPrice = text (Key::marketingPrice);
    p.basePrice = text (Key::basePrice);
    p.bIsOnSale = flag (Key::bIsOnSale);
    p.saleName = text (Key::saleName);
    p.bIsUpgradeForUser = flag (Key::bIsUpgradeForUser);
    p.saleEndDate = DateFrom (tree.getProperty (Key::saleEndDate));
    p.ratings = FloatFrom (tree.getProperty (Key::ratings));
    p.num_reviews = IntegerFrom<int> (tree.getProperty (Key::num_reviews, 0));
    p.bOwnedByUser = flag (Key::bOwnedByUser);
    p.bIsUnderDevelopment = flag (Key::bIsUnderDevelopment);
    p.bIsInBeta = flag (Key::bIsInBeta);
    p.bNeedsApproval = flag (Key::bNeedsApproval);
    p.revisionNumber = number (Key::revisionNumber);
    p.compatibleBuild = number (Key::compatibleBuild);
    p.apiLevel = number (Key::apiLevel);
    p.revisionNumberOnServer = number (Key::revisionNumberOnServer);
    p.localProduct = flag (Key::localProduct);
    p.not_sold_individually = flag (Key::not_sold_individually);
    p.category = text (Key::category);
    p.serverCategory = text (Key::serverCategory);
    p.ecosystemID = number (Key::ecosystemID);
    p.url = text (Key::url);
    p.help_url = text (Key::help_url);
    p.filePath = text (Key::filePath);
    p.relatedProducts = Split (text (Key::relatedProducts));
    p.keywords = Split (text (Key::keywords));
    p.imageID = text (Key::imageID);
    p.sounds = Split (text (Key::sounds));
    p.placeholder_id = text (Key::placeholder_id);
    p.manufacturerID = number (Key::manufacturerID);
    p.isNewProduct = (bool) tree.getProperty (Key::isNewProduct, false);
    p.release_build = text (Key::release_build);
    p.bHideProduct = flag (Key::bHideProduct);
    p.downloadDate = DateFrom (tree.getProperty (Key::downloadDate));
    p.downloadURL = text (Key::downloadURL);
    p.download_size = IntegerFrom<juce::int64> (tree.getProperty (Key::download_size));
    p.download_partial_bytes = IntegerFrom<juce::int64> (tree.getProperty (Key::download_partial_bytes));

    // Only owned products have this property. Without it the record keeps the date it was
    // constructed with.
    if (tree.hasProperty (Key::acquiredDate))
        p.acquiredDate = DateFrom (tree.getProperty (Key::acquiredDate));

    return p;
}

// Streams a "catalog" tree with two properties and one child, "data", which has no properties and
// one child per product. Products are written in the order given. Returns false when a text could
// not be written.
bool Write (juce::OutputStream& out, const juce::String& updateDate, const juce::String& email,
            const juce::Array<CatalogProduct>& products)
{
    TreeStreamWriter write (out);

    write.Name (Key::catalog);
    // The form has no end markers: a reader relies on each count to know what follows. This 2 must
    // match the two properties written next, and the 1 after them the single "data" child.
    out.writeCompressedInt (2);
    write (Key::updateDate, updateDate);
    write (Key::email, email);
    out.writeCompressedInt (1);

    write.Name (Key::data);
    out.writeCompressedInt (0);
    out.writeCompressedInt (products.size());

    for (int i = 0; i < products.size(); ++i)
    {
        const auto& product = products.getReference (i);
        // The temporary string lives until the end of this statement, so the pointer stays valid
        // for the whole call.
        write.Text (("i" + juce::String (i)).toRawUTF8());
        out.writeCompressedInt (CountStoredFields (product));
        // The writer is passed by reference, so a failure inside the visit is still known to
        // AllWritten at the end.
        VisitStoredFields (product, write);
        // A product has no children, but the count must still be written, or the next product's
        // type would be read in its place.
        out.writeCompressedInt (0);
    }

    return write.AllWritten();
}

juce::MemoryBlock Write (const juce::String& updateDate, const juce::String& email,
                         const juce::Array<CatalogProduct>& products)
{
    juce::MemoryOutputStream out;
    Write (out, updateDate, email, products);
    return out.getMemoryBlock();
}

// On failure the error text is set and the contents stay as constructed, so a partly read catalog
// is not returned.
ReadResult Read (const void* bytes, size_t size)
{
    ReadResult result;
    const auto read = ReadBoundedTree (bytes, size);

    if (! read.IsValid())
    {
        // Makes sure that a failure carries a text even when the reader gave none.
        result.error = read.error.isNotEmpty() ? read.error : juce::String ("no tree");
        return result;
    }

    if (! read.tree.hasType (Key::catalog))
    {
        result.error = "a tree of type \"" + read.tree.getType().toString() + "\", not \"catalog\"";
        return result;
    }

    auto& contents = result.contents;
    contents.updateDate = read.tree.getProperty (Key::updateDate).toString();
    contents.email = read.tree.getProperty (Key::email).toString();

    // A catalog without a "data" child gives an invalid tree here, which has no children: the
    // result is an empty product list, not an error.
    const auto data = read.tree.getChildWithName (Key::data);
    contents.products.ensureStorageAllocated (data.getNumChildren());

    // Products keep the order of the file. Nothing here sorts them, checks their ids or drops
    // duplicates, so a caller that searches by id depends on the order in which they were written.
    for (const auto& child : data)
        contents.products.add (ProductFromTree (child));

    return result;
}
}
