// The demo engine's panel: the controls it makes through the host, and their removal.
#include "DemoEngine.h"
#include "DemoNames.h"

#include <cmath>
#include <cstring>

// Makes the four containers first, because every later builder needs the id of pageOne or badge to
// attach its controls to. The two layouts place only the containers; each control below them keeps
// its position within its parent. RemovePanel undoes all of this, so whatever is added here needs
// its counterpart there.
void DemoEngine::BuildPanel()
{
    using namespace DemoEngineProbe;

    auto make = [this] (KxModuleControl& record, const char* controlName, int width, int height)
    {
        NameRecord (record, controlName);
        const int id = host.CreateContainer (&record);
        host.SetControlSize (id, width, height);
        return id;
    };

    // The container and both pages share one size, 1000 by 560: the panel's 600 less the 40-pixel
    // strip that layout A leaves above them. Both pages therefore cover the same area, and the
    // groups decide which of them shows.
    panelIds.pages = make (pagesRecord, "pages", panelWidth, panelHeight - pagesY);
    panelIds.pageOne = make (pageOneRecord, "pageOne", panelWidth, panelHeight - pagesY);
    panelIds.pageTwo = make (pageTwoRecord, "pageTwo", panelWidth, panelHeight - pagesY);
    panelIds.badge = make (badgeRecord, "badge", badgeSize, badgeSize);

    host.AddContainerGroup (panelIds.pages, "one");
    host.AddContainerGroup (panelIds.pages, "two");
    host.AddControlToContainerGroup (panelIds.pages, panelIds.pageOne, "one");
    host.AddControlToContainerGroup (panelIds.pages, panelIds.pageTwo, "two");
    host.ShowContainerGroup (panelIds.pages, "one");

    host.CreateLayout ("A", panelWidth, panelHeight);
    host.AddControlToLayout ("A", panelIds.pages, 0, pagesY);
    host.AddControlToLayout ("A", panelIds.badge, badgeX, badgeY);
    host.CreateLayout ("B", layoutBWidth, layoutBHeight);
    host.AddControlToLayout ("B", panelIds.badge, layoutBBadgeX, layoutBBadgeY);

    BuildKnobs();
    BuildControls();
    BuildAboutButton();
    BuildVolumeKnob();
    images.Build (panelIds.pageOne);
    // Attack and release belong to two knobs as well, so the envelope starts from the parameters'
    // current values instead of the defaults in the knob table.
    envelope.Build (panelIds.pageOne, knobValues[attackKnob].load(), knobValues[releaseKnob].load());
    curvePanel.Build (host, panelIds.pageOne);
    displays.Build (panelIds.pageOne);
    jacks.Build (panelIds.pageOne);
    BuildCaptions();
    sound.Build (panelIds.pageOne);
    keyboard.Build (panelIds.pageOne);
}

// Ties each record to its parameter and range before the host gets a pointer to it. SetValue drops
// a report while target is null and clamps to min and max, so setting these fields after
// CreateKnob could lose or distort an early value.
void DemoEngine::BuildKnobs()
{
    using namespace DemoEngineProbe;

    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& spec = knobs[i];
        auto& record = knobRecords[i];
        NameRecord (record, spec.name);
        record.target = &knobValues[i];
        record.min = spec.min;
        record.max = spec.max;

        // A host that makes no knob leaves the parameter at its default.
        const int id = host.CreateKnob (&record, spec.min, spec.max, spec.def);
        // Stored even when it is 0, since RemovePanel skips zero ids. One knob that could not be
        // made does not stop the others.
        knobIds[i] = id;

        if (id == 0)
            continue;

        host.SetKnobRange (id, spec.min, spec.max, spec.def, spec.panLike, 0);

        // Zero stands for a linear knob. The cutoff puts 2000 Hz at the middle of its travel,
        // where a linear 200 to 20000 range would have 10100 Hz.
        if (spec.skewMidpoint != 0.0)
            host.SetKnobSkewFromMidpoint (id, spec.skewMidpoint);

        host.SetKnobRotaryRange (id, knobStartDegrees, knobEndDegrees);
        host.SetControlSkin (id, spec.skin);

        if (spec.dialRing[0] != 0)
            host.SetKnobDialRing (id, spec.dialRing);

        host.AddChildControl (panelIds.pageOne, id);
        host.SetControlPosition (id, spec.x, spec.y);
        host.SetControlSize (id, spec.size, spec.size);
        host.SetControlAutomationIndex (id, spec.automationIndex);
    }
}

