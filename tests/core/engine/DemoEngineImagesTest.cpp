// The demo engine's spinner animation and shapes: built from the film strip in its data file,
// inside their part of page one, playing.
#include <gtest/gtest.h>

#include "DemoEngineProbe.h"
#include "DemoImagesProbe.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/KxEllipse.h"
#include "controls/KxImage.h"
#include "controls/KxLine.h"
#include "controls/KxRectangle.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/PluginPropertiesFile.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

using namespace DemoImagesProbe;

namespace
{
class DemoEngineImages : public TestSupport::EngineTest
{
protected:
    void TearDown() override
    {
        PluginPropertiesFile::GetDefaultPath().deleteFile();
        EngineTest::TearDown();
    }

    Ids ReadIds()
    {
        // Dispatch answers 1 once the ids are written; the test also passes null, which has to be
        // refused with 0.
        Ids ids {};
        EXPECT_EQ (processor->GetCore()->module->Dispatch (nullptr, readIds, 0.0, 0, 0, 0, &ids), 1);
        return ids;
    }

    template <class Kind>
    Kind* Find (int id)
    {
        return dynamic_cast<Kind*> (processor->GetCore()->guiManager->GetContainer()->FindControlById (id).get());
    }

    static juce::Image Render (juce::Component& c)
    {
        // Starts from a transparent canvas and calls paint directly, so the picture holds just
        // what the component itself draws, without its children, and needs no window.
        juce::Image canvas (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (canvas);
        c.paint (g);
        return canvas;
    }
};
}

TEST_F (DemoEngineImages, TheSpinnerStepsThroughItsFilmStripAndTheShapesSitInTheirPartOfPageOne)
{
    ASSERT_NE (processor->GetCore()->module, nullptr);
    EXPECT_EQ (processor->GetCore()->module->Dispatch (nullptr, readIds, 0.0, 0, 0, 0, nullptr), 0);
    const auto ids = ReadIds();

    auto* spinner = Find<KxImage> (ids.animation);
    auto* box = Find<KxRectangle> (ids.box);
    auto* lamp = Find<KxEllipse> (ids.lamp);
    auto* arrow = Find<KxLine> (ids.arrow);
    // The pointers are dereferenced below, so a missing or wrongly typed control has to stop the
    // test here.
    ASSERT_TRUE (spinner != nullptr && box != nullptr && lamp != nullptr && arrow != nullptr);

    DemoEngineProbe::PanelIds panel {};
    processor->GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readPanelIds, 0.0, 0, 0, 0, &panel);
    // In page one's coordinates: x from 520 to 800 and y from 470 to 560. A shape must lie inside
    // with its whole bounds.
    const juce::Rectangle<int> region (520, 470, 280, 90);

    // The casts give the list one element type; without them the compiler cannot deduce it from
    // four different classes.
    for (juce::Component* c : { (juce::Component*) spinner, (juce::Component*) box, (juce::Component*) lamp, (juce::Component*) arrow })
    {
        EXPECT_EQ (c->getParentComponent()->getComponentID(), juce::String (panel.pageOne));
        EXPECT_TRUE (region.contains (c->getBounds())) << c->getName() << " " << c->getBounds().toString();
    }

    // The arrow's record tells the engine where it lies.
    EXPECT_EQ (juce::Rectangle<int> (arrow->moduleControl->lineX, arrow->moduleControl->lineY,
                                     arrow->moduleControl->lineWidth, arrow->moduleControl->lineHeight),
               arrow->getBounds());

    EXPECT_EQ (spinner->GetFrameCount(), DemoImagesArtwork::spinnerFrames);
    EXPECT_TRUE (spinner->isTimerRunning());
    EXPECT_EQ (spinner->getTimerInterval(), animationIntervalMs);

    const auto first = Render (*spinner);
    // An alpha above 200 shows that the first frame was drawn here, as the canvas begins at 0.
    EXPECT_GT (first.getPixelAt (animationSize / 2, 4).getAlpha(), 200);
    // The frame is read and not taken to be 0, since the timer is already running. The remainder
    // covers the wrap: after the last frame comes 0.
    const int before = spinner->GetCurrentFrame();
    spinner->timerCallback();
    EXPECT_EQ (spinner->GetCurrentFrame(), (before + 1) % DemoImagesArtwork::spinnerFrames);

    // The lit dot has moved.
    const auto next = Render (*spinner);
    int changed = 0;

    // Counts the pixels that differ between the two frames; asking for more than 20 keeps a few
    // stray ones from passing as movement.
    for (int y = 0; y < animationSize; ++y)
        for (int x = 0; x < animationSize; ++x)
            changed += first.getPixelAt (x, y) != next.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (changed, 20);
}
