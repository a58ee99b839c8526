// Values typed into the host's value editor: read in the units the demo's value texts show.
#include "DemoEngine.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
struct Unit
{
    const char* name;   // lower case; empty for a bare number
    double factor;      // to the parameter's own unit
};

constexpr Unit hertz[] = { { "", 1.0 }, { "hz", 1.0 }, { "khz", 1000.0 } };
constexpr Unit cents[] = { { "", 1.0 }, { "ct", 1.0 }, { "cent", 1.0 }, { "cents", 1.0 } };
constexpr Unit seconds[] = { { "", 1.0 }, { "s", 1.0 }, { "ms", 0.001 } };
constexpr Unit factor[] = { { "", 1.0 }, { "%", 0.01 } };

/** The number the text starts with, in the parameter's unit; empty when the text has no number,
    a unit the control does not show, or a number that is not finite. */
template <std::size_t count>
std::optional<double> ReadValue (const char* text, const Unit (&units)[count])
{
    if (text == nullptr)
        return std::nullopt;

    char* end = nullptr;
    const double number = std::strtod (text, &end);

    if (end == text || ! std::isfinite (number))
        return std::nullopt;

    const auto unit = juce::String::fromUTF8 (end).trim().toLowerCase();

    for (const auto& u : units)
        if (unit == u.name)
            return number * u.factor;

    return std::nullopt;
}
}

void DemoEngine::SetValueFromText (KxModuleControl* control, double, const char* text)
{
    using namespace DemoEngineProbe;
    ValueRecord* record = nullptr;
    int id = 0;
    std::optional<double> typed;

    for (int i = 0; i < numKnobs && record == nullptr; ++i)
    {
        if (control != &knobRecords[i])
            continue;

        record = &knobRecords[i];
        id = knobIds[i];

        switch ((Knob) i)
        {
            case cutoffKnob:  typed = ReadValue (text, hertz); break;
            case tuneKnob:    typed = ReadValue (text, cents); break;
            case attackKnob:
            case releaseKnob: typed = ReadValue (text, seconds); break;
            case numKnobs:    break;
        }
    }

    if (control == &controlRecords[levelSlider])
    {
        record = &controlRecords[levelSlider];
        id = controlIds[levelSlider];
        typed = ReadValue (text, factor);
    }
    else if (control == &volumeRecord)
    {
        record = &volumeRecord;
        id = panelIds.volumeKnob;
        typed = ReadValue (text, factor);
    }

    // Text the control cannot read changes nothing.
    if (record == nullptr || id == 0 || ! typed)
        return;

    // The record keeps the value in range; the control shows it and tells the host.
    record->SetValue (*typed, false, true, false);
    const double now = record->GetValue();
    host.SetControlValue (id, now, true);

    // The volume's undo step is the one the panel timer records for every volume change.
    if (record == &volumeRecord)
        volumeOnKnob = now;
}
