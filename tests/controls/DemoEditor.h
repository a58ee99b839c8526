#pragma once

// The demo engine bound to a processor made by the factory, with its editor open in a window
// (under Xvfb in the test command); the window, the processor and the installed engine go again
// at the end.

#include <memory>

#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"

namespace ControlTest
{
class DemoEditor
{
public:
    DemoEditor()
    {
        TestSupport::InstallDemoEngine();
        processor = TestSupport::CreateProcessor();

        if (processor->GetCore()->module == nullptr)
            return;

        editor.reset (processor->createEditorIfNeeded());
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        TestSupport::PumpMessages (200);
    }

    ~DemoEditor()
    {
        if (editor != nullptr)
        {
            editor->removeFromDesktop();
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }

        processor.reset();
        TestSupport::RemoveDemoEngine();
    }

    /** Whether the engine is bound and the editor open. */
    bool IsOpen() const { return editor != nullptr; }
    /** Whether the editor is open and has come up on the display. */
    bool WaitUntilShowing() const
    {
        return IsOpen() && TestSupport::PumpMessagesUntil ([this] { return editor->isShowing(); });
    }
    KxCore& Core() const { return *processor->GetCore(); }

    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
}
