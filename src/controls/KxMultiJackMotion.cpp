// The platter's opening and closing, and the places of its sub-jacks while it is open. The
// rectangles are computed in the cable layer's coordinates and applied in the parent's, so a
// platter on a page inside the panel moves like one on the panel itself.
#include "KxMultiJack.h"

#include "Cable.h"
#include "CableMgr.h"
#include "KxJack.h"
#include "PlatterLayout.h"

namespace
{
// Halves are cut to whole pixels: a width of 5 at x 10 gives a centre of 12.
juce::Point<int> CentreOf (juce::Rectangle<int> r)
{
    return { r.getX() + r.getWidth() / 2, r.getY() + r.getHeight() / 2 };
}
}

// Without a manager or a parent the rectangle comes back unchanged, and LayerToParent does the
// same, so the pair still undo each other.
juce::Rectangle<int> KxMultiJack::ParentToLayer (juce::Rectangle<int> r) const
{
    auto* mgr = Manager();
    auto* parent = getParentComponent();
    return mgr != nullptr && parent != nullptr ? mgr->getLocalArea (parent, r) : r;
}

juce::Rectangle<int> KxMultiJack::LayerToParent (juce::Rectangle<int> r) const
{
    auto* mgr = Manager();
    auto* parent = getParentComponent();
    return mgr != nullptr && parent != nullptr ? parent->getLocalArea (mgr, r) : r;
}

juce::Rectangle<int> KxMultiJack::HomeInLayer() const
{
    return ParentToLayer (homeBounds);
}

//==============================================================================
void KxMultiJack::Open (bool touch)
{
    stopTimer (dwellTimer);
    isOpen = true;
    isAnimating = true;
    // Opening starts from the home bounds even when the platter was still closing, whereas Close
    // starts from the bounds the platter has at that moment.
    startBounds = HomeInLayer();
    toFront (false);

    targetBounds = GetOpenBounds();

    if (auto* mgr = Manager())
        targetBounds = PlatterLayout::KeepInside (targetBounds, mgr->getWidth(), mgr->getHeight());

    animationStartMs = NowMs();
    // The sub-jacks are shown before the first step so that they travel with the growing platter.
    // AnimateStep hides them again only when a close has finished.
    ForEachJack ([] (KxJack& jack) { jack.setVisible (true); });

    startTimer (animationTimer, animationStepMs);
    startTimer (closeWatchTimer, touch ? touchCloseWatchMs : closeWatchMs);
    // The first step runs at once instead of waiting for a tick. It comes after startTimer because
    // a step that reaches the end stops the animation timer.
    AnimateStep();
}

void KxMultiJack::Close()
{
    stopTimer (closeWatchTimer);
    stopTimer (dwellTimer);

    startBounds = ParentToLayer (getBounds());
    isHovered = false;
    // isOpen has to be false before AnimateStep runs: that step follows the home bounds and hides
    // the jacks at the end only for a closed platter.
    isOpen = false;
    isAnimating = true;
    targetBounds = HomeInLayer();

    animationStartMs = NowMs();
    startTimer (animationTimer, animationStepMs);
    AnimateStep();
}

juce::Rectangle<int> KxMultiJack::GetOpenBounds() const
{
    // From the closed bounds even mid-animation: a platter reopened while it closes opens to
    // its usual size, not around the larger bounds it still has.
    const auto closed = HomeInLayer();
    auto* first = GetJack (0);

    if (first == nullptr)
        return closed;

    // The first jack's size stands for all of them. The count is that of the list, so it includes
    // an entry whose jack is null, which LayOutJacks skips.
    return PlatterLayout::OpenBounds (closed, first->getWidth(), first->getHeight(), jacks.size());
}

void KxMultiJack::AnimateStep()
{
    auto* mgr = Manager();
    const bool animate = mgr == nullptr || mgr->GetCableSettings().platterAnimations;
    // Progress is given elapsed time, not a number of ticks, so a late tick moves the platter
    // further instead of lengthening the animation.
    const float t = PlatterLayout::Progress (NowMs() - animationStartMs, animate);

    // A home that moved meanwhile is followed.
    if (! isOpen)
        targetBounds = HomeInLayer();

    setBounds (LayerToParent (PlatterLayout::Between (startBounds, targetBounds, t)));
    // Must follow setBounds, since the slots are worked out from the platter's new bounds.
    LayOutJacks();

    if (t >= 1.0f)
    {
        if (! isOpen)
            ForEachJack ([] (KxJack& jack) { jack.setVisible (false); });

        isAnimating = false;
        stopTimer (animationTimer);
    }
}

// Gathers the live jacks with the direction of each cable's far end, keeps them sorted as they are
// inserted, lets Assign hand out the places, then moves the jacks and refreshes their cables.
void KxMultiJack::LayOutJacks()
{
    if (jacks.isEmpty())
        return;

    auto* mgr = Manager();
    const auto toLayer = [mgr] (const juce::Component& c)
    {
        return mgr != nullptr ? mgr->getLocalArea (&c, c.getLocalBounds()) : c.getBounds();
    };

    const auto platterInLayer = toLayer (*this);
    const auto centre = CentreOf (platterInLayer);
    std::vector<PlatterSlotEntry> entries;
    entries.reserve ((size_t) jacks.size());
    KxJack* first = nullptr;

    for (const auto& ref : jacks)
    {
        auto* jack = ref.get();

        if (jack == nullptr)
            continue;

        if (first == nullptr)
            first = jack;

        PlatterSlotEntry entry;
        entry.jack = jack;

        if (auto* cable = jack->GetCable())
        {
            // The far end is whichever end is not this jack. If it is null, the entry counts as
            // having no cable and keeps its default angle.
            auto* far = cable->GetJackA() != jack ? cable->GetJackA() : cable->GetJackB();

            if (far != nullptr)
            {
                entry.hasCable = true;
                entry.farEnd = CentreOf (toLayer (*far));
                entry.angle = PlatterLayout::FarEndAngle (centre, entry.farEnd);
            }
        }

        PlatterLayout::InsertSorted (entries, entry);
    }

    if (first == nullptr)
        return;

    // The entries are moved away here and must not be read afterwards. The platter's position is
    // passed in layer coordinates because the far ends are in them too.
    const auto placements = PlatterLayout::Assign (std::move (entries), getWidth(), getHeight(), first->getWidth() / 2,
                                                   platterInLayer.getPosition());

    for (const auto& placed : placements)
    {
        auto* jack = placed.entry.jack;
        jack->setTopLeftPosition (placed.position);

        // Ids of 0 or less are not looked up. The path is updated after the jack has moved, so
        // that the cable is worked out from the new place.
        if (jack->GetCableId() > 0 && mgr != nullptr)
        {
            if (auto* cable = mgr->FindCable (jack->GetCableId()))
            {
                cable->UpdatePath (true, false);
                cable->AnimateSag (true);
            }
        }
    }
}
