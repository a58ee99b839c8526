// A plug-in host the way a DAW is one: it has no JUCE of ours, opens plug-ins with local symbol
// scope, and exports symbols of its own under JUCE's ordinary names. It loads one of our plug-ins,
// reads its buses, plays a note, changes the engine's volume through MIDI and plays again,
// round-trips the state into a second instance and plays that, keeps both open until a line
// appears in the run log, and prints what it saw as key=value lines for the test to judge.
//
//   velmar_foreign_host vst2|vst3 <plug-in binary> <run-log folder> <line to wait for>
//
// With --parameters it only opens one instance and lists the parameters a user could automate
// (those the host may automate, without bypass and program change), in the host's order:
//
//   velmar_foreign_host vst3 <plug-in binary> --parameters
//
// With --version it only opens one instance and prints the version the plug-in reports, as a
// host's scanner reads it:
//
//   velmar_foreign_host vst2|vst3 <plug-in binary> --version
//
// With --values it only opens one instance, prints what the host reads of every parameter right
// after the plug-in opened (its value, and for the VST3 its step count), sets one parameter to 0
// as an automation lane at its bottom does, and prints the peak of a note played then:
//
//   velmar_foreign_host vst2|vst3 <plug-in binary> --values <parameter index>

#include <cstddef>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

//==============================================================================
// The host's own JUCE: definitions with the exact names (and mangling) JUCE's String, message
// manager and timer have, plus the C name of JUCE's X11 error handler. The program exports them,
// so they come first in every symbol lookup a plug-in makes; a plug-in that referred to such names
// would end up here, and each call is counted.
std::atomic<int> hostJuceCalls { 0 };

namespace juce
{
    class String
    {
    public:
        String() noexcept;
        ~String() noexcept;

    private:
        void* text;
    };

    class MessageManager
    {
    public:
        static MessageManager* getInstance();
    };

    class Timer
    {
    public:
        void startTimer (int intervalMilliseconds) noexcept;
    };

    String::String() noexcept : text (nullptr) { ++hostJuceCalls; }
    String::~String() noexcept { ++hostJuceCalls; }
    MessageManager* MessageManager::getInstance() { ++hostJuceCalls; return nullptr; }
    void Timer::startTimer (int) noexcept { ++hostJuceCalls; }
}

extern "C" int errorTrapHandler (void*, void*)
{
    ++hostJuceCalls;
    return 0;
}

//==============================================================================
namespace
{
constexpr int sampleRate = 48000;
constexpr int blockSize = 512;
constexpr int numBlocks = 8;
constexpr int noteOffset = 10;
constexpr int maxChannels = 8;

// The report goes to the original standard output alone: everything else that writes to it, such
// as JUCE's debug output from the plug-in's threads, is sent to standard error.
FILE* report = nullptr;

void Print (const char* key, const std::string& value)
{
    std::fprintf (report, "%s=%s\n", key, value.c_str());
    std::fflush (report);
}

// The file the dynamic loader opened for our JUCE library, if any.
std::string LoadedJuceLibrary()
{
    std::string path;

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* result)
                     {
                         if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, "libvelmar_juce.so") != nullptr)
                             *static_cast<std::string*> (result) = info->dlpi_name;

                         return 0;
                     },
                     &path);
    return path;
}

bool LogsContain (const std::filesystem::path& folder, const std::string& text)
{
    std::error_code error;

    for (const auto& entry : std::filesystem::directory_iterator (folder, error))
    {
        std::ifstream in (entry.path());
        const std::string content ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        if (content.find (text) != std::string::npos)
            return true;
    }

    return false;
}

bool WaitForLogLine (const std::filesystem::path& folder, const std::string& text)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! LogsContain (folder, text))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return true;
}

// Universal real-time SysEx master volume (14 bits) without its F0 and F7: the demo engine's
// volume, part of its state.
std::vector<unsigned char> MasterVolumeBody (int value)
{
    return { 0x7f, 0x7f, 0x04, 0x01, (unsigned char) (value & 0x7f), (unsigned char) ((value >> 7) & 0x7f) };
}