void DemoEngine::BuildControls()
{
    using namespace DemoEngineProbe;

    for (int i = 0; i < numControls; ++i)
    {
        const auto& spec = controls[i];
        auto& record = controlRecords[i];
        NameRecord (record, spec.name);
        record.target = &controlValues[i];
        record.min = spec.min;
        record.max = spec.max;
        record.stepped = spec.stepped;
        // Only the push button raises the panic flag. The toggle also rises to its maximum of 1,
        // so without the test on the kind, switching the octave down would silence the voices.
        record.pressed = spec.kind == ControlKind::button ? &panicRequested : nullptr;

        // As with the knobs: a control the host could not make leaves its parameter alone.
        const int id = CreateControl ((Control) i);
        controlIds[i] = id;

        if (id == 0)
            continue;

        host.SetControlSkin (id, spec.skin);

        if (spec.text[0] != 0)
        {
            // Light text on the dark caps; a toggle has a colour of its own while on.
            host.SetButtonShowContent (id, true);
            host.SetButtonText (id, spec.text);
            host.SetButtonTextColour (id, DemoArtwork::textColour);

            // This call takes the colour as separate bytes: bits 16 to 23, 8 to 15 and 0 to 7,
            // then the top byte. An unsigned 0xff406080 is passed as 0x40, 0x60, 0x80 and 0xff.
            if (spec.kind == ControlKind::toggle)
                host.SetToggleOnStateTextColour (id, (int) (DemoArtwork::textColour >> 16) & 0xff, (int) (DemoArtwork::textColour >> 8) & 0xff,
                                                 (int) DemoArtwork::textColour & 0xff, (int) (DemoArtwork::textColour >> 24), 0);
        }

        host.AddChildControl (panelIds.pageOne, id);
        host.SetControlPosition (id, spec.x, spec.y);
        host.SetControlSize (id, spec.width, spec.height);
        host.SetControlAutomationIndex (id, spec.automationIndex);
    }
}

// The record keeps its default range of 0 to 1, so a press reported as 1 raises aboutRequested
// through SetValue. Nothing is opened from here, because the report may arrive on any thread.
void DemoEngine::BuildAboutButton()
{
    using namespace DemoEngineProbe;
    NameRecord (aboutRecord, "about");
    aboutRecord.target = &aboutValue;
    aboutRecord.stepped = true;
    aboutRecord.pressed = &aboutRequested;

    const int id = host.CreateButton (&aboutRecord);
    panelIds.aboutButton = id;

    if (id == 0)
        return;

    host.SetControlSkin (id, DemoArtwork::buttonSkin);
    host.SetButtonShowContent (id, true);
    host.SetButtonText (id, "i");
    host.SetButtonTextColour (id, DemoArtwork::textColour);
    host.AddChildControl (panelIds.badge, id);
    host.SetControlPosition (id, 0, 0);
    host.SetControlSize (id, badgeSize, badgeSize);
}

// The record writes straight into volume, the same atomic that state loads, undo steps and the
// master-volume message set, so there is no second copy to keep in step.
void DemoEngine::BuildVolumeKnob()
{
    using namespace DemoEngineProbe;
    NameRecord (volumeRecord, volumeKnobName);
    volumeRecord.target = &volume;

    const int id = host.CreateKnob (&volumeRecord, 0.0, 1.0, 1.0);
    panelIds.volumeKnob = id;

    if (id == 0)
        return;

    host.SetKnobRotaryRange (id, knobStartDegrees, knobEndDegrees);
    host.SetControlSkin (id, DemoArtwork::filmStripKnobSkin);
    host.SetControlSize (id, volumeKnobSize, volumeKnobSize);
    // A volume change is one undo step, the one the panel timer records.
    host.DisableControlUndo (id);
    // The editor root, and so its toolbar, outlives every editor window: the knob moves there now
    // and shows whenever a window does.
    host.AddControlToToolbar (id);
    // Notes the 1.0 that CreateKnob was given, not the current value of volume, so that a
    // difference between the two can still be noticed.
    volumeOnKnob = 1.0;
}

void DemoEngine::BuildCaptions()
{
    using namespace DemoEngineProbe;
    using namespace DemoCaptionsProbe;
    // Each caption gets the horizontal middle of its control. For the cutoff knob that is 64 + 72
    // / 2 = 100, with y at 56 + 72 + 2 = 130.
    constexpr int width = 80, gap = 2;

    // Under the knobs, the slider and the switch, over the jacks: clear of their neighbours.
    for (int i = 0; i < numKnobs; ++i)
        captions.Add (panelIds.pageOne, knobs[i].name, knobCaptions[i], knobs[i].x + knobs[i].size / 2,
                      knobs[i].y + knobs[i].size + gap, width);

    for (int i = 0; i < numControls; ++i)
        captions.Add (panelIds.pageOne, controls[i].name, controlCaptions[i], controls[i].x + controls[i].width / 2,
                      controls[i].y + controls[i].height + gap, width);

    for (int i = 0; i < numJacks; ++i)
    {
        // The namespace has to be spelled out: inside this class plain jacks means the DemoJacks
        // member, which hides the table.
        const auto& jack = DemoEngineProbe::jacks[i];
        captions.Add (panelIds.pageOne, jack.name, jackCaptions[i], jack.x + jack.size / 2, jack.y - height - gap, width);
    }
}

