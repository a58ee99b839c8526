// Zoom: the whole interface of an instance shown larger or smaller. The editor root computes
// the hosting window's size for a zoom; the editor shell turns that size into the root's
// scale transform.
#include "GuiManager.h"

#include <cmath>
#include "EditorLimits.h"
#include "KxContainer.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/KxpluginAudioProcessorEditor.h"
#include "core/SharedHelpers.h"

namespace
{
// Null when there is no processor or its editor is closed; callers then change the stored sizes
// and zoom but no window.
juce::AudioProcessorEditor* GetActiveEditor (KxCore& core)
{
    return core.processor != nullptr ? core.processor->getActiveEditor() : nullptr;
}

// A parent editor takes precedence, and the document window is used only when there is none.
juce::Component* FindHostingWindow (const GuiManager& root)
{
    if (auto* editor = root.FindParentEditor())
        return editor;

    return root.FindParentDocumentWindow();
}
}

// Averages the horizontal and vertical scale: 1.2 and 1.198 give 1.199. Taking absolute values
// keeps a mirrored axis from cancelling the other.
double GuiManager::GetZoom() const
{
    if (! isTransformed())
        return 1.0;

    const auto t = getTransform();
    return (std::abs ((double) t.mat00) + std::abs ((double) t.mat11)) / 2.0;
}

double GuiManager::KeepWantedZoom (double shown, double wanted) const
{
    // The zoom read back from the window's whole pixels is a little off the one chosen (1.2 shows
    // as 1.1997): where both give the same width, the chosen one is kept, so that the window
    // comes back at the size it had.
    const int contentWidth = container != nullptr ? container->contentSize.getWidth() : initialPanelWidth;
    // At a width of 1000, 1.1997 against 1.2 is 0.3 pixels apart and gives 1.2; 1.19 is 10 pixels
    // apart and stays 1.19.
    const int width = contentWidth + (tabWindow != nullptr ? tabWindowWidth : 0);
    return std::abs (shown - wanted) * width < 1.0 ? wanted : shown;
}

double GuiManager::StepZoom (double zoom, bool zoomIn)
{
    // Rounding to whole percent first keeps steps even: 1.1997 becomes 120, and one step in gives
    // 1.3. Steps end at the limits, so 0.55 goes out to 0.5.
    const int percent = (int) (zoom * 100.0 + 0.5);
    return (zoomIn ? juce::jmin (percent + 10, 150) : juce::jmax (percent - 10, 50)) / 100.0;
}

void GuiManager::SetZoom (double z, bool remember)
{
    // A refused zoom returns before anything is stored, so chosenZoom and the preferences keep
    // their last accepted value.
    if (! EditorLimits::IsZoomAccepted (z))
    {
        juce::Logger::writeToLog ("GuiManager::SetZoom() refused zoom " + juce::String (z));
        return;
    }

    auto* prefs = KxPrefs::GetInstanceIfExists();
    chosenZoom = z;

    // The application stores its zoom on every call; the remember flag matters only for the
    // plug-in, further down.
    if (IsApplication() && prefs != nullptr)
        prefs->WindowZoom = z;

    juce::Logger::writeToLog ("GuiManager::SetZoom(" + juce::String (z) + "," + (remember ? "true" : "false") + ")");

    const int contentWidth = container != nullptr ? container->contentSize.getWidth() : initialPanelWidth;
    const int contentHeight = container != nullptr ? container->contentSize.getHeight() : initialPanelHeight;
    const int tabWidth = tabWindow != nullptr ? tabWindowWidth : 0;
    double width, height;

    // Close to 1 the content's own pixels are used, without a detour through the ratio that could
    // round the height differently.
    if (z >= 0.99 && z <= 1.01)
    {
        width = contentWidth + tabWidth;
        height = contentHeight + toolbarHeight;
    }
    else
    {
        // The height follows from the width, so the window agrees with the fixed ratio: 1000 wide
        // at 1.2 gives 1200, and a ratio of 1.6 gives 750. Without a usable ratio both sides are
        // scaled alike.
        width = (contentWidth + tabWidth) * z;
        const double ratio = GetAspectRatio();
        height = ratio > 0.0 ? width / ratio : (contentHeight + toolbarHeight) * z;
    }

    juce::Logger::writeToLog ("GuiManager::SetZoom updated zoom size = " + juce::String (z));

    if (auto* editor = GetActiveEditor (core))
    {
        auto* constrainer = editor->getConstrainer();

        // A fixed ratio is lifted during the resize so that it cannot alter the new size. It
        // returns only with a module loaded, and jmax turns a negative ratio into 0, meaning none.
        if (constrainer != nullptr)
            constrainer->setFixedAspectRatio (0.0);

        if (auto* window = FindHostingWindow (*this))
            window->setSize ((int) (width + 0.5), (int) (height + 0.5));

        if (core.module != nullptr && constrainer != nullptr)
            constrainer->setFixedAspectRatio (juce::jmax (0.0, GetAspectRatio()));
    }

    if (! IsApplication() && remember && prefs != nullptr)
        prefs->lastPluginZoom = z;

    juce::Logger::writeToLog ("GuiManager::SetZoom() Exit");
}