std::string Number (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}

float Peak (const std::vector<std::vector<float>>& channels)
{
    float peak = 0.0f;

    for (const auto& channel : channels)
        for (auto sample : channel)
            peak = std::max (peak, std::abs (sample));

    return peak;
}

//==============================================================================
class Plugin
{
public:
    virtual ~Plugin() = default;
    virtual std::string GetName() = 0;
    /** Each output bus as "stereo", "mono" or the number of its channels, comma-separated. */
    virtual std::string GetOutputBuses() = 0;
    virtual int GetNumInputBuses() = 0;
    /** Prepares for 48 kHz, plays middle C from the first block on (after the SysEx message body
        given, if any) and returns the output's peak; then stops processing. */
    virtual float PlayNote (const std::vector<unsigned char>& sysExBody = {}) = 0;
    virtual std::vector<char> GetState() = 0;
    virtual void SetState (const std::vector<char>& state) = 0;
    /** The titles of the parameters a user could automate, in the host's order; false when the
        format or the plug-in gives no list. */
    virtual bool GetParameterNames (std::vector<std::string>&) { return false; }
    /** Prints "value-<i>" (and "steps-<i>" where the format has step counts) for every
        parameter, then sets parameter zeroed to 0 the way the format's hosts do while stopped. */
    virtual void ReadValuesAndZero (int zeroed) = 0;
    /** Prints what the plug-in reports as its version, under the format's own keys. */
    virtual void PrintVersion() = 0;
};

class Module
{
public:
    virtual ~Module()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    virtual std::unique_ptr<Plugin> Create() = 0;

protected:
    bool Open (const char* path)
    {
        handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            Print ("error", dlerror());

        return handle != nullptr;
    }

    void* handle = nullptr;
};

//==============================================================================
class Vst2Plugin final : public Plugin
{
public:
    explicit Vst2Plugin (AEffect* e) : effect (e)
    {
        Call (effOpen);
    }

    ~Vst2Plugin() override
    {
        Call (effClose);
    }

