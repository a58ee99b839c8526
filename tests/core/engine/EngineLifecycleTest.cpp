// Shutdown reaches every engine module exactly once, before its own FreeModule, on every way a
// module goes: the processor destroyed, the engine replaced by a second binding, and Init throwing
// (at the first binding or at the replacement); after its Shutdown a module gets nothing but its
// FreeModule, whether the editor was open, closed or never opened. The lifecycle test engine writes its entry points
// into a journal this test owns, so the order is readable after the module and its library are gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LifecycleJournal.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace EngineLifecycleTests
{
namespace
{
using Event = LifecycleJournal::Event;

struct Step
{
    Event event;
    int module;
    int value = 0;
};

/** "GetModule(1) SetHostLevel(1:2) Init(1) ...": compared as text, so a failure shows both orders
    readably. */
std::string Describe (const std::vector<Step>& steps)
{
    static const char* const names[] { "?", "GetModule", "Init", "Shutdown", "FreeModule", "SetHostLevel" };
    std::string text;

    for (const auto& s : steps)
    {
        const bool known = s.event >= LifecycleJournal::getModule && s.event <= LifecycleJournal::setHostLevel;
        text += std::string (names[known ? (int) s.event : 0]) + "(" + std::to_string (s.module)
              + (s.event == LifecycleJournal::setHostLevel ? ":" + std::to_string (s.value) : std::string()) + ") ";
    }

    return text;
}

struct Case
{
    const char* name;
    const char* engine;             // the packed lifecycle engine variant
    int throwInInitOfModule;        // 0: every Init succeeds
    bool rebind;                    // bind a second time while the first engine is bound
    bool boundAtEnd;                // an engine is bound before the processor goes
    std::vector<Step> beforeDestruction;
    std::vector<Step> atDestruction;
};

constexpr auto G = LifecycleJournal::getModule;
constexpr auto I = LifecycleJournal::init;
constexpr auto S = LifecycleJournal::shutdown;
constexpr auto F = LifecycleJournal::freeModule;
constexpr auto H = LifecycleJournal::setHostLevel;

// The engine of API version 3 gets SetHostLevel (2) before Init; the one without GetAPIVersion
// (API version 0) gets none.
const Case cases[] =
{
    { "ProcessorDestroyed", "lifecycle-engine", 0, false, true,
      { { G, 1 }, { H, 1, 2 }, { I, 1 } },
      { { S, 1 }, { F, 1 } } },
    { "EngineReplaced", "lifecycle-engine", 0, true, true,
      { { G, 1 }, { H, 1, 2 }, { I, 1 }, { S, 1 }, { F, 1 }, { G, 2 }, { H, 2, 2 }, { I, 2 } },
      { { S, 2 }, { F, 2 } } },
    { "InitThrows", "lifecycle-engine", 1, false, false,
      { { G, 1 }, { H, 1, 2 }, { I, 1 }, { S, 1 }, { F, 1 } },
      {} },
    { "InitOfTheReplacementThrows", "lifecycle-engine", 2, true, false,
      { { G, 1 }, { H, 1, 2 }, { I, 1 }, { S, 1 }, { F, 1 }, { G, 2 }, { H, 2, 2 }, { I, 2 }, { S, 2 }, { F, 2 } },
      {} },
    { "ApiVersionZero", "lifecycle-engine-api0", 0, false, true,
      { { G, 1 }, { I, 1 } },
      { { S, 1 }, { F, 1 } } },
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class EngineLifecycle : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        journalVariable = std::make_unique<TestSupport::ScopedAddressInEnv> (LifecycleJournal::environmentVariable, &journal);

        TestSupport::InstallDataFile (TestSupport::GetLifecycleDataFile (GetParam().engine));
    }

    void TearDown() override
    {
        TestSupport::RemoveDemoEngine();
        journalVariable.reset();
    }

    std::vector<Step> Steps() const
    {
        EXPECT_LE (journal.count, LifecycleJournal::maxEntries);
        std::vector<Step> steps;

        // The lifecycle calls only: the engine notes every other call too.
        for (int i = 0; i < juce::jmin (journal.count, LifecycleJournal::maxEntries); ++i)
            if (journal.entries[i].event != LifecycleJournal::otherCall)
                steps.push_back ({ (Event) journal.entries[i].event, journal.entries[i].module, journal.entries[i].value });

        return steps;
    }

    LifecycleJournal::Journal journal {};
    std::unique_ptr<TestSupport::ScopedAddressInEnv> journalVariable;
};
}

