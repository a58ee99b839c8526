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