void GuiManager::SetEditorSize (int width, int height, double z)
{
    if (container == nullptr)
        return;

    // Both checks come before the first assignment, so a refusal leaves size and zoom untouched.
    if (! EditorLimits::IsZoomAccepted (z) || ! EditorLimits::IsContentSizeAccepted (width, height))
    {
        juce::Logger::writeToLog ("GuiManager::SetEditorSize() refused " + juce::String (width) + " x "
                                  + juce::String (height) + " at zoom " + juce::String (z));
        return;
    }

    container->contentSize = { 0, 0, width, height };
    chosenZoom = z;
    const int tabWidth = tabWindow != nullptr ? tabWindowWidth : 0;
    // The tab window is scaled along with the content: 900 plus a tab of 100 at zoom 1.5 makes
    // 1500.
    const int windowWidth = juce::roundToInt ((width + tabWidth) * z);
    const int windowHeight = juce::roundToInt ((height + toolbarHeight) * z);

    if (auto* editor = GetActiveEditor (core))
    {
        if (auto* constrainer = editor->getConstrainer())
            constrainer->setFixedAspectRatio (0.0);

        if (auto* window = FindHostingWindow (*this))
            window->setSize (windowWidth, windowHeight);

        if (auto* shell = dynamic_cast<KxpluginAudioProcessorEditor*> (editor))
            shell->UpdateResizeLimits();
    }

    if (! IsApplication())
        if (auto* prefs = KxPrefs::GetInstanceIfExists())
            prefs->lastPluginZoom = z;
}

void GuiManager::ResizeContent (int w, int h)
{
    if (container == nullptr)
        return;

    if (! EditorLimits::IsContentSizeAccepted (w, h))
    {
        juce::Logger::writeToLog ("GuiManager::ResizeContent() refused " + juce::String (w) + " x " + juce::String (h));
        return;
    }

    // The differences must be taken before setBounds, or they would be zero. Root and editor grow
    // by the same amount, which keeps the space around the container: going from 800 to 900 adds
    // 100 to each.
    const int dw = w - container->getWidth();
    const int dh = h - container->getHeight();
    container->setBounds (container->getX(), container->getY(), w, h);
    container->contentSize = { 0, 0, w, h };
    setSize (getWidth() + dw, getHeight() + dh);

    if (auto* editor = GetActiveEditor (core))
        editor->setSize (editor->getWidth() + dw, editor->getHeight() + dh);
}

void GuiManager::ResizeEditorToContent()
{
    auto* editor = GetActiveEditor (core);

    if (editor == nullptr || container == nullptr)
        return;

    const double z = GetZoom();
    // The editor's size is in window pixels, so the unscaled measures are multiplied by the zoom
    // shown now.
    const int height = juce::roundToInt (GetEditorHeight() * z + 1.5e-8);
    const int width = juce::roundToInt (GetDefaultWidth() * z + 1.5e-8);

    if (auto* shell = dynamic_cast<KxpluginAudioProcessorEditor*> (editor))
    {
        if (core.module != nullptr)
            if (auto* constrainer = shell->getConstrainer())
                constrainer->setFixedAspectRatio (juce::jmax (0.0, GetAspectRatio()));

        // Ratio and limits are brought up to date before the bounds are set, so the new size meets
        // the current ones.
        shell->UpdateResizeLimits();
    }

    editor->setBounds (editor->getX(), editor->getY(), width, height);
}
