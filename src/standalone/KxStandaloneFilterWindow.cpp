/*
 * Decides where the main window opens, fills it with the processor's editor and takes both apart
 * again. The constructor makes the holder first, because the editor comes from the holder's
 * processor. Size flows outwards: a change of the editor resizes the content component, and the
 * window follows its content. The destructor keeps a strict order: player, then editor, then
 * processor.
 */
#include "KxStandaloneFilterWindow.h"

#include "KxStandalonePluginHolder.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"

namespace
{
/** Start of [start, start + length) moved as little as possible into [low, high); the start
    wins when the length does not fit, so the title bar stays reachable. */
int ClampSpan (int start, int length, int low, int high)
{
    // Length 400 from 1800 in [0, 1920) gives min (1800, 1520) = 1520; length 2000 gives min
    // (1800, -80) = -80, raised to 0.
    return juce::jmax (low, juce::jmin (start, high - length));
}

GuiManager* GuiOf (KxStandalonePluginHolder* holder)
{
    if (holder == nullptr || holder->processor == nullptr)
        return nullptr;

    auto* core = holder->processor->GetCore();
    return core != nullptr ? core->guiManager.get() : nullptr;
}
}

juce::Rectangle<int> PlaceMainWindow (int storedX, int storedY, juce::Rectangle<int> window,
                                      const juce::Array<juce::Rectangle<int>>& displays)
{
    if (displays.isEmpty())
        return storedX != -1 && storedY != -1 ? window.withPosition (storedX, storedY) : window;

    // One missing coordinate is enough to drop the other.
    if (storedX == -1 || storedY == -1)
        return window.withCentre (displays.getFirst().getCentre());

    const auto stored = window.withPosition (storedX, storedY);

    // Kept wherever it is wholly on the displays, also across two of them (they do not overlap).
    juce::int64 covered = 0;

    // An 800 x 600 window at x = 1520 across two displays side by side, each 1920 wide and tall
    // enough, covers 400 x 600 on both; the sum equals its own area, so it stays.
    for (const auto& area : displays)
        covered += (juce::int64) area.getIntersection (stored).getWidth() * area.getIntersection (stored).getHeight();

    if (covered >= (juce::int64) stored.getWidth() * stored.getHeight())
        return stored;

    // The display nearest to the stored top-left corner takes it.
    const auto corner = stored.getPosition();
    auto nearest = displays.getFirst();

    // A corner inside an area is at distance 0 from it. The comparison is strict, so on a tie the
    // earlier entry stays, the main display before the others.
    for (const auto& area : displays)
        if (area.getConstrainedPoint (corner).getDistanceFrom (corner) < nearest.getConstrainedPoint (corner).getDistanceFrom (corner))
            nearest = area;

    return stored.withPosition (ClampSpan (stored.getX(), stored.getWidth(), nearest.getX(), nearest.getRight()),
                                ClampSpan (stored.getY(), stored.getHeight(), nearest.getY(), nearest.getBottom()));
}

//==============================================================================
KxStandaloneFilterWindow::KxStandaloneFilterWindow (const juce::String& title, juce::Colour background)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    pluginHolder = std::make_unique<KxStandalonePluginHolder>();

    if (pluginHolder->processor != nullptr)
        setContentOwned (new MainContentComponent (*pluginHolder->processor), true);

    if (! pluginHolder->HasAudioDevice())
    {
        // Where no GUI can be reached the dialog is left out and the window opens all the same.
        if (auto* gui = GuiOf (pluginHolder.get()))
        {
            DialogPresenter::Request request;
            request.dialogId = "noAudioDevice";
            request.title = "No Audio Device";
            request.text = "No audio device could be opened, so nothing will be heard. Choose a device in the settings.";
            request.iconKind = 2;
            gui->ShowDialog (request, {});
        }
    }
}

KxStandaloneFilterWindow::~KxStandaloneFilterWindow()
{
    // The audio thread must let go of the processor before anything is destroyed, and the editor
    // must go before the holder deletes the processor it refers to.
    if (pluginHolder != nullptr)
        pluginHolder->stopPlaying();

    clearContentComponent();
    pluginHolder = nullptr;
}

void KxStandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
}

// The window does not delete itself: quitting leads to the application's shutdown, which does.
// Without a GUI there is nobody to ask, so it quits directly.
void KxStandaloneFilterWindow::closeButtonPressed()
{
    const auto quit = [] { juce::JUCEApplicationBase::quit(); };

    if (auto* gui = GuiOf (pluginHolder.get()))
        gui->CanQuit (quit);
    else
        quit();
}

KxStandalonePluginHolder* KxStandaloneFilterWindow::getPluginHolder()
{
    return pluginHolder.get();
}

//==============================================================================
KxStandaloneFilterWindow::MainContentComponent::MainContentComponent (juce::AudioProcessor& p)
    : processor (p)
{
    if (processor.hasEditor())
        editor.reset (processor.createEditorIfNeeded());

    if (editor == nullptr)
        editor = std::make_unique<juce::GenericAudioProcessorEditor> (processor);

    editor->addComponentListener (this);
    FitToEditor();
    addAndMakeVisible (*editor);
}

KxStandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // JUCE's editor expects its processor to have forgotten it before it goes.
        processor.editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

void KxStandaloneFilterWindow::MainContentComponent::resized()
{
    if (editor == nullptr)
        return;

    // Turns the displayed area back into the editor's own units: at a zoom of 1.5, 1200 x 900 here
    // becomes editor bounds of 800 x 600.
    const auto inverse = editor->getTransform().inverted();
    const auto area = getLocalBounds().toFloat().transformedBy (inverse).getSmallestIntegerContainer();
    editor->setBounds (area.withPosition (juce::Point<int> (0, 0).transformedBy (inverse)));
}

void KxStandaloneFilterWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The flags are ignored because a changed transform, such as a new zoom, reports neither a
    // move nor a resize. Fitting calls resized, which sets the editor's bounds again; unchanged
    // bounds send no callback, so the round trip ends once the sizes agree.
    FitToEditor();
}

void KxStandaloneFilterWindow::MainContentComponent::FitToEditor()
{
    // Mapped into this component, so a zoomed editor is measured at its displayed size.
    const auto shown = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (shown.getWidth(), shown.getHeight());
}
