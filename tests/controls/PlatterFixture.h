#pragma once

// A panel with a cable layer and a platter whose engine record answers slots 51 and 52 as an
// engine does: it creates a sub-jack and hands it to the platter during the call, and drops its
// side of one on request (or refuses). The platter's clock and mouse are the test's.

#include <deque>
#include <string>
#include <vector>

#include "CableFixture.h"
#include "controls/ControlOperations.h"
#include "controls/KxMultiJack.h"

namespace ControlTest
{
/** A platter whose clock and mouse position the test sets. */
class TestPlatter : public KxMultiJack
{
public:
    using KxMultiJack::KxMultiJack;

    juce::int64 now = 1000000;
    juce::Point<int> mouse { -1000, -1000 };

protected:
    juce::int64 NowMs() const override { return now; }
    juce::Point<int> MousePosition() const override { return mouse; }
};

/** The engine's record of a platter. */
class PlatterRecord : public KxPlatterModuleControl
{
public:
    PlatterRecord (KxHost& h, std::deque<JackRecord>& jackRecords, std::vector<std::string>& l, const std::string& n)
        : host (h), records (jackRecords), log (l)
    {
        std::snprintf (name, sizeof (name), "%s", n.c_str());
        std::snprintf (displayName, sizeof (displayName), "%s", n.c_str());
    }

    int AddPlatterJack() override
    {
        log.push_back ("AddPlatterJack");

        if (refuseAdd)
            return 0;

        auto& record = records.emplace_back (log, std::string (name) + "." + std::to_string (records.size()));
        const int id = host.CreateJack (&record, jackType);
        host.SetControlSize (id, jackSize, jackSize);
        host.AddJackToMultiJack (id, platterId);
        return answerWrongId ? id + 1000 : id;
    }

    bool RemovePlatterJack (int jackControlId) override
    {
        log.push_back ("RemovePlatterJack " + std::to_string (jackControlId));
        return ! refuseRemove;
    }

    KxHost& host;
    std::deque<JackRecord>& records;
    std::vector<std::string>& log;
    int platterId = 0, jackType = 0, jackSize = 40;
    bool refuseAdd = false, refuseRemove = false, answerWrongId = false;
};

class PlatterFixture : public CableFixture
{
protected:
    /** Cables and controls go while the platter records still answer. */
    ~PlatterFixture() override
    {
        Mgr().RemoveAllCables();

        for (auto* control : Panel().CopyControlTable())
            KxComponent::Destroy (control);
    }

    /** A platter at (x, y), size x size, that the engine fills with count sub-jacks of that type. */
    TestPlatter& MakePlatter (int type, int x, int y, int count = 6, int size = 40, int jackSize = 40)
    {
        auto& record = platterRecords.emplace_back (Host(), jackRecords, engine.log, "platter" + std::to_string (platterRecords.size()));
        record.jackType = type;
        record.jackSize = jackSize;
        record.platterId = ControlOperations::CreateControl<TestPlatter> (&core, &record, "CreateMultiJack",
                                                                          [type] (TestPlatter& p) { p.SetJackType (type); });
        auto* platter = dynamic_cast<TestPlatter*> (Panel().FindControlById (record.platterId).get());
        platter->setBounds (x, y, size, size);
        platter->EnsureJackCount (count);
        return *platter;
    }

    PlatterRecord& RecordOf (KxMultiJack& platter) { return *static_cast<PlatterRecord*> (platter.moduleControl); }

    /** A cable from a new partner jack centred at that point to the platter's free sub-jack. */
    Cable* ConnectFrom (KxMultiJack& platter, juce::Point<int> centre)
    {
        auto* sub = platter.GetFreeJack();
        auto& far = MakeJack ("far", KxJack::PartnerTypeOf (platter.GetJackType()), centre.x - 8, centre.y - 8);
        return sub != nullptr ? Mgr().ConnectJacks (far.GetControlId(), sub->GetControlId(), false, nullptr) : nullptr;
    }

    /** Sets the platter animations setting. */
    void Animations (bool on) { Settings().platterAnimations = on; }

    std::deque<PlatterRecord> platterRecords;
};
}
