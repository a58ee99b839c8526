/*
 * Frames the instance's editor root in a resizable window: a root laid out at its default size is
 * stretched to whatever size the window has. The constructor attaches the root, derives a first
 * size from the preferences or the root's pending state, and hands it to setSize, which runs
 * resized() and so scales the root. Later changes arrive as action messages that compute a new
 * size and then renew the constrainer's ratio. The core owns the root, the module and the mapping
 * manager, so they are looked up through the processor and checked for null, and the destructor
 * undoes the constructor's registrations.
 */
#include "KxpluginAudioProcessorEditor.h"

#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "KxPrefs.h"
#include "KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/NorvaneGLManager.h"
#include "midi/ControlMappingManager.h"

namespace
{
constexpr int tabWidth = GuiManager::tabWindowWidth;

// Empty when there is no primary display; FitToUserArea takes an empty area as no limit.
juce::Rectangle<int> GetMainUserArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return {};
}
}

KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor (KxpluginAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), owner (processor)
{
    juce::Logger::writeToLog ("KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor() ENTER instance ("
                              + GetInstanceText() + ")");

    setOpaque (true);
    setResizable (true, true);
    // The editor listens to itself, so an action message sent through its own broadcaster ends in
    // actionListenerCallback.
    addActionListener (this);

    auto* core = owner.GetCore();
    auto* root = GetEditorRoot();

    if (root != nullptr)
        root->AttachToEditor (*this, *this);

    auto* container = root != nullptr ? root->GetContainer() : nullptr;

    // Sizing from content needs the core, its module, the root and the container together; if one
    // is null, the fixed initial panel size below is used instead.
    if (core != nullptr && root != nullptr && container != nullptr && core->module != nullptr)
    {
        auto* prefs = KxPrefs::GetInstance();
        int w = root->GetDefaultWidth();
        int h = root->GetEditorHeight();
        double z = 1.0;
        bool showTab;

        if (juce::JUCEApplicationBase::isStandaloneApp())
        {
            showTab = prefs->bShowingTab;
            int tab = prefs->lastTabShowing;

            // A width of -1 means no window size is stored, so the default size and bShowingTab
            // stand. Otherwise the stored zoom is used when there is content, and the stored pixel
            // size only when there is none; z then stays 1.0, so that size is not scaled a second
            // time.
            if (prefs->WindowWidth != -1)
            {
                if (! container->contentSize.isEmpty())
                {
                    root->SetZoom (prefs->WindowZoom, true);
                    z = prefs->WindowZoom;
                }
                else
                {
                    w = prefs->WindowWidth;
                    h = prefs->WindowHeight;
                }

                showTab = prefs->bLastStandaloneShowTab;
                tab = prefs->lastTabShowing;
            }

            root->ShowTabWindow (showTab, tab, false);

            if (showTab && ! container->contentSize.isEmpty())
            {
                root->SetZoom (z, true);
                // w was read before ShowTabWindow, so the tab's width is added by hand. The
                // plug-in branch reads both sizes again after that call instead.
                w += tabWidth;
            }
        }
        else
        {
            z = root->GetPendingZoom();
            showTab = root->IsPendingTabShown();
            root->ShowTabWindow (showTab, root->GetPendingTab(), false);
            w = root->GetDefaultWidth();
            h = root->GetEditorHeight();
        }

        // The minimum is applied before the zoom and so is scaled with it: a default width of 800,
        // a minimum of 900 and a zoom of 1.5 give 900, then 1350.
        w = juce::jmax (w, container->minimumSize.getWidth());
        h = juce::jmax (h, container->minimumSize.getHeight());

        if (z != 1.0)
        {
            w = (int) (w * z);
            h = (int) (h * z);
            juce::Logger::writeToLog ("KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor() lastZoom = " + juce::String (z)
                                      + " adjusting width and height to (" + juce::String (w) + "," + juce::String (h) + ")");
        }

        bool fitted = false;
        // With the tab showing, its width is left out of the test, so a window too wide by no more
        // than the tab is not shrunk.
        const auto size = FitToUserArea (w, h, showTab ? tabWidth : 0, root->GetAspectRatio(), GetMainUserArea(), fitted);

        if (fitted)
            juce::Logger::writeToLog ("KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor() Initial show and fx window was bigger than screen -> resizing to "
                                      + juce::String (size.x) + " x " + juce::String (size.y));

        setSize (size.x, size.y);
        UpdateResizeLimits();
        root->bEditorSized = true;
    }
    else
    {
        setSize (GuiManager::initialPanelWidth, GuiManager::initialPanelHeight);
    }

    // OpenGL drawing only where the product enables the feature and the user the setting; the
    // core then has the texture manager, which renders the context.
    if (auto* prefs = KxPrefs::GetInstanceIfExists(); prefs != nullptr && prefs->bOpenGLFeature && prefs->UseOpenGL)
        if (auto* manager = NorvaneGLManager::Of (core))
        {
            openGLContext.setRenderer (manager);
            // The context now holds a plain pointer to the manager, so it must be detached before
            // the manager is destroyed. Both the destructor and the OPENGL_UNSUPPORTED branch do
            // this.
            openGLContext.attachTo (*this);

            if (prefs->bDoOpenGLCheck)
            {
                manager->addActionListener (this);
                manager->StartOpenGLCheck();
            }
        }

    if (core != nullptr && core->module != nullptr)
        UpdateAspectRatio();

    // Keys reach the mappings (learning, key mappings) before the engine.
    if (core != nullptr && core->mappingManager != nullptr)
        addKeyListener (core->mappingManager.get());

    juce::Logger::writeToLog ("KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor() EXIT instance ("
                              + GetInstanceText() + ")");
}

