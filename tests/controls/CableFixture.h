#pragma once

// A panel with a cable layer and an engine that hands out cable objects and writes down every
// cable call in order, naming the objects it was given.

#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "TestSupport.h"
#include "controls/Cable.h"
#include "controls/CableMgr.h"
#include "controls/KxJack.h"

namespace ControlTest
{
/** Switches cables on before the panel is built. */
using CablesOn = TestSupport::ScopedCablesFeature;

/** A jack record that writes the old-API calls it gets into a shared list. */
class JackRecord : public KxJackModuleControl
{
public:
    JackRecord (std::vector<std::string>& l, const std::string& n) : log (l)
    {
        std::snprintf (name, sizeof (name), "%s", n.c_str());
        std::snprintf (displayName, sizeof (displayName), "%s", n.c_str());
    }

    void ConnectCable (KxModuleControl* cable) override { log.push_back (std::string ("jack.ConnectCable ") + name + " " + cable->name); }
    void DisconnectCable() override { log.push_back (std::string ("jack.DisconnectCable ") + name); }

    std::vector<std::string>& log;
};

class CableRecord : public KxCableModuleControl
{
public:
    explicit CableRecord (int n) { std::snprintf (name, sizeof (name), "cable%d", n); }
    double GetSignalLevel() override { return level; }
    void SetHostId (int id) override { hostId = id; }

    double level = 0.0;
    int hostId = 0;
};

class CableEngine : public KxModule
{
public:
    KxModuleControl* CreateCable (int kind) override
    {
        auto& record = cableRecords.emplace_back ((int) cableRecords.size() + 1);
        log.push_back ("CreateCable " + std::to_string (kind) + " " + record.name);
        return &record;
    }

    void DestroyCable (KxModuleControl* cable) override { log.push_back (std::string ("DestroyCable ") + cable->name); }
    void ConnectCable (KxModuleControl* jack, KxModuleControl* cable) override
    {
        log.push_back (std::string ("ConnectCable ") + (jack != nullptr ? jack->name : "null") + " " + (cable != nullptr ? cable->name : "null"));
    }
    void DisconnectCable (KxModuleControl* jack) override
    {
        log.push_back (std::string ("DisconnectCable ") + (jack != nullptr ? jack->name : "null"));
    }

    std::vector<std::string> log;
    std::deque<CableRecord> cableRecords;
};

class CableFixture : public ::testing::Test
{
protected:
    CableFixture()
    {
        core.CreateHost (9);
        core.module = &engine;
        core.moduleApiVersion = 2;
        Panel().setBounds (0, 0, 800, 600);
    }

    ~CableFixture() override
    {
        Mgr().RemoveAllCables();

        for (auto* control : Panel().CopyControlTable())
            KxComponent::Destroy (control);

        core.module = nullptr;
    }

    KxContainer& Panel() { return *core.guiManager->GetContainer(); }
    CableMgr& Mgr() { return *Panel().GetCableMgr(); }
    KxHost& Host() { return *core.host; }
    CableSettings& Settings() { return Mgr().GetCableSettings(); }

    /** A jack of that type on the panel, 16 px square unless told otherwise. */
    KxJack& MakeJack (const std::string& name, int type, int x, int y, int size = 16)
    {
        auto& record = jackRecords.emplace_back (engine.log, name);
        const int id = Host().CreateJack (&record, type);
        auto* jack = dynamic_cast<KxJack*> (Panel().FindControlById (id).get());
        jack->setBounds (x, y, size, size);
        return *jack;
    }

    /** The settings the drawing tests count on, whatever an earlier test left. */
    void PlainSettings()
    {
        auto& s = Settings();
        s = CableSettings();
        s.randomColour = false;
    }

    ScopedPrefs prefs;
    CablesOn cablesOn;
    CableEngine engine;
    std::deque<JackRecord> jackRecords;
    KxCore core { nullptr };
};
}
