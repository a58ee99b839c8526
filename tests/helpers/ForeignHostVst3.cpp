// The foreign host's VST3 half: a module's factory, and instances driven through the component
// and processor interfaces the way hosts drive them.
#include "ForeignHost.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace ForeignHost
{
namespace
{
using namespace Steinberg;

// The host's objects live on its stack: each offers its one interface and counts no references.
template <class Interface>
tresult QueryOwn (Interface* self, const TUID iid, void** object)
{
    // The pointer is handed out without counting a reference, which fits objects whose addRef and
    // release do nothing. A request for the base FUnknown gets the same object.
    if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *object = self;
        return kResultOk;
    }

    *object = nullptr;
    // A refused request must still clear the caller's pointer, since plug-ins may test that
    // instead of the result.
    return kNoInterface;
}

// The events of one block: none, or a SysEx message (whose body it points to) and the note.
class BlockEvents final : public Vst::IEventList
{
public:
    // The empty list, which Play hands over for the blocks after the first.
    BlockEvents() = default;

    explicit BlockEvents (const std::vector<unsigned char>& sysExBody)
    {
        if (! sysExBody.empty())
        {
            Vst::Event message {};
            message.type = Vst::Event::kDataEvent;
            message.data.type = Vst::DataEvent::kMidiSysEx;
            // The bytes are not copied, so the caller's vector must outlive this list. They go
            // without the f0 and f7 that the VST2 half adds. The zeroed event leaves the message
            // at sample 0, ahead of the note at 10.
            message.data.bytes = sysExBody.data();
            message.data.size = (uint32) sysExBody.size();
            events.push_back (message);
        }

        Vst::Event note {};
        note.type = Vst::Event::kNoteOnEvent;
        note.sampleOffset = noteOffset;
        note.noteOn.pitch = 60;
        // VST3 velocities run from 0 to 1, so this is MIDI velocity 110, about 0.866, the same as
        // the VST2 half plays. A noteId of -1 says that the host gives the note no id.
        note.noteOn.velocity = 110.0f / 127.0f;
        note.noteOn.noteId = -1;
        events.push_back (note);
    }

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        // An index outside the list leaves the plug-in's event untouched.
        if (index < 0 || index >= (int32) events.size())
            return kInvalidArgument;

        e = events[(size_t) index];
        return kResultOk;
    }

    // This is an input list, so the plug-in may read it but not add to it.
    tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override { return QueryOwn<Vst::IEventList> (this, iid, object); }

    // The count is fixed and nothing is deleted on release: the object's life is that of the scope
    // that declared it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<Vst::Event> events;
};

// One block's changes of some parameters, one point each at the block's start.
class ParameterChangeList final : public Vst::IParameterChanges
{
public:
    // One parameter's points in the order they were added. The host fills such queues for the
    // plug-in's input, and the plug-in fills them through the same interface for its output.
    struct Queue final : public Vst::IParamValueQueue
    {
        explicit Queue (Vst::ParamID i) : id (i) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
        {
            if (index < 0 || index >= (int32) points.size())
                return kInvalidArgument;

            offset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return kResultOk;
        }

        // Points are appended and not sorted by offset. The index returned is the new point's
        // place, 0 for the first.
        tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
        {
            index = (int32) points.size();
            points.emplace_back (offset, value);
            return kResultOk;
        }

        tresult PLUGIN_API queryInterface (const TUID, void** object) override { *object = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID id;
        std::vector<std::pair<int32, Vst::ParamValue>> points;
    };

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }

    // Finds the parameter's queue or adds one, so an id never has two. Ids 7, 9 and 7 asked for in
    // turn give indices 0, 1 and 0.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = (int32) i;
                return queues[i].get();
            }

        index = (int32) queues.size();
        queues.push_back (std::make_unique<Queue> (id));
        return queues.back().get();
    }

    tresult PLUGIN_API queryInterface (const TUID, void** object) override { *object = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Held by pointer so that the addresses given to the plug-in stay valid when a later parameter
    // makes the vector grow.
    std::vector<std::unique_ptr<Queue>> queues;
};

