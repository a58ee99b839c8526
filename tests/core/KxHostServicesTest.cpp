// The host services an engine reaches through the host object: dialogs and their answers, undo
// steps, the message thread, user presets, the popup menu and preference pages.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KxHost.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/DialogPresenter.h"
#include "gui/RecordingPresenter.h"
#include "gui/GuiManager.h"
#include "gui/GuiTestControls.h"
#include "gui/KxContainer.h"
#include "gui/TextPopupMenu.h"
#include "presets/PresetManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"

using namespace GuiTest;

namespace
{
/** Notes what the host tells it, with the texts it is handed. */
class ListeningEngine : public KxModule
{
public:
    // The type behind p depends on the opcode, so only the two answer opcodes are decoded; for the
    // rest just the number is noted and p stays untouched.
    int Dispatch (KxModuleControl*, int opcode, double v, int, int, int, const void* p) override
    {
        juce::String entry (opcode);

        if (opcode == (int) KxModuleOpcode::QuestionAnswered)
            entry << " v=" << v << " tag=" << juce::String::fromUTF8 (static_cast<const char*> (p));
        else if (opcode == (int) KxModuleOpcode::TextEntered)
        {
            // Here p points to a struct with two UTF-8 texts, not to the bare tag as for a
            // question. Both are copied into the entry, so the journal does not depend on how long
            // the caller keeps them.
            const auto* texts = static_cast<const KxTextEntered*> (p);
            entry << " tag=" << juce::String::fromUTF8 (texts->tag) << " text=" << juce::String::fromUTF8 (texts->enteredText);
        }

        journal.add (entry);
        return 0;
    }

    void Shutdown() override { journal.add ("Shutdown"); }

    // A value step passes no data and gives "gain 0.25"; a data step is noted with value 0 and its
    // bytes read as zero-terminated text, as in "wave 0 old". A test that hands over data must
    // therefore include the terminator.
    void ApplyUndoState (const char* key, double value, const void* data) override
    {
        juce::String entry;
        entry << key << " " << value;

        if (data != nullptr)
            entry << " " << juce::String::fromUTF8 (static_cast<const char*> (data));

        journal.add (entry);
    }

    juce::StringArray journal;
};

// Puts the listening engine and a recording presenter into a real core, so a test calls the host
// as an engine would, then reads the requests from presenter->shown and the engine's side from its
// journal.
class HostServicesFixture : public ::testing::Test
{
protected:
    HostServicesFixture()
    {
        BindInProcess (core, &engine);
        auto recording = std::make_unique<RecordingPresenter>();
        // The raw pointer has to be taken before the move empties the unique_ptr. The editor root
        // owns the presenter from then on, so the pointer is good only while core.guiManager
        // exists.
        presenter = recording.get();
        Root().SetDialogPresenter (std::move (recording));
    }

    // The engine is declared after the core and so is destroyed before it; unbinding here keeps
    // the core from holding a pointer to a dead engine during its own destruction.
    ~HostServicesFixture() override { BindInProcess (core, nullptr); }

    GuiManager& Root() { return *core.guiManager; }
    KxHost& Host() { return *core.host; }

    /** The panel reads the settings, which makes them: they go once the core has gone, so that the
        next test starts without them. */
    struct SettingsCleanup
    {
        ~SettingsCleanup() { KxPrefs::DeleteInstance(); }
    } settingsCleanup;
    // Destruction runs upwards through these members: engine, core, then settingsCleanup. Moving
    // the core above the cleanup would delete the settings while the core still lives.
    KxCore core { nullptr };
    ListeningEngine engine;
    RecordingPresenter* presenter = nullptr;
};
}

class HostDialogs : public HostServicesFixture {};

