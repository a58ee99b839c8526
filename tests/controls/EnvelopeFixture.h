#pragma once

// ADSR envelopes made through the host as an engine makes them, an engine module that keeps every
// envelope record it is sent, and node drags as mouse sequences.

#include <cstring>
#include <optional>
#include <vector>

#include "ControlFixture.h"
#include "KxModuleOpcode.h"
#include "TestSupport.h"
#include "controls/KxADSR.h"
#include "gui/GuiTestControls.h"
#include "gui/ResourceManager.h"

namespace EnvelopeTest
{
/** One envelope opcode as the engine received it: the control, the record's 40 bytes. */
struct Sent
{
    KxModuleControl* control;
    std::array<juce::uint8, sizeof (KxEnvelopeValues)> bytes;

    KxEnvelopeValues Values() const
    {
        KxEnvelopeValues v;
        std::memcpy (&v, bytes.data(), sizeof (v));
        return v;
    }
};

class EnvelopeModule : public KxModule
{
public:
    int Dispatch (KxModuleControl* control, int opcode, double, int, int, int, const void* p) override
    {
        if (opcode == KxModuleOpcode::EnvelopeChanged && p != nullptr)
        {
            Sent s { control, {} };
            std::memcpy (s.bytes.data(), p, s.bytes.size());
            sent.push_back (s);
        }
        else
        {
            ++otherOpcodes;
        }

        return 0;
    }

    std::vector<Sent> sent;
    int otherOpcodes = 0;
};

class EnvelopeFixture : public ControlTest::ControlFixture
{
protected:
    /** An envelope through the host, sized and with its handles shown. */
    KxGuiADSREnvelope& MakeEnvelope (const std::string& name = "env", int width = 400, int height = 100)
    {
        auto& record = Record (name, name + " shown");
        const int id = Host().CreateADSREnvelope (&record);
        Host().SetControlSize (id, width, height);
        Host().SetEnvelopeHandlesVisible (id, true);
        return *Find<KxGuiADSREnvelope> (id);
    }

    /** A skin whose section "node" has a normal image of that size (none when the size is empty). */
    juce::Uuid AddNodeSkin (int width, int height)
    {
        const juce::Uuid id;
        juce::ValueTree skin ("skin", { { "ID", id.toString() }, { "Name", "node skin" } });
        juce::ValueTree section ("node");

        if (width > 0 && height > 0)
        {
            const auto image = GuiTest::AddStoredResource (NorvResource::typeImage, GuiTest::SolidPng (width, height, juce::Colours::orange));
            section.appendChild (juce::ValueTree ("normal", { { "ID", image.toString() }, { "Type", "image" } }), nullptr);
        }

        juce::ValueTree sections ("Sections");
        sections.appendChild (section, nullptr);
        skin.appendChild (sections, nullptr);
        juce::ValueTree resources ("resources");
        resources.appendChild (GuiTest::ResourceChild (id, NorvResource::typeSkin, GuiTest::ToBinary (skin)), nullptr);
        ResourceManager::AddModuleResources (resources);
        return id;
    }

    /** Presses a node at a point of the envelope, moves through the others and lets go at the
        last (or at release); each event is in the node's coordinates of that moment, as the mouse
        gives them. */
    static void Drag (SegmentNode& node, juce::Point<float> press, std::initializer_list<juce::Point<float>> moves,
                      std::optional<juce::Point<float>> release = {})
    {
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        const auto local = [&node] (juce::Point<float> p) { return p - node.getPosition().toFloat(); };
        node.mouseDown (ControlTest::MouseAt (node, local (press), left, local (press)));
        auto last = press;

        for (const auto& to : moves)
        {
            node.mouseDrag (ControlTest::MouseAt (node, local (to), left, local (press)));
            last = to;
        }

        node.mouseUp (ControlTest::MouseAt (node, local (release.value_or (last)), {}, local (press)));
    }

    static juce::Point<float> EndOf (const KxGuiEnvelope& e, int segment)
    {
        const auto* s = e.GetSegment (segment);
        return { s->x1, s->y1 };
    }

    EnvelopeModule module;
    TestSupport::ScopedEngineSwap swap { core, module };
};
}
