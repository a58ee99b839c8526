/*
 * Exercises the Platform helpers and PlatformLibrary against real system state: files, environment
 * variables, libm, an X display and a child process. Table-driven tests cover key names and
 * keyboard layouts, while the folder tests share a fixture around the process-wide data folder
 * override. Because that override, PATH, DISPLAY and the X key map outlive a single test, the
 * tests that change them also put them back, or use a scoped helper, so order between tests does
 * not matter. The last test runs a fake desktop opener from PATH and waits for the record it
 * writes.
 */
#include "core/Platform.h"

#include <gtest/gtest.h>
#include "TestSupport.h"
#include "XKeys.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
    // One row: a key-message value with the scan code in bits 16 to 23 and flags above it, and the
    // name it should give. An empty name means the key has none.
    struct KeyNameCase
    {
        juce::uint32 keyData;
        const char* expected;
    };

    // Moves a scan code to where key data carries it, so 0x1E becomes 0x001E0000. A code above
    // 0xFF would spill into bit 24, the extended flag.
    constexpr juce::uint32 scan (juce::uint32 code) { return code << 16; }
    constexpr juce::uint32 extendedBit = 1u << 24;
    constexpr juce::uint32 dontCareBit = 1u << 25;

    TEST (KeyNameTextTest, GivesTheUsKeyName)
    {
        // The rows come in groups so that one code can be compared under different flags: 0x1D
        // alone is "Ctrl", with the extended bit "Right Ctrl", and with both bits "Ctrl" again.
        // The last row, 0x1E without the shift, leaves bits 16 to 23 at zero and so must name
        // nothing.
        const KeyNameCase cases[] =
        {
            { scan (0x01), "Esc" },
            { scan (0x02), "1" },
            { scan (0x0B), "0" },
            { scan (0x0E), "Backspace" },
            { scan (0x0F), "Tab" },
            { scan (0x10), "Q" },
            { scan (0x1C), "Enter" },
            { scan (0x1D), "Ctrl" },
            { scan (0x1E), "A" },
            { scan (0x2A), "Shift" },
            { scan (0x2B), "\\" },
            { scan (0x32), "M" },
            { scan (0x35), "/" },
            { scan (0x36), "Right Shift" },
            { scan (0x37), "Num *" },
            { scan (0x38), "Alt" },
            { scan (0x39), "Space" },
            { scan (0x3B), "F1" },
            { scan (0x44), "F10" },
            { scan (0x57), "F11" },
            { scan (0x58), "F12" },
            { scan (0x47), "Num 7" },
            { scan (0x53), "Num Del" },
            // The same codes after an 0xE0 prefix are different keys.
            { scan (0x1C) | extendedBit, "Num Enter" },
            { scan (0x1D) | extendedBit, "Right Ctrl" },
            { scan (0x35) | extendedBit, "Num /" },
            { scan (0x47) | extendedBit, "Home" },
            { scan (0x53) | extendedBit, "Delete" },
            { scan (0x1E) | extendedBit, "" },
            // "Do not care" folds right-hand modifiers onto the left ones only.
            { scan (0x36) | dontCareBit, "Shift" },
            { scan (0x1D) | extendedBit | dontCareBit, "Ctrl" },
            { scan (0x38) | extendedBit | dontCareBit, "Alt" },
            { scan (0x1C) | extendedBit | dontCareBit, "Num Enter" },
            // Unknown codes and bits below the scan code.
            { scan (0x00), "" },
            { scan (0x7F), "" },
            { 0x1E, "" },
        };

        // The failing value is printed in hex, so its flags can be read off: extended 0x1C shows
        // as 0x11c0000.
        for (const auto& c : cases)
            EXPECT_EQ (Platform::getKeyNameText (c.keyData), juce::String (c.expected))
                << "key data 0x" << juce::String::toHexString ((int) c.keyData);
    }

    //==========================================================================
    class DataFolderTest : public ::testing::Test
    {
    protected:
        // Lifts the override so that each fixture test starts from the system's own folders.
        void SetUp() override { Platform::clearDataFolderOverrideForTests(); }

        // Runs after a failed assertion too, so the redirection returns even when a test stops
        // early, and later tests do not touch the user's real folders.
        void TearDown() override
        {
            Platform::setDataFolderOverrideForTests (TestSupport::GetTestRoot());
            // Also fine for tests that left root uncreated, as deleting a missing path does
            // nothing.
            root.deleteRecursively();
        }

        // createTempFile only picks an unused name and creates nothing. A test that needs the
        // folder to exist has to create it.
        juce::File root = juce::File::createTempFile ("platform-test");
    };

    TEST_F (DataFolderTest, RedirectsUserAndSharedIntoSeparateCreatedFolders)
    {
        // root does not exist yet, so the isDirectory checks below show that asking for a folder
        // creates it along with its parent.
        Platform::setDataFolderOverrideForTests (root);

        const auto user = Platform::getUserDataFolder();
        const auto shared = Platform::getSharedDataFolder();
        EXPECT_TRUE (user.isAChildOf (root));
        EXPECT_TRUE (shared.isAChildOf (root));
        // Two equal paths would pass the child checks above, so the separation needs its own
        // check.
        EXPECT_NE (user, shared);
        EXPECT_TRUE (user.isDirectory());
        EXPECT_TRUE (shared.isDirectory());

        // Without the override the system's folders come back: the test main points
        // XDG_CONFIG_HOME into its own temporary folder.
        Platform::clearDataFolderOverrideForTests();
        // The expected path is read from the environment here rather than written out, so it
        // follows whatever the test main has set.
        EXPECT_EQ (Platform::getUserDataFolder(), juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})));
        EXPECT_EQ (Platform::getSharedDataFolder(), juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory));

        // Later tests in this process keep the test main's redirection.
        Platform::setDataFolderOverrideForTests (TestSupport::GetTestRoot());
    }

    using TestSupport::ScopedEnv;

    TEST_F (DataFolderTest, UserFolderFollowsAnAbsoluteXdgConfigHome)
    {
        root.createDirectory();
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // line, before the folder is asked for.
        const ScopedEnv xdg ("XDG_CONFIG_HOME", root.getFullPathName());

        EXPECT_EQ (Platform::getUserDataFolder(), root);
    }

    TEST_F (DataFolderTest, RelativeXdgConfigHomeIsIgnored)
    {
        // A relative path would depend on the working directory, so the helper is expected to fall
        // back to the application data folder as if no usable value were set.
        const ScopedEnv xdg ("XDG_CONFIG_HOME", "relative/config");

        EXPECT_EQ (Platform::getUserDataFolder(),
                   juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    }

    //==========================================================================
    TEST (PlatformBinaries, ModuleAndProcessAreThisTestProgram)
    {
        // The framework is linked statically into the test program, so the
        // module that holds this code is the executable itself.
        const auto exe = Platform::getProcessExecutable();
        // Checked first because two empty File objects would also compare equal on the next line.
        EXPECT_TRUE (exe.existsAsFile());
        EXPECT_EQ (Platform::getModuleFile(), exe);
    }

    //==========================================================================
    constexpr const char* systemLibrary = "libm.so.6";

    TEST (PlatformLibraryTest, OpensAndResolvesAFunction)
    {
        PlatformLibrary lib;
        ASSERT_TRUE (lib.open (systemLibrary)) << lib.getLastError();
        EXPECT_TRUE (lib.isOpen());

        using CosFn = double (*) (double);
        // getFunction returns an untyped address, so the cast must match the C signature of cos
        // exactly; a call through a wrong type is undefined behaviour.
        auto* fn = reinterpret_cast<CosFn> (lib.getFunction ("cos"));
        // A fatal check, since the next line calls through the pointer.
        ASSERT_NE (fn, nullptr);
        EXPECT_DOUBLE_EQ (fn (0.0), 1.0);

        lib.close();
        EXPECT_FALSE (lib.isOpen());
        // "cos" resolved a moment ago, so null here comes from the closed state and not from a
        // missing name. fn is not called after close either.
        EXPECT_EQ (lib.getFunction ("cos"), nullptr);
    }

    TEST (PlatformLibraryTest, MissingSymbolGivesNullAndAnError)
    {
        PlatformLibrary lib;
        ASSERT_TRUE (lib.open (systemLibrary));

        // A failed lookup returns null and names the symbol in the error, but leaves the library
        // open for further lookups.
        EXPECT_EQ (lib.getFunction ("no_such_symbol_here"), nullptr);
        EXPECT_TRUE (lib.getLastError().contains ("no_such_symbol_here")) << lib.getLastError();
        EXPECT_TRUE (lib.isOpen());
    }

    TEST (PlatformLibraryTest, FailedOpenClosesThePreviousLibraryAndKeepsTheReason)
    {
        PlatformLibrary lib;
        // A successful open comes first, so that the failing one has a library to replace.
        ASSERT_TRUE (lib.open (systemLibrary));

        const juce::String missing ("/nonexistent/folder/libengine.so");
        EXPECT_FALSE (lib.open (missing));
        EXPECT_FALSE (lib.isOpen());
        EXPECT_TRUE (lib.getLastError().contains (missing)) << lib.getLastError();
        // The first library does hold cos. Null shows that its handle is no longer consulted after
        // the failed open.
        EXPECT_EQ (lib.getFunction ("cos"), nullptr);
    }

    TEST (PlatformLibraryTest, EmptyPathIsRefused)
    {
        // dlopen of no name would hand back the main program's symbols.
        PlatformLibrary lib;
        // The refusal must also leave an error text, as a failed load does, so that callers can
        // report both in the same way.
        EXPECT_FALSE (lib.open ({}));
        EXPECT_FALSE (lib.isOpen());
        EXPECT_FALSE (lib.getLastError().isEmpty());
    }

    //==========================================================================
    // The letter rows the typing keyboard binds, on a US keyboard: characters as the keys'
    // names give them; the names that are no character ("Tab", "Enter") and unknown codes unbound.
    struct LayoutCase
    {
        // keyCode is the upper-case character for a letter key and 0 for an unbound one.
        int scanCode;
        int keyCode;
    };

    // 22 rows, 11 for each keyboard row. The tests match results to rows by index, so the order
    // and the count both matter.
    constexpr LayoutCase usLayout[] =
    {
        { 0x10, 'Q' }, { 0x11, 'W' }, { 0x12, 'E' }, { 0x13, 'R' }, { 0x14, 'T' }, { 0x15, 'Y' },
        { 0x16, 'U' }, { 0x17, 'I' }, { 0x18, 'O' }, { 0x19, 'P' }, { 0x1A, '[' },
        { 0x1E, 'A' }, { 0x1F, 'S' }, { 0x20, 'D' }, { 0x21, 'F' }, { 0x22, 'G' }, { 0x23, 'H' },
        { 0x24, 'J' }, { 0x25, 'K' }, { 0x26, 'L' }, { 0x27, ';' }, { 0x28, '\'' },
    };

    // Takes a reference to an array of exactly 22 rows, so adding a row to the table stops
    // compilation here until the size is updated. The codes keep the table's order.
    juce::Array<int> ScanCodesOf (const LayoutCase (&cases)[22])
    {
        juce::Array<int> codes;

        for (const auto& c : cases)
            codes.add (c.scanCode);

        return codes;
    }

    TEST (LayoutKeysTest, UsTableGivesTheLetterRowsAndLeavesOtherKeysUnbound)
    {
        for (const auto& c : usLayout)
            EXPECT_EQ (Platform::getUSLayoutKeyCode (c.scanCode), c.keyCode) << "scan code " << c.scanCode;

        // The last four rows probe the range: 0x11E would be taken for 0x1E, the A key, if just
        // the low byte were looked at, and -3 would index before the start of a table.
        const LayoutCase unbound[] = { { 0x0F, 0 } /* Tab */, { 0x1C, 0 } /* Enter */, { 0x39, 0 } /* Space */,
                                       { 0x00, 0 }, { 0x7F, 0 }, { -3, 0 }, { 0x11E, 0 } };

        for (const auto& c : unbound)
            EXPECT_EQ (Platform::getUSLayoutKeyCode (c.scanCode), 0) << "scan code " << c.scanCode;
    }

    TEST (LayoutKeysTest, WithoutADisplayTheUsTableIsUsed)
    {
        // No X server is expected under this display number, so opening it fails and the lookup
        // has to fall back to the built-in US table.
        const TestSupport::ScopedEnv noDisplay ("DISPLAY", ":9999");
        const auto codes = Platform::getLayoutKeyCodes (ScanCodesOf (usLayout));
        // One result is due per code asked for. The size is settled before the loop pairs results
        // with rows.
        ASSERT_EQ (codes.size(), 22);

        for (int i = 0; i < 22; ++i)
            EXPECT_EQ (codes[i], usLayout[i].keyCode) << "scan code " << usLayout[i].scanCode;
    }

    TEST (LayoutKeysTest, ThroughTheDisplayTheKeysFollowItsLayout)
    {
        // Skips only when the variable is unset. With a display present, the baseline below must
        // be a US map or the test fails.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

        // The server numbers keys by scan code + 8. Its own map first (a US one under Xvfb).
        const auto before = Platform::getLayoutKeyCodes (ScanCodesOf (usLayout));
        ASSERT_EQ (before.size(), 22);

        for (int i = 0; i < 22; ++i)
            EXPECT_EQ (before[i], usLayout[i].keyCode) << "scan code " << usLayout[i].scanCode;

        // Another layout: P types 'a' (a letter: its upper case), [ types a dead key and L a
        // letter beyond ASCII (both unbound), ' a semicolon. (Keys that tests typing on this
        // display do not use: the map is the display's, for every program on it.)
        struct Remap
        {
            int scanCode;
            unsigned long keysym;
            int expected;
        };

        // Keycodes passed to XKeys are scan code + 8, so the P row, 0x19 or 25, changes keycode
        // 33. An expected 0 stands for a key left unbound.
        const Remap remaps[] = { { 0x19, 0x61 /* a */, 'A' }, { 0x1A, 0xfe51 /* dead_acute */, 0 },
                                 { 0x26, 0xfc /* udiaeresis */, 0 }, { 0x28, 0x3b /* semicolon */, ';' } };
        unsigned long saved[4] {};

        for (int i = 0; i < 4; ++i)
        {
            // The old keysym has to be read before it is overwritten, as it is what the restore
            // loop writes back.
            saved[i] = XKeys::GetKeysym (remaps[i].scanCode + 8);
            ASSERT_TRUE (XKeys::SetKeysym (remaps[i].scanCode + 8, remaps[i].keysym));
        }

        // 0x11 is added as a fifth code that was not remapped, to show that the other keys keep
        // their meaning.
        const auto after = Platform::getLayoutKeyCodes ({ 0x19, 0x1A, 0x26, 0x28, 0x11 });

        // The map goes back before the results are checked, so a failed check on them cannot leave
        // the shared display remapped.
        for (int i = 3; i >= 0; --i)
            XKeys::SetKeysym (remaps[i].scanCode + 8, saved[i]);

        ASSERT_EQ (after.size(), 5);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (after[i], remaps[i].expected) << "scan code " << remaps[i].scanCode;

        EXPECT_EQ (after[4], 'W') << "a key left alone";
        // A fresh query also shows that the map is read again on each call: a result cached from
        // the remapped state would still be 'A'.
        EXPECT_EQ (Platform::getLayoutKeyCodes ({ 0x19 }).getFirst(), 'P') << "the map is back";
    }
}

