#pragma once

// A plug-in instance with the demo engine bound, its editor root, and an editor the test opens and
// closes as a host does. Each test starts and ends with a fresh settings file.

#include <memory>

#include "DemoEngineProbe.h"
#include "TestSupport.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/KxpluginAudioProcessorEditor.h"
#include "gui/GuiManager.h"

namespace GuiTest
{
constexpr int panelW = DemoEngineProbe::panelWidth;
constexpr int panelH = DemoEngineProbe::panelHeight;

class EditorTest : public TestSupport::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NE (processor, nullptr);
        root = processor->GetCore()->guiManager.get();
    }

    void TearDown() override
    {
        CloseEditor();
        auto* prefs = KxPrefs::GetInstanceIfExists();
        const auto* settings = prefs != nullptr ? prefs->GetSettingsFile() : nullptr;
        const auto settingsFile = settings != nullptr ? settings->getFile() : juce::File();
        EngineTest::TearDown();

        // Zoom and window settings a test stored must not reach the next test.
        settingsFile.deleteFile();
    }

    KxpluginAudioProcessorEditor& OpenEditor()
    {
        editor.reset (static_cast<KxpluginAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        return *editor;
    }

    void CloseEditor()
    {
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    /** Deletes the instance (which saves the settings) and makes a new one, as a host does
        when it loads the project again. */
    void RestartInstance()
    {
        CloseEditor();
        processor.reset();
        processor = TestSupport::CreateProcessor();
        ASSERT_NE (processor->GetCore()->module, nullptr);
        root = processor->GetCore()->guiManager.get();
    }

    DemoEngineProbe::Counters EngineCounters() { return TestSupport::ReadEngineCounters (*processor); }

    std::unique_ptr<KxpluginAudioProcessorEditor> editor;
    GuiManager* root = nullptr;
};
}
