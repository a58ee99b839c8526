// A store server's reply as whatever arrives on the wire: the header lines up to the first empty
// line go through the header reader, the rest through the JSON reply reader. Neither may crash,
// and a reply that parses nests no deeper, and holds no larger object, than the reader allows.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/SharedHelpers.h"
#include "online/StoreConnection.h"
#include "online/StoreReply.h"

namespace
{
int Depth (const juce::var& v)
{
    int deepest = 0;

    if (const auto* array = v.getArray())
        for (const auto& item : *array)
            deepest = juce::jmax (deepest, Depth (item));
    else if (auto* object = v.getDynamicObject())
    {
        if (object->getProperties().size() > StoreReply::maxMembersPerObject)
            std::abort();

        for (const auto& property : object->getProperties())
            deepest = juce::jmax (deepest, Depth (property.value));
    }
    else
        return 0;

    return deepest + 1;
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    const auto text = TextFromOutsideBytes (reinterpret_cast<const char*> (data), size);
    const auto head = text.upToFirstOccurrenceOf ("\r\n\r\n", false, false);
    const auto body = text.fromFirstOccurrenceOf ("\r\n\r\n", false, false);

    juce::StringPairArray headers;

    for (const auto& line : juce::StringArray::fromLines (head))
        StoreConnection::AddHeaderLine (line, headers);

    juce::var reply;

    if (StoreReply::ParseJson (body, reply) && Depth (reply) > StoreReply::maxNesting)
        std::abort();

    return 0;
}
