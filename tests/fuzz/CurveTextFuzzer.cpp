// Curve text as presets and mapping files carry it, read the way the mapping tables' curve cell
// reads typed text: whatever the bytes, the result is nothing or a value in 0..1, and the text
// shown for that value reads back to it.
#include "FuzzSupport.h"
#include "controls/MyCurveControl.h"
#include "core/SharedHelpers.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    const auto text = TextFromOutsideBytes (reinterpret_cast<const char*> (data), size);
    const auto value = MyCurveControl::ParseValueText (text);

    if (! value)
        return 0;

    if (! std::isfinite (*value) || *value < 0.0 || *value > 1.0)
        std::abort();

    const auto shown = MyCurveControl::TextForValue (*value);
    const auto back = MyCurveControl::ParseValueText (shown);

    if (! back || std::abs (*back - *value) > 0.00026)
        std::abort();

    return 0;
}
