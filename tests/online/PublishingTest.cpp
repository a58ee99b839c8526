#include <gtest/gtest.h>

#include "online/Publishing.h"

TEST (Publishing, CreateRequestIsBuiltByTheJsonWriter)
{
    struct Case { int buildNumber; const char* productId; const char* manufacturerId; bool ok; const char* address; const char* keys; };
    const Case cases[] = {
        { 0, "", "12", true, "https://s/api/products", "name manufacturer_id build_comments api_version product_type" },
        { 1, "", "12", true, "https://s/api/products", "name manufacturer_id build_comments api_version product_type" },
        { 2, "501", "12", true, "https://s/api/products/501", "name api_version build_comments" },
        { 0, "", "12, \"roles\": [\"admin\"]", false, "", "" },    // no text pasted into the body
        { 2, "../users", "12", false, "", "" },
    };

    for (const auto& c : cases)
    {
        PublishInfo info;
        info.name = "My \"Quoted\" Module";
        info.buildComments = "line 1\nline 2";
        info.buildNumber = c.buildNumber;
        info.productID = c.productId;
        info.manufacturerID = c.manufacturerId;
        juce::String address, body;
        ASSERT_EQ (Publishing::MakeCreateRequest (info, "https://s", address, body), c.ok) << c.buildNumber << c.manufacturerId;

        if (! c.ok)
            continue;

        EXPECT_EQ (address, c.address);
        const auto parsed = juce::JSON::parse (body);
        auto* object = parsed.getDynamicObject();
        ASSERT_NE (object, nullptr) << body;
        juce::StringArray keys;

        for (const auto& property : object->getProperties())
            keys.add (property.name.toString());

        EXPECT_EQ (keys.joinIntoString (" "), c.keys);
        EXPECT_EQ (parsed["name"].toString(), info.name) << "escaped, read back whole";
        EXPECT_EQ (parsed["build_comments"].toString(), info.buildComments);
        EXPECT_EQ (parsed["api_version"].toString(), "9");

        if (c.buildNumber < 2)
        {
            EXPECT_TRUE (parsed["manufacturer_id"].isInt() || parsed["manufacturer_id"].isInt64());
            EXPECT_EQ ((int) parsed["manufacturer_id"], 12);
            EXPECT_EQ (parsed["product_type"].toString(), "plugins");
        }
    }

    EXPECT_EQ (Publishing::MakeUploadAddress ("https://s", "501", 2), "https://s/api/products/501/builds/2/files");
}