    std::string GetName() override
    {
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

        for (int pin = 0; pin < effect->numOutputs; pin += width)
        {
            VstPinProperties properties {};

            if (Call (effGetOutputProperties, pin, 0, &properties) == 0)
                return buses + (buses.empty() ? "" : ",") + "unflagged:" + std::to_string (effect->numOutputs - pin);

            std::string bus;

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

    int GetNumInputBuses() override { return effect->numInputs; }

    void ReadValuesAndZero (int zeroed) override
    {
        Print ("parameter-count", std::to_string (effect->numParams));

        for (int i = 0; i < effect->numParams; ++i)
            Print (("value-" + std::to_string (i)).c_str(), std::to_string (effect->getParameter (effect, i)));

        effect->setParameter (effect, zeroed, 0.0f);
    }

    float PlayNote (const std::vector<unsigned char>& sysExBody) override
    {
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

        std::vector<char> sysEx { (char) 0xf0 };
        sysEx.insert (sysEx.end(), sysExBody.begin(), sysExBody.end());
        sysEx.push_back ((char) 0xf7);

        VstMidiSysexEvent message {};
        message.type = kVstSysExType;
        message.byteSize = sizeof (message);
        message.deltaFrames = 0;
        message.dumpBytes = (VstInt32) sysEx.size();
        message.sysexDump = sysEx.data();

        struct { VstInt32 numEvents; VstIntPtr reserved; VstEvent* events[2]; } events {};

        if (! sysExBody.empty())
            events.events[events.numEvents++] = reinterpret_cast<VstEvent*> (&message);

        events.events[events.numEvents++] = reinterpret_cast<VstEvent*> (&note);

        std::vector<std::vector<float>> inputs ((size_t) std::max (1, (int) effect->numInputs), std::vector<float> (blockSize));
        std::vector<std::vector<float>> outputs ((size_t) std::max (1, (int) effect->numOutputs), std::vector<float> (blockSize));
        std::vector<float*> in, out;

        for (auto& c : inputs)  in.push_back (c.data());
        for (auto& c : outputs) out.push_back (c.data());

        float peak = 0.0f;

        for (int block = 0; block < numBlocks; ++block)
        {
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
        void* data = nullptr;
        const auto size = Call (effGetChunk, 0, 0, &data);

        if (data == nullptr || size <= 0)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        return { bytes, bytes + size };
    }

    void SetState (const std::vector<char>& state) override
    {
        auto copy = state;
        Call (effSetChunk, 0, (VstIntPtr) copy.size(), copy.data());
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
        auto* effect = entry (&HostCallback);
        return effect != nullptr ? std::make_unique<Vst2Plugin> (effect) : nullptr;
    }

private:
    using Entry = AEffect* (*) (audioMasterCallback);

    static VstIntPtr HostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
    {
        return opcode == audioMasterVersion ? kVstVersion : 0;
    }

    Entry entry = nullptr;
};

//==============================================================================
using namespace Steinberg;

// The events of one block: none, or a SysEx message (whose body it points to) and the note.
class BlockEvents final : public Vst::IEventList
{
public:
    BlockEvents() = default;

    explicit BlockEvents (const std::vector<unsigned char>& sysExBody)
    {
        if (! sysExBody.empty())
        {
            Vst::Event message {};
            message.type = Vst::Event::kDataEvent;
            message.data.type = Vst::DataEvent::kMidiSysEx;
            message.data.bytes = sysExBody.data();
            message.data.size = (uint32) sysExBody.size();
            events.push_back (message);
        }

        Vst::Event note {};
        note.type = Vst::Event::kNoteOnEvent;
        note.sampleOffset = noteOffset;
        note.noteOn.pitch = 60;
        note.noteOn.velocity = 110.0f / 127.0f;
        note.noteOn.noteId = -1;
        events.push_back (note);
    }

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kInvalidArgument;

        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IEventList::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<Vst::Event> events;
};

// A VST3 text (UTF-16) as UTF-8.
std::string Utf8 (const Vst::TChar* text)
{
    std::string out;

    for (size_t i = 0; text[i] != 0; ++i)
    {
        char32_t c = (char16_t) text[i];

        if (c >= 0xd800 && c < 0xdc00 && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + ((char16_t) text[++i] - 0xdc00);

        if (c < 0x80)
            out += (char) c;
        else if (c < 0x800)
            out += { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) };
        else if (c < 0x10000)
            out += { (char) (0xe0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
        else
            out += { (char) (0xf0 | (c >> 18)), (char) (0x80 | ((c >> 12) & 0x3f)), (char) (0x80 | ((c >> 6) & 0x3f)),
                     (char) (0x80 | (c & 0x3f)) };
    }

    return out;
}

class Vst3Plugin final : public Plugin
{
public:
    Vst3Plugin (Vst::IComponent* c, IPluginFactory& f, std::string n, std::string v)
        : component (c), factory (f), name (std::move (n)), version (std::move (v))
    {
        component->initialize (nullptr);
        component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    ~Vst3Plugin() override
    {
        if (processor != nullptr)
            processor->release();

        component->terminate();
        component->release();
    }

    bool IsUsable() const { return processor != nullptr; }

    std::string GetName() override { return name; }

    void PrintVersion() override { Print ("class-version", version); }

    std::string GetOutputBuses() override
    {
        std::string buses;

        for (int32 i = 0; i < component->getBusCount (Vst::kAudio, Vst::kOutput); ++i)
        {
            Vst::SpeakerArrangement arrangement = 0;
            Vst::BusInfo info {};
            std::string bus;

            if (processor->getBusArrangement (Vst::kOutput, i, arrangement) != kResultOk
                || component->getBusInfo (Vst::kAudio, Vst::kOutput, i, info) != kResultOk)
                bus = "unreadable";
            else if (arrangement == Vst::SpeakerArr::kStereo && info.channelCount == 2)
                bus = "stereo";
            else if (arrangement == Vst::SpeakerArr::kMono && info.channelCount == 1)
                bus = "mono";
            else
                bus = std::to_string (info.channelCount);

            buses += (buses.empty() ? "" : ",") + bus;
        }

        return buses;
    }

    int GetNumInputBuses() override { return component->getBusCount (Vst::kAudio, Vst::kInput); }

    float PlayNote (const std::vector<unsigned char>& sysExBody) override
    {
        std::vector<std::vector<std::vector<float>>> channels;
        std::vector<std::vector<float*>> pointers;
        std::vector<Vst::AudioBusBuffers> buses ((size_t) component->getBusCount (Vst::kAudio, Vst::kOutput));

        for (int32 i = 0; i < (int32) buses.size(); ++i)
        {
            Vst::BusInfo info {};
            component->getBusInfo (Vst::kAudio, Vst::kOutput, i, info);
            component->activateBus (Vst::kAudio, Vst::kOutput, i, true);
            channels.emplace_back ((size_t) std::clamp ((int) info.channelCount, 0, maxChannels), std::vector<float> (blockSize));
        }

        for (size_t i = 0; i < buses.size(); ++i)
        {
            pointers.emplace_back();

            for (auto& c : channels[i])
                pointers.back().push_back (c.data());

            buses[i].numChannels = (int32) pointers.back().size();
            buses[i].channelBuffers32 = pointers.back().data();
        }

        if (component->getBusCount (Vst::kEvent, Vst::kInput) > 0)
            component->activateBus (Vst::kEvent, Vst::kInput, 0, true);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, (Vst::SampleRate) sampleRate };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);

        BlockEvents first (sysExBody), none;
        float peak = 0.0f;

        for (int block = 0; block < numBlocks; ++block)
        {
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numOutputs = (int32) buses.size();
            data.outputs = buses.data();
            data.inputEvents = block == 0 ? &first : &none;
            processor->process (data);

            for (const auto& bus : channels)
                peak = std::max (peak, Peak (bus));
        }

        processor->setProcessing (false);
        component->setActive (false);
        return peak;
    }

    std::vector<char> GetState() override
    {
        MemoryStream stream;

        if (component->getState (&stream) != kResultOk)
            return {};

        return { stream.getData(), stream.getData() + stream.getSize() };
    }

    void SetState (const std::vector<char>& state) override
    {
        auto copy = state;
        MemoryStream stream (copy.data(), (TSize) copy.size());
        component->setState (&stream);
    }

    bool GetParameterNames (std::vector<std::string>& names) override
    {
        return WithController ([&names] (Vst::IEditController&, const Vst::ParameterInfo& info)
                               { names.push_back (Utf8 (info.title)); });
    }

    void ReadValuesAndZero (int zeroed) override
    {
        std::vector<Vst::ParamID> ids;

        WithController ([&] (Vst::IEditController& controller, const Vst::ParameterInfo& info)
                        {
                            const auto n = std::to_string (ids.size());
                            Print (("value-" + n).c_str(), std::to_string (controller.getParamNormalized (info.id)));
                            Print (("steps-" + n).c_str(), std::to_string (info.stepCount));
                            ids.push_back (info.id);
                        },
                        [&] (Vst::IEditController& controller)
                        {
                            Print ("parameter-count", std::to_string (ids.size()));

                            // As a host's automation lane at its bottom while the transport stands.
                            if (zeroed >= 0 && zeroed < (int) ids.size())
                                controller.setParamNormalized (ids[(size_t) zeroed], 0.0);
                        });
    }

private:
    /** Opens the edit controller, connected to the component as in any host that keeps them
        apart, hands each parameter a user could automate (in the host's order) to perParameter,
        then the controller to after, and closes it; false when there is no controller. */
    template <class PerParameter, class After = void (*) (Vst::IEditController&)>
    bool WithController (PerParameter&& perParameter, After&& after = [] (Vst::IEditController&) {})
    {
        bool separate = false;
        auto* controller = CreateController (separate);

        if (controller == nullptr)
            return false;

        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kCanAutomate) != 0
                && (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange)) == 0)
                perParameter (*controller, info);
        }

        after (*controller);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        if (separate)
            controller->terminate();

        controller->release();
        return true;
    }

