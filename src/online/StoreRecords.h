#pragma once

#include <juce_core/juce_core.h>

/** The account's records as the store server's replies give them, and the readers that fill them
    from a parsed reply. The readers take whatever the server sent: a missing or mistyped key gives
    the field's default, and ids that could change a path are checked before they are kept. */

/** A manufacturer the account belongs to. */
struct Manufacturer
{
    juce::String id, name, slug, website;
};

/** The account's profile ("/api/me" and "/api/me/settings"). */
struct UserInfo
{
    bool valid = false;
    juce::String id, name, email, username;
    juce::StringArray roles;
    bool allow_notifications = false;
    juce::Array<Manufacturer> manufacturers;

    /** The reply's "data" object; valid afterwards whatever it held. */
    static UserInfo FromReply (const juce::var& reply);
    /** Whether the roles ask for the extra reply logging. */
    bool WantsReplyLogging() const { return roles.contains ("admin") || roles.contains ("logs"); }
};

/** One unread notice of the store server. */
struct Notification
{
    juce::String id, title, description;
    juce::String image_id { "0" };
    juce::String image_url, link, manufacturer_id, product_id;
    bool has_read = false;
};

/** One review of a product. */
struct ProductReview
{
    juce::String title;
    int rating = 0;
    juce::String comment, username, created_at;
};

/** One product's reviews as the server gives them. */
struct ProductReviews
{
    juce::String product_id;
    juce::Array<ProductReview> reviews;
    double avg_rating = 0.0;
    int num_reviews = 0;

    /** Reviews without a title, comment or user name are left out. */
    static ProductReviews FromReply (const juce::var& reply);
};

namespace StoreRecords
{
    /** A number of a reply as the server meant it, limited to the type's range: a number out of
        range (or a text naming one) is the nearest that fits, not a wrapped or undefined value;
        NaN, objects and arrays read 0. */
    int ToInt (const juce::var& value);
    juce::int64 ToInt64 (const juce::var& value);
    /** A number of a reply as a float: a text is read without JUCE's exponent overflow, and a
        value beyond float's range is the nearest that fits; NaN reads 0. */
    float ToFloat (const juce::var& value);

    /** Product ids are decimal digits only. */
    bool IsProductId (const juce::String& id);
    /** Notification, image and sound ids: 1 to 64 of A-Z, a-z, 0-9, '_' and '-'. */
    bool IsResourceId (const juce::String& id);

    /** The unread notifications of a reply, in its order: none read, and only those with an id,
        a picture id and a link; an id or picture id that is no resource id is left out with a log
        line. defaultLink stands in for a missing "link". False when the reply has no "data" (the
        list is then not touched). */
    bool ReadNotifications (const juce::var& reply, const juce::String& defaultLink, juce::Array<Notification>& out);

    /** The paging of a reply: its "meta" object's "current_page" and "last_page". */
    struct PageMeta
    {
        bool present = false;
        int currentPage = 0, lastPage = 0;
    };

    PageMeta ReadPageMeta (const juce::var& reply);
}
