// A computer key typed into the editor that no mapping uses goes to the engine as KeyPressed,
// with 1.0 only while the key is still down with the same modifiers; the engine's answer says
// whether the key was used. A mapped key never reaches the engine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "controls/DemoEditor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "helpers/RecordingEngine.h"
#include "midi/ControlMappingManager.h"
#include "midi/NorvaneMapping.h"

namespace
{
/** Answers KeyPressed as the test says and writes down what it heard. */
class KeyAnsweringEngine : public RecordingEngine::RecordingModule
{
public:
    int Dispatch (KxModuleControl* control, int opcode, double v, int a, int b, int c, const void* p) override
    {
        // The base class journals the call first, so opcodes this engine does not answer are
        // recorded too.
        RecordingModule::Dispatch (control, opcode, v, a, b, c, p);

        if (opcode != KxModuleOpcode::KeyPressed)
            return 0;

        // For KeyPressed, p has to point to a juce::KeyPress; a null pointer is written down as
        // key code 0.
        keys.push_back (p != nullptr ? static_cast<const juce::KeyPress*> (p)->getKeyCode() : 0);
        values.push_back (v);
        return answer;
    }

    // 1 says the key was used and 0 that it was not; the value comes back out of handleKeyPress as
    // true or false.
    int answer = 0;
    // keys and values grow together, one entry per KeyPressed, so equal indexes belong to the same
    // key.
    std::vector<int> keys;
    std::vector<double> values;
};
}

TEST (KeysToTheEngine, AnUnmappedKeyGoesToTheEngineWhichSaysWhetherItWasUsed)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    ControlTest::DemoEditor demo;
    ASSERT_TRUE (demo.IsOpen());
    auto& core = demo.Core();
    auto* peer = demo.editor->getPeer();
    ASSERT_NE (peer, nullptr);

    KeyAnsweringEngine engine;
    // Declared after the engine, so the swap ends before the engine is destroyed.
    const TestSupport::ScopedEngineSwap swap (core, engine);
    juce::Array<int> down;
    // The lambda stands in for the real key state and refers to the local array, so filling "down"
    // decides which keys count as held.
    core.mappingManager->SetKeyStateSource ([&down] (int code) { return down.contains (code); });
    const auto savedModifiers = juce::ModifierKeys::currentModifiers;

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    struct Case { const char* what; juce::KeyPress key; bool stillDown; juce::ModifierKeys heldNow; int answer; double value; bool handled; };
    // The value is 1.0 when the key is still down and heldNow equals the key's own modifiers. In
    // the last case 'q' is down but shift has joined it, which gives 0.0. The handled column
    // follows the answer alone, whatever the value was.
    const Case cases[] = {
        { "down, used", juce::KeyPress ('q'), true, {}, 1, 1.0, true },
        { "down, not used", juce::KeyPress ('q'), true, {}, 0, 1.0, false },
        { "already up", juce::KeyPress ('q'), false, {}, 1, 0.0, true },
        { "down with shift, shift still held", juce::KeyPress ('q', shift, 0), true, shift, 1, 1.0, true },
        { "down with shift, shift let go", juce::KeyPress ('q', shift, 0), true, {}, 1, 0.0, true },
        { "down, shift pressed since", juce::KeyPress ('q'), true, shift, 0, 0.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        engine.keys.clear();
        engine.values.clear();
        engine.answer = c.answer;
        down.clearQuick();

        if (c.stillDown)
            down.add (c.key.getKeyCode());

        // The current modifiers are global to the process, so they are changed for this one call.
        // The check between is an EXPECT, which carries on after a failure and lets the restore
        // run.
        juce::ModifierKeys::currentModifiers = c.heldNow;
        EXPECT_EQ (peer->handleKeyPress (c.key), c.handled);
        juce::ModifierKeys::currentModifiers = savedModifiers;

        // Has to be an ASSERT, since the lines below index the first entry.
        ASSERT_EQ (engine.keys.size(), 1u);
        EXPECT_EQ (engine.keys[0], c.key.getKeyCode());
        EXPECT_EQ (engine.values[0], c.value);
    }

    // A key mapped to a control drives the control; the engine never hears it.
    auto* panel = core.guiManager->GetContainer();
    KxComponent* knob = nullptr;

    for (auto* control : panel->CopyControlTable())
        if (knob == nullptr && control->GetTypeName() == "knob")
            knob = control;

    ASSERT_NE (knob, nullptr);
    NorvaneMappingData mapped;
    mapped.controlType = NorvaneMappingData::keyboard;
    mapped.keycode = 'q';
    mapped.controlName = knob->GetName();
    mapped.controlId = knob->GetControlId();
    core.mappingManager->AddMapping (mapped);

    // The last case left a 'q' here, which would look like the mapped key reaching the engine.
    engine.keys.clear();
    down.add ('q');
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('q')));
    EXPECT_TRUE (engine.keys.empty());
    EXPECT_DOUBLE_EQ (knob->GetNormalizedValue(), mapped.controller_max);
    // The array is destroyed before the editor, so the lambda that refers to it is replaced first.
    core.mappingManager->SetKeyStateSource ([] (int) { return false; });
}
