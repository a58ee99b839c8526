#include "BoundedTreeReader.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "SharedHelpers.h"

namespace
{
// Value markers of JUCE's var stream form.
enum Marker : juce::uint8
{
    markerInt = 1, markerTrue = 2, markerFalse = 3, markerDouble = 4, markerString = 5,
    markerInt64 = 6, markerArray = 7, markerBinary = 8
};

// The fewest bytes one entry can take: a property is a one-letter name, its zero and an empty
// value; a child is a one-letter type, its zero and two zero counts; an array element is an
// empty value.
constexpr size_t minPropertyBytes = 3, minChildBytes = 4, minElementBytes = 1;

/** A reading position inside [start, end) that never moves past the end. The first failure
    keeps its message; every later read fails too. */
class Cursor
{
public:
    Cursor (const juce::uint8* begin, const juce::uint8* endIn) : position (begin), end (endIn) {}

    size_t Remaining() const noexcept { return (size_t) (end - position); }
    bool Failed() const noexcept { return error.isNotEmpty(); }
    const juce::String& GetError() const noexcept { return error; }

    bool Fail (const juce::String& why)
    {
        if (error.isEmpty())
            error = why;

        return false;
    }

    bool Take (size_t count, const juce::uint8*& bytes)
    {
        if (Failed() || count > Remaining())
            return Fail ("the data ends inside a value");

        bytes = position;
        position += count;
        return true;
    }

    /** JUCE's compressed int, taken as a count or size: it must not be negative. */
    bool ReadCount (juce::uint32& count)
    {
        const juce::uint8* head = nullptr;

        if (! Take (1, head))
            return false;

        const int byteCount = head[0] & 0x7f;

        if (byteCount > 4)
            return Fail ("a count has " + juce::String (byteCount) + " bytes");

        const juce::uint8* bytes = nullptr;

        if (! Take ((size_t) byteCount, bytes))
            return false;

        juce::uint32 value = 0;

        for (int i = byteCount; --i >= 0;)
            value = (value << 8) | bytes[i];

        if ((head[0] & 0x80) != 0 && value != 0)
            return Fail ("a count is negative");

        if (value > (juce::uint32) std::numeric_limits<int>::max())
            return Fail ("a count is too large");

        count = value;
        return true;
    }

    /** The bytes of a zero-terminated text, without its zero; it must end inside the data. */
    bool ReadRawText (std::string_view& bytes)
    {
        if (Failed())
            return false;

        const auto* zero = static_cast<const juce::uint8*> (std::memchr (position, 0, Remaining()));

        if (zero == nullptr)
            return Fail ("a text runs past the end of the data");

        bytes = std::string_view (reinterpret_cast<const char*> (position), (size_t) (zero - position));
        position = zero + 1;
        return true;
    }

    /** A zero-terminated text; it must end inside the data. */
    bool ReadText (juce::String& text)
    {
        std::string_view bytes;

        if (! ReadRawText (bytes))
            return false;

        text = TextFromOutsideBytes (bytes.data(), bytes.size());
        return true;
    }

private:
    const juce::uint8* position;
    const juce::uint8* end;
    juce::String error;
};

class Reader
{
public:
    explicit Reader (Cursor& c) : cursor (c) {}

    juce::ValueTree ReadTree (int depth)
    {
        if (depth > maxTreeDepth)
            return Refuse ("trees nest deeper than " + juce::String (maxTreeDepth));

        juce::String type;

        if (! cursor.ReadText (type))
            return {};

        if (type.isEmpty())
            return Refuse ("a tree has no type");

        juce::ValueTree tree { juce::Identifier (type) };
        juce::uint32 propertyCount = 0;

        if (! ReadCountFor (propertyCount, minPropertyBytes, "properties"))
            return {};

        if (propertyCount > (juce::uint32) maxTreeProperties)
            return Refuse ("a tree has " + juce::String (propertyCount) + " properties, more than "
                           + juce::String (maxTreeProperties));

        for (juce::uint32 i = 0; i < propertyCount; ++i)
        {
            juce::Identifier identifier;

            if (! ReadPropertyName (identifier))
                return {};

            // JUCE never writes a name twice, and replacing a value compares the two, which for
            // empty binary values passes null to memcmp.
            if (tree.hasProperty (identifier))
                return Refuse ("the property \"" + identifier.toString() + "\" appears twice");

            juce::var value;

            if (! ReadValue (value, cursor, depth))
                return {};

            tree.setProperty (identifier, std::move (value), nullptr);
        }

        juce::uint32 childCount = 0;

        if (! ReadCountFor (childCount, minChildBytes, "children"))
            return {};

        for (juce::uint32 i = 0; i < childCount; ++i)
        {
            auto child = ReadTree (depth + 1);

            if (! child.isValid())
                return {};

            tree.appendChild (child, nullptr);
        }

        return tree;
    }

private:
    /** Property names repeat from node to node: the few last seen are taken by their bytes,
        without making a text and looking it up in the global pool each time. */
    bool ReadPropertyName (juce::Identifier& identifier)
    {
        std::string_view bytes;

        if (! cursor.ReadRawText (bytes))
            return false;

        for (const auto& known : knownNames)
        {
            if (known.bytes == bytes)
            {
                identifier = known.identifier;
                return true;
            }
        }

        const auto name = TextFromOutsideBytes (bytes.data(), bytes.size());

        if (name.isEmpty())
            return cursor.Fail ("a property has no name");

        identifier = juce::Identifier (name);

        if (knownNames.size() < maxKnownNames)
            knownNames.push_back ({ std::string (bytes), identifier });

        return true;
    }

