#pragma once

// Test access to the demo engine's counters. A test holds only the KxModule pointer of the library
// it loaded, so the counters travel through KxModule::Dispatch with opcodes no host sends.

#include <cstddef>
#include <cstdint>

namespace DemoEngineProbe
{
    /** Dispatch (nullptr, readCounters, 0.0, 0, 0, 0, &counters) fills a Counters record and
        returns 1; a null p returns 0. */
    constexpr int readCounters = 9000;

    /** Dispatch (nullptr, requestOversampling, 0.0, factor, 0, 0, nullptr) makes the engine ask
        the host for its own oversampling factor; returns 1. */
    constexpr int requestOversampling = 9001;

    constexpr int numOpcodes = 64;      // dispatch counts are kept for opcodes 0..63
    constexpr int maxMidiEvents = 32;   // the first events seen are kept
    constexpr int maxTimerIds = 16;     // the first timer ids seen are kept
    constexpr int numVoices = 8;
    constexpr int panelWidth = 640;     // the panel size the engine declares at Init
    constexpr int panelHeight = 360;

    struct MidiEvent
    {
        std::int64_t sampleCounter;     // the host's running sample counter when it was read
        std::int64_t sampleIndex;       // the host's index within the block
        std::uint8_t status, data1, data2;
    };

    struct Counters
    {
        int initCalls;
        int shutdownCalls;
        int setHostLevelCalls;
        int lastHostLevel;
        int setSampleRateCalls;
        double lastSampleRate;
        int lastBlockSize;
        int dispatchCounts[numOpcodes];
        std::int64_t processSampleCalls;
        int midiEventCount;             // all events seen, also beyond maxMidiEvents
        MidiEvent midiEvents[maxMidiEvents];
        int timerCallCount;
        int timerIds[maxTimerIds];
        std::size_t lastTimerThread;    // std::hash of the thread that ran the last OnTimer
        int activeVoices;
        double volume;
        char dataFolder[2048];          // what the host answered to the data-folder query
        int lastEditorWidth;            // the size the last editor-resized opcode carried
        int lastEditorHeight;
    };
}