// Returns the host's id for the new control, or 0. The table holds every default as a double, so
// the switch takes it as a whole position (1 for the saw) and the toggle as on from 0.5 up.
int DemoEngine::CreateControl (DemoEngineProbe::Control control)
{
    using namespace DemoEngineProbe;
    const auto& spec = controls[control];
    auto* record = &controlRecords[control];

    switch (spec.kind)
    {
        case ControlKind::slider:        return host.CreateSlider (record, 1, spec.min, spec.max, spec.def, 0);
        case ControlKind::switchControl: return host.CreateSwitch (record, (int) spec.def);
        case ControlKind::button:        return host.CreateButton (record);
        case ControlKind::toggle:        return host.CreateToggle (record, spec.def >= 0.5, 0);
    }

    // Reached only by a kind outside the enum; BuildControls treats the 0 like a control the host
    // could not make.
    return 0;
}

// The returned pointer leads into the control's own record, so it stays good until the text of
// that same control is asked for again; other controls use other buffers. Null means that the
// control has no value text.
const char* DemoEngine::GetValueText (KxModuleControl* control)
{
    ValueRecord* record = nullptr;
    const auto text = MakeValueText (control, record);

    if (record == nullptr)
        return nullptr;

    // The size limit cuts longer text to fit the 32-byte buffer, with its terminator.
    text.copyToUTF8 (record->valueText, sizeof (record->valueText));
    return record->valueText;
}

// Finds the control by the address of its record. The panic button and the octave toggle match
// nothing here, so record stays null and the text empty.
juce::String DemoEngine::MakeValueText (KxModuleControl* control, ValueRecord*& record)
{
    using namespace DemoEngineProbe;
    // Below one second the time is shown in whole milliseconds: 0.005 gives "5 ms" and 1.5 gives
    // "1.50 s".
    const auto seconds = [] (double v) { return v < 1.0 ? juce::String (juce::roundToInt (v * 1000.0)) + " ms" : juce::String (v, 2) + " s"; };
    record = nullptr;
    juce::String text;

    for (int i = 0; i < numKnobs && record == nullptr; ++i)
    {
        if (control != &knobRecords[i])
            continue;

        record = &knobRecords[i];
        const double v = knobValues[i].load();

        switch ((Knob) i)
        {
            case cutoffKnob:  text = juce::String (juce::roundToInt (v)) + " Hz"; break;
            case tuneKnob:    text = (v > 0.0 ? "+" : "") + juce::String (v, 1) + " ct"; break;
            case attackKnob:
            case releaseKnob: text = seconds (v); break;
            case numKnobs:    break;
        }
    }

    if (control == &controlRecords[levelSlider])
    {
        record = &controlRecords[levelSlider];
        text = juce::String (juce::roundToInt (controlValues[levelSlider].load() * 100.0)) + " %";
    }
    else if (control == &controlRecords[waveSwitch])
    {
        static constexpr const char* waves[] = { "Sine", "Saw", "Square" };
        record = &controlRecords[waveSwitch];
        // Rounding and limiting keep the index inside the three names, whose order must follow the
        // Wave enum.
        text = waves[juce::jlimit (0, 2, (int) std::lround (controlValues[waveSwitch].load()))];
    }

    return text;
}

// May run on any thread, so it touches only atomics and fields set while the panel is built. It
// limits before it rounds: the stepped ranges end on whole numbers, so rounding cannot leave them.
// A wave value of 2.7 becomes 2, and 0.6 becomes 1.
void DemoEngine::ValueRecord::SetValue (double value, bool, bool, bool)
{
    // Infinities are ignored as well, not clamped. A NaN would pass through jlimit unchanged and
    // reach the sound parameters.
    if (target == nullptr || ! std::isfinite (value))
        return;

    value = juce::jlimit (min, max, value);

    if (stepped)
        value = std::round (value);

    // The exchange stores the new value and returns the old one in a single step, so only a rise
    // to the top counts as a press. The reports 0, 1, 1, 0, 1 raise the flag twice; the repeated 1
    // finds the old value already at max.
    if (pressed != nullptr && value >= max && target->exchange (value) < max)
        pressed->store (true, std::memory_order_release);
    else
        target->store (value);
}

double DemoEngine::ValueRecord::GetValue()
{
    return target != nullptr ? target->load() : 0.0;
}

void DemoEngine::RemovePanel()
{
    // The host keeps pointers to the records: the controls go before the engine does.
    curvePanel.Remove();
    host.DeleteLayout ("A");
    host.DeleteLayout ("B");
    images.Remove();
    envelope.Remove();
    displays.Remove();
    jacks.Remove();
    captions.Remove();
    sound.Remove();
    keyboard.Remove();

    for (auto& id : controlIds)
    {
        if (id != 0)
            host.DeleteControl (id);

        // Cleared so that a second call does not delete the same id again.
        id = 0;
    }

    for (auto& id : knobIds)
    {
        if (id != 0)
            host.DeleteControl (id);

        id = 0;
    }

    for (const int id : { panelIds.aboutButton, panelIds.volumeKnob })
        if (id != 0)
            host.DeleteControl (id);

    // The containers go last, after the controls on them, and both pages go before the container
    // that holds them.
    for (const int id : { panelIds.badge, panelIds.pageTwo, panelIds.pageOne, panelIds.pages })
        host.DeleteControl (id);

    panelIds = {};
}