    // The plug-in's edit controller: the component itself when it is one, else the class it names.
    Vst::IEditController* CreateController (bool& separate)
    {
        Vst::IEditController* controller = nullptr;

        if (component->queryInterface (Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) == kResultOk
            && controller != nullptr)
            return controller;

        TUID id {};

        if (component->getControllerClassId (id) != kResultOk
            || factory.createInstance (id, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller == nullptr)
            return nullptr;

        separate = true;
        controller->initialize (nullptr);
        return controller;
    }

    Vst::IComponent* component;
    IPluginFactory& factory;
    Vst::IAudioProcessor* processor = nullptr;
    std::string name, version;
};

class Vst3Module final : public Module
{
public:
    ~Vst3Module() override
    {
        if (factory != nullptr)
            factory->release();

        if (exit != nullptr)
            exit();
    }

    bool Load (const char* path)
    {
        if (! Open (path))
            return false;

        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));
        exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));

        if (entry == nullptr || getFactory == nullptr || exit == nullptr || ! entry (handle))
        {
            exit = nullptr;
            return false;
        }

        factory = getFactory();

        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                ReadClassVersion (i);
                return true;
            }

        return false;
    }

    std::unique_ptr<Plugin> Create() override
    {
        Vst::IComponent* component = nullptr;

        if (factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk
            || component == nullptr)
            return nullptr;

        auto plugin = std::make_unique<Vst3Plugin> (component, *factory, info.name, version);
        return plugin->IsUsable() ? std::move (plugin) : nullptr;
    }

