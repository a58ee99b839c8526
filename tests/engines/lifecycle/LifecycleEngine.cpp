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
    LifecycleJournal::Journal* GetJournal()
    {
        const char* text = std::getenv (LifecycleJournal::environmentVariable);
        return text != nullptr ? reinterpret_cast<LifecycleJournal::Journal*> (std::strtoull (text, nullptr, 16)) : nullptr;
    }

    void Record (LifecycleJournal::Event event, int module, int value = 0)
    {
        if (auto* journal = GetJournal())
        {
            if (journal->count < LifecycleJournal::maxEntries)
                journal->entries[journal->count] = { event, module, value };

            ++journal->count;
        }
    }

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

        void Init() override
        {
            Record (LifecycleJournal::init, number);
            auto* journal = GetJournal();

            if (journal != nullptr && journal->throwInInitOfModule == number)
                throw std::runtime_error ("Init of the lifecycle engine fails on request");

            if (journal != nullptr && journal->handsOverPage != 0)
            {
                const bool later = number > 1 && journal->laterPageTitle != nullptr;
                page = std::make_unique<LifecyclePage> (later ? journal->laterPageTitle : LifecycleJournal::pageTitle);
                host.AddPreferencePage (page.get());
            }
        }

        void Shutdown() override
        {
            Record (LifecycleJournal::shutdown, number);
            page.reset();
        }

        void SetHostLevel (int level) override { Record (LifecycleJournal::setHostLevel, number, level); }

        KxHost& host;
        const int number;
        std::unique_ptr<LifecyclePage> page;
    };
}

#ifndef LIFECYCLE_NO_GET_MODULE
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