TEST_F (HostDialogs, ShowTheEnginesTextsAndBringTheAnswersBack)
{
    Host().ShowModuleMessage (2, "Title", u8"Caf\u00e9");
    Host().ShowModuleQuestion ("q-tag", "Sure?", "Really?");
    Host().ShowModuleTextInput ("t-tag", 3, "Name", "Enter a name", "first");
    ASSERT_EQ (presenter->shown.size(), 3u);

    using Kind = DialogPresenter::Request::Kind;
    const auto& message = presenter->shown[0].request;
    EXPECT_EQ (message.dialogId, "ModuleMessage");
    EXPECT_EQ (message.kind, Kind::message);
    EXPECT_EQ (message.iconKind, 2);
    EXPECT_EQ (message.text, juce::String::fromUTF8 (u8"Caf\u00e9"));

    const auto& question = presenter->shown[1].request;
    EXPECT_EQ (question.dialogId, "ModuleQuestion");
    EXPECT_EQ (question.kind, Kind::yesNo);
    EXPECT_EQ (question.iconKind, 1);

    const auto& input = presenter->shown[2].request;
    EXPECT_EQ (input.dialogId, "ModuleText");
    EXPECT_EQ (input.kind, Kind::textInput);
    EXPECT_EQ (input.initialText, "first");
    EXPECT_EQ (input.text, "Enter a name");

    // The stored callbacks stand in for the user's clicks. Closing the message leaves no entry in
    // the journal, the same question can be answered twice to try both values, and cancelling the
    // text input drops "ignored" without telling the engine.
    presenter->shown[0].onClosed (DialogPresenter::ok, {});
    presenter->shown[1].onClosed (DialogPresenter::yes, {});
    presenter->shown[1].onClosed (DialogPresenter::no, {});
    presenter->shown[2].onClosed (DialogPresenter::cancel, "ignored");
    presenter->shown[2].onClosed (DialogPresenter::ok, "typed");

    EXPECT_EQ (engine.journal, (juce::StringArray { "48 v=1 tag=q-tag", "48 v=0 tag=q-tag", "52 tag=t-tag text=typed" }));

    // The engine is looked up when the answer arrives, not when the question is shown, so
    // unbinding in between leaves the journal at its 3 entries.
    BindInProcess (core, nullptr);
    presenter->shown[1].onClosed (DialogPresenter::yes, {});
    EXPECT_EQ (engine.journal.size(), 3) << "no engine, nobody to tell";
}

TEST_F (HostDialogs, AreDroppedOffTheMessageThreadAndWhileAFileChooserIsOpen)
{
    const auto showAll = [this]
    {
        Host().ShowModuleMessage (0, "t", "m");
        Host().ShowModuleQuestion ("tag", "t", "m");
        Host().ShowModuleTextInput ("tag", 0, "t", "p", "i");
    };

    OnOtherThread (showAll);
    EXPECT_TRUE (presenter->shown.empty());

    // With the chooser open even calls on the message thread are dropped. They are not kept for
    // later either: after it closes, one more round gives exactly 3 requests, not 6.
    Root().bFileChooserOpen = true;
    showAll();
    EXPECT_TRUE (presenter->shown.empty());

    Root().bFileChooserOpen = false;
    showAll();
    EXPECT_EQ (presenter->shown.size(), 3u);
}

TEST_F (HostDialogs, TheEditorRootGoingFirstDropsTheAnswer)
{
    Host().ShowModuleQuestion ("tag", "t", "m");
    // The callback is copied because the recorded requests belong to the presenter, which goes
    // away with the editor root below.
    auto answer = presenter->shown[0].onClosed;
    engine.journal.clear();

    // As the processor closes: the engine's Shutdown, then the editor root's.
    core.ShutDownModule();
    core.guiManager->OnShutDown();
    core.guiManager.reset();

    // The engine has been shut down and the editor root destroyed by now, so the callback has to
    // notice that itself instead of reaching through either; the journal may hold the Shutdown
    // entry alone.
    answer (DialogPresenter::yes, {});
    EXPECT_EQ (engine.journal, juce::StringArray { "Shutdown" }) << "nothing reaches the engine after its Shutdown: " << engine.journal.joinIntoString (", ");
}

TEST (DialogPresenterDefault, ShowsAnInEditorTextDialogWithoutWaitingAndAnswersWithTheText)
{
    juce::Component owner;
    owner.setSize (600, 400);
    EditorDialogPresenter presenter (owner);
    DialogPresenter::Request request;
    request.title = "Name";
    request.kind = DialogPresenter::Request::Kind::textInput;
    request.initialText = "start";

    int result = -1;
    juce::String text;
    presenter.Show (request, [&] (int r, const juce::String& t) { result = r; text = t; });

    auto& content = presenter.GetMessageDialog();
    ASSERT_TRUE (content.IsShowing());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no JUCE modal state";
    ASSERT_NE (content.GetTextEditor(), nullptr);
    EXPECT_EQ (content.GetInputText(), "start");
    content.GetTextEditor()->setText ("typed");
    // triggerClick() only posts the click, so result stays at -1 until messages are pumped. The
    // first visible button is the one that answers ok.
    content.GetVisibleButtons()[0]->triggerClick();
    TestSupport::PumpMessages (50);

    EXPECT_EQ (result, DialogPresenter::ok);
    EXPECT_EQ (text, "typed");
    EXPECT_FALSE (content.IsShowing());
}

