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
constexpr double stereoOutputScale = 0.2;
constexpr double monoOutputScale = 0.1;
// Engines pass path buffers of at least this many bytes; the text and its NUL fit inside.
constexpr size_t kxPathBufferSize = 2048;
}

void KxHost::GetAudioInput (int port, double* left, double* right)
{
    double l = 0.0, r = 0.0;

    if (core != nullptr && juce::isPositiveAndBelow (port, kxNumPorts))
    {
        const auto& ports = core->ports;
        const int count = ports.inputChannels[port];
        const int first = ports.firstInputChannel[port];
        const int index = (int) sampleIndex;

        if (count > 0 && first < core->inputCount)
        {
            const int second = count >= 2 ? first + 1 : first;

            if (auto* buffer = core->currentFloatBuffer; buffer != nullptr && second < buffer->getNumChannels())
            {
                l = buffer->getSample (first, index) * inputScale;
                r = buffer->getSample (second, index) * inputScale;
            }
            else if (auto* dbuffer = core->currentDoubleBuffer; dbuffer != nullptr && second < dbuffer->getNumChannels())
            {
                l = dbuffer->getSample (first, index) * inputScale;
                r = dbuffer->getSample (second, index) * inputScale;
            }
        }
    }

    if (left != nullptr)
        *left = l;

    if (right != nullptr)
        *right = r;
}

void KxHost::SetAudioOutput (int port, double left, double right)
{
    if (core == nullptr || ! juce::isPositiveAndBelow (port, kxNumPorts))
        return;

    const auto& ports = core->ports;
    const int count = ports.outputChannels[port];
    const int first = ports.firstOutputChannel[port];

    if (count <= 0 || first >= core->outputCount)
        return;

    const bool stereo = count >= 2;
    double firstValue = stereo ? left * stereoOutputScale : (left + right) * monoOutputScale;
    double secondValue = right * stereoOutputScale;

    // Oversampled: every sub-sample runs the port's sections; only the last one is written.
    if (core->totalFactor >= 2 && core->leftSections != nullptr && core->rightSections != nullptr)
    {
        firstValue = core->leftSections[port].ProcessSample (firstValue);

        if (stereo)
            secondValue = core->rightSections[port].ProcessSample (secondValue);

        if (core->isSubSample)
            return;
    }

    const int index = (int) sampleIndex;
    const int lastChannel = first + (stereo ? 1 : 0);

    if (auto* buffer = core->currentFloatBuffer; buffer != nullptr && lastChannel < buffer->getNumChannels())
    {
        buffer->setSample (first, index, (float) firstValue);

        if (stereo)
            buffer->setSample (first + 1, index, (float) secondValue);
    }
    else if (auto* dbuffer = core->currentDoubleBuffer; dbuffer != nullptr && lastChannel < dbuffer->getNumChannels())
    {
        dbuffer->setSample (first, index, firstValue);

        if (stereo)
            dbuffer->setSample (first + 1, index, secondValue);
    }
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
                const auto folder = maker.isEmpty() ? juce::String()
                                                    : maker + sep + KxPrefs::GetInstance()->productFolderName + sep;
                folder.copyToUTF8 (folderBuffer, kxPathBufferSize);
            }

            return 1;

        case 6:
            return juce::JUCEApplicationBase::isStandaloneApp() ? 1 : 0;

        default:
            return 0;
    }
}

bool IsUsableChosenPath (const juce::File& chosen, bool forSave)
{
    if (chosen == juce::File())
        return false;

    if (chosen.exists())
        return true;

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

    if (initialText.isNotEmpty() && juce::File::isAbsolutePath (initialText) && juce::File (initialText).exists())
        start = juce::File (initialText);

    juce::FileChooser chooser (TextFromOutsideBytes (title), start,
                               TextFromOutsideBytes (patterns));

    if (gui != nullptr)
        gui->bFileChooserOpen = true;

    const auto chosen = showModal (chooser);

    if (gui != nullptr)
        gui->bFileChooserOpen = false;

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
    if (core != nullptr && core->processor != nullptr)
        core->processor->SetModuleOversampling (factor);
}
