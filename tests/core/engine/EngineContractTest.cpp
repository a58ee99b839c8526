// The binary contract between the host and separately built engines: record bytes, vtable slots
// and the demo engine library loaded the way the host loads an engine.
#include "TestPaths.h"
#include "KxEngineExports.h"
#include "KxHost.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "DemoEngineProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include "core/KxPrefs.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace
{
    //==============================================================================
    // Itanium ABI: a pointer to a virtual member function holds 1 + the entry's byte offset in
    // the vtable. This is the index an engine compiled from the headers calls through.
    template <typename MemberFunction>
    std::ptrdiff_t VtableIndexOf (MemberFunction function)
    {
        // The pointer is a pair of words: the function word first, then the adjustment to this.
        // The check guards the copy below, which takes the first word alone.
        static_assert (sizeof (function) == 2 * sizeof (std::ptrdiff_t), "Itanium member pointer");
        std::ptrdiff_t raw = 0;
        std::memcpy (&raw, &function, sizeof (raw));

        // The encoding relies on function addresses being even, so an odd word marks a vtable
        // entry. The -1 matches no slot number, so an operation that stops being virtual fails
        // under its own name.
        if ((raw & 1) == 0)
            return -1; // not virtual

        // With 8-byte pointers, slot 3 sits at byte 24 and is held as 25, which gives (25 - 1) / 8
        // = 3.
        return (raw - 1) / (std::ptrdiff_t) sizeof (void*);
    }

    // Pairs the slot number the contract fixes with the index the compiler really assigned, so a
    // mismatch prints both beside the operation's name.
    struct SlotCase
    {
        int slot;
        std::ptrdiff_t index;
        const char* name;
    };

    // The address is taken without a cast, so the name has to be unambiguous in the type: adding
    // an overload of a listed operation stops this file compiling until its entry says which one
    // is meant.
    #define KX_SLOT(number, type, name) SlotCase { number, VtableIndexOf (&type::name), #name }

    // Uses EXPECT rather than ASSERT so that one inserted or removed virtual reports the whole run
    // of operations it displaced, and the first name reported narrows down where the change was
    // made.
    void ExpectSlots (const std::vector<SlotCase>& cases)
    {
        for (const auto& c : cases)
            EXPECT_EQ (c.index, c.slot) << c.name;
    }

    // Copies the bytes instead of casting the address, because callers also read at odd offsets,
    // such as the double at byte 1 of a state blob. T has to be a type that can be filled by
    // copying bytes.
    template <typename T>
    T ReadAt (const void* object, size_t offset)
    {
        T value {};
        std::memcpy (&value, static_cast<const char*> (object) + offset, sizeof (T));
        return value;
    }

    // The range is half open: from is tested and to is not, so the end of one gap can be written
    // as the offset of the next field. An empty range counts as zero.
    bool BytesAreZero (const void* object, size_t from, size_t to)
    {
        const auto* bytes = static_cast<const unsigned char*> (object);

        for (auto i = from; i < to; ++i)
            if (bytes[i] != 0)
                return false;

        return true;
    }

    //==============================================================================
    TEST (KxHostRecordTest, NewHostHoldsTheCreationValuesWhereEnginesReadThem)
    {
        // An invented address. The test only compares it as a value, so nothing has to exist
        // there; it is non-zero so that a constructor which failed to store it would be noticed.
        auto* const owner = reinterpret_cast<KxCore*> (0x1000);
        KxHost host (owner);
        const void* record = &host;

        // The first field starts at 8 because the vtable pointer fills bytes 0 to 7. Each read
        // below names both the offset and the width an engine uses, so moving, widening or
        // reordering a member in the header breaks a line here.
        EXPECT_EQ (ReadAt<KxCore*> (record, 8), owner);
        EXPECT_EQ (ReadAt<juce::int64> (record, 16), 0);
        // One byte wide, followed by a double that needs 8-byte alignment at 32, which leaves
        // bytes 25 to 31 as the gap checked further down.
        EXPECT_EQ (ReadAt<juce::uint8> (record, 24), 1);
        EXPECT_EQ (ReadAt<double> (record, 32), 120.0);
        EXPECT_EQ (ReadAt<juce::int32> (record, 40), 4);
        EXPECT_EQ (ReadAt<juce::int32> (record, 44), 4);
        EXPECT_EQ (ReadAt<double> (record, 48), 48000.0);
        EXPECT_EQ (ReadAt<juce::int32> (record, 56), 0);
        EXPECT_EQ (ReadAt<juce::int32> (record, 60), 1);
        EXPECT_EQ (ReadAt<juce::int32> (record, 64), 0);
        EXPECT_EQ (ReadAt<juce::int32> (record, 68), 0);
        EXPECT_EQ (ReadAt<juce::int32> (record, 72), 8);
        EXPECT_EQ (ReadAt<juce::int32> (record, 76), -1);
        EXPECT_EQ (ReadAt<double> (record, 80), 0.0);
        EXPECT_EQ (ReadAt<double> (record, 88), 0.0);
        EXPECT_EQ (ReadAt<juce::int64> (record, 96), 0);
        EXPECT_EQ (ReadAt<juce::uint8> (record, 112), 0);
        EXPECT_EQ (ReadAt<juce::uint8> (record, 113), 0);
        // Asked through the member and not by its bytes, because an empty juce::String still holds
        // a non-zero pointer to shared empty text.
        EXPECT_TRUE (host.programFilePath.isEmpty());
        EXPECT_EQ (ReadAt<double> (record, 184), 0.0);
        EXPECT_EQ (ReadAt<juce::int32> (record, 192), 0);

        // The record holds a pointer to the buffer, not the buffer itself. The null check is an
        // ASSERT because the next line follows the pointer.
        auto* const midi = ReadAt<juce::MidiBuffer*> (record, 104);
        ASSERT_NE (midi, nullptr);
        EXPECT_TRUE (midi->isEmpty());

        // Every byte that is not a field, and the whole layout name, starts at zero.
        EXPECT_TRUE (BytesAreZero (record, 25, 32));
        EXPECT_TRUE (BytesAreZero (record, 114, 120));
        // The lock's size belongs to the platform, so the gap after it is measured from its sizeof
        // up to the path text at 168.
        EXPECT_TRUE (BytesAreZero (record, 120 + sizeof (juce::CriticalSection), 168));
        EXPECT_TRUE (BytesAreZero (record, 176, 184));
        // The 1024 bytes of the layout name begin at 196, straight after the 4-byte field at 192,
        // with no padding between them.
        EXPECT_TRUE (BytesAreZero (record, 196, 196 + 1024));
    }

    TEST (KxHostRecordTest, ConstructionWritesEveryRecordByteOverWhateverWasThere)
    {
        // Built into memory full of 0xAA: each byte of the record other than the vtable pointer,
        // the lock and the path text must hold its creation value afterwards, the tail included.
        alignas (KxHost) unsigned char memory[sizeof (KxHost)];
        // Fresh memory is often zero already, which would hide a field the constructor forgets.
        // With this fill such a byte reads 170 and fails.
        std::memset (memory, 0xaa, sizeof (memory));
        auto* const owner = reinterpret_cast<KxCore*> (0x1000);
        auto* host = new (memory) KxHost (owner);

        // Starts as zeros, so only the fields with a non-zero creation value need an entry below.
        // A new field with a non-zero default has to be added here as well as in the test above.
        unsigned char expected[sizeof (KxHost)] {};
        // Copies as many bytes as the value's own type has, so the casts below choose the width:
        // one byte for juce::uint8, four for juce::int32, eight for a double or a pointer.
        const auto put = [&expected] (size_t offset, auto value) { std::memcpy (expected + offset, &value, sizeof (value)); };
        put (8, owner);
        put (24, (juce::uint8) 1);
        put (32, 120.0);
        put (40, (juce::int32) 4);
        put (44, (juce::int32) 4);
        put (48, 48000.0);
        put (60, (juce::int32) 1);
        put (72, (juce::int32) 8);
        put (76, (juce::int32) -1);
        // This address differs from run to run, so it is taken from the object itself. The check
        // is then that the member really lies at byte 104.
        put (104, host->outgoingMidi);

        struct Range { size_t from, to; const char* what; };
        // Bytes whose content cannot be predicted from here are left out of the comparison. The
        // ranges are half open, so { 0, 8 } covers bytes 0 to 7 and byte 8, the owner, is
        // compared.
        const Range objects[] =
        {
            { 0, 8, "vtable pointer" },
            { 120, 120 + sizeof (juce::CriticalSection), "lock" },
            { 168, 176, "path text" },
        };

        // Walks to sizeof, not to the last known field, so padding and any member added at the end
        // are compared too.
        for (size_t i = 0; i < sizeof (KxHost); ++i)
        {
            const auto inObject = std::any_of (std::begin (objects), std::end (objects),
                                               [i] (const Range& r) { return i >= r.from && i < r.to; });

            if (! inObject)
            {
                // The casts make a failure print numbers; unsigned char would be printed as a
                // character.
                EXPECT_EQ ((int) memory[i], (int) expected[i]) << "record byte " << i;
            }
        }

        // An object made by placement new is not destroyed when its storage goes out of scope, so
        // the destructor is called by hand while the memory is still there.
        host->~KxHost();
    }

    //==============================================================================
    TEST (KxHostSlotTest, OperationsSitAtTheirSlotNumbers)
    {
        // The list is a selection, and the gaps are covered indirectly: a virtual added between
        // GetSampleMidi at 3 and ReservedSlot7 would move ReservedSlot7 to 8 and shift the entries
        // after it. The reserved entries hold their places, so removing one breaks engines as
        // surely as removing a named operation.
        ExpectSlots ({
            KX_SLOT (0, KxHost, ReservedSlot0),
            KX_SLOT (1, KxHost, GetAudioInput),
            KX_SLOT (2, KxHost, SetAudioOutput),
            KX_SLOT (3, KxHost, GetSampleMidi),
            KX_SLOT (7, KxHost, ReservedSlot7),
            KX_SLOT (8, KxHost, AddModuleUndoData),
            KX_SLOT (14, KxHost, GetProductName),
            KX_SLOT (15, KxHost, StartTimer),
            KX_SLOT (17, KxHost, IsTimerRunning),
            KX_SLOT (18, KxHost, QueryHost),
            KX_SLOT (19, KxHost, BrowseForFileToOpen),
            KX_SLOT (20, KxHost, BrowseForFileToSave),
            KX_SLOT (21, KxHost, ShowModuleTextInput),
            KX_SLOT (22, KxHost, CallOnMessageThread),
            KX_SLOT (26, KxHost, SetControlValue),
            KX_SLOT (29, KxHost, ReservedSlot29),
            KX_SLOT (43, KxHost, SendControlToBack),
            KX_SLOT (44, KxHost, CreateKnob),
            KX_SLOT (71, KxHost, CreateSlider),
            KX_SLOT (94, KxHost, SetLabelTextColour),
            KX_SLOT (95, KxHost, SetLabelBackgroundColour),
            KX_SLOT (96, KxHost, SetLabelOutlineColour),
            KX_SLOT (97, KxHost, SetLabelEditBackgroundColour),
            KX_SLOT (98, KxHost, SetLabelFont),
            KX_SLOT (100, KxHost, SetLabelHoverTextColour),
            KX_SLOT (103, KxHost, SetLabelNumberRange),
            KX_SLOT (104, KxHost, SetLabelNumberStep),
            KX_SLOT (106, KxHost, SetLabelEditTextColour),
            KX_SLOT (107, KxHost, SetLabelEditOutlineColour),
            KX_SLOT (108, KxHost, SetLabelBorderSize),
            KX_SLOT (109, KxHost, SetLabelEditable),
            KX_SLOT (116, KxHost, FlashLED),
            KX_SLOT (117, KxHost, BlinkLED),
            KX_SLOT (120, KxHost, CreateDigitalCounter),
            KX_SLOT (121, KxHost, ClearDigitalCounterSegments),
            KX_SLOT (122, KxHost, SetDigitalCounterSegments),
            KX_SLOT (123, KxHost, SetDigitalCounterJustification),
            KX_SLOT (125, KxHost, SetEllipseFillColour),
            KX_SLOT (126, KxHost, SetEllipseOutlineColour),
            KX_SLOT (131, KxHost, AddImageData),
            KX_SLOT (141, KxHost, GetImageResource),
            KX_SLOT (148, KxHost, SetImageFrameCallback),
            KX_SLOT (150, KxHost, SetImageRotationCentre),
            KX_SLOT (151, KxHost, CreateKeyboard),
            KX_SLOT (152, KxHost, SetKeyboardColours),
            KX_SLOT (173, KxHost, SetLineColour),
            KX_SLOT (182, KxHost, SetRectangleFillColour),
            KX_SLOT (183, KxHost, SetRectangleOutlineColour),
            KX_SLOT (191, KxHost, SetScrollbarThumbColour),
            KX_SLOT (192, KxHost, SetScrollbarBackgroundColour),
            KX_SLOT (200, KxHost, RenderSound),
            KX_SLOT (214, KxHost, SetSoundViewColours),
            KX_SLOT (215, KxHost, SetSoundViewPlayedColour),
            KX_SLOT (216, KxHost, SetSoundViewWaveColour),
            KX_SLOT (217, KxHost, SetSoundViewBackgroundColour),
            KX_SLOT (218, KxHost, SetSoundViewFourthColour),
            KX_SLOT (221, KxHost, SetToggleOnStateTextColour),
            KX_SLOT (227, KxHost, CreateJack),
            KX_SLOT (228, KxHost, AddJackToMultiJack),
            KX_SLOT (231, KxHost, SendMidiToKeyboard),
            KX_SLOT (243, KxHost, SetCurveBackgroundColour),
            KX_SLOT (244, KxHost, SetCurveLineColour),
            KX_SLOT (245, KxHost, SetCurveBorderColour),
            KX_SLOT (246, KxHost, SetCurveGuideColour),
            KX_SLOT (253, KxHost, GetCurveControlPointPositions),
            KX_SLOT (254, KxHost, GetCurveEndPointPositions),
            KX_SLOT (255, KxHost, GetCurveControlPoints),
            KX_SLOT (256, KxHost, GetCurvePointAt),
            KX_SLOT (257, KxHost, GetCurvePointAt2),
            KX_SLOT (258, KxHost, ShowPopupMenu),
            KX_SLOT (259, KxHost, SendMidiMessage),
            KX_SLOT (260, KxHost, SetOversampling),
            KX_SLOT (261, KxHost, ShowModuleQuestion),
            KX_SLOT (264, KxHost, GetPluginProperty),
            KX_SLOT (266, KxHost, GetPluginPropertyData),
            KX_SLOT (267, KxHost, SetPluginPropertyData),
            KX_SLOT (268, KxHost, SetPluginProperty),
            KX_SLOT (280, KxHost, SetEnvelopeDecayRange),
            KX_SLOT (281, KxHost, SetEnvelopeSustainRange),
            KX_SLOT (282, KxHost, SetEnvelopeReleaseRange),
            KX_SLOT (288, KxHost, SetEnvelopeLineColour),
            KX_SLOT (297, KxHost, CreateLayout),
            KX_SLOT (299, KxHost, AddControlToLayout),
            KX_SLOT (300, KxHost, SelectLayout),
            KX_SLOT (301, KxHost, AddPreferencePage),
            KX_SLOT (302, KxHost, SetPreferencePagesFirst),
            KX_SLOT (303, KxHost, RemovePreferencePage),
        });
    }

    TEST (KxModuleSlotTest, EveryModuleOperationSitsAtItsSlotNumber)
    {
        // Slots 0 to 19 are listed without a gap, so here the first failing name is the exact
        // place where the table changed.
        ExpectSlots ({
            KX_SLOT (0, KxModule, ReservedSlot0),
            KX_SLOT (1, KxModule, Init),
            KX_SLOT (2, KxModule, Shutdown),
            KX_SLOT (3, KxModule, Dispatch),
            KX_SLOT (4, KxModule, GetValueText),
            KX_SLOT (5, KxModule, GetState),
            KX_SLOT (6, KxModule, SetState),
            KX_SLOT (7, KxModule, ProcessSample),
            KX_SLOT (8, KxModule, ReservedSlot8),
            KX_SLOT (9, KxModule, ApplyUndoState),
            KX_SLOT (10, KxModule, SetValueFromText),
            KX_SLOT (11, KxModule, ReservedSlot11),
            KX_SLOT (12, KxModule, ReservedSlot12),
            KX_SLOT (13, KxModule, CreateCable),
            KX_SLOT (14, KxModule, DestroyCable),
            KX_SLOT (15, KxModule, SetSampleRate),
            KX_SLOT (16, KxModule, ConnectCable),
            KX_SLOT (17, KxModule, DisconnectCable),
            KX_SLOT (18, KxModule, OnTimer),
            KX_SLOT (19, KxModule, SetHostLevel),
        });
    }

    TEST (KxModuleControlSlotTest, NamedOperationsSitAtTheirSlotNumbers)
    {
        // Each index is counted in the table of the type named in its entry, which is why 51 and
        // 52 appear under several types: these are different tables that use the same number for
        // different operations.
        ExpectSlots ({
            KX_SLOT (0, KxModuleControl, ReservedSlot0),
            KX_SLOT (1, KxModuleControl, SetHostId),
            KX_SLOT (5, KxModuleControl, GetText),
            KX_SLOT (6, KxModuleControl, GetValue),
            KX_SLOT (8, KxModuleControl, SetValue),
            KX_SLOT (35, KxModuleControl, MouseMove),
            KX_SLOT (36, KxModuleControl, MouseExit),
            KX_SLOT (37, KxModuleControl, MouseDown),
            KX_SLOT (38, KxModuleControl, MouseUp),
            KX_SLOT (39, KxModuleControl, PopupMouseDown),
            KX_SLOT (40, KxModuleControl, PopupMouseUp),
            KX_SLOT (41, KxModuleControl, MouseDoubleClick),
            KX_SLOT (46, KxModuleControl, SetMpeAssigned),
            KX_SLOT (48, KxModuleControl, GetMpeModulation),
            KX_SLOT (50, KxModuleControl, Dispatch),
            KX_SLOT (51, KxJackModuleControl, ConnectCable),
            KX_SLOT (52, KxJackModuleControl, DisconnectCable),
            KX_SLOT (51, KxPlatterModuleControl, AddPlatterJack),
            KX_SLOT (52, KxPlatterModuleControl, RemovePlatterJack),
            KX_SLOT (52, KxLabelModuleControl, SetEditedText),
            KX_SLOT (52, KxCanvasModuleControl, GetCanvasImage),
            KX_SLOT (58, KxCableModuleControl, GetSignalLevel),
        });
    }

    #undef KX_SLOT

    //==============================================================================
    class PlainControl final : public KxModuleControl {};

    // Covers two promises at once: a control begins with a blank record, and the base class's own
    // SetMpeAssigned stores its argument at a fixed byte.
    TEST (KxModuleControlRecordTest, NewControlRecordIsZeroAndKeepsTheMpeAssignedByte)
    {
        // The class overrides nothing, so what is measured is the behaviour an engine's control
        // inherits when it leaves the defaults alone.
        PlainControl control;
        const void* record = &control;

        // Starts after the vtable pointer, which cannot be zero, and runs to the end of the base
        // record, padding included.
        EXPECT_TRUE (BytesAreZero (record, sizeof (void*), sizeof (KxModuleControl)));

        // The host reads this byte right after SetMpeAssigned; the default must keep it.
        control.SetMpeAssigned (true);
        // Read by offset because that is how the other side of the contract finds it. Both values
        // are tried, so a default that only ever set the byte would fail on the second.
        EXPECT_EQ (ReadAt<juce::uint8> (record, 1432), 1);
        control.SetMpeAssigned (false);
        EXPECT_EQ (ReadAt<juce::uint8> (record, 1432), 0);
    }

    //==============================================================================
    // A host that feeds the engine MIDI per sample and records what it writes to port 0, driven
    // the way the processor drives a bound engine.
    class RecordingHost final : public KxHost
    {
    public:
        // Null on the samples that carry no MIDI, so an engine driven by this host must test the
        // pointer before it reads events.
        juce::MidiBuffer* GetSampleMidi() override { return currentMidi; }

        void SetAudioOutput (int port, double left, double right) override
        {
            // Other ports are dropped so that a write to one of them cannot replace the port 0
            // value that Run is about to collect.
            if (port != 0)
                return;

            lastLeft = left;
            lastRight = right;
        }

        juce::MidiBuffer* currentMidi = nullptr;
        // Both levels keep their last value until port 0 is written again, which lets a test look
        // at them after Run has returned.
        double lastLeft = 0.0;
        double lastRight = 0.0;
    };

    // Host is used by value and has to be default constructible. Run also needs its currentMidi
    // and lastLeft, but a template's member functions are only compiled when called, so a host
    // without those members works as long as its tests do not call Run.
    template <class Host>
    class DemoEngineFixture : public ::testing::Test
    {
    protected:
        // Only serves to turn the running sample count into a position within a block; no audio is
        // processed in blocks here.
        static constexpr int blockSize = 64;

        void SetUp() override
        {
            // RTLD_NOW resolves the library's functions at once, so a missing one fails here with
            // a message and not in the middle of a test. RTLD_LOCAL keeps its symbols from being
            // used to resolve libraries loaded later.
            library = dlopen (TestPaths::demoEngine, RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE (library, nullptr) << dlerror();

            // The lookup uses the plain names, so the entry points must be exported with C
            // linkage; a C++ function would be listed under its mangled name and give null.
            getModule = reinterpret_cast<KxGetModuleFn> (dlsym (library, "GetModule"));
            freeModule = reinterpret_cast<KxFreeModuleFn> (dlsym (library, "FreeModule"));
            getApiVersion = reinterpret_cast<KxGetAPIVersionFn> (dlsym (library, "GetAPIVersion"));
            ASSERT_NE (getModule, nullptr);
            ASSERT_NE (freeModule, nullptr);
            ASSERT_NE (getApiVersion, nullptr);

            // The engine is handed the address of a fixture member, so the host outlives the
            // module: TearDown frees the module before the fixture's members are destroyed.
            module = getModule (&host);
            ASSERT_NE (module, nullptr);
        }

        void TearDown() override
        {
            // TearDown also runs when an ASSERT in SetUp failed, so the module and the library may
            // each still be null.
            if (module != nullptr)
            {
                module->Shutdown();
                freeModule (module);
            }

            // Has to come last of the three steps, because the code of both Shutdown and the free
            // function lives in the library being closed.
            if (library != nullptr)
                dlclose (library);

            // The engine's data-folder query made the settings object.
            KxPrefs::DeleteInstance();
        }

        // The engine copies its counters through the last argument and answers 1 when it has done
        // so. The check is an EXPECT because ASSERT cannot be used in a function that returns a
        // value; on failure the caller gets what was written over the zeroed struct.
        DemoEngineProbe::Counters ReadCounters()
        {
            DemoEngineProbe::Counters counters {};
            EXPECT_EQ (module->Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, &counters), 1);
            return counters;
        }

        // Only queues the event; the engine sees it on the first sample of the next Run. Several
        // calls in a row pile up at position 0 and keep the order in which they were added, which
        // is how a test starts a chord on one sample.
        void SendNoteOn (int note, int velocity = 100)
        {
            nextMidi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        }

        void SendNoteOff (int note)
        {
            nextMidi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        }

        // Runs samples as the processor does; MIDI queued before the call arrives with the first.
        // Returns the left output of every sample.
        std::vector<double> Run (int numSamples)
        {
            std::vector<double> out;
            out.reserve ((size_t) numSamples);

            for (int i = 0; i < numSamples; ++i)
            {
                // Set before the call so the engine sees the position of the sample it is about to
                // make. The counter carries on across calls to Run, so after Run (100) the next
                // sample has counter 100 and index 100 % 64 = 36.
                host.sampleIndex = host.sampleCounter % blockSize;
                // Only the first sample gets the buffer. Leaving it in place would deliver the
                // same events again on each later sample.
                host.currentMidi = (i == 0 && ! nextMidi.isEmpty()) ? &nextMidi : nullptr;
                module->ProcessSample();
                // Advanced only after ProcessSample, so the engine reads the number of samples
                // completed before this one, starting at 0.
                ++host.sampleCounter;
                host.sampleToggle = ! host.sampleToggle;
                out.push_back (host.lastLeft);
            }

            // Empties the queue so that the next Run does not repeat these events. A run of zero
            // samples would discard them undelivered.
            nextMidi.clear();
            return out;
        }

        // Takes absolute values, so a wave that swings only below zero still counts. An empty run
        // gives 0.
        static double Peak (const std::vector<double>& samples)
        {
            double peak = 0.0;

            for (auto s : samples)
                peak = juce::jmax (peak, std::abs (s));

            return peak;
        }

        Host host;
        juce::MidiBuffer nextMidi;
        void* library = nullptr;
        KxGetModuleFn getModule = nullptr;
        KxFreeModuleFn freeModule = nullptr;
        KxGetAPIVersionFn getApiVersion = nullptr;
        KxModule* module = nullptr;
    };

    using DemoEngineTest = DemoEngineFixture<RecordingHost>;

    TEST_F (DemoEngineTest, ExportsOnlyTheThreeEntryPoints)
    {
        EXPECT_EQ (getApiVersion(), 3);
        // A null host has to be refused and not stored. The module the fixture already holds is
        // unaffected by this second call.
        EXPECT_EQ (getModule (nullptr), nullptr);

        // The engine defines nothing else another object could bind to; its JUCE is the shared
        // library's.
        auto exports = TestSupport::GetDefinedDynamicSymbols (juce::File (TestPaths::demoEngine));
        // The order of a symbol table carries no meaning, so the names are sorted to match the
        // alphabetical list they are compared with.
        std::sort (exports.begin(), exports.end());
        EXPECT_EQ (exports, (std::vector<std::string> { "FreeModule", "GetAPIVersion", "GetModule" }));
        // The host reaches this function through the vtable, which needs no exported name, so a
        // lookup by symbol has to come back empty.
        EXPECT_EQ (dlsym (library, "_ZN10DemoEngine13ProcessSampleEv"), nullptr);
    }

    TEST_F (DemoEngineTest, BindingCallsAreCounted)
    {
        // The arguments are chosen to stand out: 96000 is not the host's initial 48000, and timer
        // ids 0 and 7 show that zero is a valid id and that ids are kept in the order received.
        module->SetHostLevel (2);
        module->Init();
        module->SetSampleRate (96000.0, 1024);
        module->OnTimer (0);
        module->OnTimer (7);

        const auto counters = ReadCounters();
        EXPECT_EQ (counters.setHostLevelCalls, 1);
        EXPECT_EQ (counters.lastHostLevel, 2);
        EXPECT_EQ (counters.initCalls, 1);
        EXPECT_EQ (counters.setSampleRateCalls, 1);
        EXPECT_EQ (counters.lastSampleRate, 96000.0);
        EXPECT_EQ (counters.lastBlockSize, 1024);
        // An ASSERT, because the next two lines read that many entries of the array.
        ASSERT_EQ (counters.timerCallCount, 2);
        EXPECT_EQ (counters.timerIds[0], 0);
        EXPECT_EQ (counters.timerIds[1], 7);
        // With nowhere to write, the engine has to answer 0 instead of following the null pointer.
        EXPECT_EQ (module->Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, nullptr), 0);
    }

    TEST_F (DemoEngineTest, NoteSoundsWhileHeldAndDecaysToSilenceAfterRelease)
    {
        module->Init();

        // Moves the note-on away from sample 0, so the positions checked at the end cannot pass
        // just because a counter was left at zero.
        Run (100);
        SendNoteOn (60);
        // A tenth of a second at the host's initial rate of 48000.
        const auto held = Run (4800);

        EXPECT_GT (Peak (held), 0.2);
        EXPECT_LE (Peak (held), 1.0);
        // The last sample must still sound, so a note that fades away by itself while held fails
        // here.
        EXPECT_NE (held.back(), 0.0);
        EXPECT_EQ (ReadCounters().activeVoices, 1);

        SendNoteOff (60);
        const auto released = Run (48000);

        // Silent within half a second of the release and silent from then on.
        const auto lastSound = std::find_if (released.rbegin(), released.rend(), [] (double s) { return s != 0.0; });
        // Measures from the start of the release up to and including its last non-zero sample: if
        // that is index 999 the result is 1000, and a silent run gives 0. Whatever follows is zero
        // by construction, so this one number proves both when silence came and that it lasted.
        // The limit of 24000 is half a second at 48000.
        const auto soundingSamples = std::distance (lastSound, released.rend());
        EXPECT_GT (soundingSamples, 0);
        EXPECT_LT (soundingSamples, 24000);
        EXPECT_EQ (ReadCounters().activeVoices, 0);
        EXPECT_EQ (host.lastRight, 0.0);

        const auto counters = ReadCounters();
        // Exactly two events, so an event delivered twice or lost stops the test before the array
        // is read.
        ASSERT_EQ (counters.midiEventCount, 2);
        EXPECT_EQ (counters.processSampleCalls, 100 + 4800 + 48000);

        // Each event is seen on the sample the host delivered it with.
        EXPECT_EQ (counters.midiEvents[0].status, 0x90);
        EXPECT_EQ (counters.midiEvents[0].data1, 60);
        EXPECT_EQ (counters.midiEvents[0].data2, 100);
        EXPECT_EQ (counters.midiEvents[0].sampleCounter, 100);
        EXPECT_EQ (counters.midiEvents[0].sampleIndex, 100 % blockSize);
        EXPECT_EQ (counters.midiEvents[1].status, 0x80);
        // 100 samples before the note plus 4800 held. Since 4800 is 75 whole blocks of 64, both
        // events land on index 36, and it is the counter that tells them apart.
        EXPECT_EQ (counters.midiEvents[1].sampleCounter, 4900);
        EXPECT_EQ (counters.midiEvents[1].sampleIndex, 4900 % blockSize);
    }

    TEST_F (DemoEngineTest, NoteOnWithVelocityZeroReleasesTheNote)
    {
        SendNoteOn (64);
        Run (1000);
        // MIDI lets a note-on with velocity 0 stand for a note-off. The message keeps status 0x90,
        // so the engine has to look at the velocity and not only at the status.
        nextMidi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0), 0);
        Run (48000);

        EXPECT_EQ (ReadCounters().activeVoices, 0);
        // One second after the release the output must be exactly zero, not merely quiet, to match
        // a voice count of none.
        EXPECT_EQ (host.lastLeft, 0.0);
    }

    TEST_F (DemoEngineTest, PlaysTheNotesPitchAtTheRateItWasGiven)
    {
        // Two rates are played on one engine, so a phase step worked out once and not renewed by
        // SetSampleRate would give 880 or 220 falls in the second pass.
        for (const double rate : { 48000.0, 96000.0 })
        {
            module->SetSampleRate (rate, 512);
            SendNoteOn (69); // 440 Hz
            // Exactly one second of samples at either rate, so the number of periods counted
            // equals the frequency in hertz.
            const auto out = Run ((int) rate);

            int falls = 0;

            // Starts at 1 because each step compares a sample with the one before it.
            for (size_t i = 1; i < out.size(); ++i)
                if (out[i - 1] > 0.0 && out[i] <= 0.0) // the saw's falling edge, once per period
                    ++falls;

            // The tolerance leaves room for an incomplete period at either end of the run.
            EXPECT_NEAR (falls, 440, 2) << rate;

            // The note is never released, so it would sound on into the next rate and disturb its
            // count. Panic stops it, and the single sample after it gives the engine the chance to
            // act.
            module->Dispatch (nullptr, KxModuleOpcode::Panic, 0.0, 0, 0, 0, nullptr);
            Run (1);
        }
    }

    TEST_F (DemoEngineTest, EightVoicesAndTheNinthNoteTakesTheOldest)
    {
        // Eight notes, 60 to 67, arrive on the same sample, so it is their order in the buffer
        // that makes 60 the oldest.
        for (int note = 60; note < 68; ++note)
            SendNoteOn (note);

        Run (100);
        // Establishes that eight voices really run together; without it the later count of eight
        // would not show that a voice was taken over.
        EXPECT_EQ (ReadCounters().activeVoices, 8);

        SendNoteOn (72);
        Run (100);
        EXPECT_EQ (ReadCounters().activeVoices, 8);

        // The oldest note (60) lost its voice: releasing it leaves all eight sounding.
        SendNoteOff (60);
        // A full second, so that a release, had one begun, would be over before the voices are
        // counted.
        Run (48000);
        EXPECT_EQ (ReadCounters().activeVoices, 8);

        SendNoteOff (72);
        Run (48000);
        // Note 72 must own one of the eight voices, or releasing it would leave the count at 8.
        // Together with the step above, this shows that it replaced note 60 and not some other
        // note.
        EXPECT_EQ (ReadCounters().activeVoices, 7);
    }

    TEST_F (DemoEngineTest, PanicSilencesEveryVoiceAtTheNextSample)
    {
        SendNoteOn (60);
        SendNoteOn (67);
        Run (2000);
        // Checks that something is sounding first, since silence after the panic would otherwise
        // prove nothing.
        ASSERT_NE (host.lastLeft, 0.0);

        module->Dispatch (nullptr, KxModuleOpcode::Panic, 0.0, 0, 0, 0, nullptr);
        // Sent twice where Panic is sent once, so that the counts of 1 and 2 below show each
        // opcode being counted in its own place.
        module->Dispatch (nullptr, KxModuleOpcode::TransportJumped, 0.0, 0, 0, 0, nullptr);
        module->Dispatch (nullptr, KxModuleOpcode::TransportJumped, 0.0, 0, 0, 0, nullptr);
        const auto after = Run (1000);

        // The peak covers the run from its first sample, so even a short fade after the panic
        // would fail.
        EXPECT_EQ (Peak (after), 0.0);

        const auto counters = ReadCounters();
        EXPECT_EQ (counters.activeVoices, 0);
        EXPECT_EQ (counters.dispatchCounts[KxModuleOpcode::Panic], 1);
        EXPECT_EQ (counters.dispatchCounts[KxModuleOpcode::TransportJumped], 2);
    }

    //==============================================================================
    struct StateBlob
    {
        std::vector<juce::uint8> bytes;

        // Builds the engine's state layout: the version in byte 0 and the volume's eight bytes, in
        // the machine's own order, from byte 1, nine bytes in all. Version and volume are
        // parameters so that tests can also make blobs the engine must refuse.
        static StateBlob Make (juce::uint8 version, double volume)
        {
            StateBlob blob;
            blob.bytes.push_back (version);
            blob.bytes.resize (1 + sizeof (double));
            std::memcpy (blob.bytes.data() + 1, &volume, sizeof (double));
            return blob;
        }
    };

    TEST_F (DemoEngineTest, StateRoundTripsTheVolumeAndScalesTheOutput)
    {
        // The engine returns a pointer to the bytes and reports their number through the argument.
        // The size is asserted before anything is read, because the volume takes up bytes 1 to 8.
        int size = 0;
        const auto* state = static_cast<const juce::uint8*> (module->GetState (&size));
        ASSERT_EQ (size, 1 + (int) sizeof (double));
        EXPECT_EQ (state[0], 1);
        EXPECT_EQ (ReadAt<double> (state, 1), 1.0);

        SendNoteOn (60);
        const auto full = Run (2000);
        // Ends the first note, so the second one starts from silence as the first did and the two
        // runs differ only in volume.
        module->Dispatch (nullptr, KxModuleOpcode::Panic, 0.0, 0, 0, 0, nullptr);
        Run (1);

        const auto half = StateBlob::Make (1, 0.5);
        module->SetState (half.bytes.data(), (int) half.bytes.size());

        // Asked for again after SetState; the pointer from the first call is not relied on to show
        // the new volume.
        state = static_cast<const juce::uint8*> (module->GetState (&size));
        ASSERT_EQ (size, 1 + (int) sizeof (double));
        EXPECT_EQ (ReadAt<double> (state, 1), 0.5);

        SendNoteOn (60);
        const auto quieter = Run (2000);
        // Guards the comparison below, which two silent runs would also satisfy.
        EXPECT_GT (Peak (full), 0.0);
        // Halving a double is exact, so scaling by 0.5 leaves no rounding error to allow for; the
        // macro itself tolerates only a few units in the last place.
        EXPECT_DOUBLE_EQ (Peak (quieter), Peak (full) * 0.5);
    }

    TEST_F (DemoEngineTest, MasterVolumeMessageSetsTheVolumeItsStateHolds)
    {
        // Universal real-time SysEx master volume, 14 bits, least significant seven first.
        const auto masterVolume = [] (int value, juce::uint8 realTime = 0x7f)
        {
            // The body leaves out the 0xf0 and 0xf7 that createSysExMessage adds around it. The
            // value is split into seven-bit halves: 8192 becomes 0 and 64, and 16383 becomes 127
            // and 127.
            const juce::uint8 body[] { realTime, 0x7f, 0x04, 0x01, (juce::uint8) (value & 0x7f), (juce::uint8) (value >> 7) };
            return juce::MidiMessage::createSysExMessage (body, (int) sizeof (body));
        };

        struct Case { const char* what; juce::MidiMessage message; double volume; };
        // The divisor is 16383, the largest 14-bit value, so full scale gives exactly 1.0 and 8192
        // gives slightly more than a half. The last two rows carry values that would lower the
        // volume if the engine took them for master volume, so the expected 1.0 means they were
        // ignored.
        const Case cases[] =
        {
            { "half", masterVolume (8192), 8192.0 / 16383.0 },
            { "silence", masterVolume (0), 0.0 },
            { "full", masterVolume (16383), 1.0 },
            { "non-real-time sysex is not it", masterVolume (4096, 0x7e), 1.0 },
            { "a controller is not it", juce::MidiMessage::controllerEvent (1, 7, 10), 1.0 },
        };

        for (const auto& c : cases)
        {
            // Each case starts from full volume; otherwise the zero left by the silence row would
            // carry over into the rows that expect no change.
            const auto full = StateBlob::Make (1, 1.0);
            module->SetState (full.bytes.data(), (int) full.bytes.size());
            nextMidi.addEvent (c.message, 0);
            // MIDI reaches the engine only while a sample is processed, so one sample has to run
            // before the state is read.
            Run (1);

            int size = 0;
            const auto* state = static_cast<const juce::uint8*> (module->GetState (&size));
            ASSERT_EQ (size, 1 + (int) sizeof (double));
            EXPECT_DOUBLE_EQ (ReadAt<double> (state, 1), c.volume) << c.what;
        }
    }

    TEST_F (DemoEngineTest, SetStateIgnoresBlobsItCannotRead)
    {
        // 0.25 differs from the volume a new engine holds and from the one in each refused blob,
        // so both a wrongly accepted value and a fall back to the default would be seen.
        const auto good = StateBlob::Make (1, 0.25);
        module->SetState (good.bytes.data(), (int) good.bytes.size());

        // Eight bytes: a valid version followed by a volume with its last byte missing. Reading it
        // as a full blob would run past the end.
        auto shortBlob = good;
        shortBlob.bytes.pop_back();

        struct Case { const char* what; const void* data; int size; };
        // Held in named variables because the table below stores only pointers to their bytes,
        // which have to stay valid through the loop.
        const auto wrongVersion = StateBlob::Make (2, 0.75);
        const auto notANumber = StateBlob::Make (1, std::nan (""));
        const auto negative = StateBlob::Make (1, -1.0);

        // The second row has the size of a good blob but no data, so checking the size alone is
        // not enough. The last two have the right size and version, and only the volume itself
        // gives a reason to refuse them.
        const Case cases[] =
        {
            { "empty", nullptr, 0 },
            { "null with a size", nullptr, 9 },
            { "short", shortBlob.bytes.data(), (int) shortBlob.bytes.size() },
            { "wrong version", wrongVersion.bytes.data(), (int) wrongVersion.bytes.size() },
            { "not a number", notANumber.bytes.data(), (int) notANumber.bytes.size() },
            { "negative", negative.bytes.data(), (int) negative.bytes.size() },
        };

        for (const auto& c : cases)
        {
            // The good state is not set again between cases, so each refused blob must leave the
            // volume exactly as it was.
            module->SetState (c.data, c.size);
            EXPECT_EQ (ReadCounters().volume, 0.25) << c.what;
        }
    }

    //==============================================================================
    // A host that records the knob and other control operations the engine's panel asks for,
    // naming each call by the control id it carries. CreateKnob answers with the knob ids it is
    // given, in order, and the other creates with the control ids.
    class KnobRecordingHost final : public KxHost
    {
    public:
        // Containers draw from the same counter as the other fresh ids, so ids do not clash
        // between kinds. They are not recorded, which keeps the positions in the created lists
        // equal to the order of the controls under test.
        int CreateContainer (KxModuleControl*) override { return nextId++; }

        int CreateKnob (KxModuleControl* mc, double min, double max, double def) override
        {
            // The number of knobs made so far picks the answer, and the last answer repeats once
            // the list runs out. So { 0 } refuses every knob, while { 501, 0, 503 } would refuse
            // the second and give 503 to the third and those after it.
            const int id = knobAnswers.empty() ? nextId++ : knobAnswers[std::min (created.size(), knobAnswers.size() - 1)];
            // The name is copied, so it can still be printed in a failure message after the engine
            // has shut down, whatever became of the control's record.
            created.push_back ({ mc, std::string (mc->name), min, max, def, id });
            return id;
        }

        void SetKnobRange (int id, double min, double max, double def, bool panLike, int steps) override
        {
            Log (id, "range " + juce::String (min) + " " + juce::String (max) + " " + juce::String (def) + " "
                         + juce::String ((int) panLike) + " " + juce::String (steps));
        }

        int CreateSlider (KxModuleControl* mc, juce::uint8 style, double min, double max, double def, int steps) override
        {
            return Make (mc, "slider " + juce::String ((int) style) + " " + juce::String (min) + " " + juce::String (max) + " "
                                 + juce::String (def) + " " + juce::String (steps));
        }

        int CreateSwitch (KxModuleControl* mc, int initialPosition) override { return Make (mc, "switch " + juce::String (initialPosition)); }
        int CreateButton (KxModuleControl* mc) override { return Make (mc, "button"); }

        int CreateToggle (KxModuleControl* mc, bool initialState, int radioGroupId) override
        {
            return Make (mc, "toggle " + juce::String ((int) initialState) + " " + juce::String (radioGroupId));
        }

        void SetButtonShowContent (int id, bool on) override { Log (id, "show content " + juce::String ((int) on)); }
        void SetButtonText (int id, const char* text) override { Log (id, "text " + juce::String (text)); }
        // Widened from an unsigned value, so a colour with full alpha prints as its eight digits,
        // for example fff2e6d0, with no sign extension in front.
        void SetButtonTextColour (int id, juce::uint32 argb) override { Log (id, "text colour " + juce::String::toHexString ((juce::int64) argb)); }

        void SetToggleOnStateTextColour (int id, int r, int g, int b, int a, int index) override
        {
            // The components come separately here and are packed into one ARGB value, so this
            // colour is logged in the same form as the one from SetButtonTextColour.
            Log (id, "on text colour " + juce::String::toHexString ((juce::int64) juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b, (juce::uint8) a).getARGB())
                         + " " + juce::String (index));
        }

        void SetKnobSkewFromMidpoint (int id, double value) override { Log (id, "midpoint " + juce::String (value)); }
        void SetKnobRotaryRange (int id, float start, float end) override { Log (id, "rotary " + juce::String (start) + " " + juce::String (end)); }
        void SetControlSkin (int id, const char* name) override { Log (id, "skin " + juce::String (name)); }
        void SetKnobDialRing (int id, const char* name) override { Log (id, "ring " + juce::String (name)); }
        void SetControlPosition (int id, int x, int y) override { Log (id, "position " + juce::String (x) + " " + juce::String (y)); }
        void SetControlSize (int id, int w, int h) override { Log (id, "size " + juce::String (w) + " " + juce::String (h)); }
        void SetControlAutomationIndex (int id, int index) override { Log (id, "automation " + juce::String (index)); }
        void DeleteControl (int id) override { Log (id, "delete"); }
        void DisableControlUndo (int id) override { Log (id, "no undo"); }
        void AddControlToToolbar (int id) override { Log (id, "toolbar"); }

        bool AddChildControl (int parentId, int childId) override
        {
            // Filed under the child, so a control's own list shows where in its setup it was
            // attached and to which parent.
            Log (childId, "child of " + juce::String (parentId));
            return true;
        }

        // Call this before Init for each case. Answers are chosen by how many controls have been
        // recorded, so leftovers from the previous case would make the new list start part way
        // through, and old calls would mix with the new ones. By default the other creates get
        // fresh ids.
        void Reset (const std::vector<int>& answers, const std::vector<int>& otherAnswers = {})
        {
            knobAnswers = answers;
            controlAnswers = otherAnswers;
            created.clear();
            createdControls.clear();
            calls.clear();
            nextId = 100;
        }

        struct Created
        {
            KxModuleControl* control;
            std::string name;
            double min, max, def;
            int id;
        };

        struct CreatedControl
        {
            KxModuleControl* control;
            std::string name;
            juce::String how;   // the create call and its arguments
            int id;
        };

        std::vector<int> knobAnswers, controlAnswers;
        std::vector<Created> created;
        std::vector<CreatedControl> createdControls;
        // The operations asked of each id, in call order. Reading an absent id with [] would add
        // an empty entry, so tests must skip id 0 before indexing; otherwise the later check that
        // id 0 has no entry would fail through the test's own doing.
        std::map<int, juce::StringArray> calls;

    private:
        void Log (int id, const juce::String& what) { calls[id].add (what); }

        int Make (KxModuleControl* mc, const juce::String& how)
        {
            // Follows the same rule as CreateKnob, but with its own list and its own count, so
            // refusing knobs does not shift the answers for other controls.
            const int id = controlAnswers.empty() ? nextId++ : controlAnswers[std::min (createdControls.size(), controlAnswers.size() - 1)];
            createdControls.push_back ({ mc, std::string (mc->name), how, id });
            return id;
        }

        // Has the same starting value as in Reset. Counting up from 100 keeps fresh ids away from
        // 0, which stands for a control that was not made.
        int nextId = 100;
    };

    class DemoEnginePanelTest : public DemoEngineFixture<KnobRecordingHost>
    {
    protected:
        /** Shuts the engine down, expects every control the host made deleted and nothing asked of
            id 0, then starts a fresh engine for the next case. */
        template <typename Made>
        void ShutDownAndStartAgain (const std::vector<Made>& made)
        {
            // Shutdown appends its deletions to the logs, so the comparisons of the setup calls
            // have to be finished before this function is called.
            module->Shutdown();

            for (const auto& one : made)
            {
                if (one.id != 0)
                {
                    // Taking the last entry also proves that nothing is asked of a control after
                    // its deletion. With no calls at all, getLast gives an empty string, and the
                    // check fails.
                    EXPECT_EQ (host.calls[one.id].strings.getLast(), "delete") << one.name;
                }
            }

            // Repeated after Shutdown so that an attempt to delete a control the host refused is
            // caught as well.
            EXPECT_EQ (host.calls.count (0), 0u);

            // The replacement goes into the same member, so the next case starts with default
            // values and TearDown shuts down and frees the newest engine. The old one has already
            // been shut down and must not be shut down twice.
            freeModule (module);
            module = getModule (&host);
            ASSERT_NE (module, nullptr);
        }
    };

    TEST_F (DemoEnginePanelTest, KnobsAreBuiltOnPageOneAndThoseTheHostCouldNotMakeAreSkipped)
    {
        using namespace DemoEngineProbe;

        struct Case
        {
            const char* name;
            std::vector<int> answers;   // CreateKnob's results in order; empty: fresh ids
        };

        // The fixed ids start at 501, well away from the fresh ids that containers still receive
        // from 100 upwards, so two logs cannot run together.
        const Case cases[] = {
            { "every knob made", {} },
            { "no knob made", { 0 } },
            { "the second not made", { 501, 0, 503, 504, 505 } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            host.Reset (c.answers);
            module->Init();

            PanelIds panel {};
            // The page and badge ids are handed out by the host while Init runs, so the test has
            // to ask the engine which of them it uses as parents.
            ASSERT_EQ (module->Dispatch (nullptr, readPanelIds, 0.0, 0, 0, 0, &panel), 1);
            KnobState state {};
            ASSERT_EQ (module->Dispatch (nullptr, readKnobs, 0.0, 0, 0, 0, &state), 1);
            // An ASSERT, because the loop below indexes this list. Refused knobs are recorded too,
            // so the count is the same in each case, and a knob that was not even attempted fails
            // here.
            ASSERT_EQ (host.created.size(), (size_t) numKnobs + 1) << "and the toolbar's volume knob";

            for (int i = 0; i < numKnobs; ++i)
            {
                const auto& spec = knobs[i];
                // Entry i of the table must be the i-th knob created, so the creation order is
                // part of what is tested.
                const auto& made = host.created[(size_t) i];
                SCOPED_TRACE (spec.name);
                EXPECT_EQ (made.name, spec.name);
                EXPECT_EQ (made.control, state.controls[i]);
                // For a refused knob this expects the engine to hold 0, and the next line expects
                // its default value all the same.
                EXPECT_EQ (state.ids[i], made.id);
                EXPECT_EQ (state.values[i], spec.def);
                EXPECT_EQ (juce::String (made.min) + " " + juce::String (made.max) + " " + juce::String (made.def),
                           juce::String (spec.min) + " " + juce::String (spec.max) + " " + juce::String (spec.def));

                // Has to come before host.calls is indexed, which would create the entry for id 0
                // whose absence is checked below.
                if (made.id == 0)
                    continue;

                // The expected calls are collected in the order they must arrive. The final 0 is
                // the number of steps.
                juce::StringArray expected { "range " + juce::String (spec.min) + " " + juce::String (spec.max) + " "
                                             + juce::String (spec.def) + " " + juce::String ((int) spec.panLike) + " 0" };

                // A midpoint of 0 in the table means the knob is not skewed, and then no such call
                // may appear.
                if (spec.skewMidpoint != 0.0)
                    expected.add ("midpoint " + juce::String (spec.skewMidpoint));

                expected.add ("rotary 225 135");
                expected.add ("skin " + juce::String (spec.skin));

                if (spec.dialRing[0] != 0)
                    expected.add ("ring " + juce::String (spec.dialRing));

                expected.addArray ({ "child of " + juce::String (panel.pageOne),
                                     "position " + juce::String (spec.x) + " " + juce::String (spec.y),
                                     "size " + juce::String (spec.size) + " " + juce::String (spec.size),
                                     "automation " + juce::String (spec.automationIndex) });
                // Comparing the joined text makes a missing, extra or misplaced call fail, and
                // prints both sequences in full.
                EXPECT_EQ (host.calls[made.id].joinIntoString (", "), expected.joinIntoString (", "));
            }

            // Then the volume knob, handed to the toolbar with no control undo of its own.
            const auto& volume = host.created.back();
            EXPECT_EQ (volume.name, volumeKnobName);
            EXPECT_EQ (juce::String (volume.min) + " " + juce::String (volume.max) + " " + juce::String (volume.def), "0 1 1");
            EXPECT_EQ (panel.volumeKnob, volume.id);

            if (volume.id != 0)
            {
                // The list holds no parent, position or range call, so an engine that also placed
                // this knob on a page would fail.
                EXPECT_EQ (host.calls[volume.id].joinIntoString (", "),
                           "rotary 225 135, skin " + juce::String (DemoArtwork::filmStripKnobSkin) + ", size "
                               + juce::String (volumeKnobSize) + " " + juce::String (volumeKnobSize) + ", no undo, toolbar");
            }

            EXPECT_EQ (host.calls.count (0), 0u) << "nothing is asked of a knob the host could not make";

            // A knob the host did not make still takes values through its record.
            state.controls[tuneKnob]->SetValue (12.0, false, true, false);
            // The struct is a copy made when the engine was last asked, so it has to be filled
            // again to show the new value.
            ASSERT_EQ (module->Dispatch (nullptr, readKnobs, 0.0, 0, 0, 0, &state), 1);
            EXPECT_EQ (state.values[tuneKnob], 12.0);

            // Runs at the end of each case, which also discards the tune value just set, so the
            // next case finds defaults again.
            ShutDownAndStartAgain (host.created);
        }
    }

    TEST_F (DemoEnginePanelTest, TheOtherControlsAreBuiltOnPageOneAndThoseTheHostCouldNotMakeAreSkipped)
    {
        using namespace DemoEngineProbe;

        struct Case
        {
            const char* name;
            std::vector<int> answers;   // the other creates' results in order; empty: fresh ids
        };

        // In the third case the about button is refused too: it is created after the table's
        // controls, when the four answers are used up, and so repeats the last one, 0.
        const Case cases[] = {
            { "every control made", {} },
            { "no control made", { 0 } },
            { "the switch and the toggle not made", { 601, 0, 603, 0 } },
        };

        // What each control is made with: a vertical slider, the switch at the saw, a toggle off
        // in no radio group.
        const char* const creates[numControls] = { "slider 1 0 1 1 0", "switch 1", "button", "toggle 0 0" };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // The first list is empty, so the knobs all succeed with fresh ids and only the other
            // controls are refused.
            host.Reset ({}, c.answers);
            module->Init();

            PanelIds panel {};
            ASSERT_EQ (module->Dispatch (nullptr, readPanelIds, 0.0, 0, 0, 0, &panel), 1);
            ControlState state {};
            ASSERT_EQ (module->Dispatch (nullptr, readControls, 0.0, 0, 0, 0, &state), 1);
            // The about button is recorded by the same function as the table's controls and comes
            // last, hence one more than the table holds.
            ASSERT_EQ (host.createdControls.size(), (size_t) numControls + 1) << "and the about button";

            for (int i = 0; i < numControls; ++i)
            {
                const auto& spec = controls[i];
                const auto& made = host.createdControls[(size_t) i];
                SCOPED_TRACE (spec.name);
                EXPECT_EQ (made.name, spec.name);
                // Compares the kind of control together with its arguments. For the slider,
                // "slider 1 0 1 1 0" reads as style 1, range 0 to 1, default 1 and 0 steps.
                EXPECT_EQ (made.how, creates[i]);
                EXPECT_EQ (made.control, state.controls[i]);
                EXPECT_EQ (state.ids[i], made.id);
                EXPECT_EQ (state.values[i], spec.def);

                if (made.id == 0)
                    continue;

                juce::StringArray expected { "skin " + juce::String (spec.skin) };

                // Only these two kinds carry text. The slider and the switch go straight from
                // their skin to being placed, so a text call on either would fail.
                if (spec.kind == ControlKind::button || spec.kind == ControlKind::toggle)
                    expected.addArray ({ "show content 1", "text " + juce::String (spec.text), "text colour fff2e6d0" });

                // A toggle has a second text colour for its on state. It is expected to equal the
                // first, so the text looks the same either way; the final 0 is the index argument.
                if (spec.kind == ControlKind::toggle)
                    expected.add ("on text colour fff2e6d0 0");

                expected.addArray ({ "child of " + juce::String (panel.pageOne),
                                     "position " + juce::String (spec.x) + " " + juce::String (spec.y),
                                     "size " + juce::String (spec.width) + " " + juce::String (spec.height),
                                     "automation " + juce::String (spec.automationIndex) });
                EXPECT_EQ (host.calls[made.id].joinIntoString (", "), expected.joinIntoString (", "));
            }

            // Then the about button, filling the badge.
            const auto& about = host.createdControls.back();
            EXPECT_EQ (about.name, "about");
            EXPECT_EQ (about.how, "button");
            EXPECT_EQ (panel.aboutButton, about.id);

            // The button goes to the badge and not to page one, at its origin and with its full
            // size. Unlike the table's controls it gets no automation index, and an automation
            // call here would fail.
            if (about.id != 0)
                EXPECT_EQ (host.calls[about.id].joinIntoString (", "),
                           "skin " + juce::String (DemoArtwork::buttonSkin) + ", show content 1, text i, text colour fff2e6d0, child of "
                               + juce::String (panel.badge) + ", position 0 0, size " + juce::String (badgeSize) + " " + juce::String (badgeSize));

            EXPECT_EQ (host.calls.count (0), 0u) << "nothing is asked of a control the host could not make";

            // A control the host did not make still takes values through its record.
            state.controls[octaveToggle]->SetValue (1.0, false, true, false);
            // Read again because the earlier struct is only a snapshot. In the cases where the
            // toggle was refused, this shows that the engine's value does not depend on the host
            // having a control for it.
            ASSERT_EQ (module->Dispatch (nullptr, readControls, 0.0, 0, 0, 0, &state), 1);
            EXPECT_EQ (state.values[octaveToggle], 1.0);

            ShutDownAndStartAgain (host.createdControls);
        }
    }
}
