#pragma once

#include "KxEngineExports.h"
#include "DemoCaptions.h"
#include "DemoPlatterProbe.h"

#include <list>

/** The engine's side of one platter: it creates the platter and its first sub-jacks as its spec
    says, makes one more when the host asks (slot 51) and gives one up (slot 52). Message thread
    only. */
class DemoPlatter
{
public:
    /** The spec must outlive the object. */
    DemoPlatter (KxHost& host, const DemoPlatterProbe::PlatterSpec& spec);

    /** Creates the platter on the page and fills it. */
    void Build (int pageId);
    /** Deletes the platter and the sub-jacks the engine still has. */
    void Remove();

    /** Whether the record is one of the platter's live sub-jacks. */
    bool Holds (const KxModuleControl* jack) const;
    /** Fills the probe's record; 0 for a null p. */
    int Read (void* p) const;

private:
    struct SubJack final : KxJackModuleControl
    {
        int id = 0;     // 0 while the record is free for the next sub-jack
    };

    struct Record final : KxPlatterModuleControl
    {
        explicit Record (DemoPlatter& o) : owner (o) {}
        int AddPlatterJack() override { return owner.AddSubJack (true); }
        bool RemovePlatterJack (int jackControlId) override { return owner.DropSubJack (jackControlId); }
        DemoPlatter& owner;
    };

    int AddSubJack (bool askedByHost);
    bool DropSubJack (int jackControlId);

    KxHost& host;
    const DemoPlatterProbe::PlatterSpec& spec;
    Record record { *this };
    std::list<SubJack> subJacks;   // stable addresses for the host; freed records are reused
    DemoCaptions caption { host };
    int platterId = 0;
    int added = 0, removed = 0;
};