    juce::ValueTree Refuse (const juce::String& why)
    {
        cursor.Fail (why);
        return {};
    }

    bool ReadCountFor (juce::uint32& count, size_t minBytesEach, const char* what)
    {
        return ReadCountFor (cursor, count, minBytesEach, what);
    }

    static bool ReadCountFor (Cursor& from, juce::uint32& count, size_t minBytesEach, const char* what)
    {
        if (! from.ReadCount (count))
            return false;

        if (count > from.Remaining() / minBytesEach)
            return from.Fail (juce::String (count) + " " + what + " cannot fit in the "
                              + juce::String (from.Remaining()) + " bytes left");

        return true;
    }

    /** One value; the size written before it must fit the data and its type. */
    bool ReadValue (juce::var& value, Cursor& from, int depth)
    {
        juce::uint32 size = 0;

        if (! from.ReadCount (size))
            return false;

        if (size == 0)
            return true;   // a void value

        const juce::uint8* bytes = nullptr;

        if (! from.Take (size, bytes))
            return false;

        const auto marker = bytes[0];
        const auto* payload = bytes + 1;
        const size_t payloadSize = size - 1;

        const auto needs = [&] (size_t expected)
        {
            return payloadSize == expected
                || from.Fail ("a value of kind " + juce::String (marker) + " has " + juce::String (payloadSize)
                              + " bytes instead of " + juce::String (expected));
        };

        switch (marker)
        {
            case markerInt:
                if (! needs (4)) return false;
                value = (int) juce::ByteOrder::littleEndianInt (payload);
                return true;

            case markerInt64:
                if (! needs (8)) return false;
                value = (juce::int64) juce::ByteOrder::littleEndianInt64 (payload);
                return true;

            case markerDouble:
            {
                if (! needs (8)) return false;
                const auto bits = juce::ByteOrder::littleEndianInt64 (payload);
                double number = 0;
                std::memcpy (&number, &bits, sizeof (number));
                value = number;
                return true;
            }

            case markerTrue:
            case markerFalse:
                if (! needs (0)) return false;
                value = marker == markerTrue;
                return true;

            case markerString:
                value = TextFromOutsideBytes (reinterpret_cast<const char*> (payload), payloadSize);
                return true;

            case markerBinary:
                value = juce::var (payload, payloadSize);
                return true;

            case markerArray:
                return ReadArray (value, from, Cursor (payload, payload + payloadSize), depth + 1);

            default:
                // Kinds JUCE does not read back (undefined and unknown ones) are void.
                return true;
        }
    }

    /** The elements lie in their own range; a failure inside is the enclosing cursor's. */
    bool ReadArray (juce::var& value, Cursor& from, Cursor elements, int depth)
    {
        if (depth > maxTreeDepth)
            return from.Fail ("arrays nest deeper than " + juce::String (maxTreeDepth));

        juce::uint32 count = 0;
        juce::Array<juce::var> array;

        if (ReadCountFor (elements, count, minElementBytes, "array elements"))
        {
            for (juce::uint32 i = 0; i < count; ++i)
            {
                juce::var element;

                if (! ReadValue (element, elements, depth))
                    break;

                array.add (std::move (element));
            }
        }

        if (! elements.Failed() && elements.Remaining() != 0)
            elements.Fail ("an array has bytes after its last element");

        if (elements.Failed())
            return from.Fail (elements.GetError());

        value = std::move (array);
        return true;
    }

    struct KnownName
    {
        std::string bytes;
        juce::Identifier identifier;
    };

    static constexpr size_t maxKnownNames = 32;

    Cursor& cursor;
    std::vector<KnownName> knownNames;
};
}

BoundedTreeResult ReadBoundedTree (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return { {}, "there is no data" };

    const auto* bytes = static_cast<const juce::uint8*> (data);
    Cursor cursor (bytes, bytes + size);
    auto tree = Reader (cursor).ReadTree (1);

    if (cursor.Failed() || ! tree.isValid())
        return { {}, cursor.Failed() ? cursor.GetError() : juce::String ("there is no tree") };

    return { tree, {} };
}
