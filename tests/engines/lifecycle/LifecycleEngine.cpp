// A test engine built against the contract headers, like the demo engine, that does nothing but
// record its lifecycle (see LifecycleJournal.h) and, on request, throw from Init.
#include "KxEngineExports.h"
#include "LifecycleJournal.h"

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

    class LifecycleEngine final : public KxModule
    {
    public:
        explicit LifecycleEngine (int moduleNumber) : number (moduleNumber) {}

        void Init() override
        {
            Record (LifecycleJournal::init, number);

            if (auto* journal = GetJournal(); journal != nullptr && journal->throwInInitOfModule == number)
                throw std::runtime_error ("Init of the lifecycle engine fails on request");
        }

        void Shutdown() override { Record (LifecycleJournal::shutdown, number); }
        void SetHostLevel (int level) override { Record (LifecycleJournal::setHostLevel, number, level); }

        const int number;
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
    return new (std::nothrow) LifecycleEngine (number);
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