KxpluginAudioProcessorEditor::~KxpluginAudioProcessorEditor()
{
    juce::Logger::writeToLog ("KxpluginAudioProcessorEditor::~KxpluginAudioProcessorEditor() ENTER instance ("
                              + GetInstanceText() + ")");

    juce::PopupMenu::dismissAllActiveMenus();

    auto* core = owner.GetCore();
    auto* root = GetEditorRoot();

    if (core != nullptr && core->module != nullptr && root != nullptr)
    {
        auto* prefs = KxPrefs::GetInstance();
        prefs->bShowingTab = root->IsTabWindowShowing();

        // Only the standalone application stores the window size, which its next constructor reads
        // back. These are real pixels, with the zoom already in them.
        if (juce::JUCEApplicationBase::isStandaloneApp())
        {
            prefs->WindowWidth = getWidth();
            prefs->WindowHeight = getHeight();
            prefs->bLastStandaloneShowTab = root->IsTabWindowShowing();
        }
    }

    // Detaching ends the rendering while the component and the renderer both still exist, so it
    // comes before the root is let go.
    if (openGLContext.isAttached())
        openGLContext.detach();

    // The listener was added only if the OpenGL check ran; removing one that was never added does
    // nothing.
    if (auto* manager = NorvaneGLManager::Of (core))
        manager->removeActionListener (this);

    if (root != nullptr)
        root->DetachFromEditor (*this, *this);

    if (core != nullptr && core->mappingManager != nullptr)
        removeKeyListener (core->mappingManager.get());

    removeActionListener (this);

    juce::Logger::writeToLog ("KxpluginAudioProcessorEditor::~KxpluginAudioProcessorEditor() EXIT instance ("
                              + GetInstanceText() + ")");
}

GuiManager* KxpluginAudioProcessorEditor::GetEditorRoot() const
{
    auto* core = owner.GetCore();
    return core != nullptr ? core->guiManager.get() : nullptr;
}

juce::String KxpluginAudioProcessorEditor::GetInstanceText() const
{
    auto* core = owner.GetCore();
    return core != nullptr ? core->GetInstanceText() : juce::String();
}

// Returns w x h unchanged when it fits, and sets fitted only when it had to shrink. The result is
// a pure function of the arguments, so the constructor and the resize message share one rule.
juce::Point<int> KxpluginAudioProcessorEditor::FitToUserArea (int w, int h, int tabWidthToIgnore, double aspectRatio,
                                                              juce::Rectangle<int> userArea, bool& fitted)
{
    fitted = false;

    // Without a known area there is nothing to fit to, and a ratio of zero or less could not be
    // divided by below.
    if (userArea.isEmpty() || aspectRatio <= 0.0)
        return { w, h };

    if (userArea.getWidth() < w - tabWidthToIgnore || userArea.getHeight() < h - 30)
    {
        fitted = true;
        const int maxHeight = userArea.getHeight() - 30;
        const int maxWidth = userArea.getWidth() - 10;
        const int heightForWidth = (int) (maxWidth / aspectRatio);

        // The tighter side decides. An area of 1280 x 680 at ratio 1.5 leaves 1270 x 650; full
        // width would need a height of 846, so the result is 975 x 650. An area of 1920 x 1040 at
        // ratio 2 leaves 1910 x 1010; full width needs 955, so the result is 1910 x 955.
        if (maxHeight < heightForWidth)
            return { (int) (maxHeight * aspectRatio), maxHeight };

        return { maxWidth, heightForWidth };
    }

    return { w, h };
}

void KxpluginAudioProcessorEditor::UpdateResizeLimits()
{
    auto* root = GetEditorRoot();

    if (root == nullptr)
        return;

    const auto minimum = root->GetSafeDialogMinimumBounds();
    const auto maximum = root->GetSafeDialogMaximumBounds();
    setResizeLimits (minimum.getWidth(), minimum.getHeight(), maximum.getWidth(), maximum.getHeight());

    // The ratio is touched here only when the container has content; UpdateAspectRatio sets it
    // without that condition.
    if (auto* container = root->GetContainer(); container != nullptr && ! container->contentSize.isEmpty())
    {
        const double ratio = root->GetAspectRatio();

        if (auto* constrainer = getConstrainer())
            constrainer->setFixedAspectRatio (ratio > 0.0 ? ratio : 0.0);
    }
}

