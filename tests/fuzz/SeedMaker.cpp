// Writes the starting corpus of every fuzz target from files the product writes itself:
// saved states with and without the demo engine, a settings file, resource trees with skins,
// images and a font, and images in each format. Usage: velmar_fuzz_seeds <folder>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>

#include "FuzzSupport.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include "controls/MyCurveControl.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/StartProduct.h"
#include "gui/GuiManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetDBFiles.h"
#include "presets/PresetManager.h"
#include "gui/GifTestWriter.h"
#include "gui/TestImages.h"
#include "gui/ResourceManager.h"
#include "controls/ThumbnailCache.h"
#include "midi/NorvaneMapping.h"
#include "online/CatalogFile.h"

// Builds small inputs in memory, some ordinary and some deliberately odd, and writes each as one
// file in a folder named after its target. The saved states come first, because their order
// depends on whether the demo engine is installed; their cable and MPE variants are edits of the
// state saved with the engine. The later blocks mostly stand alone, but the image bytes are shared
// by the image, SVG and resource seeds, and one preset's bytes by the preset file, archive and
// database seeds. Everything is written through Save, which reads the global output folder, so
// main sets that folder before anything else.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Set once in main, before the first Save; the helpers above main reach it only through Save.
juce::File outFolder;

// The target's folder is made on demand. A second run replaces files of the same name and leaves
// others in the folder alone, so a renamed seed leaves its old file behind.
void Save (const char* target, const juce::String& name, const juce::MemoryBlock& data)
{
    const auto folder = outFolder.getChildFile (target);
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data.getData(), data.getSize());
}

// The bytes are what ValueTree::readFromData takes back, which StateWithMpe and StateWithCables
// rely on. The returned block is a copy, so it outlives the stream.
juce::MemoryBlock ToBinary (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** A short tone in one of the formats a sound reads. */
juce::MemoryBlock SoundFile (juce::AudioFormat& format, double rate, int channels, int bits)
{
    juce::AudioBuffer<float> buffer (channels, 1200);

    // Channel c runs at c + 1 times the first one's frequency, so channels never carry the same
    // wave: the first repeats about every 126 samples, the second about every 63. The factor 0.5
    // keeps samples away from full scale.
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (c, n, 0.5f * std::sin ((float) n * 0.05f * (float) (c + 1)));

    // The block lives outside the inner scope on purpose. The writer owns the stream, and only
    // when both are destroyed at the closing brace are the header's final lengths and the last
    // buffered data in the block.
    juce::MemoryBlock bytes;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                                 rate, (unsigned int) channels, bits, {}, 0));
        // A format that cannot write this rate, channel count or bit depth gives no writer; the
        // block then stays empty and the seed is an empty file.
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return bytes;
}

/** A thumbnail cache file with a few waveforms of different lengths and channel counts. */
juce::MemoryBlock ThumbnailCacheFile()
{
    ThumbnailCache cache;
    juce::AudioFormatManager formats;

    // The passes use 1, 2 and 3 channels, 2000, 4000 and 6000 samples, and 32, 64 and 96 samples
    // per thumbnail point. Length and resolution grow together, so every waveform spans 62.5
    // points (2000 / 32 = 6000 / 96).
    for (int i = 0; i < 3; ++i)
    {
        juce::AudioThumbnail thumbnail (32 * (i + 1), formats, cache);
        juce::AudioBuffer<float> buffer (i + 1, 2000 * (i + 1));

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                buffer.setSample (c, n, std::sin ((float) n * 0.02f * (float) (c + 1)));

        // The reset gives the thumbnail its channel count, rate and total length, so it has to
        // come before the block of samples is added.
        thumbnail.reset (buffer.getNumChannels(), 44100.0, buffer.getNumSamples());
        thumbnail.addBlock (0, buffer, 0, buffer.getNumSamples());
        // The key must differ for each waveform (1000, 1001, 1002), as storing under a key already
        // used replaces the earlier entry. The cache keeps its own serialised copy, so the
        // thumbnail may go at the end of the pass.
        cache.storeThumb (thumbnail, 1000 + i);
    }

    juce::MemoryOutputStream out;
    cache.writeToStream (out);
    return out.getMemoryBlock();
}

