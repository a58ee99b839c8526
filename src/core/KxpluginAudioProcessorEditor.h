#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

class KxpluginAudioProcessor;
class GuiManager;

/** The plug-in editor: a frame around the instance's editor root, which outlives it. It picks
    the first size, keeps resizing within limits and at the content's aspect ratio, and scales
    the editor root to its own size. */
class KxpluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::ActionListener,
                                     public juce::ActionBroadcaster
{
public:
    explicit KxpluginAudioProcessorEditor (KxpluginAudioProcessor& processor);
    ~KxpluginAudioProcessorEditor() override;

    /** Fills the whole editor: hosts and JUCE's VST2 wrapper treat the editor as opaque, and the
        editor root does not cover every pixel (the tab window, the zoom viewport's border). */
    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;

    void UpdateResizeLimits();
    void UpdateAspectRatio();

    /** Fits a window of w x h into the user area, keeping the aspect ratio: the rule the shell
        uses when the first size does not fit the screen. tabWidth is taken off w for the test. */
    static juce::Point<int> FitToUserArea (int w, int h, int tabWidth, double aspectRatio,
                                           juce::Rectangle<int> userArea, bool& fitted);

private:
    GuiManager* GetEditorRoot() const;
    juce::String GetInstanceText() const;

    KxpluginAudioProcessor& owner;
    juce::OpenGLContext openGLContext;

    JUCE_DECLARE_NON_COPYABLE (KxpluginAudioProcessorEditor)
};
