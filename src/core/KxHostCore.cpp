// The core operations of the host object: the current sample's audio and MIDI, the product
// name and the engine's GUI timers.
#include "KxHost.h"

#include "KxHostCore.h"

#include "BiquadFilter.h"
#include "KxCore.h"
#include "KxPrefs.h"
#include "KxpluginAudioProcessor.h"
#include "SharedHelpers.h"
#include "gui/GuiManager.h"

namespace
{
// The engine works at five times the host's level.
constexpr double inputScale = 5.0;
// The inverse of inputScale: a host sample of 1.0 reaches the engine as 5.0 and returns as 1.0, so
// a pass-through keeps its level.
constexpr double stereoOutputScale = 0.2;
// Half the stereo factor, because mono output sums both sides first: 5.0 left and 5.0 right give
// 10.0 * 0.1 = 1.0, their average at host level.
constexpr double monoOutputScale = 0.1;
// Engines pass path buffers of at least this many bytes; the text and its NUL fit inside.
constexpr size_t kxPathBufferSize = 2048;
}

namespace
{
// The engine calls these once per sample and port: the common path calls nothing, and the work
// of a port's first use in a block lies out of line.
constexpr KxCore::InputChannels noInput {};

// Only the first pointer of a pair is tested, so whoever fills InputChannels must set both entries
// or neither. With both pairs empty, as in noInput, the zeros set at the start are delivered.
[[gnu::always_inline]] inline void ReadInput (const KxCore::InputChannels& in, juce::int64 index, double* left,
                                              double* right) noexcept
{
    double l = 0.0, r = 0.0;

    if (in.floats[0] != nullptr)
    {
        l = in.floats[0][index] * inputScale;
        r = in.floats[1][index] * inputScale;
    }
    else if (in.doubles[0] != nullptr)
    {
        l = in.doubles[0][index] * inputScale;
        r = in.doubles[1][index] * inputScale;
    }

    // The engine may ask for one side only: a null destination is skipped.
    if (left != nullptr)
        *left = l;

    if (right != nullptr)
        *right = r;
}

[[gnu::noinline]] void PlanAndReadInput (KxCore& core, int port, juce::int64 index, double* left,
                                         double* right) noexcept
{
    ReadInput (core.PlanInputChannels (port), index, left, right);
}

// Scales the engine's pair for the host, runs the oversampling filters when they exist and stores
// the result. A port planned with no channels leaves before the filters, so its sections do not
// advance.
[[gnu::always_inline]] inline void WriteOutput (const KxCore& core, const KxCore::OutputChannels& out, int port,
                                                juce::int64 index, double left, double right) noexcept
{
    if (out.count == 0)
        return;

    // Any count other than 0 and 2 takes the mono path. With left 5.0 and right 3.0, stereo gives
    // 1.0 and 0.6, mono gives 0.8 in the first channel.
    const bool stereo = out.count == 2;
    double firstValue = stereo ? left * stereoOutputScale : (left + right) * monoOutputScale;
    double secondValue = right * stereoOutputScale;

    // Oversampled: every sub-sample runs the port's sections; only the last one is written.
    if (core.totalFactor >= 2 && core.leftSections != nullptr && core.rightSections != nullptr)
    {
        // The sections carry state from one call to the next, so they must run before the
        // sub-sample return below; skipping a sub-sample would leave a gap in their history. Each
        // port has its own sections, and mono uses the left one only.
        firstValue = core.leftSections[port].ProcessSample (firstValue);

        if (stereo)
            secondValue = core.rightSections[port].ProcessSample (secondValue);

        if (core.isSubSample)
            return;
    }

    // The value is assigned, not added: a second call for the same port and sample replaces the
    // first.
    if (out.floats[0] != nullptr)
    {
        out.floats[0][index] = (float) firstValue;

        if (stereo)
            out.floats[1][index] = (float) secondValue;
    }
    else if (out.doubles[0] != nullptr)
    {
        out.doubles[0][index] = firstValue;

        if (stereo)
            out.doubles[1][index] = secondValue;
    }
}

[[gnu::noinline]] void PlanAndWriteOutput (KxCore& core, int port, juce::int64 index, double left,
                                           double right) noexcept
{
    WriteOutput (core, core.PlanOutputChannels (port), port, index, left, right);
}
}

// Both destinations are written on every path, so the engine reads silence rather than stale
// values for a port out of range.
void KxHost::GetAudioInput (int port, double* left, double* right)
{
    // Without input channels in the block (the processor has no input bus) every port is silent.
    if (core == nullptr || ! juce::isPositiveAndBelow (port, kxNumPorts) || ! core->HasInputChannels())
        return ReadInput (noInput, sampleIndex, left, right);

    // A null answer means the port is not planned yet in this block, which is different from a
    // plan whose pointers are empty.
    if (const auto* in = core->FindInputChannels (port))
        return ReadInput (*in, sampleIndex, left, right);

    PlanAndReadInput (*core, port, sampleIndex, left, right);
}

void KxHost::SetAudioOutput (int port, double left, double right)
{
    if (core == nullptr || ! juce::isPositiveAndBelow (port, kxNumPorts))
        return;

    // A planned port without channels still has a plan, with count 0, and so stays on this short
    // path.
    if (const auto* out = core->FindOutputChannels (port))
        return WriteOutput (*core, *out, port, sampleIndex, left, right);

    PlanAndWriteOutput (*core, port, sampleIndex, left, right);
}

juce::MidiBuffer* KxHost::GetSampleMidi()
{
    return core != nullptr ? core->currentSampleMidi : nullptr;
}

const char* KxHost::GetProductName()
{
    return "Velmar";
}