// The factory hands over a plain owning pointer to the base class. The cast is unchecked and holds
// only as long as the factory makes this processor type; the unique_ptr then destroys the instance
// when the calling helper returns.
std::unique_ptr<KxpluginAudioProcessor> CreateProcessor()
{
    return std::unique_ptr<KxpluginAudioProcessor> (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
}

juce::MemoryBlock GetState (KxpluginAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** A state saved by an instance with the demo engine bound, its editor values, preset
    descriptor and engine state changed from their defaults. */
juce::MemoryBlock SavedStateWithEngine()
{
    // Has to come before the instance is made, since the engine is bound when the processor starts
    // up. The engine is still installed when this function returns; main removes it.
    FuzzSupport::InstallDemoEngine();
    auto processor = CreateProcessor();
    auto& core = *processor->GetCore();

    if (core.module != nullptr)
    {
        // The engine's state is nine bytes: one byte holding 1, then the eight bytes of the double
        // 0.5 in this machine's byte order. Appending the parts one by one avoids the padding a
        // struct would put between them.
        const juce::uint8 version = 1;
        const double volume = 0.5;
        juce::MemoryBlock blob (&version, 1);
        blob.append (&volume, sizeof (volume));
        core.module->SetState (blob.getData(), (int) blob.getSize());
    }

    auto& root = *core.guiManager;
    // Editor values go in the way a host's saved state brings them, as one tree. Tab 1 and quality
    // 2 lie inside the ranges that CheckEditorValues in the engine state target enforces, so
    // mutation starts from values the editor takes.
    root.LoadPluginStateFromValueTree (juce::ValueTree ("savedState", { { "showingTab", true }, { "currentTab", 1 },
                                                                        { "zoom", 1.25 }, { "showtab", true },
                                                                        { "lasttab", 1 }, { "quality", 2 } }));
    root.SetMPEMode (true);
    root.SetDirty (true, false);

    // Only the descriptor matters here: no preset file is made at this location. It must be set
    // before GetState below, or the saved state would not carry it.
    PresetInfo info;
    info.collection = "User Presets";
    info.category = "Bass";
    info.name = info.displayName = "Deep";
    info.location = "/presets/User Presets/Bass/Deep.velmarpreset";
    info.keywords = "sub warm";
    info.presetID = "7093-deep";
    info.presetType = 2;
    root.GetPresetManager()->SetCurrentPreset (info);
    return GetState (*processor);
}

/** What an instance without an engine saves: nothing, or the state it keeps for the engine. */
juce::MemoryBlock SavedStateWithoutEngine (const juce::MemoryBlock& kept)
{
    // Gives an instance without an engine only while none is installed. That is why main calls
    // this once before SavedStateWithEngine and again after RemoveDemoEngine.
    auto processor = CreateProcessor();

    // An empty block stands for a new instance that was never handed a state; otherwise the
    // instance is given the bytes to keep, and GetState asks for them back.
    if (! kept.isEmpty())
        processor->setStateInformation (kept.getData(), (int) kept.getSize());

    return GetState (*processor);
}

/** The saved state with a patch cable between the demo engine's platters (the second jack of
    each) and the cable layer's look; hostile puts NaN and numbers far beyond int into every
    number the cables are read from, and adds cables whose ends are such numbers. */
/** The saved state with MPE assignments on demo controls: plain ones, or ones with numbers no
    editor writes (NaN, huge, texts), unknown names and ids, and duplicates. */
juce::MemoryBlock StateWithMpe (const juce::MemoryBlock& saved, bool hostile)
{
    // Parsing makes a new tree, so the saved bytes stay untouched and the plain and hostile
    // variants both start from the same state.
    auto state = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    // NaN compares false with every number, so a check that only rejects values below a minimum or
    // above a maximum lets it through, and converting it to int has no defined result. Readers of
    // these trees must deal with it explicitly.
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // These are handles onto nodes inside the state, not copies: what is set through them is in
    // the bytes ToBinary writes at the end.
    auto pt = state.getOrCreateChildWithName ("pt", nullptr);
    auto mpe = pt.getOrCreateChildWithName ("mpe", nullptr);
    // Drops any control list the saved state already had, so the tree ends up with exactly one
    // "controls" child. Properties are not removed by this, but the two below are overwritten.
    mpe.removeAllChildren (nullptr);
    mpe.setProperty ("pitchBendRange", hostile ? juce::var (1e300) : juce::var (24), nullptr);
    mpe.setProperty ("usesPitchBend", hostile ? juce::var ("maybe") : juce::var (true), nullptr);

    juce::ValueTree controls ("controls");
    // Names each child from the current count, so the plain variant holds c0 alone and the hostile
    // one c0 to c3 before c9 is added by hand. Parameters are var so that a caller can put a text
    // or a NaN where a number belongs.
    const auto add = [&controls] (const juce::var& name, const juce::var& paramType, const juce::var& min, const juce::var& curve)
    {
        controls.appendChild (juce::ValueTree ("c" + juce::String (controls.getNumChildren()),
                                               { { "mpeControlName", name }, { "paramType", paramType }, { "polarity", 1 },
                                                 { "relativeMode", 1 }, { "min", min }, { "max", 0.8 }, { "amount", 0.5 },
                                                 { "curve", curve } }),
                               nullptr);
    };

    add ("attack", 1, 0.2, 0.3);

    if (hostile)
    {
        // Repeats the name already used by c0, so two assignments claim the same control, this one
        // with an out-of-range type and NaN for its minimum and curve.
        add ("attack", 1e300, nan, nan);
        add ("no such control", 2, 0.1, 0.1);
        // An empty name, with the type and the curve given as texts: "12" and "0.5" turn into
        // numbers only if the reader converts them.
        add ("", "12", -1e300, "0.5");
        // Has an id and no name. 1 << 40 is 1099511627776; its low 32 bits are all zero, so
        // cutting it down to an int would turn it into the quite ordinary id 0.
        controls.appendChild (juce::ValueTree ("c9", { { "mpeControlID", (juce::int64) 1 << 40 } }), nullptr);
    }

    mpe.appendChild (controls, nullptr);
    return ToBinary (state);
}

// Edits two places of the parsed state: the look sits in "cableMgr" directly under the root, the
// cables in "cables" under "pt". Missing nodes are created, so it does not matter whether the
// saving instance wrote them.
juce::MemoryBlock StateWithCables (const juce::MemoryBlock& saved, bool hostile)
{
    auto state = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    const double nan = std::numeric_limits<double>::quiet_NaN();

    auto look = state.getOrCreateChildWithName ("cableMgr", nullptr);
    look.setProperty ("TransparencyLevel", hostile ? juce::var (nan) : juce::var (0.75), nullptr);
    // The ordinary colour is text, eight hexadecimal digits; the hostile one is not even a string,
    // so both the type and the value are wrong for a reader that expects digits.
    look.setProperty ("CableColor", hostile ? juce::var (nan) : juce::var ("ff10a040"), nullptr);
    look.setProperty ("ShowCables", hostile ? juce::var (1e300) : juce::var (true), nullptr);

    auto pt = state.getOrCreateChildWithName ("pt", nullptr);
    auto cables = pt.getOrCreateChildWithName ("cables", nullptr);

    // Cables are added after those already in the state, and the number in the name goes on from
    // their count, so names made here do not collide with a list numbered from zero.
    const auto cable = [&cables] (const juce::var& name1, const juce::var& index1, const juce::var& name2,
                                  const juce::var& index2, const juce::var& colour)
    {
        cables.appendChild (juce::ValueTree ("cable_" + juce::String (cables.getNumChildren()),
                                             { { "mj1name", name1 }, { "j1mjindex", index1 }, { "mj2name", name2 },
                                               { "j2mjindex", index2 }, { "color", colour } }),
                            nullptr);
    };

    // Jack indices count from zero, so 1 on both ends is the second jack. Both variants have this
    // cable; in the hostile one only its colour is bad, so its ends can still be resolved.
    cable ("lfo mult", 1, "vibrato mult", 1, hostile ? juce::var (nan) : juce::var ("ff2050e0"));

    if (hostile)
    {
        // Each cable spoils other fields: first one index and the colour, then both indices with
        // opposite signs and a colour of six digits, then a number as the first name, an index
        // beyond 32 bits and no colour value at all.
        cable ("lfo mult", nan, "vibrato mult", 2, 1e300);
        cable ("lfo mult", 1e300, "vibrato mult", -1e300, "ff0000");
        cable (nan, 3, "vibrato mult", (juce::int64) 1 << 40, juce::var());
    }

    return ToBinary (state);
}

// One property for each kind of value the binary form can tell apart, with both booleans and an
// empty text. The array inside an array and the grandchild make a reader go more than one level
// deep in values as well as in nodes.
juce::ValueTree EveryValueKind()
{
    juce::Array<juce::var> inner { 1, "two", juce::var() };
    juce::Array<juce::var> outer { juce::var (inner), 3.5, (juce::int64) 1 << 40 };

    // The second integer needs more than 32 bits, and the text has characters of two bytes each in
    // UTF-8. The binary value passes its length of 3, because it starts with a zero byte and would
    // count as empty if measured as a C string.
    return juce::ValueTree ("every", { { "int", -7 }, { "int64", -((juce::int64) 1 << 50) }, { "true", true },
                                      { "false", false }, { "double", 0.25 }, { "text", juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f") },
                                      { "empty", "" }, { "binary", juce::MemoryBlock ("\0\1\2", 3) },
                                      { "array", outer }, { "void", juce::var() } },
                            { juce::ValueTree ("child", { { "n", 1 } }, { juce::ValueTree ("grandchild") }) });
}

// These three properties are the ones the resource target reads back. For images the data is the
// image file itself; for skins and fonts it is another tree in binary form, so such a resource is
// a tree within a tree.
juce::ValueTree Resource (const juce::Uuid& id, int type, const juce::MemoryBlock& data)
{
    return juce::ValueTree ("resource", { { "id", id.toString() }, { "type", type }, { "data", data } });
}

juce::MemoryBlock Gif()
{
    using namespace GifTestWriter;
    auto full = Filled (0, 0, 6, 5, 1);
    auto patch = Filled (2, 1, 3, 3, 2);
    patch.transparentIndex = 0;
    // Entry 4 is the middle of the 3 by 3 patch. With index 0 transparent, the pixel there has to
    // show the first frame through the second, which tests composing and not just copying.
    patch.indices[4] = 0;
    auto interlaced = Filled (0, 0, 6, 5, 3);
    interlaced.interlaced = true;
    // Index 3 is white in this frame's own palette but blue in the shared one passed to Write, so
    // a decoder that uses the wrong palette gives a visibly different frame.
    interlaced.localPalette = { 0x000000, 0x00ff00, 0x0000ff, 0xffffff };
    return Write (6, 5, { 0x000000, 0xff0000, 0x00ff00, 0x0000ff }, { full, patch, interlaced });
}
}

int main (int argc, char** argv)
{
    // The count includes the program's name, so exactly one argument is needed. Leaving here means
    // nothing has been created yet.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }

    // A relative argument is taken from the working directory; an absolute path is used as it
    // stands.
    outFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    FuzzSupport::Initialise();

    // The engine target reads cables: its instance has the layer this product ships without.
    SetFeatureFlagsOverride ([] (KxPrefs& prefs) { prefs.bCablesFeature = true; });

    // The next four calls must keep their order. This one needs a process without an engine, the
    // second installs it, the third removes it, and the fourth hands the engine's state to an
    // instance that again has none.
    const auto stateWithout = SavedStateWithoutEngine ({});
    const auto stateWith = SavedStateWithEngine();
    FuzzSupport::RemoveDemoEngine();
    const auto stateKept = SavedStateWithoutEngine (stateWith);
    const auto everyKind = ToBinary (EveryValueKind());
    const auto cables = StateWithCables (stateWith, false);
    const auto hostileCables = StateWithCables (stateWith, true);
    const auto mpe = StateWithMpe (stateWith, false);
    const auto hostileMpe = StateWithMpe (stateWith, true);

    // The same eight files go to each of these targets. The tree of every value kind does not look
    // like a saved state, but PluginStateFuzzer compares any valid tree with what the instance
    // returns, so it exercises that check too.
    for (const char* target : { "PluginState", "PluginStateEngine", "Tree" })
    {
        Save (target, "state-without-engine", stateWithout);
        Save (target, "state-with-engine", stateWith);
        Save (target, "state-kept-without-engine", stateKept);
        Save (target, "every-value-kind", everyKind);
        Save (target, "state-with-cables", cables);
        Save (target, "state-with-hostile-cables", hostileCables);
        Save (target, "state-with-mpe", mpe);
        Save (target, "state-with-hostile-mpe", hostileMpe);
    }

    // The root must have this name: PluginPropertiesFuzzer aborts if a tree read back from its own
    // output has another. 1 << 40 keeps the 64-bit kind honest, as it does not fit an int.
    Save ("PluginProperties", "every-value-kind",
          ToBinary (juce::ValueTree ("plugin_properties", { { "int", 7 }, { "int64", (juce::int64) 1 << 40 }, { "bool", true },
                                                            { "double", 2.5 }, { "text", "words" },
                                                            { "block", juce::MemoryBlock ("\x01\x02\x03", 3) } })));
    Save ("PluginProperties", "empty", ToBinary (juce::ValueTree ("plugin_properties")));

    {
        // A catalog of an owned engine, a preset collection with lists and a bundle.
        CatalogProduct engine;
        engine.productID = "7093";
        engine.name = "Velmar";
        engine.productType = "plugins";
        engine.bOwnedByUser = true;
        engine.revisionNumber = engine.revisionNumberOnServer = engine.compatibleBuild = 4;
        // JUCE counts months from zero, so this is noon on the first of January.
        engine.acquiredDate = juce::Time (2025, 0, 1, 12, 0);
        engine.downloadDate = juce::Time (2025, 0, 2, 12, 0);
        // 3 << 32 is 12884901888 bytes, or 12 GiB; a size kept in 32 bits anywhere on the way
        // would come back as 0.
        engine.download_size = (juce::int64) 3 << 32;
        CatalogProduct presets;
        presets.productID = "12";
        presets.productType = "presets";
        presets.keywords = { "warm", "pad" };
        presets.sounds = { "a1", "b2" };
        presets.ratings = 4.5f;
        presets.category = "Pads";
        CatalogProduct bundle;
        bundle.productID = "30";
        bundle.productType = "bundles";
        bundle.category = "Bundles";
        // Refers to the other two by productID. In the list written below, 12 comes before the
        // bundle and 7093 after it, so a reader meets both a reference to a product it has seen
        // and one to a product still to come.
        bundle.relatedProducts = { "12", "7093" };
        Save ("Catalog", "three-products", CatalogFile::Write ("2025-05-05T10:00:00Z", "someone@example.com", { presets, bundle, engine }));
        Save ("Catalog", "empty", CatalogFile::Write ({}, {}, {}));
    }

    {
        // Store replies: header lines, an empty line, a JSON body.
        const auto reply = [] (const char* text) { return juce::MemoryBlock (text, strlen (text)); };
        Save ("StoreReply", "catalog-page", reply ("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\nContent-Length: 80\r\n\r\n"
                                                   "{\"data\":[{\"id\":7093,\"name\":\"Velmar\"}],\"meta\":{\"current_page\":1,\"last_page\":3}}"));
        // The same header name appears twice, and nothing follows the empty line, so the body is
        // empty.
        Save ("StoreReply", "redirect", reply ("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n"));

        // JUCE's parser reads single-quoted strings: a double quote inside one opens nothing.
        const auto head = juce::String ("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\n\r\n");
        const auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };
        // A scan that took the double quote for the start of a string would count the brackets
        // after it as text and miss a thousand nested arrays. The next three put an outsized
        // number or a malformed one in the same hiding place.
        Save ("StoreReply", "single-quote-nesting", text (head + "{\"data\": ['\"', " + juce::String::repeatedString ("[", 1000) + "]}"));
        Save ("StoreReply", "single-quote-integer", text (head + R"({"data": ['"', 1234567890123456789]})"));
        // The escaped single quote does not end the string, so the double quote after it is still
        // inside. The exponent is far beyond what a double can hold.
        Save ("StoreReply", "single-quote-exponent", text (head + R"({"data": ['\'"', 1e+123456789]})"));
        Save ("StoreReply", "single-quote-minus", text (head + R"({"data": ['"', -x123456789012345678]})"));
        // The reverse case: brackets that are only text, a single quote inside double quotes and
        // an escaped one. Nothing here nests deeply, so counting these brackets would refuse a
        // harmless reply.
        Save ("StoreReply", "single-quoted-values", text (head + R"({"data": ['[[{', "'", '\'', 7]})"));
    }

    {
        // Reply pages merged into the catalog: the first byte picks the kind (0 catalog, 1 library,
        // 2 store view; 0x80 ends the run).
        const auto page = [] (unsigned char kind, const char* json)
        {
            // The kind takes the first byte, and the JSON follows without its terminating zero.
            juce::MemoryBlock block (&kind, 1);
            block.append (json, strlen (json));
            return block;
        };
        Save ("CatalogMerge", "catalog-last", page (0x80, R"({"data":[{"id":7093,"name":"Velmar","type":"plugins","current_build":3,)"
                                                              R"("settings":{"keywords":"a,b","help_url":"https://h"},"sounds":["s1"],)"
                                                              R"("products":["1","2"],"status":"testing","current_price":"$9.99"}],"timestamp":"t"})"));
        // Here "data" is a single object and the id a text, while the catalog page above has an
        // array and a numeric id. The top bit is not set, so this page does not end the run.
        Save ("CatalogMerge", "library-one", page (1, R"({"data":{"id":"12","compatible_build":2,"purchase_date":"2024-01-01 10:00:00"}})"));
        Save ("CatalogMerge", "ratings", page (2, R"({"data":[{"product_id":12,"avg_rating":4.5,"num_reviews":3}],"timestamp":"x"})"));
        // Single-quoted strings as JUCE's parser reads them, and what they once hid from the gate.
        Save ("CatalogMerge", "single-quote-nesting", page (0x80, ("{\"data\":['\"'," + juce::String::repeatedString ("[", 1000) + "]}").toRawUTF8()));
        Save ("CatalogMerge", "single-quote-integer", page (0, R"({"data":[{"id":7093,"name":'"',"current_build":1234567890123456789}]})"));
        Save ("CatalogMerge", "single-quote-exponent", page (1, R"({"data":{"id":"12","name":'\'"',"compatible_build":1e+123456789}})"));
        Save ("CatalogMerge", "single-quote-minus", page (2, R"({"data":[{"product_id":12,"name":'"',"avg_rating":-x123456789012345678}]})"));
        Save ("CatalogMerge", "single-quoted-name", page (0x80, R"({"data":[{"id":7093,"name":'Velmar [pads]',"type":'plugins'}]})"));
    }

    {
        // Replies read into the account's records.
        const auto json = [] (const char* text) { return juce::MemoryBlock (text, strlen (text)); };
        Save ("StoreRecords", "user-info", json (R"({"data":{"id":7,"name":"N","email":"a@b.c","roles":["admin"],)"
                                                 R"("allow_notifications":false,"manufacturers":[{"id":1,"name":"Z","slug":"z"}]}})"));
        // Four shapes in one list: a full entry, one with an id only, one already read, and one
        // whose id would climb a folder if it were used as part of a file name.
        Save ("StoreRecords", "notifications", json (R"({"data":[{"id":"n1","image_id":"p1","link":"https://x"},{"id":"n2"},)"
                                                     R"({"id":"n3","has_read":true},{"id":"../n4"}]})"));
        Save ("StoreRecords", "reviews", json (R"({"product_id":501,"avg_rating":4.5,"num_reviews":2,)"
                                               R"("data":[{"title":"T","comment":"C","username":"u","rating":5},{"title":"T"}]})"));
        Save ("StoreRecords", "page", json (R"({"data":[],"meta":{"current_page":1,"last_page":3},"token":"x"})"));
    }

    {
        // Download replies: a Content-Disposition line, then the body: PNG and JPEG images (small
        // ones, ones whose header claims a huge size, a damaged one), or text.
        const auto reply = [] (const char* disposition, const juce::MemoryBlock& body)
        {
            // The line break is written even when the disposition is empty, so the body starts
            // after the first newline in every seed.
            juce::MemoryOutputStream out;
            out << disposition << "\n";
            out.write (body.getData(), body.getSize());
            return out.getMemoryBlock();
        };
        const auto small = TestImages::Gradient (juce::Image::RGB, 6, 5);
        Save ("DownloadReply", "png-with-name", reply ("attachment; filename=\"../../setup.bin\"",
                                                       TestImages::Encode (juce::PNGImageFormat(), small)));
        Save ("DownloadReply", "jpeg", reply ("attachment; filename=\"..\\..\\evil\"",
                                              TestImages::Encode (juce::JPEGImageFormat(), small)));
        // 60000 by 60000 is 3.6 billion pixels, more than a signed 32-bit int holds, and the
        // JPEG's 65000 by 65000 is 4.225 billion, just under 2 to the power of 32. Four bytes per
        // pixel overflows 32 bits for both, although the files are tiny.
        Save ("DownloadReply", "png-claiming", reply ("", TestImages::PngClaiming (60000, 60000)));
        Save ("DownloadReply", "jpeg-claiming", reply ("", TestImages::JpegClaiming (65000, 65000)));
        Save ("DownloadReply", "png-bad-checksum", reply ("", TestImages::PngWithBadChecksum()));
        Save ("DownloadReply", "png-private-chunk", reply ("", TestImages::PngWithPrivateChunk (small, 70000)));
        // The file name's quote is still open when the line break ends the disposition line, and
        // the rest is a body that is no image.
        const char* text = "attachment; filename=\"a.zip\n<html>not an image</html>";
        Save ("DownloadReply", "text", juce::MemoryBlock (text, strlen (text)));
    }

    {
        // Command lines of later starts: a quoted path with blanks, several words, an open quote.
        const auto line = [] (const char* text) { return juce::MemoryBlock (text, strlen (text)); };
        Save ("CommandLine", "quoted-preset", line ("\"/home/u/my presets/Lead.velmarpreset\""));
        // Blanks, a tab and a CR LF pair all separate words here, while the blank inside the
        // quotes belongs to its word; the line also begins and ends with blanks.
        Save ("CommandLine", "words", line ("  /tmp/a.zip\t-v\r\n\"x y\" "));
        Save ("CommandLine", "open-quote", line ("\"/tmp/never closed"));
    }

    {
        // A global mapping file with a mapping of every kind that is stored.
        juce::ValueTree mappings ("mappings");
        // Lets the mapping class write its own child, so the seeds follow its stored form when
        // that changes. Children are numbered from c_0.
        const auto add = [&mappings] (const NorvaneMappingData& d)
        {
            juce::ValueTree child ("c_" + juce::String (mappings.getNumChildren()));
            NorvaneMapping (nullptr, d).WriteToTree (child);
            mappings.appendChild (child, nullptr);
        };
        // The same six bytes are among the messages MappingFileFuzzer sends, so the mapping stored
        // for them can meet its own message there.
        const juce::uint8 mmc[] = { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 };
        const juce::MidiMessage messages[] = { juce::MidiMessage::controllerEvent (1, 74, 0),
                                               juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100),
                                               juce::MidiMessage::channelPressureChange (1, 0), juce::MidiMessage (mmc, 6) };

        for (const auto& message : messages)
        {
            NorvaneMappingData d;
            d.controlType = NorvaneMappingData::midi;
            d.midiMessage = message;
            d.controlName = "cutoff";
            // The minimum lies above the maximum on purpose: a reversed range has to survive
            // writing and reading like any other.
            d.controller_min = 0.8;
            d.controller_max = 0.1;
            d.curve = -0.5;
            add (d);
        }

        NorvaneMappingData key;
        key.controlType = NorvaneMappingData::keyboard;
        key.keycode = 'K';
        key.controlName = "gain";
        key.isGlobal = false;
        add (key);
        Save ("MappingFile", "every-kind", ToBinary (mappings));
        Save ("MappingFile", "empty", ToBinary (juce::ValueTree ("mappings")));
    }

    {
        // A keyboard: a note-on, its note-off and a controller, then a skin with its settings.
        const std::uint8_t events[] = { 3, 0x91, 60, 100, 3, 0x81, 60, 0, 3, 0xb0, 1, 64 };
        // A new random id each time, so this seed's bytes differ from run to run even when nothing
        // else has changed. The settings are stored as texts, including the number 18.
        juce::ValueTree skin ("skin", { { "ID", juce::Uuid().toString() }, { "Name", "keys" } });
        juce::ValueTree sections ("Sections");
        juce::ValueTree shapes ("Shapes");
        shapes.appendChild (juce::ValueTree ("showArrowButtons", { { "showab", "yes" } }), nullptr);
        shapes.appendChild (juce::ValueTree ("whiteKeyWidth", { { "wkwidth", "18" } }), nullptr);
        sections.appendChild (shapes, nullptr);
        juce::ValueTree colours ("ColorsOnlyUsedInColorOnlyMode");
        colours.appendChild (juce::ValueTree ("whiteNotecolor", { { "wncolor", "#fff0e0d0" } }), nullptr);
        sections.appendChild (colours, nullptr);
        skin.appendChild (sections, nullptr);

        juce::MemoryBlock seed;
        // The length is low byte first, as KeyboardFuzzer reads it. Three events of one count byte
        // and three MIDI bytes make 12, so the two bytes are 12 and 0. That target also takes the
        // first count byte, 3, as the keyboard's lowest note.
        const std::uint8_t length[] = { (std::uint8_t) sizeof (events), 0 };
        seed.append (length, sizeof (length));
        seed.append (events, sizeof (events));
        // The tree is written twice, which gives the same bytes both times as nothing changes it
        // in between. No length is needed: the skin is whatever follows the MIDI part.
        seed.append (ToBinary (skin).getData(), ToBinary (skin).getSize());
        Save ("Keyboard", "notes-and-skin", seed);
    }

    {
        // A preset archive: a category folder with a preset, a file of another kind, and a name
        // that tries to climb out.
        juce::ZipFile::Builder builder;
        const auto preset = ToBinary (juce::ValueTree ("Preset", {}, { juce::ValueTree ("pd") }));
        // The builder owns the stream, and compression 0 stores the bytes as they are, which keeps
        // the preset readable to mutation inside the archive.
        builder.addEntry (new juce::MemoryInputStream (preset, true), 0, "Pads/Warm.velmarpreset", juce::Time (2026, 0, 1, 0, 0));
        builder.addEntry (new juce::MemoryInputStream (preset, true), 0, "../../Up.velmarpreset", juce::Time (2026, 0, 1, 0, 0));
        builder.addEntry (new juce::MemoryInputStream ("text", 4, true), 0, "Pads/readme.txt", juce::Time (2026, 0, 1, 0, 0));
        juce::MemoryOutputStream zip;
        builder.writeToStream (zip, nullptr);
        Save ("PresetZip", "presets.zip", zip.getMemoryBlock());
    }

    {
        auto* prefs = KxPrefs::GetInstance();
        prefs->SetProductIdentity ("Velmar", "Velmar", "1.1.2", "7093", "7095", "7094");
        prefs->SetupSettingsFile();
        prefs->LoadPrefs();
        // Set after LoadPrefs, so that loading cannot replace these values, and before SavePrefs,
        // which puts them in the file read below. The theme has a character of three bytes in
        // UTF-8, and the device name a parsed ampersand that must be escaped again wherever it is
        // written as XML.
        prefs->activeTheme = juce::String::fromUTF8 ("Nacht \xe2\x98\xbe");
        prefs->SetAudioDeviceSettings (juce::parseXML ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"out &amp; more\"/>"));
        prefs->SavePrefs();
        juce::MemoryBlock settings;
        FuzzSupport::GetSettingsFile().loadFileAsData (settings);
        Save ("Settings", "settings", settings);
        KxPrefs::DeleteInstance();
    }

    using namespace TestImages;
    const auto pngAlpha = Encode (juce::PNGImageFormat(), Gradient (juce::Image::ARGB, 5, 4));
    const auto pngOpaque = Encode (juce::PNGImageFormat(), Gradient (juce::Image::RGB, 3, 3));
    // Neither side is a multiple of 8 (17 = 2 * 8 + 1, 9 = 8 + 1), so the blocks at the right and
    // bottom edges are only partly used.
    const auto jpegImage = Encode (juce::JPEGImageFormat(), Gradient (juce::Image::RGB, 17, 9));
    const auto gif = Gif();

    Save ("Png", "alpha.png", pngAlpha);
    Save ("Png", "opaque.png", pngOpaque);
    Save ("Jpeg", "gradient.jpg", jpegImage);
    Save ("Gif", "animated.gif", gif);
    // ImageDataFuzzer also takes its cell sizes and grid from the file's first bytes, so the
    // signature sets them. A GIF starts with 71, 73, 70, 56, giving cells of 8 and 1 and a grid of
    // 2 and 0; a PNG starts with 137, 80, 78, 71, giving 2 and 8, then 2 and 3.
    Save ("ImageData", "animated.gif", gif);
    Save ("ImageData", "alpha.png", pngAlpha);

    {
        const auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
        // Left open on purpose: each SVG seed adds its content and the closing tag.
        const juce::String open ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                 "width=\"24\" height=\"16\" viewBox=\"0 0 24 16\" preserveAspectRatio=\"xMidYMid\">");
        Save ("Svg", "shapes.svg", text (open + "<style>.a{stroke-width:2;fill:#a0b0c0}</style>"
                                     "<g transform=\"translate(1,1) scale(0.5)\"><rect class=\"a\" x=\"1\" y=\"1\" width=\"20\" height=\"10\" rx=\"2\"/>"
                                     "<circle cx=\"8\" cy=\"8\" r=\"4\" stroke=\"red\" stroke-dasharray=\"2,1\"/>"
                                     "<path d=\"M1,1 L5,9 C6,6 7,7 9,1 Q10,4 12,2 A3 2 30 1 0 20 10 z\" fill-rule=\"evenodd\"/>"
                                     "<polyline points=\"0,0 4,4 8,0\" style=\"stroke:#fff;stroke-width:1in\"/></g></svg>"));
        // The last use points at another use, which points at a text, so following it takes two
        // steps. The gradient and the clip path are reached by url references from the first one.
        Save ("Svg", "references.svg", text (open + "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#000\"/>"
                                         "<stop offset=\"100%\" stop-color=\"rgb(10,20,30)\"/></linearGradient>"
                                         "<clipPath id=\"c\"><rect width=\"12\" height=\"12\"/></clipPath>"
                                         "<path id=\"p\" d=\"M0 0h6v6z\"/><text id=\"t\" x=\"1\" y=\"9\" font-size=\"6\">Ab</text></defs>"
                                         "<use xlink:href=\"#p\" x=\"2\" fill=\"url(#g)\" clip-path=\"url(#c)\"/><use id=\"u\" xlink:href=\"#t\"/>"
                                         "<use xlink:href=\"#u\" transform=\"rotate(10)\"/><line x1=\"0\" y1=\"0\" x2=\"24\" y2=\"16\" stroke=\"blue\"/></svg>"));
        // The PNG from above is embedded as base64, so this seed goes through the SVG reader and
        // an image decoder. The inner svg maps a 5 by 5 view box to 10 by 10, a scale of 2.
        Save ("Svg", "image.svg", text (open + "<image x=\"1\" y=\"1\" width=\"10\" height=\"8\" xlink:href=\"data:image/png;base64,"
                                    + juce::Base64::toBase64 (pngAlpha.getData(), pngAlpha.getSize()) + "\"/>"
                                    "<svg x=\"12\" width=\"10\" height=\"10\" viewBox=\"0 0 5 5\"><ellipse cx=\"2\" cy=\"2\" rx=\"2\" ry=\"1\"/></svg></svg>"));
    }

    {
        // Random on every run, so the resource seeds are never the same twice. The skin and the
        // resource list must use the same variables, or the skin's items would name images that
        // are not in the list.
        const juce::Uuid skinId, pngId, jpegId, gifId, svgId, fontId, dataId;
        juce::ValueTree skin ("skin", { { "ID", skinId.toString() }, { "Name", "knob" }, { "defaultSize", "40,40" } });
        juce::ValueTree sections ("Sections");
        juce::ValueTree section ("knob");
        section.appendChild (juce::ValueTree ("frames", { { "ID", pngId.toString() }, { "Type", "image" } }), nullptr);
        // The image type is written as a number in text here and as a word in the item above, so
        // both spellings are covered. The item after it has no id: a colour is held directly in
        // its data.
        section.appendChild (juce::ValueTree ("face", { { "ID", gifId.toString() }, { "Type", "1" } }), nullptr);
        section.appendChild (juce::ValueTree ("ring", { { "Type", "color" }, { "Data", "ff102030" } }), nullptr);
        sections.appendChild (section, nullptr);
        skin.appendChild (sections, nullptr);

        const juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><g><rect width=\"2\" height=\"2\"/></g></svg>");
        juce::ValueTree resources ("resources");
        resources.appendChild (Resource (skinId, NorvResource::typeSkin, ToBinary (skin)), nullptr);
        resources.appendChild (Resource (pngId, NorvResource::typeImage, pngAlpha), nullptr);
        resources.appendChild (Resource (jpegId, NorvResource::typeImage, jpegImage), nullptr);
        resources.appendChild (Resource (gifId, NorvResource::typeImage, gif), nullptr);
        resources.appendChild (Resource (svgId, NorvResource::typeImage, juce::MemoryBlock (svg.toRawUTF8(), svg.getNumBytesAsUTF8())), nullptr);
        resources.appendChild (Resource (dataId, 9, juce::MemoryBlock ("data", 4)), nullptr);
        Save ("Resource", "skin-and-images", ToBinary (resources));

        // A font is large; it gets a corpus entry of its own.
        juce::MemoryBlock fontFile;

        // Depends on a font installed on this machine. Without it the seed is left out without a
        // message and the rest is still written.
        if (juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf").loadFileAsData (fontFile))
        {
            // ResourceFuzzer reads the name back from this tree and asks for the font by it, so
            // the property name must match the one used there.
            juce::ValueTree font ("font", { { "extra font.windowsBuffer", fontFile }, { "extra font.fileName", "Seed Face" } });
            juce::ValueTree fonts ("resources");
            fonts.appendChild (Resource (fontId, NorvResource::typeFont, ToBinary (font)), nullptr);
            Save ("Resource", "font", ToBinary (fonts));
        }
    }

    {
        juce::ValueTree preset ("main", { { "preset_File_Version", 1 }, { "presetName", "Seed" }, { "presetType", 2 },
                                          { "optionalKeywords", "warm pad" }, { "standaloneTempo", 120.0 } });
        // The reader's target expects this child in every preset it accepts, under a root called
        // "main"; without either, the seed would not get past the first check.
        preset.appendChild (juce::ValueTree ("pd", { { "cutoff", 0.5 }, { "ModuleStateData", juce::MemoryBlock ("state", 5) } }),
                            nullptr);
        preset.appendChild (juce::ValueTree ("mpe"), nullptr);
        preset.appendChild (juce::ValueTree ("mappings"), nullptr);
        const auto presetBytes = ToBinary (preset);
        Save ("PresetFile", "preset", presetBytes);

        // Every entry holds the same preset, even those named as text files, so only names and
        // compression tell the archives apart.
        auto zipOf = [&presetBytes] (std::initializer_list<const char*> names, int compression)
        {
            juce::ZipFile::Builder builder;

            for (const auto* name : names)
                builder.addEntry (new juce::MemoryInputStream (presetBytes, true), compression, name, juce::Time (2024, 0, 1, 0, 0));

            juce::MemoryOutputStream out;
            builder.writeToStream (out, nullptr);
            return out.getMemoryBlock();
        };

        Save ("PresetZip", "collection", zipOf ({ "Pads/Warm/A.velmarpreset", "Pads/Cold/B.velmarpreset", "Pads/read me.txt" }, 9));
        // No collection folder above the categories, and one name uses a backslash as its
        // separator, as some Windows tools write it.
        Save ("PresetZip", "category", zipOf ({ "Warm/A.velmarpreset", "Cold\\B.velmarpreset" }, 0));
        // One ordinary entry beside one that climbs out and one with an absolute path, so a reader
        // has to judge each name by itself.
        Save ("PresetZip", "escaping", zipOf ({ "Warm/A.velmarpreset", "../B.velmarpreset", "/abs/C.velmarpreset" }, 0));

        // Preset packs for the factory tree: a whole pack with notes beside the presets, and a
        // pack that one entry spoils.
        Save ("PresetArchive", "pack", zipOf ({ "Warm/A.velmarpreset", "Cold/B.velmarpreset", "read me.txt", "Warm/" }, 9));
        // Begins with a good entry, so an import may have work to undo when it meets the second.
        // PresetArchiveFuzzer checks that a failed install leaves the old pack as it was.
        Save ("PresetArchive", "spoiled", zipOf ({ "Warm/A.velmarpreset", "../B.velmarpreset" }, 0));

        // The database's own files, written by the database over a folder of two presets.
        const auto folder = juce::File::createTempFile ("preset-db-seeds");
        // createTempFile only picks an unused name and creates nothing, so this call makes the
        // temporary folder as well as the two levels inside it.
        folder.getChildFile ("Pads/Warm").createDirectory();
        auto& db = *PresetDB::GetInstance();
        db.SetUserPresetFolder (folder.getFullPathName(), PresetDB::FolderSource::storedSetting);
        db.Load();

        for (const auto* name : { "A", "B" })
        {
            const auto file = folder.getChildFile ("Pads/Warm").getChildFile (juce::String (name) + ".velmarpreset");
            file.replaceWithData (presetBytes.getData(), presetBytes.getSize());
            PresetInfo info;
            info.collection = "Pads";
            info.category = "Warm";
            info.name = info.displayName = name;
            info.location = file.getFullPathName();
            // The id ties the three calls below together: the preset is entered under it first,
            // then marked as a favourite and as recent by that same id.
            info.presetID = MakePresetDBId();
            db.UpdatePresetEntry (info);
            db.SetFavorite (info.presetID, true);
            db.AddRecent (info.presetID, false);
        }

        db.Save (true, true);
        juce::MemoryBlock bytes;

        if (folder.getChildFile ("Pads.presetdb").loadFileAsData (bytes))
            Save ("PresetDatabase", "collection", bytes);

        if (folder.getChildFile (PresetDB::favoritesFileName).loadFileAsData (bytes))
            Save ("PresetDatabase", "favourites", bytes);

        // The instance goes before its folder does, so no database is left pointing at a deleted
        // path.
        PresetDB::DeleteInstance();
        folder.deleteRecursively();
    }

    // The curve cell's own texts and typed forms.
    for (const double value : { 0.0, 0.25, 0.5, 0.6, 1.0 })
    {
        const auto text = MyCurveControl::TextForValue (value);
        Save ("CurveText", "shown-" + juce::String (value), juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    // Characters a file name may not have are dropped from the name only: "-35,5 exp" loses its
    // comma there, but the seed's bytes keep it.
    for (const char* typed : { "20 log", "-35,5 exp", "lin", "1e3" })
        Save ("CurveText", juce::String ("typed-") + juce::File::createLegalFileName (typed), juce::MemoryBlock (typed, std::strlen (typed)));
    Save ("ThumbnailCache", "three", ThumbnailCacheFile());

    // A range (two 32-bit ends) and the text typed into a numeric label.
    for (const auto& [low, high, typed] : { std::tuple<std::int32_t, std::int32_t, const char*> { -24, 24, "12" },
                                            { 0, 127, "-5" }, { -1000, 1000, "00042" }, { 5, -5, "99999999999999999999" } })
    {
        // Laid out as NumberEntryFuzzer reads it: two ends of four bytes each in this machine's
        // byte order, then the text without a terminator, so "12" makes ten bytes. The last case
        // has its ends reversed and twenty nines, which is more than 64 bits hold and too long for
        // that target's comparison with a plain reading.
        juce::MemoryBlock entry;
        entry.append (&low, sizeof (low));
        entry.append (&high, sizeof (high));
        entry.append (typed, std::strlen (typed));
        Save ("NumberEntry", juce::String ("range-") + juce::String (low) + "-" + juce::String (high), entry);
    }

    {
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;
        // Between them the files cover one and two channels, several sample rates, and
        // uncompressed, lossless and lossy coding.
        Save ("SoundData", "mono16.wav", SoundFile (wav, 44100.0, 1, 16));
        Save ("SoundData", "stereo32.wav", SoundFile (wav, 48000.0, 2, 32));
        Save ("SoundData", "stereo24.aiff", SoundFile (aiff, 22050.0, 2, 24));
        Save ("SoundData", "mono.flac", SoundFile (flac, 44100.0, 1, 16));
        Save ("SoundData", "stereo.ogg", SoundFile (ogg, 44100.0, 2, 16));
    }

    std::printf ("seeds written to %s\n", outFolder.getFullPathName().toRawUTF8());
    return 0;
}
