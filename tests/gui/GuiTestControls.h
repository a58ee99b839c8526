#pragma once

// Test doubles for the control base: an engine control record that logs what the host tells it,
// and a small concrete control (a plain component with the base) that logs what is applied.

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "KxHost.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "gui/KxComponent.h"
#include "gui/ResourceManager.h"
#include "gui/ThreadSafeNorvaneComponentManager.h"

namespace GuiTest
{
/** The engine's record of one control. SetValue may arrive on any thread. */
class FakeModuleControl : public KxModuleControl
{
public:
    struct ValueCall
    {
        double value;
        std::thread::id thread;
    };

    void SetValue (double value, bool, bool, bool) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        valueCalls.push_back ({ value, std::this_thread::get_id() });
    }

    std::vector<ValueCall> GetValueCalls() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return valueCalls;
    }

    const char* GetText() override { return text.c_str(); }

    void MouseMove (int x, int y, int mods) override { mouse.push_back ({ "move", x, y, mods }); }
    void MouseExit (int mods) override { mouse.push_back ({ "exit", 0, 0, mods }); }
    void MouseDown (int x, int y, int mods) override { mouse.push_back ({ "down", x, y, mods }); }
    void MouseUp (int x, int y, int mods) override { mouse.push_back ({ "up", x, y, mods }); }
    void PopupMouseDown (int x, int y, int mods) override { mouse.push_back ({ "popupDown", x, y, mods }); }
    void PopupMouseUp (int x, int y, int mods) override { mouse.push_back ({ "popupUp", x, y, mods }); }
    void MouseDoubleClick (int x, int y, int mods) override { mouse.push_back ({ "double", x, y, mods }); }

    struct MouseCall
    {
        std::string what;
        int x, y, mods;
    };

    std::vector<MouseCall> mouse;
    std::string text;

private:
    mutable std::mutex mutex;
    std::vector<ValueCall> valueCalls;
};

/** A control with a widget of its own. Knob-like controls hear the engine at once off the
    message thread, as knobs and sliders do. Everything applied to it is logged (message thread). */
class TestControl : public juce::Component, public KxComponent
{
public:
    explicit TestControl (KxCore* core = nullptr, bool knobLike = false) : KxComponent (core, this)
    {
        bValueReachesModuleAtOnce = knobLike;
        setBounds (0, 0, 40, 30);
    }

    ~TestControl() override { RetireFromEngineThreads(); }

    void SetValue (double value, bool updateWidget, bool notifyModule, bool) override
    {
        if (notifyModule && moduleControl != nullptr)
            moduleControl->SetValue (value, false, true, false);

        if (updateWidget)
        {
            widgetValue = value;
            applied.push_back ("value " + juce::String (value));

            if (onWidgetValue)
                onWidgetValue (value);
        }
    }

    void SetNormalizedValue (double value, bool updateWidget, bool notifyModule, bool) override
    {
        if (notifyModule && moduleControl != nullptr)
            moduleControl->SetValue (value, false, true, false);

        if (updateWidget)
        {
            normalizedValue = value;
            applied.push_back ("normalized " + juce::String (value));
        }
    }

    double GetNormalizedValue() const override { return normalizedValue; }
    /** The identity mapping: values are proportions already. */
    double ValueToProportion (double value) const override { return value; }
    juce::String GetTypeName() const override { return typeName; }

    void SetDoublePropertyValue (double value, const juce::String& property, bool updateWidget, bool) override
    {
        if (updateWidget)
            applied.push_back (property + " " + juce::String (value));
    }

    double GetValue() const override { return widgetValue; }

    juce::Uuid LookupSkinId (const juce::String& skinName) const override
    {
        const auto found = skinIds.find (skinName);
        return found != skinIds.end() ? found->second : juce::Uuid::null();
    }

    void LoadSkinImages (ControlSkin&) override { ++skinImageLoads; }

    double widgetValue = 0.0;
    double normalizedValue = 0.0;
    juce::String typeName;
    std::vector<juce::String> applied;
    std::function<void (double)> onWidgetValue;
    std::map<juce::String, juce::Uuid> skinIds;
    int skinImageLoads = 0;
};

/** A child of an engine's "resources" tree. */
inline juce::ValueTree ResourceChild (const juce::Uuid& id, int type, const juce::MemoryBlock& data)
{
    return juce::ValueTree ("resource", { { "id", id.toString() }, { "type", type }, { "data", data } });
}

/** Hands the store one resource under a new id, as an engine's "resources" tree would. */
inline juce::Uuid AddStoredResource (int type, const juce::MemoryBlock& data)
{
    const juce::Uuid id;
    juce::ValueTree resources ("resources");
    resources.appendChild (ResourceChild (id, type, data), nullptr);
    ResourceManager::AddModuleResources (resources);
    return id;
}

