#pragma once

// The names printed on the demo's panel beside its controls, made as the engine's own label
// controls so that a new user can tell the controls apart without hovering.

#include "DemoEngineProbe.h"
#include "KxEngineExports.h"

#include <deque>
#include <vector>

namespace DemoCaptionsProbe
{
    /** The text under each knob, the slider and the switch (the buttons carry their own text:
        empty here) and over each jack. */
    constexpr const char* knobCaptions[DemoEngineProbe::numKnobs] = { "Cutoff", "Tune", "Attack", "Release" };
    constexpr const char* controlCaptions[DemoEngineProbe::numControls] = { "Level", "Wave", "", "" };
    constexpr const char* jackCaptions[DemoEngineProbe::numJacks] = { "LFO Out", "Vibrato In", "Env Out", "Filter In" };

    constexpr int height = 20;
    /** A caption's control name: its control's name and this suffix. */
    constexpr const char* nameSuffix = " caption";
}

class DemoCaptions
{
public:
    explicit DemoCaptions (KxHost& host);

    /** Message thread: a caption inside the page, centred on centreX, its top at y; names the
        control called controlName. Nothing for an empty text. Returns the label's id (0 for none). */
    int Add (int pageId, const char* controlName, const char* text, int centreX, int y, int width);
    /** Message thread: deletes every caption made. */
    void Remove();

private:
    struct CaptionRecord final : KxLabelModuleControl {};

    KxHost& host;
    std::deque<CaptionRecord> records;   // the host keeps pointers to them
    std::vector<int> ids;
};
