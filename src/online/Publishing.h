#pragma once

#include <juce_core/juce_core.h>

/** What a module build to publish consists of: a new product when buildNumber is below 2,
    else a new build of productID. */
struct PublishInfo
{
    juce::String name, productID, buildComments, manufacturerName, manufacturerID;
    int buildNumber = 0;
    juce::String windowsFile, macFile, resourceFile;
};

namespace Publishing
{
/** The module API level the store is told. */
constexpr const char* apiVersion = "9";

/** The first request of a publish: the address under the server's base address and the JSON
    body, built by the JSON writer so no text of the info can change its structure. False when
    the manufacturer id is not a plain number or a new build names no product id. */
bool MakeCreateRequest (const PublishInfo& info, const juce::String& serverAddress,
                        juce::String& address, juce::String& body);

/** The address a file of the build is uploaded to. */
juce::String MakeUploadAddress (const juce::String& serverAddress, const juce::String& productId, int buildNumber);
}
