// The store client's smaller requests: the account's information and notification setting, its
// notifications, the latest ratings, product reviews and the preparation of engine downloads.
#include "KxInternet.h"

#include "core/KxPrefs.h"

namespace
{
const char* OneOrZero (bool value) { return value ? "1" : "0"; }
}

//==============================================================================
void KxInternet::RequestUserInfo (juce::WeakReference<juce::Component> parent)
{
    // The message goes out only when ArmJsonRequest returns true, so listeners are not told of a
    // refresh that was not started.
    if (ArmJsonRequest (userInfoRequest, ResolveParent (parent), true, false, ServerAddress ("/api/me"), "userInfo"))
        sendActionMessage ("refreshing_from_server");
}

void KxInternet::ParseUserInfo (const juce::var& reply)
{
    // Held to the end of the method, so GetUserInfo, HasUserInfo and GetManufacturer see either
    // the old record or the complete new one.
    const juce::ScopedLock sl (lock);
    userInfo = UserInfo::FromReply (reply);

    // The worker never touches the settings: they are the message thread's.
    const bool serverValue = userInfo.allow_notifications;
    // The lambda carries just a copy of the flag and calls a static method, so it needs neither
    // the lock nor this object when the message thread gets to it.
    juce::MessageManager::callAsync ([serverValue] { ReconcileNotificationWish (serverValue); });
}

// Settles the local wish against the value the server reported. Example: with a wish of true
// pending, a reply of false leaves everything as it is, and a later reply of true ends the
// waiting.
void KxInternet::ReconcileNotificationWish (bool serverValue)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();

    if (prefs == nullptr)
        return;

    // With no change under way the server's value wins, which brings in a setting that was changed
    // elsewhere.
    if (! prefs->bAwaitingMessageFromServer)
    {
        prefs->bLocalWantsNotifications = serverValue;
    }
    else if (serverValue == prefs->bLocalWantsNotifications)
    {
        prefs->bAwaitingMessageFromServer = false;
    }
    else
    {
        // The server has not taken the wish yet; it stays pending and goes with the next change,
        // so a server that keeps refusing it is not asked again and again.
        juce::Logger::writeToLog (juce::String ("Update Show Notifications to -> ") + OneOrZero (prefs->bLocalWantsNotifications));
    }
}

void KxInternet::SetShowNotifications (bool show)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();
    const bool pending = prefs != nullptr && prefs->bAwaitingMessageFromServer;
    bool serverValue = false;

    {
        // The lock covers just this copy; the settings read above are not guarded by it.
        const juce::ScopedLock sl (lock);
        serverValue = userInfo.allow_notifications;
    }

    // An equal value is skipped only while nothing is pending. Example: the server value is false,
    // the user switches on and then off before a reply arrives. The second call matches the old
    // false, yet it has to be sent, or the earlier true could stand.
    if (show == serverValue && ! pending)
    {
        if (prefs != nullptr)
            prefs->bLocalWantsNotifications = show;

        return;
    }

    if (prefs != nullptr)
        prefs->bAwaitingMessageFromServer = true;

    juce::Logger::writeToLog (juce::String ("Update Show Notifications to -> ") + OneOrZero (show));

    // Can be put together by hand because the value is one of two fixed words and needs no
    // escaping, for example {"notifications": true}.
    const auto body = juce::String ("{\"notifications\": ") + (show ? "true" : "false") + "}";
    // Goes through the same request slot as RequestUserInfo, under a tag of its own.
    ArmJsonRequest (userInfoRequest, ResolveParent (nullptr), true, true,
                    ServerAddress ("/api/me/settings").withPOSTData (body), "accountSetting");
}

UserInfo KxInternet::GetUserInfo() const
{
    const juce::ScopedLock sl (lock);
    return userInfo;
}

bool KxInternet::HasUserInfo() const
{
    const juce::ScopedLock sl (lock);
    return userInfo.valid;
}

// Copies the first maker whose name matches exactly, including case. On false, whether for want of
// valid user info or of a match, out is left untouched.
bool KxInternet::GetManufacturer (const juce::String& name, Manufacturer& out) const
{
    const juce::ScopedLock sl (lock);

    if (userInfo.valid)
    {
        for (const auto& maker : userInfo.manufacturers)
        {
            if (maker.name == name)
            {
                out = maker;
                return true;
            }
        }
    }

    return false;
}

//==============================================================================
void KxInternet::RequestNotifications()
{
    ArmJsonRequest (notificationsRequest, ResolveParent (nullptr), false, false,
                    ServerAddress ("/api/notifications").withParameter ("has_read", "false"), "notifications");
}

void KxInternet::ParseNotifications (const juce::var& reply)
{
    const juce::ScopedLock sl (lock);

    // The lock guards both the website and the list while the reply is read. When
    // ReadNotifications returns false no message is sent; an empty list after a successful read
    // has a message of its own.
    if (StoreRecords::ReadNotifications (reply, makerWebsite, notifications))
        sendActionMessage (notifications.isEmpty() ? "no_notifications_received" : "notifications_received");
}

juce::Array<KxInternet::Notification> KxInternet::GetNotifications() const
{
    const juce::ScopedLock sl (lock);
    return notifications;
}

void KxInternet::SetNotifications (const juce::Array<Notification>& list)
{
    const juce::ScopedLock sl (lock);
    notifications = list;
}

