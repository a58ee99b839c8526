#pragma once

// The lifecycle test engine's journal. The demo engine counts per module, and its counters go
// with the module at FreeModule; this engine writes every entry point that reached a module into
// a record the test owns, so the test can read the order after the module and its library are
// gone. The test hands the record's address to the engine in an environment variable.
// Built several times: with every export and API version 3, without GetAPIVersion (API version
// 0), without GetModule and without FreeModule (LIFECYCLE_API_VERSION, LIFECYCLE_NO_GET_MODULE,
// LIFECYCLE_NO_FREE_MODULE).

namespace LifecycleJournal
{
    /** The journal's address, as hexadecimal text. Without it the engine records nothing. */
    constexpr const char* environmentVariable = "VELMAR_LIFECYCLE_JOURNAL";

    enum Event : int
    {
        getModule = 1,
        init,
        shutdown,
        freeModule,
        setHostLevel,
        otherCall       // any other entry point: the value is its slot, or the opcode for Dispatch
                        // (as 1000 + opcode)
    };

    constexpr int maxEntries = 64;

    struct Entry
    {
        int event;
        int module;     // 1 for the first module GetModule made through this journal, 2 for the next
        int value;      // the level SetHostLevel was given
    };

    struct Journal
    {
        int throwInInitOfModule;    // the Init of the module with this number throws; 0 for none
        int modulesMade;
        int count;                  // all entries, also beyond maxEntries
        Entry entries[maxEntries];
        int handsOverPage;          // when not 0, Init hands the host a settings page titled
                                    // pageTitle, which Shutdown deletes without taking it back
        const char* laterPageTitle; // when set, the title of that page in every module after the first
        int callsAfterShutdown;     // calls other than FreeModule a module got after its Shutdown,
                                    // counted even when the entries are full
        Entry firstCallAfterShutdown;
        int setStateCallsMessageThread; // when not 0, SetState waits for a call it asks of the message
                                        // thread (CallOnMessageThread), which counts itself below
        int messageThreadCalls;
    };

    constexpr int dispatchBase = 1000;

    constexpr const char* pageTitle = "Lifecycle Page";
}
