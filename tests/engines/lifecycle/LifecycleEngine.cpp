// A test engine built against the contract headers, like the demo engine, that does nothing but
// record its lifecycle (see LifecycleJournal.h) and, on request, throw from Init or hand over a
// settings page that it later frees without taking it back.
#include "KxEngineExports.h"
#include "KxHost.h"
#include "LifecycleJournal.h"
#include "PrefPage.h"

#include <memory>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace
{
    // Reads the variable anew on each call, so a test can set or clear the journal while the
    // library stays loaded. The text is parsed as base 16 and used as a pointer in this same
    // process, so the record has to live for as long as the variable names it.
    LifecycleJournal::Journal* GetJournal()
    {
        const char* text = std::getenv (LifecycleJournal::environmentVariable);
        return text != nullptr ? reinterpret_cast<LifecycleJournal::Journal*> (std::strtoull (text, nullptr, 16)) : nullptr;
    }

    // The count goes on when the entries are full: after 65 calls 64 entries are kept and count is
    // 65. A reader must therefore limit its loop to maxEntries.
    void Record (LifecycleJournal::Event event, int module, int value = 0)
    {
        if (auto* journal = GetJournal())
        {
            if (journal->count < LifecycleJournal::maxEntries)
                journal->entries[journal->count] = { event, module, value };

            ++journal->count;
        }
    }

    // Keeps the title's pointer, not a copy, so the text must outlive the page.
    class LifecyclePage final : public PrefPage
    {
    public:
        explicit LifecyclePage (const char* titleToUse) : title (titleToUse) {}
        const char* GetPageTitle() override { return title; }

    private:
        const char* title;
    };

    class LifecycleEngine final : public KxModule
    {
    public:
        LifecycleEngine (KxHost& hostToUse, int moduleNumber) : host (hostToUse), number (moduleNumber) {}

        // The call is noted before the requested throw, so a failed Init still shows in the
        // journal. The throw also comes before the page is made, so a module that fails here hands
        // nothing to the host.
        void Init() override
        {
            Note (LifecycleJournal::init);
            auto* journal = GetJournal();

            if (journal != nullptr && journal->throwInInitOfModule == number)
                throw std::runtime_error ("Init of the lifecycle engine fails on request");

            if (journal != nullptr && journal->handsOverPage != 0)
            {
                // With laterPageTitle set, module 1 still uses pageTitle and module 2 onwards the
                // later one, which lets a test tell whose page it sees.
                const bool later = number > 1 && journal->laterPageTitle != nullptr;
                page = std::make_unique<LifecyclePage> (later ? journal->laterPageTitle : LifecycleJournal::pageTitle);
                // The host gets a bare pointer; the module keeps ownership through its page
                // member.
                host.AddPreferencePage (page.get());
            }
        }

        void Shutdown() override
        {
            // Noted before the flag is set, so the first Shutdown does not count as a call after
            // shutdown, while a second one would.
            Note (LifecycleJournal::shutdown);
            shutDown = true;
            page.reset();
        }

        void SetHostLevel (int level) override { Note (LifecycleJournal::setHostLevel, level); }

        // Every other entry point is noted too: Shutdown is the last call before FreeModule.
        int Dispatch (KxModuleControl*, int opcode, double, int, int, int, const void*) override
        {
            // The base keeps opcodes apart from the slot numbers of the other entry points: opcode
            // 5 is recorded as 1005, whereas a plain 5 means GetState.
            Note (LifecycleJournal::otherCall, LifecycleJournal::dispatchBase + opcode);
            return 0;
        }

        const char* GetValueText (KxModuleControl*) override { Note (LifecycleJournal::otherCall, 4); return nullptr; }
        const void* GetState (int* size) override
        {
            Note (LifecycleJournal::otherCall, 5);

            if (size != nullptr)
                *size = 0;

            return nullptr;
        }
        void SetState (const void*, int) override
        {
            Note (LifecycleJournal::otherCall, 6);

            // The lambda captures nothing, so that it can be passed as a plain function pointer;
            // the journal reaches it through the context argument instead.
            if (auto* journal = GetJournal(); journal != nullptr && journal->setStateCallsMessageThread != 0)
                host.CallOnMessageThread ([] (void* j) -> void*
                {
                    ++static_cast<LifecycleJournal::Journal*> (j)->messageThreadCalls;
                    return nullptr;
                }, journal);
        }
        void ApplyUndoState (const char*, double, const void*) override { Note (LifecycleJournal::otherCall, 9); }
        void SetValueFromText (KxModuleControl*, double, const char*) override { Note (LifecycleJournal::otherCall, 10); }
        KxModuleControl* CreateCable (int) override { Note (LifecycleJournal::otherCall, 13); return nullptr; }
        void DestroyCable (KxModuleControl*) override { Note (LifecycleJournal::otherCall, 14); }
        void SetSampleRate (double, int) override { Note (LifecycleJournal::otherCall, 15); }
        void ConnectCable (KxModuleControl*, KxModuleControl*) override { Note (LifecycleJournal::otherCall, 16); }
        void DisconnectCable (KxModuleControl*) override { Note (LifecycleJournal::otherCall, 17); }
        void OnTimer (int) override { Note (LifecycleJournal::otherCall, 18); }

        // Records the call, then keeps a separate tally once shutDown is set. The old count is
        // compared before it grows, so only the first late call is stored: SetSampleRate and then
        // DisconnectCable after Shutdown give a count of 2 and a first value of 15. FreeModule
        // calls Record directly and so stays out of this tally.
        void Note (LifecycleJournal::Event event, int value = 0)
        {
            Record (event, number, value);
            auto* journal = GetJournal();

            if (journal != nullptr && shutDown && journal->callsAfterShutdown++ == 0)
                journal->firstCallAfterShutdown = { event, number, value };
        }

        // A reference, so the host must outlive the module.
        KxHost& host;
        const int number;
        bool shutDown = false;
        std::unique_ptr<LifecyclePage> page;
    };
}

#ifndef LIFECYCLE_NO_GET_MODULE
// A null host is turned away before anything is counted, so it uses up no module number. Numbers
// start at 1 with a journal; without one each module is 0. If the allocation fails the caller gets
// null, but the number is spent and the entry written.
KX_ENGINE_EXPORT KxModule* GetModule (KxHost* host)
{
    if (host == nullptr)
        return nullptr;

    auto* journal = GetJournal();
    const int number = journal != nullptr ? ++journal->modulesMade : 0;
    Record (LifecycleJournal::getModule, number);
    return new (std::nothrow) LifecycleEngine (*host, number);
}
#endif

#ifndef LIFECYCLE_NO_FREE_MODULE
// Takes only a module that GetModule returned, and not null, since the cast is unchecked. The
// number is read before the delete because it goes with the object.
KX_ENGINE_EXPORT void FreeModule (KxModule* module)
{
    auto* engine = static_cast<LifecycleEngine*> (module);
    Record (LifecycleJournal::freeModule, engine->number);
    delete engine;
}
#endif

#if LIFECYCLE_API_VERSION > 0
KX_ENGINE_EXPORT int GetAPIVersion()
{
    return LIFECYCLE_API_VERSION;
}
#endif