private:
    // The version a scanner shows comes from the class's second info record.
    void ReadClassVersion (int32 index)
    {
        IPluginFactory2* factory2 = nullptr;

        if (factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)) != kResultOk || factory2 == nullptr)
            return;

        PClassInfo2 info2;

        if (factory2->getClassInfo2 (index, &info2) == kResultOk)
            version = info2.version;

        factory2->release();
    }


    IPluginFactory* factory = nullptr;
    PClassInfo info {};
    std::string version;
    bool (*exit)() = nullptr;
};

std::unique_ptr<Module> OpenModule (const std::string& format, const char* path)
{
    if (format == "vst2")
    {
        auto module = std::make_unique<Vst2Module>();
        return module->Load (path) ? std::move (module) : nullptr;
    }

    if (format == "vst3")
    {
        auto module = std::make_unique<Vst3Module>();
        return module->Load (path) ? std::move (module) : nullptr;
    }

    return nullptr;
}

// Whether the plug-in's saved state comes to equal expected within five seconds. A restore from a
// thread that is not the plug-in's message thread (the wrappers on Linux run their own) is
// applied there, after the call has returned.
std::string Hex (const std::vector<char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;

    for (const char c : bytes)
    {
        text += digits[((unsigned char) c) >> 4];
        text += digits[((unsigned char) c) & 15];
    }

    return text;
}

// On a mismatch the last state read is printed as "state-last", in hex, for the test to show.
bool WaitForState (Plugin& plugin, const std::vector<char>& expected)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    for (auto state = plugin.GetState(); state != expected; state = plugin.GetState())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            Print ("state-expected", Hex (expected));
            Print ("state-last", Hex (state));
            return false;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return true;
}

