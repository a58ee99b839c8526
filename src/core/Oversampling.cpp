// Oversampling: the engine runs total-factor times per host sample, and each output port and
// channel passes one low-pass section before the value is written at the host rate.
#include "KxpluginAudioProcessor.h"

#include <cmath>
#include <limits>
#include "KxHost.h"
#include "KxModule.h"

void BiquadFilter::SetLowPassForFactor (double totalFactor) noexcept
{
    const double r = 1.0 / totalFactor;
    double fc = r > 1.0 ? 0.5 / r : r * 0.5;
    fc = std::max (0.001, fc);

    const double k = 1.0 / std::tan (fc * juce::MathConstants<double>::pi);
    const double n = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * k + k * k);

    b0 = n;
    b1 = 2.0 * n;
    b2 = n;
    a0 = 1.0;
    a1 = 2.0 * n * (1.0 - k * k);
    a2 = n * (1.0 - juce::MathConstants<double>::sqrt2 * k + k * k);
}

int KxpluginAudioProcessor::GetEngineBlockSize (int hostBlockSize, double factor) noexcept
{
    const double size = (double) juce::jmax (0, hostBlockSize) * juce::jmax (1.0, factor);
    return size >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) size;
}

void KxpluginAudioProcessor::SetOversamplingQuality (int quality)
{
    // Stored states and settings reach here too: each step multiplies the engine calls per sample.
    const int clamped = juce::jlimit (1, maxUserQuality, quality);

    if (clamped != quality)
        juce::Logger::writeToLog ("Oversampling quality " + juce::String (quality) + " is outside 1.."
                                  + juce::String (maxUserQuality) + "; using " + juce::String (clamped));

    userQuality = (double) clamped;
    ApplyTotalFactor (true);
}

void KxpluginAudioProcessor::SetModuleOversampling (int factor)
{
    // A factor below 1 would prepare the engine at rate 0 and stop the transport.
    if (factor < 1)
    {
        juce::Logger::writeToLog ("Ignoring engine oversampling factor " + juce::String (factor));
        return;
    }

    if (factor > maxModuleFactor)
    {
        juce::Logger::writeToLog ("Engine oversampling factor " + juce::String (factor) + " is above "
                                  + juce::String (maxModuleFactor) + "; using " + juce::String (maxModuleFactor));
        factor = maxModuleFactor;
    }

    moduleFactor = (double) factor;
    ApplyTotalFactor (false);
}

void KxpluginAudioProcessor::ApplyTotalFactor (bool onlyWhenPrepared)
{
    const double candidate = userQuality * moduleFactor;

    if (candidate == totalFactor)
        return;

    const juce::ScopedLock processorLock (*this);
    totalFactor = candidate;
    callsPerSample = (int) candidate;

    if (core != nullptr && core->module != nullptr && core->host != nullptr)
    {
        core->host->sampleRate = totalFactor * preparedSampleRate;

        if (core->moduleApiVersion > 0 && (! onlyWhenPrepared || preparedBlockSize > 0))
            core->module->SetSampleRate (totalFactor * preparedSampleRate, GetEngineBlockSize (preparedBlockSize, totalFactor));

        preparedFactor = (int) totalFactor;
    }

    if (core != nullptr)
        core->totalFactor = (int) totalFactor;

    // History computed under the old coefficients would ring through the new ones.
    for (int p = 0; p < kxNumPorts; ++p)
    {
        leftSections[p].SetLowPassForFactor (totalFactor);
        rightSections[p].SetLowPassForFactor (totalFactor);
        leftSections[p].ClearState();
        rightSections[p].ClearState();
    }
}