//==============================================================================
class HostUndo : public HostServicesFixture {};

TEST_F (HostUndo, StepsHandTheEngineItsOwnStatesBack)
{
    auto& undo = Root().GetUndoManager();

    // The last two numbers are the state before and after the change: undo hands 0.25 to the
    // engine, redo 0.75.
    EXPECT_TRUE (Host().AddModuleUndoValue ("gain", "Change Gain", 0.25, 0.75));
    EXPECT_TRUE (engine.journal.isEmpty()) << "the engine made the change itself";
    EXPECT_EQ (undo.getUndoDescription(), "Change Gain");

    // Four bytes each: three letters and the terminator, which lets the engine read the data back
    // as text.
    char before[] = "old", after[] = "new";
    EXPECT_TRUE (Host().AddModuleUndoData ("wave", "Draw", before, 4, after, 4));
    before[0] = after[0] = 'X';   // the step keeps copies

    // Each call made a step of its own, so two undos run newest first (wave, then gain) and two
    // redos run in the order the steps were added (gain, then wave).
    EXPECT_TRUE (undo.undo());
    EXPECT_TRUE (undo.undo());
    EXPECT_TRUE (undo.redo());
    EXPECT_TRUE (undo.redo());

    EXPECT_EQ (engine.journal, (juce::StringArray { "wave 0 old", "gain 0.25", "gain 0.75", "wave 0 new" }));

    // A step left in the history still undoes and returns true with no engine bound, but there is
    // nobody to hand the state to, so the journal stays at 4.
    BindInProcess (core, nullptr);
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (engine.journal.size(), 4);
}

TEST_F (HostUndo, StepsFromAnotherThreadAreRecordedOnTheMessageThread)
{
    // The call returns true off the message thread although nothing is recorded yet: the step
    // waits in the message queue, so canUndo() is false until the queue is pumped.
    OnOtherThread ([this] { EXPECT_TRUE (Host().AddModuleUndoValue ("gain", "Later", 1.0, 2.0)); });
    EXPECT_FALSE (Root().GetUndoManager().canUndo());

    TestSupport::PumpMessages (50);
    EXPECT_EQ (Root().GetUndoManager().getUndoDescription(), "Later");
    Root().GetUndoManager().undo();
    EXPECT_EQ (engine.journal, juce::StringArray { "gain 1" });
}

//==============================================================================
class HostMessageThread : public HostServicesFixture {};

TEST_F (HostMessageThread, RunsTheFunctionThereAndReturnsItsResult)
{
    static std::thread::id ranOn;
    static int value = 41;
    const auto function = [] (void* data) -> void*
    {
        ranOn = std::this_thread::get_id();
        ++*static_cast<int*> (data);
        return data;
    };

    std::atomic<bool> done { false };
    void* result = nullptr;
    std::thread engineThread ([&] { result = Host().CallOnMessageThread (function, &value); done = true; });

    // The engine thread blocks inside the call until the message loop has run the function, so
    // this thread must keep dispatching; joining first would leave both waiting for each other.
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    engineThread.join();
    EXPECT_EQ (result, &value);
    EXPECT_EQ (value, 42);
    EXPECT_EQ (ranOn, std::this_thread::get_id());
}

namespace
{
/** An engine that asks for the message thread from inside its sample function. */
class MessageThreadCaller : public KxModule
{
public:
    explicit MessageThreadCaller (KxHost& h) : host (h) {}

    void ProcessSample() override
    {
        // Runs once per sample. If the call were let through, it would return the address of
        // calls; a refusal is recorded as null.
        results.push_back (host.CallOnMessageThread ([] (void*) -> void* { ++calls; return &calls; }, nullptr));
    }

    KxHost& host;
    std::vector<void*> results;
    static inline std::atomic<int> calls { 0 };
};
}

class HostMessageThreadFromAudio : public TestSupport::EngineTest {};

TEST_F (HostMessageThreadFromAudio, IsRefusedInsideProcessSampleAndLoggedOnce)
{
    auto& core = *processor->GetCore();
    MessageThreadCaller caller (*core.host);
    const TestSupport::ScopedEngineSwap swap (core, caller);
    const TestSupport::CapturingLogger log;

    processor->prepareToPlay (48000.0, 16);
    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;

    for (int block = 0; block < 2; ++block)
    {
        processor->processBlock (buffer, midi);
        // Called after the block, outside ProcessSample(): the refusals inside the block are
        // reported from here, and both rounds together give a single log line.
        core.LogRefusedMessageThreadCall();
    }

    ASSERT_EQ (caller.results.size(), 32u);
    EXPECT_EQ (std::count (caller.results.begin(), caller.results.end(), nullptr), 32);
    EXPECT_EQ (MessageThreadCaller::calls.load(), 0);
    EXPECT_EQ (log.Count ("CallOnMessageThread() refused"), 1);
}

