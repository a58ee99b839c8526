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

    /** Where a widget's caption lies against it. */
    enum class Side { below, above, right };

    struct WidgetCaption
    {
        const char* control;   // the widget's control name
        const char* text;
        Side side;
    };

    /** The displays and lamps, which show rather than take a value, and the platters. The
        transpose scrollbar and entry share their name: the caption is the entry's. */
    enum Widget { outputMeter, voices, notesLamp, transpose, pluck, scope, lfoMult, vibratoMult, numWidgets };

    constexpr WidgetCaption widgetCaptions[numWidgets] = {
        { "output meter", "Out", Side::below },       { "voices", "Voices", Side::above },
        { "notes lamp", "Notes", Side::below },       { "transpose", "Transpose", Side::above },
        { "pluck", "Pluck", Side::right },            { "scope", "Scope", Side::right },
        { "lfo mult", "LFO Mult", Side::above },      { "vibrato mult", "Vib Mult", Side::above },
    };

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
    /** Message thread: the caption of a widget in DemoCaptionsProbe::widgetCaptions. */
    int Add (int pageId, DemoCaptionsProbe::Widget widget, int centreX, int y, int width);
    /** Message thread: the caption of the widget of that control name in
        DemoCaptionsProbe::widgetCaptions; nothing for a name not listed there. */
    int AddForWidget (int pageId, const char* controlName, int centreX, int y, int width);
    /** Message thread: deletes every caption made. */
    void Remove();

private:
    struct CaptionRecord final : KxLabelModuleControl {};

    KxHost& host;
    std::deque<CaptionRecord> records;   // the host keeps pointers to them
    std::vector<int> ids;
};