// What the plug-in tells its host on any thread (edits, restarts), kept for the host's own thread.
class HostHandler final : public Vst::IComponentHandler
{
public:
    // The start and end of a gesture are accepted but not kept. What counts for the host's copy is
    // the value that performEdit brings.
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        edits.emplace_back (id, value);
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // Flags gather until they are taken, so several restarts between two looks become one
        // answer to all of them.
        restarts |= flags;
        return kResultOk;
    }

    // Hands over the edits and leaves the list empty, so each is handled once. The lock is gone
    // when this returns, which matters: the caller then calls into the controller, and a plug-in
    // that answers with performEdit on the same thread would block on a mutex still held.
    std::vector<std::pair<Vst::ParamID, Vst::ParamValue>> TakeEdits()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return std::exchange (edits, {});
    }

    int32 TakeRestarts()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return std::exchange (restarts, 0);
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return QueryOwn<Vst::IComponentHandler> (this, iid, object);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    // Guards both edits and restarts, which the plug-in's threads write and the host's thread
    // takes.
    std::mutex mutex;
    std::vector<std::pair<Vst::ParamID, Vst::ParamValue>> edits;
    int32 restarts = 0;
};

// A VST3 text (UTF-16) as UTF-8.
std::string Utf8 (const Vst::TChar* text)
{
    std::string out;

    for (size_t i = 0; text[i] != 0; ++i)
    {
        char32_t c = (char16_t) text[i];

        // Joins a surrogate pair into one code point and steps over its second half: d83c dfb5
        // gives 0x10000 + 0xf000 + 0x3b5 = 0x1f3b5. Looking one unit ahead stays inside the text,
        // since at worst it meets the closing zero.
        if (c >= 0xd800 && c < 0xdc00 && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + ((char16_t) text[++i] - 0xdc00);

        // The code point's size decides the number of bytes, each byte after the first carrying
        // six bits. 0xe9 takes the second branch and becomes c3 a9.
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

// One component with its processor, held for the object's whole life. No edit controller is kept:
// a method that needs one opens it through WithController and closes it before returning. The
// factory is borrowed from the module, so the module must outlive its plug-ins.
class Vst3Plugin final : public Plugin
{
public:
    // Takes over the caller's reference to the component. VST3 wants initialize before other use,
    // so the processor is asked for after it. If there is none, the pointer stays null and
    // IsUsable tells the module.
    Vst3Plugin (Vst::IComponent* c, IPluginFactory& f, std::string n, std::string v)
        : component (c), factory (f), name (std::move (n)), version (std::move (v))
    {
        component->initialize (nullptr);
        component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    // Undoes the constructor in reverse: the processor's reference goes first, then the component
    // is terminated and let go. This also runs for an instance that Create turns down, hence the
    // null test.
    ~Vst3Plugin() override
    {
        if (processor != nullptr)
            processor->release();

        component->terminate();
        component->release();
    }

    // Has to be checked once after construction, because the methods that play or read buses use
    // the processor without a test.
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

            // A bus gets a name when its arrangement and its channel count agree, otherwise its
            // bare count: a mono arrangement with two channels gives "2". A bus that can't be read
            // still takes its place in the list, so the positions of the others hold.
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

    // A plain note needs no parameter changes in or out, so both lists are null.
    float PlayNote (const std::vector<unsigned char>& sysExBody) override { return Play (sysExBody, nullptr, nullptr); }

    // As JUCE's own VST3 hosting does it: one controller kept beside the component, connected and
    // told of the host. The host keeps its own copy of every value: a restore sets the component's
    // and the controller's state and reads the copy back from the controller; a set changes the
    // copy, goes to the controller at once (this is the host's message thread) and to the
    // processor with the next block. The plug-in's edits come back into the copy (and to the
    // processor), a restart for changed values reads the copy back, and the values the processor
    // reports go to the controller.
    bool SetRightAfterRestore (const std::vector<char>& state, int index, float value, const std::function<bool()>& restoreEnded,
                               float& read, float& peak) override
    {
        bool known = false;
        // The per-parameter step does nothing because the overload below walks the parameters
        // itself: it needs all ids, not just those a user could automate. The work runs in the
        // second step, while the controller is still open and connected.
        const bool opened = WithController ([] (Vst::IEditController&, const Vst::ParameterInfo&) {},
                                            [&] (Vst::IEditController& controller)
                                            { known = SetRightAfterRestore (controller, state, index, value, restoreEnded, read, peak); });
        // False either when no controller could be opened or when the index names no automatable
        // parameter.
        return opened && known;
    }

private:
    bool SetRightAfterRestore (Vst::IEditController& controller, const std::vector<char>& state, int index, float value,
                               const std::function<bool()>& restoreEnded, float& read, float& peak)
    {
        // The controller gets this local object's address, so the handler must be taken away again
        // before the method returns.
        HostHandler handler;
        controller.setComponentHandler (&handler);

        std::vector<Vst::ParamID> ids;
        // Positions in ids, so the caller's index can be mapped to the full list. With parameters
        // A, bypass and B, ids has three entries and this holds 0 and 2, so index 1 means B.
        std::vector<size_t> automatable;

        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller.getParameterInfo (i, info) != kResultOk)
                continue;

            if ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0
                && (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange)) == 0)
                automatable.push_back (ids.size());

            ids.push_back (info.id);
        }

        // The host's own copy of each value, in the order of ids, and a mark for those the
        // processor still has to be told.
        std::vector<float> values (ids.size());
        std::vector<bool> changed (ids.size());
        int edits = 0, reports = 0;
        // Refreshes the copy without marking anything as changed, since these values come from the
        // plug-in itself.
        const auto readBack = [&]
        {
            for (size_t i = 0; i < ids.size(); ++i)
                values[i] = (float) controller.getParamNormalized (ids[i]);
        };
        // The host's idle work, run on this thread alone: first the edits, then at most one
        // read-back, so that the read-back sees a controller that already has the edits.
        const auto pump = [&]
        {
            for (const auto& [id, v] : handler.TakeEdits())
            {
                ++edits;
                const auto at = (size_t) (std::find (ids.begin(), ids.end(), id) - ids.begin());

                // An edit of an id that isn't in the list can't go into the copy but is still
                // passed to the controller below.
                if (at < ids.size())
                {
                    values[at] = (float) v;
                    changed[at] = true;
                }

                // Leaves out the set when the controller already holds the value.
                if (controller.getParamNormalized (id) != v)
                    controller.setParamNormalized (id, v);
            }

            // Taking the flags clears all of them. Just the one for changed values leads to work
            // here, and the rest are dropped.
            if ((handler.TakeRestarts() & Vst::kParamValuesChanged) != 0)
                readBack();
        };

        readBack();
        // The stream works directly on the memory it is given and wants it non-const, so it gets a
        // copy that lives as long as it does.
        auto copy = state;
        MemoryStream stream (copy.data(), (TSize) copy.size());
        component->setState (&stream);
        // The component's reading moved the stream's position. Without going back to the start,
        // the controller would find little or nothing left to read.
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        controller.setComponentState (&stream);
        // Must come before the set below, or the restored value would overwrite the user's new one
        // in the copy.
        readBack();

        const bool known = index >= 0 && index < (int) automatable.size();

        if (known)
        {
            // The copy and the controller get the value now. The mark is what sends it to the
            // processor later, with the first block that Play renders.
            const auto at = automatable[(size_t) index];
            values[at] = value;
            changed[at] = true;
            controller.setParamNormalized (ids[at], value);
        }

        while (! restoreEnded())
        {
            pump();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        // Picks up what the plug-in sent between the loop's last pump and the moment
        // restoreEnded() gave true.
        pump();
        ParameterChangeList in, out;

        // Each marked parameter goes out once, with the copy's latest value. If the plug-in edited
        // the same parameter after the host's set, its value has replaced the host's and is the
        // one sent.
        for (size_t i = 0; i < ids.size(); ++i)
            if (changed[i])
            {
                int32 queueIndex = 0, pointIndex = 0;
                in.addParameterData (ids[i], queueIndex)->addPoint (0, values[i], pointIndex);
            }

        // The same out list goes to every block and isn't emptied between them, so afterwards it
        // holds the reports of the whole run.
        peak = Play ({}, &in, &out);

        for (const auto& queue : out.queues)
            for (const auto& point : queue->points)
            {
                ++reports;
                // Reports go to the controller and not into the host's copy. They can reach the
                // copy if the plug-in answers with an edit or a restart, which the pump below
                // takes in.
                controller.setParamNormalized (queue->id, point.second);
            }

        pump();
        // Taken from the host's copy, not asked of the controller: it shows what this host would
        // display. -1 stands for an unknown index.
        read = known ? values[automatable[(size_t) index]] : -1.0f;

        // What the plug-in told the host meanwhile, for a failure's report.
        Print ("plugin-edits", std::to_string (edits));
        Print ("plugin-reports", std::to_string (reports));
        // The handler is about to go out of scope, so the controller must let go of its address
        // first.
        controller.setComponentHandler (nullptr);
        return known;
    }

    // Plays the note; the first block carries the host's parameter changes.
    float Play (const std::vector<unsigned char>& sysExBody, Vst::IParameterChanges* changesIn, Vst::IParameterChanges* changesOut)
    {
        // The samples are indexed by bus, channel and sample. The pointer lists and the bus
        // records below refer into them, so all three must stay unchanged while blocks are
        // processed.
        std::vector<std::vector<std::vector<float>>> channels;
        std::vector<std::vector<float*>> pointers;
        std::vector<Vst::AudioBusBuffers> buses ((size_t) component->getBusCount (Vst::kAudio, Vst::kOutput));

        for (int32 i = 0; i < (int32) buses.size(); ++i)
        {
            Vst::BusInfo info {};
            component->getBusInfo (Vst::kAudio, Vst::kOutput, i, info);
            component->activateBus (Vst::kAudio, Vst::kOutput, i, true);
            // The count comes from the plug-in, so it is held to 0 to 8: a bus that reports 12
            // channels gets 8. If the info can't be read, the zeroed record gives a bus without
            // channels.
            channels.emplace_back ((size_t) std::clamp ((int) info.channelCount, 0, maxChannels), std::vector<float> (blockSize));
        }

        for (size_t i = 0; i < buses.size(); ++i)
        {
            pointers.emplace_back();

            for (auto& c : channels[i])
                pointers.back().push_back (c.data());

            buses[i].numChannels = (int32) pointers.back().size();
            // Stays valid while the outer list grows, because growing moves the inner vectors and
            // leaves their memory in place.
            buses[i].channelBuffers32 = pointers.back().data();
        }

        // Only the first event input is switched on. Without it the plug-in may ignore the note.
        if (component->getBusCount (Vst::kEvent, Vst::kInput) > 0)
            component->activateBus (Vst::kEvent, Vst::kInput, 0, true);

        // VST3 fixes this order: buses and setup while the component is inactive, then active,
        // then processing. The end of the method goes back the opposite way.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, (Vst::SampleRate) sampleRate };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);

        BlockEvents first (sysExBody), none;
        float peak = 0.0f;

        for (int block = 0; block < numBlocks; ++block)
        {
            // ProcessData starts out zeroed, so the plug-in is given no audio inputs and no
            // process context.
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numOutputs = (int32) buses.size();
            data.outputs = buses.data();
            // The events and the host's changes belong to the first block alone. Repeating them
            // would start the note again in each of the 8 blocks.
            data.inputEvents = block == 0 ? &first : &none;
            data.inputParameterChanges = block == 0 ? changesIn : nullptr;
            data.outputParameterChanges = changesOut;
            processor->process (data);

            // The output buffers are reused, so their peak has to be taken before the next block
            // writes over them.
            for (const auto& bus : channels)
                peak = std::max (peak, Peak (bus));
        }

        processor->setProcessing (false);
        component->setActive (false);
        return peak;
    }

public:

    std::vector<char> GetState() override
    {
        // The stream owns its memory, so the bytes are copied into the result before it goes. A
        // failed call gives an empty state.
        MemoryStream stream;

        if (component->getState (&stream) != kResultOk)
            return {};

        return { stream.getData(), stream.getData() + stream.getSize() };
    }

    void SetState (const std::vector<char>& state) override
    {
        auto copy = state;
        MemoryStream stream (copy.data(), (TSize) copy.size());
        // The state goes to the component alone. The methods that read or set values later open a
        // controller and sync it themselves.
        component->setState (&stream);
    }

    bool GetParameterNames (std::vector<std::string>& names) override
    {
        // Titles are added to what names already holds; the list isn't cleared first.
        return WithController ([&names] (Vst::IEditController&, const Vst::ParameterInfo& info)
                               { names.push_back (Utf8 (info.title)); });
    }

    void ReadValuesAndZero (int zeroed) override
    {
        std::vector<Vst::ParamID> ids;

        WithController ([&] (Vst::IEditController& controller, const Vst::ParameterInfo& info)
                        {
                            // The number is taken before the id is added, so it counts automatable
                            // parameters from 0 and may differ from the controller's own index. If
                            // the first parameter is a bypass, the second is printed as value-0.
                            const auto n = std::to_string (ids.size());
                            Print (("value-" + n).c_str(), std::to_string (controller.getParamNormalized (info.id)));
                            Print (("steps-" + n).c_str(), std::to_string (info.stepCount));
                            ids.push_back (info.id);
                        },
                        [&] (Vst::IEditController& controller)
                        {
                            // The count is known once the walk has ended, so it is printed after
                            // the values. An index outside the list sets nothing.
                            Print ("parameter-count", std::to_string (ids.size()));

                            // As a host's automation lane at its bottom while the transport stands.
                            if (zeroed >= 0 && zeroed < (int) ids.size())
                                controller.setParamNormalized (ids[(size_t) zeroed], 0.0);
                        });
    }

    // A host syncs its controller with the component before it reads or sets: the controller then
    // takes the parameters' values from the component.
    std::vector<float> ReadValues() override
    {
        std::vector<Vst::ParamID> ids;
        std::vector<float> values;

        WithController ([&] (Vst::IEditController&, const Vst::ParameterInfo& info) { ids.push_back (info.id); },
                        [&] (Vst::IEditController& controller)
                        {
                            // The stream holds no bytes. The call itself is the sign to sync, and
                            // it must come before the values are read.
                            MemoryStream none;
                            controller.setComponentState (&none);

                            for (auto id : ids)
                                values.push_back ((float) controller.getParamNormalized (id));
                        });
        return values;
    }

    void SetValue (int index, float value) override
    {
        std::vector<Vst::ParamID> ids;

        WithController ([&] (Vst::IEditController&, const Vst::ParameterInfo& info) { ids.push_back (info.id); },
                        [&] (Vst::IEditController& controller)
                        {
                            MemoryStream none;
                            // The sync comes before the set, since the controller taking the
                            // component's values afterwards could undo the new one. An index
                            // outside the list leaves just the sync.
                            controller.setComponentState (&none);

                            if (index >= 0 && index < (int) ids.size())
                                controller.setParamNormalized (ids[(size_t) index], value);
                        });
    }

private:
    /** Opens the edit controller, connected to the component as in any host that keeps them
        apart, hands each parameter a user could automate (in the host's order) to perParameter,
        then the controller to after, and closes it; false when there is no controller. */
    template <class PerParameter, class After = void (*) (Vst::IEditController&)>
    bool WithController (PerParameter&& perParameter, After&& after = [] (Vst::IEditController&) {})
    {
        // Tells how the controller must be closed: true when it is an object of its own, false
        // when it is the component under another interface.
        bool separate = false;
        auto* controller = CreateController (separate);

        if (controller == nullptr)
            return false;

        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        // Messages go both ways, so each side must be told of the other. If either lacks the
        // interface, the two are left unconnected and the disconnect below is left out under the
        // same test.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            // Bypass and program change are left out even when flagged as automatable, so the
            // indices of the public methods count the same parameters in the same order.
            if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kCanAutomate) != 0
                && (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange)) == 0)
                perParameter (*controller, info);
        }

        // Runs before the disconnect, because what it asks of the controller may need the
        // component's answer over the connection.
        after (*controller);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }

        // Each successful query added a reference, which is given back here whether or not the two
        // were connected.
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        // A controller that is the component itself must not be terminated here, as the component
        // is still in use and ~Vst3Plugin does that. The reference is released in both cases,
        // since both ways of getting the controller return one.
        if (separate)
            controller->terminate();

        controller->release();
        return true;
    }

    // The plug-in's edit controller: the component itself when it is one, else the class it names.
    Vst::IEditController* CreateController (bool& separate)
    {
        Vst::IEditController* controller = nullptr;

        // A component that is its own controller is already initialized, so separate stays false
        // and the query's reference goes to the caller.
        if (component->queryInterface (Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) == kResultOk
            && controller != nullptr)
            return controller;

        TUID id {};

        // The tests run in order and stop at the first failure, so the factory is asked only with
        // an id the component really gave. Any failure means that there is no controller.
        if (component->getControllerClassId (id) != kResultOk
            || factory.createInstance (id, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller == nullptr)
            return nullptr;

        separate = true;
        // Pairs with the terminate in WithController, which runs because separate is true.
        controller->initialize (nullptr);
        return controller;
    }

    Vst::IComponent* component;
    // Not counted as a reference: it belongs to the module and is used for each separate
    // controller.
    IPluginFactory& factory;
    Vst::IAudioProcessor* processor = nullptr;
    std::string name, version;
};

