// The anti-alias section's magnitude response, so its real rejection is on record: for each
// oversampling factor, the gain in dB at fractions of the host's Nyquist frequency. The timed
// part is one section step, the per-channel cost of every engine call when oversampling.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <juce_core/juce_core.h>
#include "core/BiquadFilter.h"

namespace
{
double MagnitudeDb (const BiquadFilter& s, double normalisedFrequency)
{
    // normalisedFrequency: cycles per sample at the oversampled rate.
    const std::complex<double> z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * normalisedFrequency);
    const auto numerator = s.b0 + s.b1 * z + s.b2 * z * z;
    const auto denominator = 1.0 + s.a1 * z + s.a2 * z * z;
    return 20.0 * std::log10 (std::abs (numerator / denominator));
}

void AntiAliasSection (benchmark::State& state)
{
    const double factor = (double) state.range (0);
    BiquadFilter section;
    section.SetLowPassForFactor (factor);

    double x = 0.3;

    for (auto _ : state)
    {
        x = section.ProcessSample (x) * 0.999 + 0.001;
        benchmark::DoNotOptimize (x);
    }

    // Fractions of the host Nyquist frequency (0.5 / factor cycles per oversampled sample).
    const double hostNyquist = 0.5 / factor;
    state.counters["dB_at_0.25_nyq"] = MagnitudeDb (section, 0.25 * hostNyquist);
    state.counters["dB_at_0.5_nyq"] = MagnitudeDb (section, 0.5 * hostNyquist);
    state.counters["dB_at_0.9_nyq"] = MagnitudeDb (section, 0.9 * hostNyquist);
    state.counters["dB_at_nyq"] = MagnitudeDb (section, hostNyquist);
    state.counters["dB_at_1.5_nyq"] = MagnitudeDb (section, std::min (0.499, 1.5 * hostNyquist));
    state.counters["dB_at_2_nyq"] = MagnitudeDb (section, std::min (0.499, 2.0 * hostNyquist));
}
}

BENCHMARK (AntiAliasSection)->ArgName ("factor")->Arg (2)->Arg (3)->Arg (4);

BENCHMARK_MAIN();
