// A store server's reply read into the account's records: user information, notifications,
// reviews, the paging of a page and the redacted text the log gets. Nothing may crash; every
// notification kept has ids that are safe in an address, and no secret value reaches the text.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/SharedHelpers.h"
#include "online/StoreRecords.h"
#include "online/StoreReply.h"

namespace
{
bool HoldsSecret (const juce::var& value)
{
    if (auto* list = value.getArray())
    {
        for (const auto& item : *list)
            if (HoldsSecret (item))
                return true;

        return false;
    }

    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            if ((StoreReply::IsSecretKey (property.name.toString()) && property.value != juce::var ("<redacted>"))
                || HoldsSecret (property.value))
                return true;

    return false;
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    const auto text = TextFromOutsideBytes (reinterpret_cast<const char*> (data), size);
    juce::var reply;

    if (! StoreReply::ParseJson (text, reply))
        return 0;

    const auto info = UserInfo::FromReply (reply);

    if (! info.valid)
        std::abort();

    juce::Array<Notification> notifications;

    if (StoreRecords::ReadNotifications (reply, "https://site", notifications))
        for (const auto& n : notifications)
            if (! StoreRecords::IsResourceId (n.id) || ! StoreRecords::IsResourceId (n.image_id) || n.link.isEmpty() || n.has_read)
                std::abort();

    const auto reviews = ProductReviews::FromReply (reply);

    for (const auto& review : reviews.reviews)
        if (review.title.isEmpty() || review.comment.isEmpty() || review.username.isEmpty())
            std::abort();

    StoreRecords::ReadPageMeta (reply);

    // What the log gets, read back, carries no secret value.
    juce::var logged;
    const auto forLog = StoreReply::TextForLog (reply);

    if (forLog.length() < StoreReply::maxLogChars && juce::JSON::parse (forLog, logged).wasOk() && HoldsSecret (logged))
        std::abort();

    return 0;
}