void KxInternet::MarkNotificationRead (const juce::String& id)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < notifications.size(); ++i)
    {
        if (notifications.getReference (i).id != id)
            continue;

        // One already read stays in the list and causes no request.
        if (notifications.getReference (i).has_read)
            return;

        // Leaves the local list at once, without waiting for the server. The shift of the later
        // indexes does no harm, since every path from here returns.
        notifications.remove (i);

        // The id goes into the address.
        if (! StoreRecords::IsResourceId (id))
        {
            juce::Logger::writeToLog ("A notification id of other characters than letters, digits, '_' or '-' is not sent");
            return;
        }

        // The id is part of the tag, so requests for different notifications can be told apart: id
        // "a7" gives "seen:a7".
        ArmJsonRequest (seenNotificationRequest, ResolveParent (nullptr), false, true,
                        ServerAddress ("/api/notifications/" + id + "/read"), "seen:" + id);
        return;
    }
}

void KxInternet::SetMakerWebsite (const juce::String& address)
{
    const juce::ScopedLock sl (lock);
    makerWebsite = address;
}

juce::String KxInternet::GetMakerWebsite() const
{
    const juce::ScopedLock sl (lock);
    // Trims the returned copy only, so "host/shop//" comes back as "host/shop" while the member
    // keeps what was set. Callers can append a path starting with a slash.
    return makerWebsite.trimCharactersAtEnd ("/");
}

//==============================================================================
void KxInternet::RequestLatestReviews()
{
    // Limits the reply to ratings changed since the catalog's own update date.
    const auto since = catalog.GetCatalogUpdateDate();
    ArmJsonRequest (latestReviewsRequest, ResolveParent (nullptr), false, false,
                    ServerAddress ("/api/products/ratings").withParameter ("changes_since", since), "latestReviews");
}

void KxInternet::RequestProductReviews (const juce::String& productId)
{
    // The id becomes part of the address path, so it is checked before anything is built from it.
    if (! StoreRecords::IsProductId (productId))
    {
        juce::Logger::writeToLog ("RequestProductReviews: a product id of other characters than digits is not asked for");
        return;
    }

    // Spans both the arming and the storing of the id, so code that takes this lock cannot find
    // the new request paired with the previous product's id. The lock is re-entrant, so a nested
    // lock on the same thread does not block.
    const juce::ScopedLock sl (lock);

    if (ArmJsonRequest (productReviewsRequest, ResolveParent (nullptr), false, false,
                        ServerAddress ("/api/products/" + productId + "/reviews"), "reviews:" + productId))
        reviewsProductId = productId;
}

void KxInternet::AddReview (const juce::String& productId, const juce::String& title, const juce::String& comment, int rating)
{
    if (! StoreRecords::IsProductId (productId))
    {
        juce::Logger::writeToLog ("AddReview: a product id of other characters than digits is not posted to");
        return;
    }

    // Needs no delete: the var built below takes a reference and frees the object with its last
    // one.
    auto* review = new juce::DynamicObject();
    review->setProperty ("title", title);
    review->setProperty ("comment", comment);
    // Out-of-range ratings are pulled to the nearest end: 0 is sent as 1 and 7 as 5.
    review->setProperty ("rating", juce::jlimit (1, 5, rating));
    // Title and comment are free text, so the JSON writer does the escaping of quotes and line
    // breaks; true puts the result on one line.
    const auto body = juce::JSON::toString (juce::var (review), true);

    const juce::ScopedLock sl (lock);

    // The address is the one RequestProductReviews reads from; the POST data makes it a
    // submission. The product id is kept only if the request was armed.
    if (ArmJsonRequest (addReviewRequest, ResolveParent (nullptr), false, true,
                        ServerAddress ("/api/products/" + productId + "/reviews").withPOSTData (body), "addReview:" + productId))
        addReviewProductId = productId;
}

void KxInternet::ParseProductReviews (const juce::var& reply)
{
    const juce::ScopedLock sl (lock);
    // Appends to the list, so results for products fetched earlier remain available.
    productReviews.add (ProductReviews::FromReply (reply));
}

juce::Array<ProductReviews> KxInternet::GetProductReviews() const
{
    const juce::ScopedLock sl (lock);
    return productReviews;
}

void KxInternet::RequestPrepareModules (juce::StringArray productIds)
{
    juce::StringArray ids;

    for (const auto& id : productIds)
    {
        // A bad id drops out alone and the rest still go: "12", "x7", "30" becomes "12,30" in the
        // address.
        if (StoreRecords::IsProductId (id))
            ids.add (id);
        else
            juce::Logger::writeToLog ("RequestPrepareModules: a product id of other characters than digits is left out");
    }

    // Without this an empty list would give an address with no product in it.
    if (ids.isEmpty())
        return;

    ArmJsonRequest (prepareModulesRequest, ResolveParent (nullptr), false, false,
                    ServerAddress ("/api/products/" + ids.joinIntoString (",") + "/prepare")
                        .withParameter ("api_version", juce::String (apiLevel)),
                    {});    // not remembered without a token: it belongs to the downloads of this moment
}

bool KxInternet::IsPreparingModules() const
{
    const juce::ScopedLock sl (lock);
    // Any state other than idle counts as preparing, so this is true from the arming until the
    // slot is idle again.
    return requests[prepareModulesRequest].state != InternetRequest::idle;
}
