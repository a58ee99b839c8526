// The panel's registration of host-automation parameters.
#include "KxContainer.h"

#include <algorithm>

#include "core/AutoParameter.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/SharedHelpers.h"
#include "KxModule.h"

// Gives the host its automation parameters once per processor, then ties them to the controls of
// the engine that gets bound. Whether the placeholder list is filled decides the path. Filled, it
// stands for parameters the host already knows, and the binding points them at controls and
// empties the list. Empty, with a processor that has no parameters yet, it makes the binding add
// the controls' own parameters in index order. The default-value texts are fetched from the bound
// engine here too, after the controls hold their defaults.
void KxContainer::CreatePlaceholderParameters (juce::AudioProcessor& processor)
{
    if (! placeholders.isEmpty())
        return;

    for (int i = 0; i < maxAutomationParameters; ++i)
    {
        // The processor owns the parameter once it is added; the list keeps plain pointers whose
        // position is the automation index.
        auto* placeholder = new AutoParameter ({}, {}, nullptr);
        placeholders.add (placeholder);
        processor.addParameter (placeholder);
    }
}

void KxContainer::BindAutomationParameters (juce::AudioProcessor& processor)
{
    // Parameters without waiting placeholders mean an earlier binding has registered them, so
    // another engine leaves the host's list as it is.
    if (! processor.getParameters().isEmpty() && placeholders.isEmpty())
        return;

    // Stable: of equal indices the first in table order is listed first.
    juce::Array<KxComponent*> listed;

    for (auto* control : CopyControlTable())
        if (control != nullptr && control->GetAutomationIndex() >= 0 && control->HasAutomationParameter())
            listed.add (control);

    std::stable_sort (listed.begin(), listed.end(),
                      [] (const KxComponent* a, const KxComponent* b) { return a->GetAutomationIndex() < b->GetAutomationIndex(); });

    // A host has a fixed number of places: refused controls keep their index but drive nothing.
    juce::Array<KxComponent*> accepted;

    for (auto* control : listed)
    {
        const int index = control->GetAutomationIndex();
        juce::String refusal;

        // With a maximum of 512, index 511 passes and 512 is refused. Because the list is sorted,
        // comparing with the last accepted control finds every duplicate: of 3, 3, 5 the second 3
        // is refused and 5 is accepted.
        if (index >= maxAutomationParameters)
            refusal = "is above the highest (" + juce::String (maxAutomationParameters - 1) + ")";
        else if (! accepted.isEmpty() && accepted.getLast()->GetAutomationIndex() == index)
            refusal = "is already taken by control \"" + accepted.getLast()->GetName() + "\"";

        if (refusal.isEmpty())
        {
            accepted.add (control);
            continue;
        }

        juce::Logger::writeToLog ("Automation index " + juce::String (index) + " of control \"" + control->GetName()
                                  + "\" " + refusal + "; it gets no host parameter");
        control->SetAutoParameter (nullptr);
    }

    if (! placeholders.isEmpty())
    {
        for (auto* control : accepted)
        {
            // Accepted indices lie in 0..511 and the list holds 512 entries, so the lookup hits.
            // The names must be copied before SetControl, which deletes the parameter they come
            // from.
            auto* placeholder = placeholders[control->GetAutomationIndex()];
            const auto* own = control->GetAutoParameter();
            placeholder->SetNames (own->GetPrimaryName(), own->GetSecondaryName());
            // Deletes the control's own parameter.
            placeholder->SetControl (control);
        }

        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}
                                         .withLatencyChanged (true)
                                         .withParameterInfoChanged (true)
                                         .withProgramChanged (true));
        // Only the pointers go; from here on the check at the top turns further calls away.
        placeholders.clear();
        return;
    }

    // The last index that has a parameter. For controls at 2 and 5, the inner loop adds fillers
    // for 0 and 1 and stops at 2, then adds 3 and 4 and stops at 5, so position and index stay
    // equal.
    int previous = -1;

    for (auto* control : accepted)
    {
        const int index = control->GetAutomationIndex();

        while (++previous < index)
            processor.addParameter (new AutoParameter ({}, {}, nullptr));

        // Bound again to the same control: it takes the control's value.
        auto* own = control->GetAutoParameter();
        own->SetControl (control);
        processor.addParameter (own);
    }
}

void KxContainer::BindAutomationParametersOfPlugin()
{
    if (auto* processor = core.processor; processor != nullptr && ! juce::JUCEApplicationBase::isStandaloneApp())
        BindAutomationParameters (*processor);
}

void KxContainer::RefreshValueTexts()
{
    auto* module = core.module;

    if (module == nullptr)
        return;

    // The engine may delete controls while it is asked: each is held for its own question, and
    // one deleted before its turn is passed by.
    std::vector<juce::WeakReference<KxComponent>> controls;

    for (auto* control : CopyControlTable())
        controls.emplace_back (control);

    for (auto& weak : controls)
    {
        auto* control = weak.get();

        if (control == nullptr || control->IsRetired() || ! control->bHasDefaultValue || control->moduleControl == nullptr)
            continue;

        const KxComponent::EngineCall call (*control);
        const auto text = TextFromOutsideBytes (module->GetValueText (control->moduleControl));

        // Asked again because the engine may have retired the control during the call; the
        // EngineCall above keeps the object there to be asked.
        if (! control->IsRetired())
            control->defaultValueText = text;
    }
}
