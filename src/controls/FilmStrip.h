#pragma once

#include <memory>
#include <vector>

#include "gui/ControlSkin.h"
#include "gui/SkinImageSet.h"

/** The frames of a film-strip skin: the sections "state0", "state1", ... up to the first one
    missing, each loaded for the owner. */
inline std::vector<std::unique_ptr<SkinImageSet>> LoadFilmStrip (const ControlSkin& skin, juce::Component& owner)
{
    std::vector<std::unique_ptr<SkinImageSet>> frames;

    for (int i = 0;; ++i)
    {
        const auto section = "state" + juce::String (i);

        if (skin.FindSection (section) < 0)
            break;

        frames.push_back (std::make_unique<SkinImageSet> (&owner, juce::String()));
        frames.back()->LoadFromSkin (skin, section);
    }

    return frames;
}
