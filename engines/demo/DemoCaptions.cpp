/*
 * Creates text labels on a host page and keeps their ids and records so that they can be deleted
 * together. Both lookup methods end in the first Add, which returns the label's id, or 0 if none
 * was made.
 */
#include "DemoCaptions.h"
#include "DemoNames.h"

#include <cstring>
#include <string>

DemoCaptions::DemoCaptions (KxHost& h) : host (h) {}

int DemoCaptions::Add (int pageId, const char* controlName, const char* text, int centreX, int y, int width)
{
    if (text == nullptr || text[0] == 0)
        return 0;

    auto& record = records.emplace_back();
    NameRecord (record, (std::string (controlName) + DemoCaptionsProbe::nameSuffix).c_str(), text);
    const int id = host.CreateLabel (&record, text);

    // The record stays in the list until Remove, but no id is kept.
    if (id == 0)
        return 0;

    host.SetLabelTextColour (id, 0xf2, 0xe6, 0xd0, 0xc0);
    host.SetLabelJustification (id, 36);
    host.AddChildControl (pageId, id);
    // Turns the centre into a left edge: centreX 100 and width 60 give 70.
    host.SetControlPosition (id, centreX - width / 2, y);
    host.SetControlSize (id, width, DemoCaptionsProbe::height);
    ids.push_back (id);
    return id;
}

int DemoCaptions::Add (int pageId, DemoCaptionsProbe::Widget widget, int centreX, int y, int width)
{
    const auto& caption = DemoCaptionsProbe::widgetCaptions[widget];
    return Add (pageId, caption.control, caption.text, centreX, y, width);
}

int DemoCaptions::AddForWidget (int pageId, const char* controlName, int centreX, int y, int width)
{
    // The first entry with an equal name wins.
    for (const auto& caption : DemoCaptionsProbe::widgetCaptions)
        if (std::strcmp (caption.control, controlName) == 0)
            return Add (pageId, caption.control, caption.text, centreX, y, width);

    return 0;
}

void DemoCaptions::Remove()
{
    // Labels go before the records whose addresses they were created with.
    for (const int id : ids)
        host.DeleteControl (id);

    ids.clear();
    records.clear();
}
