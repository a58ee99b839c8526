#pragma once

// The lifecycle test engine's journal. The demo engine counts per module, and its counters go
// with the module at FreeModule; this engine writes every entry point that reached a module into
// a record the test owns, so the test can read the order after the module and its library are
// gone. The test hands the record's address to the engine in an environment variable.

namespace LifecycleJournal
{
    /** The journal's address, as hexadecimal text. Without it the engine records nothing. */
    constexpr const char* environmentVariable = "VELMAR_LIFECYCLE_JOURNAL";

    enum Event : int
    {
        getModule = 1,
        init,
        shutdown,
        freeModule
    };

    constexpr int maxEntries = 64;

    struct Entry
    {
        int event;
        int module;     // 1 for the first module GetModule made through this journal, 2 for the next
    };

    struct Journal
    {
        int throwInInitOfModule;    // the Init of the module with this number throws; 0 for none
        int modulesMade;
        int count;                  // all entries, also beyond maxEntries
        Entry entries[maxEntries];
    };
}
