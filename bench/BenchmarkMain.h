#pragma once

// A main for benchmark programs that need JUCE's message manager. JUCE is set up in main's scope
// and shut down before main returns: a function-local static initialiser would shut JUCE down
// after the list of objects it deletes at shutdown has itself been destroyed.
#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

/** Runs the benchmarks named on the command line; returns main's exit code. */
inline int RunBenchmarks (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/** main for programs whose code logs as it works: printing the log would be measured too. */
inline int RunBenchmarksWithoutLog (int argc, char** argv)
{
    struct SilentLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    const juce::ScopedJuceInitialiser_GUI juce;
    SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);
    const auto result = RunBenchmarks (argc, argv);
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
