// The foreign host's VST2 half: an instance driven through the plug-in's dispatcher, as VST2
// hosts drive one, and the module that makes instances from the binary's entry point.
#include <cstddef>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include "ForeignHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ForeignHost
{
namespace
{
// Set while a VST2 instance bounces: the host then reports its process level as offline.
std::atomic<bool> offlineRender { false };

//==============================================================================
class Vst2Plugin final : public Plugin
{
public:
    // Create passes in a non-null effect. effOpen is the first opcode the instance gets, so the
    // other methods can count on an opened effect.
    explicit Vst2Plugin (AEffect* e) : effect (e)
    {
        Call (effOpen);
    }

    // In VST2 the plug-in frees its own AEffect on effClose, so nothing is deleted here and the
    // pointer must not be used after this call.
    ~Vst2Plugin() override
    {
        Call (effClose);
    }

    std::string GetName() override
    {
        // The opcode carries no buffer length. The zero fill makes a plug-in that writes nothing
        // yield an empty name.
        char name[256] = {};
        Call (effGetEffectName, 0, 0, name);
        return name;
    }

    // The buses as a host reads them from the pin properties: a pin that uses a speaker
    // arrangement or is flagged stereo starts a bus of that width, other pins are mono.
    std::string GetOutputBuses() override
    {
        std::string buses;
        int width = 1;

        // The step is the width found in the body, so the second pin of a stereo pair is never
        // asked. Four outputs with stereo pins at 0 and 2 are visited as 0, 2 and give
        // "stereo,stereo".
        for (int pin = 0; pin < effect->numOutputs; pin += width)
        {
            VstPinProperties properties {};

            // A zero answer means the plug-in describes no such pin. The walk ends there and
            // counts the pins left: with four outputs and a stereo bus at 0, silence at pin 2
            // gives "stereo,unflagged:2".
            if (Call (effGetOutputProperties, pin, 0, &properties) == 0)
                return buses + (buses.empty() ? "" : ",") + "unflagged:" + std::to_string (effect->numOutputs - pin);

            std::string bus;

            // A speaker arrangement wins over the stereo flag, which counts only for pins without
            // one.
            if ((properties.flags & kVstPinUseSpeaker) != 0)
            {
                bus = properties.arrangementType == kSpeakerArrStereo ? "stereo"
                    : properties.arrangementType == kSpeakerArrMono   ? "mono"
                                                                      : "arrangement:" + std::to_string (properties.arrangementType);
                width = properties.arrangementType == kSpeakerArrStereo ? 2 : 1;
            }
            else
            {
                width = (properties.flags & kVstPinIsStereo) != 0 ? 2 : 1;
                bus = width == 2 ? "stereo" : "mono";
            }

            buses += (buses.empty() ? "" : ",") + bus;
        }

        return buses;
    }

    // The effect record counts channels, not buses, so a single stereo input gives 2 here. Zero
    // means no audio input.
    int GetNumInputBuses() override { return effect->numInputs; }

    void ReadValuesAndZero (int zeroed) override
    {
        Print ("parameter-count", std::to_string (effect->numParams));

        for (int i = 0; i < effect->numParams; ++i)
            Print (("value-" + std::to_string (i)).c_str(), std::to_string (effect->getParameter (effect, i)));

        // The set comes after the loop, so the values printed are those from before it. The index
        // goes to the plug-in unchecked, so zeroed must be below numParams.
        effect->setParameter (effect, zeroed, 0.0f);
    }

    std::vector<float> ReadValues() override
    {
        std::vector<float> values;

        for (int i = 0; i < effect->numParams; ++i)
            values.push_back (effect->getParameter (effect, i));

        return values;
    }

    void SetValue (int index, float value) override { effect->setParameter (effect, index, value); }

    float PlayNote (const std::vector<unsigned char>& sysExBody) override
    {
        // The rate travels in the dispatcher's float argument, which Call fixes at zero, hence the
        // direct call. Rate and block size must be known before effMainsChanged turns the plug-in
        // on, since that is where it prepares for them.
        effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
        Call (effSetBlockSize, 0, blockSize);
        Call (effMainsChanged, 0, 1);

        VstMidiEvent note {};
        note.type = kVstMidiType;
        note.byteSize = sizeof (note);
        note.deltaFrames = noteOffset;
        note.midiData[0] = 0x90;
        note.midiData[1] = 60;
        note.midiData[2] = 110;

        // The caller gives the body alone, and VST2 wants the whole MIDI message: a body of 7d 01
        // is sent as f0 7d 01 f7. The event below just points into this vector, so it has to live
        // until the blocks are played.
        std::vector<char> sysEx { (char) 0xf0 };
        sysEx.insert (sysEx.end(), sysExBody.begin(), sysExBody.end());
        sysEx.push_back ((char) 0xf7);

        VstMidiSysexEvent message {};
        message.type = kVstSysExType;
        message.byteSize = sizeof (message);
        message.deltaFrames = 0;
        message.dumpBytes = (VstInt32) sysEx.size();
        message.sysexDump = sysEx.data();

        // Laid out like the interface's VstEvents, with room for both events. numEvents starts at
        // zero and doubles as the next free slot.
        struct { VstInt32 numEvents; VstIntPtr reserved; VstEvent* events[2]; } events {};

        // The message goes in first and at frame 0, ahead of the note at frame 10, so the plug-in
        // meets it before the note.
        if (! sysExBody.empty())
            events.events[events.numEvents++] = reinterpret_cast<VstEvent*> (&message);

        events.events[events.numEvents++] = reinterpret_cast<VstEvent*> (&note);

        // At least one channel is kept, so the pointer arrays are not empty for a plug-in without
        // inputs or outputs. The inputs are zero-filled and stay silent.
        std::vector<std::vector<float>> inputs ((size_t) std::max (1, (int) effect->numInputs), std::vector<float> (blockSize));
        std::vector<std::vector<float>> outputs ((size_t) std::max (1, (int) effect->numOutputs), std::vector<float> (blockSize));
        std::vector<float*> in, out;

        for (auto& c : inputs)  in.push_back (c.data());
        for (auto& c : outputs) out.push_back (c.data());

        float peak = 0.0f;

        for (int block = 0; block < numBlocks; ++block)
        {
            // VST2 events belong to the process call that follows them, so they go out just before
            // the first one. No note-off follows: the note is held for all 8 blocks, 4096 samples
            // or about 85 ms.
            if (block == 0)
                Call (effProcessEvents, 0, 0, &events);

            effect->processReplacing (effect, in.data(), out.data(), blockSize);
            peak = std::max (peak, Peak (outputs));
        }

        Call (effMainsChanged, 0, 0);
        return peak;
    }

    std::vector<char> GetState() override
    {
        // Index 0 asks for the whole bank rather than one program. The chunk's memory belongs to
        // the plug-in, so the bytes are copied out at once. No data or a size of zero or less
        // gives an empty state.
        void* data = nullptr;
        const auto size = Call (effGetChunk, 0, 0, &data);

        if (data == nullptr || size <= 0)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        return { bytes, bytes + size };
    }

    void SetState (const std::vector<char>& state) override
    {
        // The dispatcher takes a pointer to non-const data, so the plug-in gets a copy and the
        // caller's state stays as it was.
        auto copy = state;
        Call (effSetChunk, 0, (VstIntPtr) copy.size(), copy.data());
    }

    bool SetRightAfterRestore (const std::vector<char>& state, int index, float value, const std::function<bool()>& restoreEnded,
                               float& read, float& peak) override
    {
        SetState (state);
        // Nothing runs between the restore and the set, so a plug-in that still works on the state
        // after SetState returns gets the value in the middle of that work.
        SetValue (index, value);

        // There is no time limit here: the wait ends when restoreEnded() gives true.
        while (! restoreEnded())
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        // Read before the note is played, so processing can't change the answer. -1 lies outside
        // VST2's 0 to 1 range and marks an index past the last parameter.
        read = index < effect->numParams ? effect->getParameter (effect, index) : -1.0f;
        peak = PlayNote ({});
        return true;
    }

    bool RenderAfterRestore (const std::vector<char>& state, int gapMs, int blocks, int noteEvery, std::vector<float>& peaks) override
    {
        effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
        Call (effSetBlockSize, 0, blockSize);
        // Set before the plug-in is turned on, so it already hears "offline" if it asks while
        // preparing. The flag is shared by all instances, as HostCallback doesn't look at which
        // effect asks.
        offlineRender = true;
        Call (effMainsChanged, 0, 1);

        SetState (state);

        if (gapMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (gapMs));

        VstMidiEvent note {};
        note.type = kVstMidiType;
        note.byteSize = sizeof (note);
        note.midiData[1] = 60;
        // The list holds a pointer to the note, so changing the note's bytes in the loop is enough
        // to send a new event. Its deltaFrames stays 0, the block's first sample.
        struct { VstInt32 numEvents; VstIntPtr reserved; VstEvent* events[1]; } events { 1, 0, { reinterpret_cast<VstEvent*> (&note) } };

        std::vector<std::vector<float>> inputs ((size_t) std::max (1, (int) effect->numInputs), std::vector<float> (blockSize));
        std::vector<std::vector<float>> outputs ((size_t) std::max (1, (int) effect->numOutputs), std::vector<float> (blockSize));
        std::vector<float*> in, out;

        for (auto& c : inputs)  in.push_back (c.data());
        for (auto& c : outputs) out.push_back (c.data());

        peaks.clear();

        for (int block = 0; block < blocks; ++block)
        {
            // With noteEvery 4, notes start at blocks 0, 4 and 8 and end at 2, 6 and 10. noteEvery
            // must not be zero. At 1 every block starts a note and none ends, since 1 / 2 is 0.
            if (block % noteEvery == 0 || block % noteEvery == noteEvery / 2)
            {
                const bool on = block % noteEvery == 0;
                note.midiData[0] = (char) (on ? 0x90 : 0x80);
                note.midiData[2] = (char) (on ? 110 : 0);
                Call (effProcessEvents, 0, 0, &events);
            }

            effect->processReplacing (effect, in.data(), out.data(), blockSize);
            peaks.push_back (Peak (outputs));
        }

        Call (effMainsChanged, 0, 0);
        offlineRender = false;
        return true;
    }

    // The interface's numbers as hosts send them, not the headers' names for them.
    bool PrintBypassAnswers() override
    {
        constexpr int setBypass = 44, getNumMidiInputChannels = 78, getNumMidiOutputChannels = 79;
        char bypass[] = "bypass";
        Print ("can-do-bypass", std::to_string ((long long) Call (effCanDo, 0, 0, bypass)));
        Print ("midi-inputs", std::to_string ((long long) Call (getNumMidiInputChannels)));
        Print ("midi-outputs", std::to_string ((long long) Call (getNumMidiOutputChannels)));
        Print ("playing-peak", Number (PlayNote ({})));
        // The bypass is left on, so a later PlayNote on this instance is played bypassed too.
        Print ("set-bypass", std::to_string ((long long) Call (setBypass, 0, 1)));
        Print ("bypassed-peak", Number (PlayNote ({})));
        return true;
    }

    // A scanner asks the dispatcher for the vendor version; some hosts read the record's field.
    void PrintVersion() override
    {
        Print ("vendor-version", std::to_string ((long long) Call (effGetVendorVersion)));
        Print ("effect-version", std::to_string ((long long) effect->version));
    }

private:
    VstIntPtr Call (int opcode, int index = 0, VstIntPtr value = 0, void* data = nullptr)
    {
        return effect->dispatcher (effect, opcode, index, value, data, 0.0f);
    }

    AEffect* effect;
};

// Create calls the entry point unchecked, so Load must have returned true first.
class Vst2Module final : public Module
{
public:
    bool Load (const char* path)
    {
        if (! Open (path))
            return false;

        entry = reinterpret_cast<Entry> (dlsym (handle, "VSTPluginMain"));
        return entry != nullptr;
    }

    std::unique_ptr<Plugin> Create() override
    {
        // The plug-in may call HostCallback from inside its entry point, before there is a
        // Vst2Plugin. The callback therefore relies on no instance.
        auto* effect = entry (&HostCallback);
        return effect != nullptr ? std::make_unique<Vst2Plugin> (effect) : nullptr;
    }

private:
    using Entry = AEffect* (*) (audioMasterCallback);

    // The two questions about process level and host version get real answers. Any other opcode
    // gets 0, which plug-ins take as not supported.
    static VstIntPtr HostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
    {
        if (opcode == audioMasterGetCurrentProcessLevel)
            return offlineRender ? kVstProcessLevelOffline : 0;

        return opcode == audioMasterVersion ? kVstVersion : 0;
    }

    Entry entry = nullptr;
};
}

std::unique_ptr<Module> OpenVst2Module (const char* path)
{
    auto module = std::make_unique<Vst2Module>();
    return module->Load (path) ? std::move (module) : nullptr;
}
}
