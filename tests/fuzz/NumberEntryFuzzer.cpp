// The numeric entry of labels and the copy of label text into an engine's buffer, fed text from
// outside (an engine's bytes, read one byte per character where they are not UTF-8, or what a
// user typed). The first eight bytes give the range; the rest is the text.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "FuzzSupport.h"
#include "KxModule.h"
#include "controls/KxLabel.h"
#include "controls/NumberEditor.h"
#include "core/SharedHelpers.h"

namespace
{
/** Remembers the last announced number; a number outside the range aborts. */
class Checked : public CNumberEditor
{
public:
    Checked() : CNumberEditor (nullptr) {}

    void ValueChanged (int v) override
    {
        if (v < juce::jmin (GetMinimum(), GetMaximum()) || v > juce::jmax (GetMinimum(), GetMaximum()))
            std::abort();
    }
};
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    if (size < 8)
        return 0;

    std::int32_t ends[2];
    std::memcpy (ends, data, sizeof (ends));
    const auto text = TextFromOutsideBytes (reinterpret_cast<const char*> (data + 8), size - 8);

    Checked editor;
    editor.SetNumericMode (true);
    editor.SetRange (ends[0], ends[1]);
    const bool valid = CNumberEditor::IsValidNumberText (text);

    if (valid)
    {
        // Reading must agree with a plain decimal reading wherever that fits 64 bits.
        const auto n = CNumberEditor::ReadNumber (text);
        const auto digits = text.trimCharactersAtStart ("-").trimCharactersAtStart ("0");

        if (digits.length() < 18 && n != text.getLargeIntValue())
            std::abort();
    }

    editor.SetValueFromText (text);
    editor.SetStep (ends[0]);
    editor.SetWheelEnabled (true);
    editor.Wheel ((float) (ends[1] % 3) - 1.0f, (ends[0] & 1) != 0);
    editor.BeginDrag (0.0f, (ends[1] & 1) != 0);
    editor.DragTo ((float) ends[0]);

    // The range brought the starting value into it; nothing may take it out again.
    const int v = editor.GetNumber();

    if (v < juce::jmin (ends[0], ends[1]) || v > juce::jmax (ends[0], ends[1]))
        std::abort();

    // The engine's buffer: terminated within its size, whole characters only, and unchanged text
    // is not copied twice.
    char buffer[KxModuleControl::labelTextCapacity + 1];
    std::memset (buffer, 0x55, sizeof (buffer));
    buffer[0] = 0;
    KxLabel::CopyTextToBuffer (text, buffer, KxModuleControl::labelTextCapacity);
    const auto length = std::strlen (buffer);

    if (length >= (size_t) KxModuleControl::labelTextCapacity || buffer[KxModuleControl::labelTextCapacity] != 0x55
        || ! juce::CharPointer_UTF8::isValidString (buffer, (int) length)
        || KxLabel::CopyTextToBuffer (text, buffer, KxModuleControl::labelTextCapacity))
        std::abort();

    return 0;
}