/** A skin tree: one section "knob" with an image item per given id. */
inline juce::ValueTree SkinTree (const juce::Uuid& id, const juce::String& name, std::initializer_list<juce::Uuid> imageIds)
{
    juce::ValueTree skin ("skin", { { "ID", id.toString() }, { "Name", name } });
    juce::ValueTree section ("knob");
    int n = 0;

    for (const auto& imageId : imageIds)
        section.appendChild (juce::ValueTree ("item" + juce::String (n++), { { "ID", imageId.toString() }, { "Type", "image" } }), nullptr);

    juce::ValueTree sections ("Sections");
    sections.appendChild (section, nullptr);
    skin.appendChild (sections, nullptr);
    return skin;
}

inline juce::MemoryBlock ToBinary (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** A skin resource (type 4) as the engine delivers it. */
inline juce::ValueTree SkinResource (const juce::Uuid& id, std::initializer_list<juce::Uuid> imageIds)
{
    return ResourceChild (id, 4, ToBinary (SkinTree (id, "skin " + id.toString().substring (0, 4), imageIds)));
}

/** PNG bytes of a small image. */
inline juce::MemoryBlock PngBytes (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** PNG bytes of an image of one colour. */
inline juce::MemoryBlock SolidPng (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Runs the function on a thread of its own and waits for it. */
inline void OnOtherThread (const std::function<void()>& work)
{
    std::thread thread (work);
    thread.join();
}

/** One tick of the update queue, as its timer gives it. */
inline void Tick()
{
    if (auto* queue = ThreadSafeNorvaneComponentManager::GetInstance())
        queue->timerCallback();
}
}

namespace GuiTest
{
/** A control with state saved like a knob's: its value as a double under its name. */
class StateKnob : public TestControl
{
public:
    StateKnob (KxCore* core, const juce::String& controlName, double value) : TestControl (core, true)
    {
        SetName (controlName);
        widgetValue = value;
    }

    bool HasState() const override { return true; }

    void SaveState (juce::ValueTree& tree) override
    {
        tree.setProperty (GetName(), widgetValue, nullptr);
    }

    void LoadState (const juce::ValueTree& tree) override
    {
        if (tree.hasProperty (GetName()))
            SetValueThreadSafe ((double) tree.getProperty (GetName()), true, true, true);
    }
};

/** A control with state saved like a curve's: two points under four keys derived from its name. */
class StateCurve : public TestControl
{
public:
    StateCurve (KxCore* core, const juce::String& controlName) : TestControl (core)
    {
        SetName (controlName);
    }

    static juce::StringArray Suffixes() { return { ".ctrl1.x", ".ctrl1.y", ".ctrl2.x", ".ctrl2.y" }; }

    juce::String GetTypeName() const override { return "curveControl"; }
    bool HasState() const override { return true; }

    void SaveState (juce::ValueTree& tree) override
    {
        for (int i = 0; i < 4; ++i)
            tree.setProperty (GetName() + Suffixes()[i], (double) points[i], nullptr);
    }

    void LoadState (const juce::ValueTree& tree) override
    {
        for (const auto& suffix : Suffixes())
            if (const auto key = GetName() + suffix; tree.hasProperty (key))
                SetDoublePropertyValueThreadSafe ((double) tree.getProperty (key), key, true, true);
    }

    void SetDoublePropertyValue (double value, const juce::String& property, bool updateWidget, bool notifyModule) override
    {
        TestControl::SetDoublePropertyValue (value, property, updateWidget, notifyModule);

        if (const int index = Suffixes().indexOf (property.fromFirstOccurrenceOf (GetName(), false, false)); index >= 0)
            points[index] = (float) value;
    }

    float points[4] { 0.0f, 0.0f, 1.0f, 1.0f };
};

/** An engine in the test's own process that writes down what the host tells it. */
class FakeEngine : public KxModule
{
public:
    FakeEngine() = default;
    ~FakeEngine() = default;

    int Dispatch (KxModuleControl*, int opcode, double v, int, int b, int, const void* p) override
    {
        juce::String entry = juce::String (opcode);

        if (opcode == (int) KxModuleOpcode::BeginStateLoad)
            entry << " b=" << b;
        else if (opcode == (int) KxModuleOpcode::MpeMode || opcode == (int) KxModuleOpcode::MpePitchBendRange)
            entry << " v=" << v;
        else if (opcode == (int) KxModuleOpcode::ThemeChanged && p != nullptr)
            entry << " " << *static_cast<const juce::String*> (p);

        journal.add (entry);
        return 0;
    }

    const void* GetState (int* size) override
    {
        journal.add ("GetState");
        *size = (int) state.getSize();
        return state.getData();
    }

    void SetState (const void* data, int size) override
    {
        journal.add ("SetState " + juce::String (size));
        lastSetState = juce::MemoryBlock (data, (size_t) juce::jmax (0, size));
    }

    juce::StringArray journal;
    juce::MemoryBlock state;
    juce::MemoryBlock lastSetState;
};

/** Binds an engine object of the test's own to the core (null unbinds), under the host lock as
    the binding does; the host is made when the core has none. */
inline void BindInProcess (KxCore& core, KxModule* engine)
{
    if (core.host == nullptr)
        core.CreateHost (9);

    const juce::ScopedLock hostLock (core.host->lock);
    core.module = engine;
    // As a binding's end (or a shutdown) says: the engine may be called now (or no longer).
    core.lifetime.SetEngineReady (engine != nullptr);
}
}