//==============================================================================
class HostPresets : public HostServicesFixture
{
protected:
    void SetUp() override { PresetDB::GetInstance()->GetUserPresetFolder().deleteRecursively(); GetFactoryPresetFolder().deleteRecursively(); }
    void TearDown() override { SetUp(); }
};

TEST_F (HostPresets, AUserPresetIsSavedInsideTheUserPresetFolderOnly)
{
    const auto folder = PresetDB::GetInstance()->GetUserPresetFolder();

    // A category that cannot be one plain folder name (it would climb out, or be hidden from
    // the scanner) is refused rather than bent into another folder.
    struct Case { const char* name; const char* category; const char* fileBelowFolder; };
    // A null path marks a refusal. The name is treated more gently than the category: "Lead/Pad"
    // just loses its slash and is saved as LeadPad in Keys.
    const Case cases[] = {
        { "Lead/Pad", "Keys", "/User Presets/Keys/LeadPad.velmarpreset" },
        { "Bass", "../../outside", nullptr },
        { "Up", "..", nullptr },
    };

    int saved = 0;

    for (const auto& c : cases)
    {
        const TestSupport::CapturingLogger log;
        const bool expected = c.fileBelowFolder != nullptr;
        EXPECT_EQ (Host().SaveUserPreset (c.name, c.category), expected) << c.name;

        if (! expected)
        {
            EXPECT_TRUE (log.Contains ("SaveUserPreset() refused: the category '" + juce::String (c.category) + "'")) << c.name;
            continue;
        }

        ++saved;
        const juce::File written (folder.getFullPathName() + c.fileBelowFolder);
        EXPECT_TRUE (written.existsAsFile()) << written.getFullPathName();
        EXPECT_TRUE (written.isAChildOf (folder)) << written.getFullPathName();
    }

    juce::Array<juce::File> everything;
    folder.findChildFiles (everything, juce::File::findFiles, true);
    EXPECT_EQ (everything.size(), saved) << "nothing written anywhere else below the folder";
}

TEST_F (HostPresets, AFactoryPresetOfTheSameNameGetsItsUserCopy)
{
    const auto factory = GetFactoryPresetFolder().getChildFile ("User Presets/Keys/Organ.velmarpreset");
    // Creates the parent folders and an empty file, so a size of 0 later proves that saving did
    // not write to it.
    ASSERT_TRUE (factory.create());

    EXPECT_TRUE (Host().SaveUserPreset ("Organ", "Keys"));
    EXPECT_EQ (factory.getSize(), 0) << "the factory preset is left alone";
    EXPECT_GT (PresetDB::GetInstance()->GetUserPresetFolder().getChildFile ("User Presets/Keys/Organ.velmarpreset").getSize(), 0);
}

//==============================================================================
class HostPopupMenu : public HostServicesFixture {};

TEST_F (HostPopupMenu, ReturnsTheChosenIndexOnTheMessageThreadOnly)
{
    const char* items[] = { "One", "Two", "Three" };

    // The presenter answers with a 1-based item number and 0 for a dismissed menu; the host turns
    // 3 into index 2 and 0 into -1.
    presenter->menuAnswer = 3;
    EXPECT_EQ (Host().ShowPopupMenu (items, 3, 0, 0), 2);
    presenter->menuAnswer = 0;
    EXPECT_EQ (Host().ShowPopupMenu (items, 3, 0, 0), -1) << "dismissed";

    int fromOtherThread = 0;
    OnOtherThread ([&] { fromOtherThread = Host().ShowPopupMenu (items, 3, 0, 0); });
    EXPECT_EQ (fromOtherThread, -1);
    EXPECT_EQ (presenter->menus.size(), 2u) << "nothing shown off the message thread";
}

//==============================================================================
class HostPreferencePages : public HostServicesFixture {};