// Load finds the class to use and keeps its record and version, and Create makes any number of
// instances from them. Create uses the factory unchecked, so Load must have returned true.
class Vst3Module final : public Module
{
public:
    // The factory lives in the binary and must be released before ModuleExit ends the module's
    // use. exit is set only after ModuleEntry succeeded, so the two calls stay paired.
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

        // The entry is called last in the chain, when all three functions are known to exist, so
        // the module is never started without a way to end it.
        if (entry == nullptr || getFactory == nullptr || exit == nullptr || ! entry (handle))
        {
            // Keeps the destructor from calling ModuleExit for a module that was not entered.
            exit = nullptr;
            return false;
        }

        factory = getFactory();

        // The first class of the audio effect category is taken, and classes of other kinds, such
        // as controllers, are passed over. info is filled on each try and keeps the match, from
        // which Create takes the id and name.
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                ReadClassVersion (i);
                return true;
            }

        // The module was entered by now, so the destructor still releases any factory and calls
        // ModuleExit.
        return false;
    }

    std::unique_ptr<Plugin> Create() override
    {
        Vst::IComponent* component = nullptr;

        if (factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk
            || component == nullptr)
            return nullptr;

        // The new object takes over the component's reference, so an unusable one is terminated
        // and released when it is destroyed here.
        auto plugin = std::make_unique<Vst3Plugin> (component, *factory, info.name, version);
        return plugin->IsUsable() ? std::move (plugin) : nullptr;
    }

private:
    // The version a scanner shows comes from the class's second info record.
    void ReadClassVersion (int32 index)
    {
        IPluginFactory2* factory2 = nullptr;

        // A factory without the second interface leaves version empty, and PrintVersion then
        // prints an empty value.
        if (factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)) != kResultOk || factory2 == nullptr)
            return;

        PClassInfo2 info2;

        // The same index names the same class in both kinds of record.
        if (factory2->getClassInfo2 (index, &info2) == kResultOk)
            version = info2.version;

        factory2->release();
    }


    IPluginFactory* factory = nullptr;
    PClassInfo info {};
    std::string version;
    bool (*exit)() = nullptr;
};
}

std::unique_ptr<Module> OpenVst3Module (const char* path)
{
    auto module = std::make_unique<Vst3Module>();
    // The caller owns the module after a successful load. After a failed one it is destroyed here,
    // which runs the clean-up for the steps Load got through.
    return module->Load (path) ? std::move (module) : nullptr;
}
}
