// The core operations of the host object: the current sample's audio and MIDI, the product
// name and the engine's GUI timers.
#include "KxHost.h"

#include "KxCore.h"

namespace
{
// The engine works at five times the host's level.
constexpr double inputScale = 5.0;
constexpr double stereoOutputScale = 0.2;
constexpr double monoOutputScale = 0.1;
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

    const int index = (int) sampleIndex;
    const bool stereo = count >= 2;

    if (auto* buffer = core->currentFloatBuffer; buffer != nullptr && first + (stereo ? 1 : 0) < buffer->getNumChannels())
    {
        if (stereo)
        {
            buffer->setSample (first, index, (float) (left * stereoOutputScale));
            buffer->setSample (first + 1, index, (float) (right * stereoOutputScale));
        }
        else
        {
            buffer->setSample (first, index, (float) ((left + right) * monoOutputScale));
        }
    }
    else if (auto* dbuffer = core->currentDoubleBuffer; dbuffer != nullptr && first + (stereo ? 1 : 0) < dbuffer->getNumChannels())
    {
        if (stereo)
        {
            dbuffer->setSample (first, index, left * stereoOutputScale);
            dbuffer->setSample (first + 1, index, right * stereoOutputScale);
        }
        else
        {
            dbuffer->setSample (first, index, (left + right) * monoOutputScale);
        }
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
