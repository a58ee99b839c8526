#include "PanelEngineState.h"

#include "KxHost.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "controls/KxToggle.h"
#include "controls/KxValueControl.h"
#include "core/AutoParameter.h"
#include "core/KxCore.h"
#include "gui/KxContainer.h"

namespace
{
thread_local bool partLoaded = false;

KxModule* BoundEngine (KxCore& core)
{
    // The binding sets the module under the host lock.
    if (auto* host = core.host.get())
    {
        const juce::ScopedLock hostLock (host->lock);
        return core.module;
    }

    return core.module;
}

double ValueInForce (const KxComponent& control)
{
    if (auto* toggle = dynamic_cast<const KxToggle*> (&control))
        return toggle->IsOnInForce() ? 1.0 : 0.0;

    return static_cast<const KxValueControl&> (control).GetValueInForce();
}
}

namespace PanelEngineState
{
bool IsPart (const KxComponent& control)
{
    if (auto* toggle = dynamic_cast<const KxToggle*> (&control))
        return ! toggle->IsInRadioGroup();

    return dynamic_cast<const KxValueControl*> (&control) != nullptr;
}

bool Load (KxContainer& panel, const juce::ValueTree& pd)
{
    auto* core = panel.GetCore();

    if (core == nullptr || ! pd.isValid())
        return false;

    // The turn comes before any control is held: a load on the message thread holds it while it
    // may wait for this thread's uses to end. Under it no binding, replacement or shutdown runs.
    const EngineLifetime::ScopedLoad loading (core->lifetime);
    auto* module = core->lifetime.IsEngineReady() ? BoundEngine (*core) : nullptr;

    if (module == nullptr)
        return false;

    module->Dispatch (nullptr, (int) KxModuleOpcode::BeginStateLoad, 0.0, 0, 1, 0, nullptr);

    {
        const auto controls = panel.UseControlTable();
        // A restore is not automation: a control its engine disabled takes its value too.
        const KxComponent::ScopedStateRestore restoring;

        for (const auto& use : controls)
        {
            auto& control = *use.get();

            if (! control.HasState() || ! IsPart (control))
                continue;

            // A value control's key is its name.
            const bool held = pd.hasProperty (control.GetName());

            if (! held)
                juce::Logger::writeToLog ("Loading default state for control '" + control.GetName() + "' missing in preset.");

            const auto& from = held ? pd : panel.GetDefaultState();

            if (! from.hasProperty (control.GetName()))
                continue;

            // As a host parameter sets it: a value the host sets after this restore replaces the
            // widget's update still waiting.
            const double restored = from.getProperty (control.GetName());

            // A toggle takes its state as its own load gives it, enabled or not.
            if (dynamic_cast<KxToggle*> (&control) != nullptr)
                control.SetValueThreadSafe (restored, true, true, false);
            else
                control.SetNormalizedValueThreadSafe (control.ValueToProportion (restored), true, true, false);

            if (auto* parameter = control.GetAutoParameter())
                parameter->StoreValue ((float) control.ValueToProportion (ValueInForce (control)));
        }
    }

    if (auto* blob = pd.getProperty ("ModuleStateData").getBinaryData())
        module->SetState (blob->getData(), (int) blob->getSize());

    module->Dispatch (nullptr, (int) KxModuleOpcode::EndStateLoad, 0.0, 0, 0, 0, nullptr);
    return true;
}

void Save (KxContainer& panel, juce::ValueTree& pd)
{
    {
        const auto controls = panel.UseControlTable();

        for (const auto& use : controls)
            if (use->HasState() && IsPart (*use.get()))
                use->SaveState (pd);
    }

    if (auto* core = panel.GetCore())
        SaveEngineBlob (*core, pd);
}

void SaveEngineBlob (KxCore& core, juce::ValueTree& pd)
{
    auto* host = core.host.get();

    if (host == nullptr)
        return;

    juce::MemoryBlock blob;

    {
        // The audio thread runs the engine under the host lock.
        const EngineLifetime::ScopedTurn turn (core.lifetime);
        const juce::ScopedLock hostLock (host->lock);
        auto* module = core.lifetime.IsEngineReady() ? core.module : nullptr;

        if (module == nullptr)
            return;

        int size = 0;
        const void* data = module->GetState (&size);

        if (data != nullptr && size > 0)
            blob.append (data, (size_t) size);
    }

    if (! blob.isEmpty() && pd.isValid())
        pd.setProperty ("ModuleStateData", juce::var (std::move (blob)), nullptr);
}

ScopedPartLoaded::ScopedPartLoaded (bool loaded) noexcept : previous (partLoaded)
{
    partLoaded = loaded;
}

ScopedPartLoaded::~ScopedPartLoaded()
{
    partLoaded = previous;
}

bool ScopedPartLoaded::IsActive() noexcept
{
    return partLoaded;
}
}
