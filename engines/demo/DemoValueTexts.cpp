// Values typed into the host's value editor: read in the units the demo's value texts show.
#include "DemoEngine.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
struct Unit
{
    const char* name;   // lower case
    double factor;      // to the parameter's own unit
};

constexpr Unit hertz[] = { { "hz", 1.0 }, { "khz", 1000.0 } };
constexpr Unit cents[] = { { "ct", 1.0 }, { "cent", 1.0 }, { "cents", 1.0 } };
constexpr Unit seconds[] = { { "s", 1.0 }, { "ms", 0.001 } };
constexpr Unit factor[] = { { "%", 0.01 } };

/** The number the text starts with and the unit after it, lower case and trimmed; no number when
    the text has none or one that is not finite. */
std::optional<double> SplitNumber (const char* text, juce::String& unit)
{
    if (text == nullptr)
        return std::nullopt;

    char* end = nullptr;
    const double number = std::strtod (text, &end);

    if (end == text || ! std::isfinite (number))
        return std::nullopt;

    unit = juce::String::fromUTF8 (end).trim().toLowerCase();
    return number;
}

/** The typed number in the parameter's unit: in the unit typed, or without one in the unit the
    control shows now (shownText); empty when the text has no number or a unit the control does
    not show. A control whose text shows no unit reads a bare number in its own unit. */
template <std::size_t count>
std::optional<double> ReadValue (const char* text, const juce::String& shownText, const Unit (&units)[count])
{
    juce::String unit, shownUnit;
    const auto number = SplitNumber (text, unit);

    if (! number)
        return std::nullopt;

    if (unit.isEmpty() && (! SplitNumber (shownText.toRawUTF8(), shownUnit) || shownUnit.isEmpty()))
        return *number;

    const auto& wanted = unit.isNotEmpty() ? unit : shownUnit;

    for (const auto& u : units)
        if (wanted == u.name)
            return *number * u.factor;

    return std::nullopt;
}
}

void DemoEngine::SetValueFromText (KxModuleControl* control, double, const char* text)
{
    using namespace DemoEngineProbe;
    ValueRecord* record = nullptr;
    int id = 0;
    std::optional<double> typed;
    ValueRecord* shownRecord = nullptr;
    const auto shown = MakeValueText (control, shownRecord);

    for (int i = 0; i < numKnobs && record == nullptr; ++i)
    {
        if (control != &knobRecords[i])
            continue;

        record = &knobRecords[i];
        id = knobIds[i];

        switch ((Knob) i)
        {
            case cutoffKnob:  typed = ReadValue (text, shown, hertz); break;
            case tuneKnob:    typed = ReadValue (text, shown, cents); break;
            case attackKnob:
            case releaseKnob: typed = ReadValue (text, shown, seconds); break;
            case numKnobs:    break;
        }
    }

    if (control == &controlRecords[levelSlider])
    {
        record = &controlRecords[levelSlider];
        id = controlIds[levelSlider];
        typed = ReadValue (text, shown, factor);
    }
    else if (control == &volumeRecord)
    {
        record = &volumeRecord;
        id = panelIds.volumeKnob;
        typed = ReadValue (text, shown, factor);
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
