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
/** The stage of the create request; stages 2 to 4 upload the files. */
constexpr int createStage = 1, lastStage = 4;
/** What the client reports when a request of the publish finds no server. */
constexpr const char* noConnectionText = "no connection";

/** The first request of a publish: the address under the server's base address and the JSON
    body, each value written by the JSON writer so no text of the info can change its structure.
    False when the manufacturer id is not a plain number or a new build names no product id. */
bool MakeCreateRequest (const PublishInfo& info, const juce::String& serverAddress,
                        juce::String& address, juce::String& body);

/** The address a file of the build is uploaded to. */
juce::String MakeUploadAddress (const juce::String& serverAddress, const juce::String& productId, int buildNumber);

/** The file the reply of a stage (1 to 3) sends next, and the name its copy is uploaded under;
    null for any other stage. */
const juce::String* FileForStage (const PublishInfo& info, int stage);
const char* UploadNameForStage (int stage);

/** The overall progress while a stage's request sends sent of total bytes: each of six stages
    is a sixth of 0.96. Any other stage, and an unknown total, leave current as it is. */
double ProgressFor (int stage, juce::int64 sent, juce::int64 total, double current);

/** The error text of a refused request: "Error code: " + status + ". " + the reply's message,
    then the first error of "product_type", "product_type_id", "manufacturer_id" and "name" (in
    that order) that the reply's "errors" object lists. */
juce::String ErrorTextFor (int status, const juce::var& reply);
}
