// The host and the engines it binds load one shared JUCE library, so JUCE objects cross the
// engine boundary intact and an engine's own timers run on the host's message loop.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <thread>

#include "TestPaths.h"
#include "DemoEngineProbe.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"

namespace
{
class OneJuceTest : public TestSupport::EngineTest
{
protected:
    int Exchange (int opcode, DemoEngineProbe::SharedObjects& objects)
    {
        return processor->GetCore()->module->Dispatch (nullptr, opcode, 0.0, 0, 0, 0, &objects);
    }

    // Runs the message loop until the condition holds on the engine's counters, for at most 5 s.
    template <typename Condition>
    DemoEngineProbe::Counters PumpUntil (Condition condition)
    {
        auto counters = TestSupport::ReadEngineCounters (*processor);

        for (int i = 0; i < 250 && ! condition (counters); ++i)
        {
            TestSupport::PumpMessages (20);
            counters = TestSupport::ReadEngineCounters (*processor);
        }

        return counters;
    }
};

TEST_F (OneJuceTest, AnEmptyStringAndAVarCrossToTheHostAndBack)
{
    DemoEngineProbe::SharedObjects objects;
    ASSERT_EQ (Exchange (DemoEngineProbe::handOutObjects, objects), 1);

    // The host reads what the engine made and keeps copies of it...
    const auto text = objects.text;
    const auto value = objects.value;
    EXPECT_TRUE (text.isEmpty());
    ASSERT_TRUE (value.isObject());
    EXPECT_TRUE (value["text"].isString());
    EXPECT_TRUE (value["text"].toString().isEmpty());

    // ...and hands the originals back: the engine recognises and releases them, the host its copies.
    EXPECT_EQ (Exchange (DemoEngineProbe::takeBackObjects, objects), 1);
    EXPECT_TRUE (objects.text.isEmpty());
    EXPECT_TRUE (objects.value.isVoid());
    EXPECT_EQ (value.getDynamicObject()->getReferenceCount(), 1);
}

TEST_F (OneJuceTest, TheEnginesOwnTimerTicksOnTheHostsMessageThread)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto messageThread = std::hash<std::thread::id>() (std::this_thread::get_id());
    const TestSupport::CapturingLogger log;

    const auto counters = PumpUntil ([] (const DemoEngineProbe::Counters& c)
                                     { return c.ownTimerTicks > 0 && c.timerCallCount > 0; });

    EXPECT_EQ (counters.ownTimerTicks, 1);
    EXPECT_TRUE (counters.ownTimerOnMessageThread);
    EXPECT_EQ (counters.ownTimerThread, messageThread);
    EXPECT_TRUE (log.Contains (DemoEngineProbe::ownTimerOnMessageThreadLine));

    // The same thread the host's own timers tick the engine on.
    ASSERT_GT (counters.timerCallCount, 0);
    EXPECT_EQ (counters.lastTimerThread, messageThread);
}

TEST (OneJuceLibrary, TheEngineResolvesJuceToTheLibraryTheHostLoaded)
{
    void* engine = dlopen (TestPaths::demoEngine, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (engine, nullptr) << dlerror();

    // A lookup through the engine's handle finds what the engine's own references bind to.
    void* enginesFunction = dlsym (engine, "_ZN11velmar_juce14MessageManager11getInstanceEv");
    EXPECT_EQ (enginesFunction, reinterpret_cast<void*> (&juce::MessageManager::getInstance));

    Dl_info info {};
    ASSERT_NE (dladdr (enginesFunction, &info), 0);
    EXPECT_TRUE (juce::File (info.dli_fname).getFileName().startsWith ("libvelmar_juce")) << info.dli_fname;

    dlclose (engine);
}
}
