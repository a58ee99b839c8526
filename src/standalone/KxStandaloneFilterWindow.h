#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class KxStandalonePluginHolder;

/** Where the main window opens: at the stored position when both coordinates are stored (not
    -1), moved just enough to lie on the display nearest to it when it would be off screen;
    otherwise centred on the main display. The stored values themselves are not changed.
    displays: the user areas of the displays, the main display first. */
juce::Rectangle<int> PlaceMainWindow (int storedX, int storedY, juce::Rectangle<int> window,
                                      const juce::Array<juce::Rectangle<int>>& displays);

/** The application's only top-level window: owns the plug-in holder and shows the processor's
    editor, following its size. */
class KxStandaloneFilterWindow : public juce::DocumentWindow
{
public:
    KxStandaloneFilterWindow (const juce::String& title, juce::Colour background);
    ~KxStandaloneFilterWindow() override;

    void resized() override;
    /** Quits, after asking while downloads run. */
    void closeButtonPressed() override;

    virtual KxStandalonePluginHolder* getPluginHolder();

    /** Shows the editor and keeps the window at the editor's displayed size. */
    class MainContentComponent : public juce::Component, private juce::ComponentListener
    {
    public:
        explicit MainContentComponent (juce::AudioProcessor& processor);
        ~MainContentComponent() override;

        void resized() override;

    private:
        void componentMovedOrResized (juce::Component&, bool, bool) override;
        void FitToEditor();

        juce::AudioProcessor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
    };

private:
    std::unique_ptr<KxStandalonePluginHolder> pluginHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KxStandaloneFilterWindow)
};