void KxpluginAudioProcessorEditor::UpdateAspectRatio()
{
    auto* core = owner.GetCore();
    auto* root = GetEditorRoot();

    if (core == nullptr || core->module == nullptr || root == nullptr)
        return;

    const double ratio = root->GetAspectRatio();

    // A ratio of 0 tells the JUCE constrainer to enforce none, so an unusable ratio frees the
    // shape.
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (ratio > 0.0 ? ratio : 0.0);
}

void KxpluginAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    juce::Logger::writeToLog ("KxpluginAudioProcessorEditor::actionListenerCallback message=" + message);
    auto* root = GetEditorRoot();

    if (root == nullptr)
        return;

    // Sizes the window afresh from the root's current default size; unlike the constructor, it
    // applies no stored size, zoom or container minimum.
    if (message == "Plugin_Initial_Resize")
    {
        UpdateResizeLimits();
        bool fitted = false;
        const auto size = FitToUserArea (root->GetDefaultWidth(), root->GetEditorHeight(),
                                         root->IsTabWindowShowing() ? tabWidth : 0, root->GetAspectRatio(),
                                         GetMainUserArea(), fitted);

        if (fitted)
            juce::Logger::writeToLog ("KxpluginAudioProcessorEditor::actionListenerCallback message == PLUGIN_INITIAL_RESIZE Initial show and fx window was bigger than screen -> resizing to "
                                      + juce::String (size.x) + " x " + juce::String (size.y));

        setSize (size.x, size.y);
        UpdateAspectRatio();
    }
    else if (message == "TAB_PANEL_SHOWN" || message == "TAB_PANEL_HIDDEN")
    {
        const int gw = root->getWidth(), gh = root->getHeight();

        if (gw <= 0 || gh <= 0)
            return;

        // The root's own width is unscaled, so this quotient is the current scale. The tab is
        // added in root units and then scaled: an editor 1200 wide over a root 800 wide gives 1.5,
        // and a tab of 200 would make it (800 + 200) * 1.5 = 1500. The height keeps its scale.
        const float hs = (float) getWidth() / (float) gw;
        const float vs = (float) getHeight() / (float) gh;
        const int change = message == "TAB_PANEL_SHOWN" ? tabWidth : -tabWidth;
        const int newWidth = (int) ((float) (gw + change) * hs);
        const int newHeight = (int) ((float) gh * vs);

        juce::Logger::writeToLog ("KxpluginAudioProcessorEditor::actionListenerCallback horizScale:" + juce::String (hs)
                                  + " vertScale: " + juce::String (vs) + " to new size of (" + juce::String (newWidth)
                                  + "," + juce::String (newHeight) + ")");

        // The tab changes the width alone, which the old ratio would not permit, so the ratio is
        // lifted for setSize and set anew afterwards.
        if (auto* constrainer = getConstrainer())
            constrainer->setFixedAspectRatio (0.0);

        setSize (newWidth, newHeight);
        UpdateAspectRatio();
    }
    else if (message == "OPENGL_UNSUPPORTED")
    {
        juce::Logger::writeToLog ("Testing Open GL: FAILED!");

        if (openGLContext.isAttached())
            openGLContext.detach();

        // The manager is the sender of this message; nothing of it is used after the callback.
        if (auto* core = owner.GetCore())
            core->glManager.reset();

        // With the preference off, the next editor does not attach a context.
        KxPrefs::GetInstance()->UseOpenGL = false;
    }
}

void KxpluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The panel's own background colour, under whatever the editor root leaves uncovered.
    g.fillAll (juce::Colour (0xff1c1f22));
}

void KxpluginAudioProcessorEditor::resized()
{
    auto* root = GetEditorRoot();

    if (root == nullptr)
        return;

    // The old transform is cleared first, so the early returns below leave the root unscaled and
    // filling the window.
    root->setTransform ({});
    root->setBounds (getLocalBounds());

    auto* core = owner.GetCore();

    if (core == nullptr || core->module == nullptr)
        return;

    const int defaultWidth = root->GetDefaultWidth();
    const int editorHeight = root->GetEditorHeight();

    // Both values are divisors below, so a root without a size yet must stop here.
    if (defaultWidth <= 0 || editorHeight <= 0)
        return;

    const float sx = (float) getWidth() / (float) defaultWidth;
    const float sy = (float) getHeight() / (float) editorHeight;
    const auto transform = juce::AffineTransform::scale (sx, sy);
    root->setTransform (transform);
    // Bounds are given in the root's coordinates, before the transform. A 1200 x 900 window over a
    // default of 800 x 600 scales by 1.5, and the inverse brings the bounds back to 800 x 600,
    // which the transform stretches over the whole window.
    root->setBounds (getLocalBounds().transformedBy (transform.inverted()));

    // The module is told the window's real size, not the root's unscaled one, and only after the
    // root has its new bounds.
    core->module->Dispatch (nullptr, (int) KxModuleOpcode::EditorResized, 0.0, 0, getWidth(), getHeight(), nullptr);
}
