/*
 * Turns a PublishInfo into the parts of a publish: the first request, the upload address, the file
 * and upload name of a stage, the progress and the error text. The functions keep no state; the
 * caller's stage number ties a file to its name and its share of the progress.
 */
#include "Publishing.h"

namespace Publishing
{
namespace
{
// 18 digits always fit a signed 64-bit integer, so getLargeIntValue cannot overflow on an accepted
// text. Signs and blanks are refused.
bool IsPlainNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= 18 && text.containsOnly ("0123456789");
}

/** The store's JSON layout: "key": value members joined by a bare comma. */
juce::String JsonObject (const juce::StringArray& keys, const juce::Array<juce::var>& values)
{
    // Keys and values are paired by index, so both lists need the same order.
    juce::StringArray members;

    for (int i = 0; i < keys.size(); ++i)
        members.add (juce::JSON::toString (keys[i], true) + ": " + juce::JSON::toString (values[i], true));

    return "{" + members.joinIntoString (",") + "}";
}
}

bool MakeCreateRequest (const PublishInfo& info, const juce::String& serverAddress, juce::String& address, juce::String& body)
{
    // Builds 0 and 1 create the product; from build 2 on the product id becomes part of the
    // address.
    if (info.buildNumber < 2)
    {
        // The id is a number on the server: anything else is refused, never pasted in.
        if (! IsPlainNumber (info.manufacturerID))
        {
            juce::Logger::writeToLog ("Publish refused: the manufacturer id is not a number");
            return false;
        }

        address = serverAddress + "/api/products";
        body = JsonObject ({ "name", "manufacturer_id", "build_comments", "api_version", "product_type" },
                           { info.name, info.manufacturerID.getLargeIntValue(), info.buildComments, apiVersion, "plugins" });
        return true;
    }

    if (! IsPlainNumber (info.productID))
    {
        juce::Logger::writeToLog ("Publish refused: the product id is not a number");
        return false;
    }

    address = serverAddress + "/api/products/" + info.productID;
    body = JsonObject ({ "name", "api_version", "build_comments" }, { info.name, apiVersion, info.buildComments });
    return true;
}

juce::String MakeUploadAddress (const juce::String& serverAddress, const juce::String& productId, int buildNumber)
{
    return serverAddress + "/api/products/" + productId + "/builds/" + juce::String (buildNumber) + "/files";
}

// The pointer leads into info, so it is valid only while info lives unchanged.
const juce::String* FileForStage (const PublishInfo& info, int stage)
{
    switch (stage)
    {
        case 1:  return &info.resourceFile;
        case 2:  return &info.windowsFile;
        case 3:  return &info.macFile;
        default: return nullptr;
    }
}

const char* UploadNameForStage (int stage)
{
    switch (stage)
    {
        case 1:  return "module.resource";
        case 2:  return "windows.dll";
        case 3:  return "mac";
        default: return nullptr;
    }
}

double ProgressFor (int stage, juce::int64 sent, juce::int64 total, double current)
{
    if (stage < 1 || stage > 6 || total <= 0)
        return current;

    const auto part = juce::jlimit (0.0, 1.0, (double) sent / (double) total);
    // Half of stage 3 gives 2 * 0.16 + 0.5 * 0.16 = 0.40.
    return (stage - 1) * 0.16 + part * 0.16;
}

juce::String ErrorTextFor (int status, const juce::var& reply)
{
    auto text = "Error code: " + juce::String (status) + ". " + reply["message"].toString();
    const auto errors = reply["errors"];

    // A key that is missing, holds no list or holds an empty one adds nothing.
    for (const auto* key : { "product_type", "product_type_id", "manufacturer_id", "name" })
        if (const auto* list = errors[key].getArray(); list != nullptr && ! list->isEmpty())
            text += list->getFirst().toString();

    return text;
}
}
