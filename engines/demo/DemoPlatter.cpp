/*
 * Keeps one platter on the host and a list of sub-jack records behind it. Build creates the
 * platter and fills it through AddSubJack, which is also where the host's request for one more
 * arrives by way of the platter's record. DropSubJack and Remove set a record's id back to 0, and
 * AddSubJack takes such a record before it adds a new one. Records are not erased, so the pointers
 * given to the host stay good as long as this object lives.
 */
#include "DemoPlatter.h"

#include <cstring>

#include "DemoArtwork.h"
#include "DemoNames.h"

DemoPlatter::DemoPlatter (KxHost& h, const DemoPlatterProbe::PlatterSpec& s) : host (h), spec (s)
{
    NameRecord (record, spec.name, spec.displayName);
}

void DemoPlatter::Build (int pageId)
{
    using DemoPlatterProbe::size;
    platterId = host.CreateMultiJack (&record, spec.jackType);

    if (platterId == 0)
        return;

    host.SetControlSkin (platterId, DemoArtwork::jackSkin);
    host.AddChildControl (pageId, platterId);
    host.SetControlPosition (platterId, spec.x, spec.y);
    host.SetControlSize (platterId, size, size);
    // Over the platter, as over the jacks.
    caption.AddForWidget (pageId, spec.name, spec.x + size / 2, spec.y - DemoCaptionsProbe::height - 2, 80);

    for (int i = 0; i < DemoPlatterProbe::initialJacks; ++i)
        AddSubJack (false);
}

void DemoPlatter::Remove()
{
    for (auto& jack : subJacks)
    {
        if (jack.id != 0)
            host.DeleteControl (jack.id);

        jack.id = 0;
    }

    if (platterId != 0)
        host.DeleteControl (platterId);

    platterId = 0;
    caption.Remove();
}

int DemoPlatter::AddSubJack (bool askedByHost)
{
    if (platterId == 0)
        return 0;

    SubJack* jack = nullptr;

    for (auto& j : subJacks)
        if (j.id == 0 && jack == nullptr)
            jack = &j;

    // With six jacks live, a seventh appends a record; after one is dropped, its record is reused
    // and already carries its name.
    if (jack == nullptr)
    {
        jack = &subJacks.emplace_back();
        NameRecord (*jack, record.name, record.displayName);
    }

    jack->id = host.CreateJack (jack, spec.jackType);

    // The record keeps id 0 here, so it stays free for the next attempt.
    if (jack->id == 0)
        return 0;

    host.SetControlSize (jack->id, DemoPlatterProbe::size, DemoPlatterProbe::size);
    host.AddJackToMultiJack (jack->id, platterId);

    if (askedByHost)
        ++added;

    return jack->id;
}

bool DemoPlatter::DropSubJack (int jackControlId)
{
    for (auto& jack : subJacks)
    {
        // Free records hold 0, so without the second test a request for id 0 would match one and
        // count as a removal.
        if (jack.id == jackControlId && jackControlId != 0)
        {
            // The host deletes the jack itself.
            jack.id = 0;
            ++removed;
            return true;
        }
    }

    return false;
}

bool DemoPlatter::Holds (const KxModuleControl* control) const
{
    for (const auto& jack : subJacks)
        if (&jack == control && jack.id != 0)
            return true;

    return false;
}

int DemoPlatter::Read (void* p) const
{
    if (p == nullptr)
        return 0;

    auto& state = *static_cast<DemoPlatterProbe::State*> (p);
    state = {};
    state.platterId = platterId;
    state.control = const_cast<Record*> (&record);
    state.added = added;
    state.removed = removed;

    for (const auto& jack : subJacks)
    {
        if (jack.id == 0)
            continue;

        // The ids stop at maxListed but the count goes on: 40 live jacks give 32 ids and a
        // jackCount of 40.
        if (state.jackCount < DemoPlatterProbe::maxListed)
            state.jackIds[state.jackCount] = jack.id;

        ++state.jackCount;
    }

    return 1;
}
