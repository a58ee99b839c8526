// The bounded tree reader: the same tree as JUCE's reader for everything JUCE writes, and a
// refusal with a reason, quickly and without large allocations, for damaged or hostile data.
#include "core/BoundedTreeReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// Comparing trees by their written bytes also covers the order of properties, and it works for
// NaN, which would never compare equal as a number.
juce::MemoryBlock Write (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** Hand-made stream data: texts, counts and values as JUCE writes them, in any order. */
struct Bytes
{
    // The terminating zero is part of the data, hence the + 1: it is what marks the end of a text
    // in the stream.
    Bytes& Text (const char* text) { data.append (text, std::strlen (text) + 1); return *this; }
    Bytes& Raw (std::initializer_list<int> bytes) { for (int b : bytes) data.push_back ((char) b); return *this; }
    Bytes& Block (const juce::MemoryBlock& block) { data.append (static_cast<const char*> (block.getData()), block.getSize()); return *this; }

    // JUCE's compressed form is one byte telling how many bytes follow, then the value with its
    // lowest byte first. 0 becomes the single byte 0, 5000 becomes 2, 0x88, 0x13, and -3 becomes
    // 0x81, 3, with the sign in the top bit of the first byte.
    Bytes& Count (int value)
    {
        juce::MemoryOutputStream out;
        out.writeCompressedInt (value);
        return Block (out.getMemoryBlock());
    }

    Bytes& Repeat (int times, const std::function<void (Bytes&)>& part)
    {
        for (int i = 0; i < times; ++i)
            part (*this);

        return *this;
    }

    std::string data;
};

juce::ValueTree EveryValueKind()
{
    juce::Array<juce::var> inner { 1, "two", juce::var() };
    // An array inside an array makes the reader descend through values as well as through
    // children. 1 << 40 does not fit into 32 bits, so it has to be kept as an int64.
    juce::Array<juce::var> outer { juce::var (inner), 3.5, (juce::int64) 1 << 40, juce::Array<juce::var>() };

    // The binary value starts with a zero byte and so needs its explicit length. Both children
    // have the same type, which is allowed, unlike two properties with the same name.
    return juce::ValueTree ("every", { { "int", -7 }, { "bigInt", std::numeric_limits<int>::max() },
                                      { "int64", -((juce::int64) 1 << 50) }, { "true", true }, { "false", false },
                                      { "double", 0.25 }, { "nan", std::numeric_limits<double>::quiet_NaN() },
                                      { "text", juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb9") },
                                      { "empty", "" }, { "binary", juce::MemoryBlock ("\0\1\2", 3) },
                                      { "emptyBinary", juce::MemoryBlock() }, { "array", outer }, { "void", juce::var() } },
                            { juce::ValueTree ("child", { { "n", 1 } }, { juce::ValueTree ("grandchild") }),
                              juce::ValueTree ("child") });
}

juce::ValueTree Deep (int depth)
{
    juce::ValueTree tree ("level");

    // The tree is wrapped from the inside out, one new parent per turn, so the result has exactly
    // depth levels. Deep (3) gives a root with depth 1, a child with depth 2 and an innermost node
    // without the property.
    for (int i = 1; i < depth; ++i)
    {
        juce::ValueTree parent ("level", { { "depth", depth - i } });
        parent.appendChild (tree, nullptr);
        tree = parent;
    }

    return tree;
}

juce::ValueTree Wide (int properties)
{
    juce::ValueTree tree ("wide");

    // Each name has to be different, since setting a name again would replace its value instead of
    // adding a property.
    for (int i = 0; i < properties; ++i)
        tree.setProperty ("p" + juce::String (i), i, nullptr);

    return tree;
}
}

TEST (BoundedTreeReader, ReadsWhatJuceWritesAsJuceReadsIt)
{
    juce::ValueTree skin ("skin", { { "ID", juce::Uuid().toString() }, { "Name", "knob" } });
    skin.appendChild (juce::ValueTree ("Sections", {}, { juce::ValueTree ("knob", {}, { juce::ValueTree ("frames", { { "Type", "image" } }) }) }), nullptr);

    // The depth and property cases sit exactly on the limits, which are still allowed; the refusal
    // test below goes beyond them.
    const struct { const char* what; juce::ValueTree tree; } cases[] = {
        { "a bare tree", juce::ValueTree ("savedState") },
        { "every kind of value JUCE writes", EveryValueKind() },
        { "a skin", skin },
        { "nested as deep as allowed", Deep (maxTreeDepth) },
        { "as many properties as allowed", Wide (maxTreeProperties) },
        { "a large binary value", juce::ValueTree ("pd", { { "ModuleStateData", juce::MemoryBlock (100000, true) } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = Write (c.tree);
        const auto read = ReadBoundedTree (bytes.getData(), bytes.getSize());

        ASSERT_TRUE (read.IsValid()) << read.error;
        EXPECT_TRUE (read.error.isEmpty());
        // The first comparison shows that nothing was lost against the source, the second that
        // JUCE's own reader arrives at the same tree.
        EXPECT_EQ (Write (read.tree), bytes);
        EXPECT_EQ (Write (read.tree), Write (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize())));
    }

    // Value kinds survive, not only their bytes.
    const auto bytes = Write (EveryValueKind());
    const auto tree = ReadBoundedTree (bytes.getData(), bytes.getSize()).tree;
    EXPECT_TRUE (tree["int64"].isInt64());
    EXPECT_TRUE (tree["true"].isBool());
    EXPECT_TRUE (tree["double"].isDouble());
    EXPECT_TRUE (tree["binary"].isBinaryData());
    EXPECT_TRUE (tree["array"][0].isArray());
    EXPECT_EQ (tree["text"].toString(), juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb9"));
    EXPECT_EQ (tree.getChild (0).getChild (0).getType().toString(), "grandchild");
}

TEST (BoundedTreeReader, RefusesDamagedAndHostileDataWithAReason)
{
    // Writes a node without properties that announces one child and leaves it to the next bytes to
    // supply it. Repeated, this makes a chain that goes one level deeper each time, closed in the
    // table by a last node with both counts at zero.
    const auto child = [] (Bytes& b) { b.Text ("c").Count (0).Count (1); };
    juce::var nested;

    // The loop runs maxTreeDepth + 1 times, wrapping the previous value in a new array each time,
    // so the limit is passed by arrays alone in a tree of a single node.
    for (int i = 0; i <= maxTreeDepth; ++i)
        nested = juce::Array<juce::var> { nested };

    // Each reason is a fragment of the expected message. A value's size includes its kind byte:
    // the short int has size 4, one kind byte and three of payload. In the array case the bytes 1,
    // 0 are a count of zero elements, which leaves the 9 over. The case with too many properties
    // repeats one name, yet must be refused for the count and not for the duplicate.
    const struct { const char* what; Bytes bytes; const char* reason; } cases[] = {
        { "no data", Bytes(), "no data" },
        { "no type", (Bytes().Raw ({ 0, 0, 0 })), "no type" },
        { "property count near 2^31", (Bytes().Text ("t").Count (0x7ffffff0).Text ("a").Raw ({ 0 })), "cannot fit" },
        { "child count of 1e9", (Bytes().Text ("t").Count (0).Count (1000000000).Text ("c").Count (0).Count (0)), "cannot fit" },
        { "300,000 nested children", (Bytes().Repeat (300000, child).Text ("c").Count (0).Count (0)), "nest deeper" },
        { "arrays nested past the limit", Bytes().Block (Write (juce::ValueTree ("t", { { "a", nested } }))), "nest deeper" },
        { "more properties than allowed", (Bytes().Text ("t").Count (maxTreeProperties + 1)
                                                         .Repeat (maxTreeProperties + 1, [] (Bytes& b) { b.Text ("p").Count (0); })
                                                         .Count (0)), "more than" },
        { "a count of five bytes", (Bytes().Text ("t").Raw ({ 5, 1, 0, 0, 0, 0 })), "5 bytes" },
        { "a negative count", (Bytes().Text ("t").Count (-3)), "negative" },
        { "a text without its end", (Bytes().Text ("t").Count (1).Raw ({ 'n', 'a', 'm' })), "past the end" },
        { "a value larger than the data", (Bytes().Text ("t").Count (1).Text ("v").Count (5000).Raw ({ 5, 'x' })), "ends inside" },
        { "an int of three bytes", (Bytes().Text ("t").Count (1).Text ("v").Count (4).Raw ({ 1, 1, 2, 3 }).Count (0)), "instead of 4" },
        { "a bool with a payload", (Bytes().Text ("t").Count (1).Text ("v").Count (2).Raw ({ 2, 1 }).Count (0)), "instead of 0" },
        { "an array with bytes after its elements", (Bytes().Text ("t").Count (1).Text ("v").Count (4).Raw ({ 7, 1, 0, 9 }).Count (0)), "after its last" },
        { "a name given twice", (Bytes().Text ("t").Count (2).Text ("b").Count (1).Raw ({ 8 }).Text ("b").Count (1).Raw ({ 8 }).Count (0)), "appears twice" },
        { "a property without a name", (Bytes().Text ("t").Count (1).Text ("").Count (0).Count (0)), "no name" },
        { "a child without a type", (Bytes().Text ("t").Count (0).Count (1).Text ("").Count (0).Count (0).Raw ({ 0 })), "no type" },
        { "the data ends before the children", (Bytes().Text ("t").Count (0)), "ends inside" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The length is passed along with the pointer because the data contains zero bytes and
        // cannot be measured as a C string.
        const auto read = ReadBoundedTree (c.bytes.data.data(), c.bytes.data.size());
        EXPECT_FALSE (read.IsValid());
        EXPECT_TRUE (read.error.contains (c.reason)) << read.error;
    }

    // A null pointer is refused even when the size claims that there are bytes to read.
    EXPECT_FALSE (ReadBoundedTree (nullptr, 10).IsValid());
}

TEST (BoundedTreeReader, TextsThatAreNotUtf8AreReadOneBytePerCharacter)
{
    Bytes bytes;
    // 0xef announces a three-byte character, but an ordinary 'n' follows, so the type is not
    // UTF-8. The value 0xe2, 0x82 stops before its third byte, and the lone 0xc3 lacks its second.
    // The last property is valid and stands in the same tree on purpose.
    bytes.Text ("sk\xefn").Count (2)
         .Text ("\xc3").Count (3).Raw ({ 5, 0xe2, 0x82 })
         .Text ("ok").Count (4).Raw ({ 5, 0xc3, 0xa9, 0 })
         .Count (0);

    const auto read = ReadBoundedTree (bytes.data.data(), bytes.data.size());
    ASSERT_TRUE (read.IsValid()) << read.error;

    // Builds the expected text with one character per byte, so 0xef becomes the character U+00EF.
    const auto latin1 = [] (std::initializer_list<juce::juce_wchar> chars)
    {
        juce::String s;

        for (auto c : chars)
            s += juce::String::charToString (c);

        return s;
    };

    EXPECT_EQ (read.tree.getType().toString(), latin1 ({ 's', 'k', 0xef, 'n' }));
    EXPECT_EQ (read.tree[juce::Identifier (latin1 ({ 0xc3 }))].toString(), latin1 ({ 0xe2, 0x82 }));
    // The choice is made for each text by itself: the broken ones before it do not change how this
    // one is read.
    EXPECT_EQ (read.tree["ok"].toString(), juce::String::fromUTF8 ("\xc3\xa9")) << "valid UTF-8 stays as it is";
}

TEST (BoundedTreeReader, IgnoresBytesAfterTheTreeAsJuceDoes)
{
    auto bytes = Write (juce::ValueTree ("t", { { "a", 1 } }));
    // The tree is complete after its child count, so these eight bytes are never part of it and
    // must not turn a good tree into an error.
    bytes.append ("trailing", 8);

    const auto read = ReadBoundedTree (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (read.IsValid());
    EXPECT_EQ ((int) read.tree["a"], 1);
}
