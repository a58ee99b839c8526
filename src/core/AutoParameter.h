#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

class KxComponent;
class KxCore;
class KxControlUse;

/** One host-automatable parameter of the plug-ins: bound to an engine control, or a placeholder
    that keeps a parameter index for a control to come. Once added to the processor the
    processor owns it; until then the control that made it does.

    Threads: the host may call the juce::AudioProcessorParameter operations on any thread. They
    touch the value (atomic) and reach the control only through the panel's control table, one use
    per call, so a control deleted meanwhile is simply not found. Binding, naming and unbinding are
    for the message thread. */
class AutoParameter : public juce::AudioProcessorParameter
{
public:
    AutoParameter (const juce::String& name, const juce::String& secondaryName, KxComponent* control);
    ~AutoParameter() override;

    //==============================================================================
    float getValue() const override;
    /** A bound button takes 0 or 1 (0.5 and up is 1). A new value goes to the control at once:
        the engine hears it on this thread, the widget at the update queue's next tick. */
    void setValue (float newValue) override;
    /** The control's default value by its own mapping; 0 when unbound. */
    float getDefaultValue() const override;
    /** "name (secondary)", or one of them when the other is empty or the same; cut to
        maximumLength characters. */
    juce::String getName (int maximumLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    float getValueForText (const juce::String&) const override { return 0.0f; }
    /** Whether a live control is bound. */
    bool isMetaParameter() const override;

    //==============================================================================
    /** Message thread. Clears the names and the button flag, sets the value to 0 and detaches
        from the control as SetControl (nullptr) does. */
    virtual void Unbind();
    /** Message thread. */
    virtual void SetSecondaryName (const juce::String& text);

    /** Message thread. With a control: becomes the control's parameter (the one it held before
        is deleted) and drives it. With nothing: leaves the control it drove, whose parameter slot
        is emptied (and that parameter deleted unless it is this one or the processor owns it). */
    void SetControl (KxComponent* control);
    /** Message thread. The placeholder hand-over: takes the names of another parameter. */
    void SetNames (const juce::String& newName, const juce::String& newSecondaryName);
    juce::String GetPrimaryName() const;
    juce::String GetSecondaryName() const;
    bool IsButton() const noexcept { return buttonFlag.load (std::memory_order_relaxed); }

    /** The control reports its value: stored without reaching back to the control. */
    void StoreValue (float newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }
    /** Whether a processor owns this parameter (it was added with addParameter). */
    bool IsOwnedByProcessor() const { return getParameterIndex() >= 0; }

    /** Whether a control counts as a button: its value is on or off. */
    static bool IsButtonControl (const KxComponent& control);

private:
    /** The bound control for one call on any thread; empty when unbound or gone. */
    KxControlUse UseControl() const;

    std::atomic<float> value { 0.0f };
    std::atomic<bool> buttonFlag { false };
    mutable juce::SpinLock nameLock;   // hosts may ask for the name on their own threads
    juce::String name, secondaryName;
    juce::WeakReference<KxComponent> control;   // message thread
    std::atomic<int> controlId { 0 };           // 0 when unbound; what other threads look up
    std::atomic<KxCore*> core { nullptr };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoParameter)
    JUCE_DECLARE_NON_COPYABLE (AutoParameter)
};