TEST (RevealInFileBrowserTest, HandsTheFolderOverAsOneArgumentThatNoShellReads)
{
    // A fixed folder name, so leftovers of an aborted run are removed first; an old argv.txt would
    // end the wait below too early.
    const auto root = TestSupport::GetTestRoot().getChildFile ("reveal");
    root.deleteRecursively();
    const auto bin = root.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory().wasOk());

    // A stand-in for the desktop's opener that writes down what it was given.
    const auto record = root.getChildFile ("argv.txt");
    const auto script = bin.getChildFile ("xdg-open");
    // The script writes its argument count and first argument to a .part file and then renames it.
    // The wait below looks only for the final name, so it cannot read a half-written record.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record.getFullPathName()
                                         + ".part' && mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    // Without the execute bit the script could not be run as a command found through PATH.
    ASSERT_TRUE (script.setExecutePermission (true));

    // Folder names come from preset packs: a shell would run what they hold.
    const auto folder = root.getChildFile ("Warm $(touch pwned1); `touch pwned2` & touch pwned3 'x\"");
    const auto preset = folder.getChildFile ("A.velmarpreset");
    ASSERT_TRUE (preset.create().wasOk());

    // Copied into a string because the setenv call below may invalidate the pointer that getenv
    // returned. The script's folder goes first in PATH, so it is found ahead of an installed
    // xdg-open.
    const std::string savedPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", (bin.getFullPathName() + ":" + juce::String (savedPath)).toRawUTF8(), 1);
    const bool started = Platform::revealInFileBrowser (preset);
    ::setenv ("PATH", savedPath.c_str(), 1);
    // Asserted after PATH is restored, so a failure here does not leak the changed PATH into later
    // tests.
    ASSERT_TRUE (started);

    // The opener runs as a separate process and may finish after the call returns, hence the wait.
    TestSupport::PumpMessagesUntil ([&] { return record.existsAsFile(); });
    // The leading 1 proves that the spaces in the name did not split it into several arguments.
    // The argument is the preset's folder, not the preset itself.
    EXPECT_EQ (record.loadFileAsString(), "1|" + folder.getFullPathName());

    // The touch commands use relative names, so a shell started by this process would leave the
    // files in its working directory.
    for (const auto* name : { "pwned1", "pwned2", "pwned3" })
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (name).exists()) << name;

    // With the containing folder missing there is nothing to show, and the call has to report
    // failure.
    EXPECT_FALSE (Platform::revealInFileBrowser (root.getChildFile ("missing/A.velmarpreset")));
    root.deleteRecursively();
}