TEST_F (HostPreferencePages, AreListedInOrderAndRemovedOneEntryAtATime)
{
    // Made-up addresses do here because pages are only stored and compared, never dereferenced.
    auto* first = reinterpret_cast<PrefPage*> (0x1000);
    auto* second = reinterpret_cast<PrefPage*> (0x2000);

    Host().AddPreferencePage (first);
    Host().AddPreferencePage (second);
    Host().AddPreferencePage (first);
    // The list is first, second, first at this point; one removal takes out the earliest match and
    // leaves second, first. The unknown page after it changes nothing.
    Host().RemovePreferencePage (first);
    Host().RemovePreferencePage (reinterpret_cast<PrefPage*> (0x3000));
    EXPECT_EQ (Root().GetEnginePreferencePages(), (juce::Array<PrefPage*> { second, first }));

    EXPECT_FALSE (Root().AreEnginePreferencePagesFirst());
    Host().SetPreferencePagesFirst (true);
    EXPECT_TRUE (Root().AreEnginePreferencePagesFirst());
}

//==============================================================================
class HostZoom : public HostServicesFixture {};

TEST_F (HostZoom, ZoomsThePanelOntoAControlAndBackOutWithIdZeroOrScaleOne)
{
    auto& panel = *Root().GetContainer();
    panel.setBounds (0, 0, 640, 360);
    auto control = std::make_unique<TestControl> (&core);
    panel.addAndMakeVisible (*control);
    control->setBounds (300, 165, 40, 30);
    panel.RegisterControl (control.get());
    const int id = control->GetControlId();

    Host().ZoomToControl (id, 1.0);
    EXPECT_EQ (Root().GetZoomViewport(), nullptr) << "scale 1.0 is no zoom, whatever the id";

    Host().ZoomToControl (id + 1000, 2.0);
    EXPECT_EQ (Root().GetZoomViewport(), nullptr) << "unknown control";

    // The editor root lays the panel out again: the size at the time of the zoom counts.
    panel.setSize (640, 360);
    Host().ZoomToControl (id, 2.0);
    ASSERT_NE (Root().GetZoomViewport(), nullptr);
    EXPECT_DOUBLE_EQ (panel.GetScale(), 2.0);
    // e = (640 / 2 - 40) / 2 = 140, f = (360 / 2 - 30) / 2 = 75: the view starts at
    // ((300 - 140) * 2, (165 - 75) * 2).
    EXPECT_EQ (Root().GetZoomViewport()->getViewPosition(), juce::Point<int> (320, 180));

    // Unusable scales leave the current zoom as it is. NaN needs its own case, as it compares
    // false with every number, so a check such as scale <= 0 lets it through.
    for (const double bad : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
    {
        Host().ZoomToControl (id, bad);
        EXPECT_DOUBLE_EQ (panel.GetScale(), 2.0);
    }

    // Id 0 ends the zoom although the scale given is 2.0, and the panel must lose its transform
    // too.
    Host().ZoomToControl (0, 2.0);
    EXPECT_EQ (Root().GetZoomViewport(), nullptr);
    EXPECT_FALSE (panel.isTransformed());
}

//==============================================================================
class HostEngineFileTypes : public HostServicesFixture {};

TEST_F (HostEngineFileTypes, AreListedInOrderWithoutNullTexts)
{
    Host().AppendModuleString (".wav");
    Host().AppendModuleString (nullptr);
    Host().AppendModuleString (".Syx");
    EXPECT_EQ (Root().GetModuleFileTypes(), juce::StringArray ({ ".wav", ".Syx" }));
}

TEST_F (HostEngineFileTypes, AndCategoriesNeedAnEditor)
{
    Root().GetPresetManager()->SetCategoryNames ({ "" });
    core.guiManager.reset();
    // Without the editor root there is no list to add to, so the call must simply return.
    Host().AppendModuleString (".wav");
    EXPECT_FALSE (Host().HasPresetCategory (""));
}

//==============================================================================
class HostPresetCategories : public HostServicesFixture {};

TEST_F (HostPresetCategories, AreFoundIgnoringCaseAndANullNameMatchesAnEmptyOne)
{
    auto& presets = *Root().GetPresetManager();
    presets.SetCategoryNames ({ "Bass", "Pads" });

    struct Case { const char* name; bool found; };
    // "pads" finds "Pads", but "Bas" does not find "Bass": case is ignored while the whole name
    // must match.
    const Case cases[] = { { "Bass", true }, { "pads", true }, { "Lead", false }, { "Bas", false }, { nullptr, false } };

    for (const auto& c : cases)
        EXPECT_EQ (Host().HasPresetCategory (c.name), c.found) << (c.name != nullptr ? c.name : "null");

    presets.SetCategoryNames ({ "Bass", "" });
    EXPECT_TRUE (Host().HasPresetCategory (nullptr));
    EXPECT_TRUE (Host().HasPresetCategory (""));
}
