// A global mapping file as anything may have left it: every mapping read from it writes back
// and reads again to the same record, and its texts, matching and the audio thread's table of
// it work on whatever was read.
#include <cstdlib>

#include "FuzzSupport.h"
#include "midi/ControlMappingManager.h"
#include "midi/MidiMappingTable.h"
#include "midi/NorvaneMapping.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    const auto read = ControlMappingManager::ParseGlobalMappings (data, size);

    if (! read.IsValid())
        return 0;

    const auto lookup = [] (const juce::String& name) { return name.isEmpty() ? 0 : 7; };
    std::vector<std::unique_ptr<NorvaneMapping>> mappings;

    for (const auto& child : read.tree)
    {
        if (mappings.size() >= 1000)
            break;

        auto mapping = std::make_unique<NorvaneMapping>();

        if (! mapping->ReadFromTree (child, lookup))
            continue;

        juce::ValueTree written ("c_0");
        mapping->WriteToTree (written);
        NorvaneMapping again;

        if (mapping->GetType() != 0 && (! again.ReadFromTree (written, lookup) || ! (again.GetData() == mapping->GetData())))
            std::abort();

        mapping->GetDescription();
        mapping->GetSourceText (false);
        mappings.push_back (std::move (mapping));
    }

    const MidiMappingTable table (mappings, nullptr, nullptr);
    const juce::uint8 messages[][6] = { { 0xB0, 7, 100 }, { 0x90, 60, 100 }, { 0x80, 60, 0 }, { 0xD0, 5 },
                                        { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 } };
    const int sizes[] = { 3, 3, 3, 2, 6 };

    for (int i = 0; i < 5; ++i)
    {
        const juce::MidiMessage message (messages[i], sizes[i]);

        for (const auto& m : mappings)
            m->MatchesMessage (message);

        table.Apply (messages[i], sizes[i], nullptr);
    }

    return 0;
}