// Lists one instance's parameters: "parameter-count", then "parameter-<index>" with each title.
int ListParameters (Module& module)
{
    auto plugin = module.Create();
    std::vector<std::string> names;

    if (plugin == nullptr || ! plugin->GetParameterNames (names))
    {
        Print ("error", plugin == nullptr ? "no instance" : "no parameter list");
        return 1;
    }

    Print ("parameter-count", std::to_string (names.size()));

    for (size_t i = 0; i < names.size(); ++i)
        Print (("parameter-" + std::to_string (i)).c_str(), names[i]);

    return 0;
}

// Prints what the host reads of one instance's parameters, zeroes one and plays a note: "peak".
int ReadValues (Module& module, int zeroed)
{
    auto plugin = module.Create();

    if (plugin == nullptr)
    {
        Print ("error", "no instance");
        return 1;
    }

    plugin->ReadValuesAndZero (zeroed);
    Print ("peak", std::to_string (plugin->PlayNote()));
    return 0;
}

// Prints the version one instance reports.
int PrintVersion (Module& module)
{
    auto plugin = module.Create();

    if (plugin == nullptr)
    {
        Print ("error", "no instance");
        return 1;
    }

    plugin->PrintVersion();
    return 0;
}
}

//==============================================================================
int main (int argc, char** argv)
{
    const bool listParameters = argc == 4 && std::strcmp (argv[3], "--parameters") == 0;
    const bool printVersion = argc == 4 && std::strcmp (argv[3], "--version") == 0;
    const bool readValues = argc == 5 && std::strcmp (argv[3], "--values") == 0;

    if (argc != 5 && ! listParameters && ! printVersion)
    {
        std::fprintf (stderr, "usage: %s vst2|vst3 <plug-in binary> <run-log folder> <line to wait for>\n"
                              "       %s vst3 <plug-in binary> --parameters\n"
                              "       %s vst2|vst3 <plug-in binary> --version\n"
                              "       %s vst2|vst3 <plug-in binary> --values <parameter index>\n", argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }

    report = fdopen (dup (STDOUT_FILENO), "w");
    dup2 (STDERR_FILENO, STDOUT_FILENO);

    auto module = OpenModule (argv[1], argv[2]);
    Print ("loaded", module != nullptr ? "1" : "0");

    if (module == nullptr)
        return 1;

    if (listParameters)
        return ListParameters (*module);

    if (printVersion)
        return PrintVersion (*module);

    if (readValues)
        return ReadValues (*module, std::atoi (argv[4]));

    Print ("juce-library", LoadedJuceLibrary());

    {
        auto first = module->Create();
        auto second = module->Create();

        if (first == nullptr || second == nullptr)
        {
            Print ("error", "no instance");
            return 1;
        }

        Print ("name", first->GetName());
        Print ("output-buses", first->GetOutputBuses());
        Print ("input-buses", std::to_string (first->GetNumInputBuses()));
        Print ("peak", Number (first->PlayNote()));

        // The engine's state (its volume) changes through the host's MIDI before saving, so a
        // restore that leaves the engine as it was cannot pass.
        Print ("quarter-volume-peak", Number (first->PlayNote (MasterVolumeBody (4096))));

        const auto state = first->GetState();
        second->SetState (state);
        Print ("state-bytes", std::to_string (state.size()));
        Print ("state-round-trip", WaitForState (*second, state) ? "1" : "0");
        // A state set off the message thread is saved back at once but applied later there:
        // play only once the restore has run.
        Print ("state-applied", WaitForLogLine (argv[3], "GuiManager::LoadPluginStateFromValueTree() Exit") ? "1" : "0");
        Print ("restored-peak", Number (second->PlayNote()));

        Print ("log-line", WaitForLogLine (argv[3], argv[4]) ? "1" : "0");

        // Everything the plug-in and its engine loaded stays out of the program's global scope.
        Print ("global-juce", dlsym (RTLD_DEFAULT, "_ZN11velmar_juce14MessageManager11getInstanceEv") != nullptr ? "1" : "0");
    }

    Print ("host-juce-calls", std::to_string (hostJuceCalls.load()));
    module.reset();
    return 0;
}
