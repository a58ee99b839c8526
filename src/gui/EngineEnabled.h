#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The enabled state the engine last asked a widget for. The host disables some widgets for a
    while of its own accord (platters greyed during a cable drag or in connect mode) and gives
    them back this state afterwards, so an engine's "disabled" survives the greying.
    Message thread only: the engine's off-thread requests arrive through the update queue. */
namespace EngineEnabled
{
inline const juce::Identifier& PropertyId()
{
    static const juce::Identifier id ("engineEnabled");
    return id;
}

inline void Remember (juce::Component& widget, bool enabled)
{
    widget.getProperties().set (PropertyId(), enabled);
}

/** True when the engine never asked. */
inline bool Get (const juce::Component& widget)
{
    return (bool) widget.getProperties().getWithDefault (PropertyId(), true);
}
}
