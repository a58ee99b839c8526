/*
 * Turns the store server's parsed JSON replies into plain records for user, reviews, notifications
 * and paging. Replies are read leniently: a missing key or a value of the wrong kind yields an
 * empty text, a zero or a stated default instead of an error. The file-local helpers do the
 * lookups and pass numbers through one clamping conversion, so odd server values cannot overflow
 * an integer. The id checks are the strict part, and notifications that do not pass theirs are
 * left out. No state is kept between calls.
 */
#include "StoreRecords.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "core/StateValues.h"

namespace
{
// A number comes back as its text, so an id sent as 42 reads "42"; a missing key reads as empty.
juce::String Text (const juce::var& object, const char* key)
{
    return object.isObject() ? object[key].toString() : juce::String();
}

// A key whose value is null still counts as present, so callers' defaults apply only when the key
// is absent.
bool Has (const juce::var& object, const char* key)
{
    auto* o = object.getDynamicObject();
    return o != nullptr && o->hasProperty (key);
}

/** The server's number, or fallback when the key is missing; text that is no number reads 0. */
int IntOf (const juce::var& object, const char* key, int fallback = 0)
{
    return Has (object, key) ? StoreRecords::ToInt (object[key]) : fallback;
}

// Clamps to the range of Int instead of wrapping: 3000000000 read as int gives 2147483647, whether
// it came as a number or as text.
template <typename Int>
Int Limited (const juce::var& value)
{
    if (value.isInt() || value.isBool())
        return (Int) (int) value;

    if (value.isInt64())
        return (Int) juce::jlimit ((juce::int64) std::numeric_limits<Int>::min(), (juce::int64) std::numeric_limits<Int>::max(),
                                   (juce::int64) value);

    // Doubles, and texts read as the number they start with (JUCE's integer readers overflow).
    const double d = value.isDouble() ? (double) value : value.isString() ? ReadDouble (value.toString()) : 0.0;

    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan (d))
        return 0;

    // The minimum is a negative power of two, so its conversion to double is exact.
    if (d <= (double) std::numeric_limits<Int>::min())
        return std::numeric_limits<Int>::min();

    // The largest double below the type's maximum, which itself may not be representable.
    if (d >= std::ldexp (1.0, std::numeric_limits<Int>::digits))
        return std::numeric_limits<Int>::max();

    // In range by now, so the cast only drops the fraction: 4.9 gives 4, -2.7 gives -2.
    return (Int) d;
}
}

int StoreRecords::ToInt (const juce::var& value) { return Limited<int> (value); }
juce::int64 StoreRecords::ToInt64 (const juce::var& value) { return Limited<juce::int64> (value); }

// Clamped before narrowing, so 1e300 becomes FLT_MAX rather than infinity or undefined behaviour.
float StoreRecords::ToFloat (const juce::var& value)
{
    const double d = ToNumber (value);
    return std::isnan (d) ? 0.0f : (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, d);
}

// Eighteen digits at most keeps every accepted id within a signed 64-bit integer. Leading zeros
// pass.
bool StoreRecords::IsProductId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 18 && id.containsOnly ("0123456789");
}

// Dots, slashes and spaces are excluded, so an id cannot add a path step or an extension where it
// becomes part of a name.
bool StoreRecords::IsResourceId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 64
        && id.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
}

UserInfo UserInfo::FromReply (const juce::var& reply)
{
    UserInfo info;
    const auto data = reply.isObject() ? reply["data"] : juce::var();

    info.id = Text (data, "id");
    info.name = Text (data, "name");
    info.email = Text (data, "email");
    info.username = Text (data, "username");
    // Absent means allowed; a null value is present and reads as false.
    info.allow_notifications = Has (data, "allow_notifications") ? (bool) data["allow_notifications"] : true;

    if (auto* roles = data.isObject() ? data["roles"].getArray() : nullptr)
        for (const auto& role : *roles)
            info.roles.add (role.toString());

    if (auto* makers = data.isObject() ? data["manufacturers"].getArray() : nullptr)
        for (const auto& maker : *makers)
            info.manufacturers.add ({ Text (maker, "id"), Text (maker, "name"), Text (maker, "slug"), Text (maker, "website") });

    info.valid = true;
    return info;
}

ProductReviews ProductReviews::FromReply (const juce::var& reply)
{
    ProductReviews result;
    result.product_id = Text (reply, "product_id");
    result.avg_rating = Has (reply, "avg_rating") ? ToNumber (reply["avg_rating"]) : 0.0;
    // The server's own count, which may differ from the size of the list since incomplete reviews
    // are dropped below.
    result.num_reviews = IntOf (reply, "num_reviews");

    if (auto* list = reply.isObject() ? reply["data"].getArray() : nullptr)
    {
        for (const auto& item : *list)
        {
            ProductReview review { Text (item, "title"), IntOf (item, "rating"), Text (item, "comment"),
                                   Text (item, "username"), Text (item, "created_at") };

            if (review.title.isNotEmpty() && review.comment.isNotEmpty() && review.username.isNotEmpty())
                result.reviews.add (review);
        }
    }

    return result;
}

bool StoreRecords::ReadNotifications (const juce::var& reply, const juce::String& defaultLink, juce::Array<Notification>& out)
{
    if (! Has (reply, "data"))
        return false;

    // Cleared only once the reply is known to carry "data", so after a false return the caller
    // still has its former list. Data that is not an array gives true and an empty list.
    out.clearQuick();

    if (auto* list = reply["data"].getArray())
    {
        for (const auto& item : *list)
        {
            if (Has (item, "has_read") && (bool) item["has_read"])
                continue;

            Notification n;
            n.id = Text (item, "id");
            n.title = Text (item, "title");
            n.description = Text (item, "description");
            // An absent picture id becomes "0" and the notification stays; one sent empty or null
            // stays empty and drops it below.
            n.image_id = Has (item, "image_id") ? Text (item, "image_id") : juce::String ("0");
            n.image_url = Text (item, "image_url");
            n.link = Has (item, "link") ? Text (item, "link") : defaultLink;
            n.manufacturer_id = Text (item, "manufacturer_id");
            n.product_id = Text (item, "product_id");

            if (n.id.isEmpty() || n.image_id.isEmpty() || n.link.isEmpty())
                continue;

            // Both ids end up in addresses and file names.
            if (! IsResourceId (n.id) || ! IsResourceId (n.image_id))
            {
                juce::Logger::writeToLog ("A notification whose id or picture id is not plain letters, digits, '_' or '-' is skipped");
                continue;
            }

            out.add (n);
        }
    }

    return true;
}

StoreRecords::PageMeta StoreRecords::ReadPageMeta (const juce::var& reply)
{
    PageMeta meta;
    const auto object = reply.isObject() ? reply["meta"] : juce::var();

    if (Has (reply, "meta"))
    {
        // Tells a reply without paging apart from one whose page numbers are missing and read 0.
        meta.present = true;
        meta.currentPage = IntOf (object, "current_page");
        meta.lastPage = IntOf (object, "last_page");
    }

    return meta;
}