void KxHost::StartTimer (int id, int milliseconds)
{
    if (core == nullptr)
        return;

    // Only timer 0 is logged; the other ids start and stop silently.
    if (id == 0)
        juce::Logger::writeToLog ("Starting GUI timer (" + juce::String (milliseconds) + " ms).");

    core->moduleTimer.startTimer (id, milliseconds);
}

void KxHost::StopTimer (int id)
{
    if (core == nullptr)
        return;

    if (id == 0)
        juce::Logger::writeToLog ("Stopping GUI timer.");

    core->moduleTimer.stopTimer (id);
}

bool KxHost::IsTimerRunning (int id)
{
    return core != nullptr && core->moduleTimer.isTimerRunning (id);
}

// The selector decides which arguments are read: 3 uses logText, 4 uses folderBuffer, and the
// unnamed ones are ignored. An unknown selector answers 0, the same as a plain "no".
int KxHost::QueryHost (int selector, int, int, int, int, int, int, const char* logText, int, int, char* folderBuffer)
{
    switch (selector)
    {
        case 2:
        {
            auto* gui = core != nullptr ? core->guiManager.get() : nullptr;
            return gui != nullptr && gui->GetUndoManager().isPerformingUndoRedo() ? 1 : 0;
        }

        case 3:
            if (logText != nullptr)
                juce::Logger::writeToLog (TextFromOutsideBytes (logText));

            return 0;

        case 4:
            if (folderBuffer != nullptr)
            {
                // Without a user data folder the engine gets an empty text, never a path at the root.
                const auto maker = GetMakerDataFolder (false, true);
                const auto sep = juce::File::getSeparatorString();
                // The text ends in a separator, so a file name can be appended directly:
                // "/data/maker" and "Product" give "/data/maker/Product/".
                const auto folder = maker.isEmpty() ? juce::String()
                                                    : maker + sep + KxPrefs::GetInstance()->productFolderName + sep;
                folder.copyToUTF8 (folderBuffer, kxPathBufferSize);
            }

            // The answer is 1 even for a null buffer or an empty folder text, so success has to be
            // judged by the text.
            return 1;

        case 6:
            return juce::JUCEApplicationBase::isStandaloneApp() ? 1 : 0;

        default:
            return 0;
    }
}

bool IsUsableChosenPath (const juce::File& chosen, bool forSave)
{
    // A cancelled chooser arrives here as the default juce::File.
    if (chosen == juce::File())
        return false;

    if (chosen.exists())
        return true;

    // For "/songs/new.mid" with an existing "/songs", saving is accepted and opening is refused.
    return forSave && chosen.getParentDirectory().isDirectory();
}

bool RunEngineFileChooser (KxCore* core, const char* title, const char* initial, const char* patterns, char* result,
                           bool forSave, const std::function<juce::File (juce::FileChooser&)>& showModal)
{
    if (result == nullptr || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return false;

    // The modal loop below runs the message loop: the host may delete this instance meanwhile.
    // Only these two references are used after it, and only when they still hold.
    const juce::WeakReference<KxCore> instance (core);
    const juce::Component::SafePointer<GuiManager> gui (core != nullptr ? core->guiManager.get() : nullptr);

    juce::File start;
    const auto initialText = TextFromOutsideBytes (initial);

    // The absolute path test comes first because juce::File expects a full path and asserts on a
    // relative one in debug builds. Otherwise start stays empty and the chooser picks its own
    // folder.
    if (initialText.isNotEmpty() && juce::File::isAbsolutePath (initialText) && juce::File (initialText).exists())
        start = juce::File (initialText);

    juce::FileChooser chooser (TextFromOutsideBytes (title), start,
                               TextFromOutsideBytes (patterns));

    if (gui != nullptr)
        gui->bFileChooserOpen = true;

    const auto chosen = showModal (chooser);

    // The pointer is tested again because the editor root may have gone during the modal loop; it
    // then reads as null.
    if (gui != nullptr)
        gui->bFileChooserOpen = false;

    // Here core is only compared, never followed. The comparison tells a call made without an
    // instance, whose weak reference was null from the start, from one whose instance has died.
    if (core != nullptr && instance == nullptr)
    {
        juce::Logger::writeToLog ("File chooser closed after its instance was deleted; the choice is dropped.");
        return false;
    }

    if (! IsUsableChosenPath (chosen, forSave))
        return false;

    chosen.getFullPathName().copyToUTF8 (result, kxPathBufferSize);
    return true;
}

namespace
{
bool BrowseForFile (KxCore* core, const char* title, const char* initial, const char* patterns, char* result,
                    bool forSave)
{
    return RunEngineFileChooser (core, title, initial, patterns, result, forSave, [forSave] (juce::FileChooser& chooser)
    {
        // The false argument turns off JUCE's own question about overwriting an existing file.
        const bool confirmed = forSave ? chooser.browseForFileToSave (false) : chooser.browseForFileToOpen();
        return confirmed ? chooser.getResult() : juce::File();
    });
}
}

bool KxHost::BrowseForFileToOpen (const char* title, const char* initial, const char* patterns, char* result)
{
    return BrowseForFile (core, title, initial, patterns, result, false);
}

bool KxHost::BrowseForFileToSave (const char* title, const char* initial, const char* patterns, char* result)
{
    return BrowseForFile (core, title, initial, patterns, result, true);
}

void KxHost::SetOversampling (int factor)
{
    // An instance can exist without a processor, so both are tested; the factor is handed on as
    // given.
    if (core != nullptr && core->processor != nullptr)
        core->processor->SetModuleOversampling (factor);
}
