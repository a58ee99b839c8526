#include "Publishing.h"

namespace Publishing
{
namespace
{
bool IsPlainNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= 18 && text.containsOnly ("0123456789");
}
}

bool MakeCreateRequest (const PublishInfo& info, const juce::String& serverAddress, juce::String& address, juce::String& body)
{
    auto json = std::make_unique<juce::DynamicObject>();

    if (info.buildNumber < 2)
    {
        // The id is a number on the server: anything else is refused, never pasted in.
        if (! IsPlainNumber (info.manufacturerID))
        {
            juce::Logger::writeToLog ("Publish refused: the manufacturer id is not a number");
            return false;
        }

        address = serverAddress + "/api/products";
        json->setProperty ("name", info.name);
        json->setProperty ("manufacturer_id", info.manufacturerID.getLargeIntValue());
        json->setProperty ("build_comments", info.buildComments);
        json->setProperty ("api_version", apiVersion);
        json->setProperty ("product_type", "plugins");
    }
    else
    {
        if (! IsPlainNumber (info.productID))
        {
            juce::Logger::writeToLog ("Publish refused: the product id is not a number");
            return false;
        }

        address = serverAddress + "/api/products/" + info.productID;
        json->setProperty ("name", info.name);
        json->setProperty ("api_version", apiVersion);
        json->setProperty ("build_comments", info.buildComments);
    }

    body = juce::JSON::toString (juce::var (json.release()), true);
    return true;
}

juce::String MakeUploadAddress (const juce::String& serverAddress, const juce::String& productId, int buildNumber)
{
    return serverAddress + "/api/products/" + productId + "/builds/" + juce::String (buildNumber) + "/files";
}
}