TEST_P (EngineLifecycle, ShutdownReachesEveryModuleOnceBeforeItsFreeModule)
{
    const auto& c = GetParam();
    journal.throwInInitOfModule = c.throwInInitOfModule;

    auto processor = TestSupport::CreateProcessor();
    auto* core = processor->GetCore();

    if (c.rebind)
    {
        ASSERT_NE (core->module, nullptr) << "the first engine did not bind";
        auto* container = core->guiManager->GetContainer();
        EXPECT_EQ (container->LoadCodeRezFile (TestSupport::GetPluginDataFile().getFullPathName()), c.boundAtEnd)
            << container->GetLastBindError();
    }

    EXPECT_EQ (core->module != nullptr, c.boundAtEnd);

    auto expected = c.beforeDestruction;
    EXPECT_EQ (Describe (Steps()), Describe (expected)) << "before the processor goes";

    processor.reset();

    expected.insert (expected.end(), c.atDestruction.begin(), c.atDestruction.end());
    EXPECT_EQ (Describe (Steps()), Describe (expected)) << "after the processor went";
}

INSTANTIATE_TEST_SUITE_P (Paths, EngineLifecycle, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
enum class EditorAtClose
{
    neverOpened,
    openedAndClosed,
    open              // the host deletes the editor and at once the instance
};

class EngineLastCall : public ::testing::TestWithParam<EditorAtClose>
{
protected:
    void SetUp() override
    {
        journalVariable = std::make_unique<TestSupport::ScopedAddressInEnv> (LifecycleJournal::environmentVariable, &journal);
        TestSupport::InstallDataFile (TestSupport::GetLifecycleDataFile ("lifecycle-engine"));
    }

    void TearDown() override
    {
        TestSupport::RemoveDemoEngine();
        journalVariable.reset();
    }

    LifecycleJournal::Journal journal {};
    std::unique_ptr<TestSupport::ScopedAddressInEnv> journalVariable;
};
}

TEST_P (EngineLastCall, AfterShutdownTheEngineGetsNothingButFreeModule)
{
    auto processor = TestSupport::CreateProcessor();
    ASSERT_NE (processor->GetCore()->module, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor;

    if (GetParam() != EditorAtClose::neverOpened)
    {
        editor.reset (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        TestSupport::PumpMessages (50);
    }

    if (GetParam() == EditorAtClose::openedAndClosed)
    {
        editor.reset();
        TestSupport::PumpMessages (50);
    }

    editor.reset();
    processor.reset();

    const auto& first = journal.firstCallAfterShutdown;
    EXPECT_EQ (journal.callsAfterShutdown, 0)
        << "first: event " << first.event << " of module " << first.module << ", value " << first.value
        << " (1000 + opcode for Dispatch, else the slot)";

    ASSERT_GE (journal.count, 2);
    ASSERT_LE (journal.count, LifecycleJournal::maxEntries);
    EXPECT_EQ (journal.entries[journal.count - 2].event, LifecycleJournal::shutdown);
    EXPECT_EQ (journal.entries[journal.count - 1].event, LifecycleJournal::freeModule);
}

INSTANTIATE_TEST_SUITE_P (Editor, EngineLastCall,
                          ::testing::Values (EditorAtClose::neverOpened, EditorAtClose::openedAndClosed, EditorAtClose::open),
                          [] (const ::testing::TestParamInfo<EditorAtClose>& info)
                          {
                              switch (info.param)
                              {
                                  case EditorAtClose::neverOpened: return std::string ("NeverOpened");
                                  case EditorAtClose::openedAndClosed: return std::string ("OpenedAndClosed");
                                  case EditorAtClose::open: break;
                              }

                              return std::string ("Open");
                          });
}
