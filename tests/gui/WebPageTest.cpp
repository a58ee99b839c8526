/*
 * Checks that OpenWebPage passes a web address to the desktop's opener as a single argument and
 * refuses other input. The first two tests swap in a launcher that records its calls, so no
 * browser starts and the launch result can be chosen. The last leaves the launcher alone and puts
 * a script named xdg-open first in PATH, to see what a started process receives.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/WebPage.h"
#include "TestSupport.h"

namespace
{
struct RecordingLauncher
{
    RecordingLauncher()
    {
        // The lambda holds this, so the destructor must put the earlier launcher back before the
        // object goes.
        previous = SetWebPageLauncher ([this] (const juce::StringArray& arguments)
        {
            // The bar makes argument boundaries visible: an address split in two would show a
            // second bar.
            calls.add (arguments.joinIntoString ("|"));
            return succeed;
        });
    }

    ~RecordingLauncher() { SetWebPageLauncher (previous); }

    juce::StringArray calls;
    bool succeed = true;
    WebPageLauncher previous;
};

struct AddressCase
{
    const char* address;
    bool opened;
};

const AddressCase addressCases[] = {
    { "https://example.com/help?page=1&x=2", true },
    { "HTTP://example.com", true },
    { "http://127.0.0.1:8080/a%20b", true },
    { "file:///etc/passwd", false },
    { "javascript:alert(1)", false },
    { "ftp://example.com", false },
    { "example.com", false },
    { "https://", false },
    { "https:///path", false },
    { "", false },
    { "https://example.com/\"; rm -rf ~", false },
    { "https://example.com/'x'", false },
    { "https://example.com/`id`", false },
    { "https://example.com/a b", false },
    { "https://example.com/\nX", false },
    { "https://example.com/\\x", false },
    { "-https://example.com", false },
};
}

TEST (WebPage, OnlyPlainHttpAddressesReachTheBrowserAsOneArgument)
{
    for (const auto& c : addressCases)
    {
        // Made anew for each case, so calls holds nothing from earlier addresses.
        RecordingLauncher launcher;
        TestSupport::CapturingLogger log;

        EXPECT_EQ (OpenWebPage (c.address), c.opened) << c.address;

        if (c.opened)
        {
            EXPECT_EQ (launcher.calls, juce::StringArray { juce::String ("xdg-open|") + c.address });
        }
        else
        {
            EXPECT_TRUE (launcher.calls.isEmpty()) << c.address;
            EXPECT_TRUE (log.Contains ("Web page refused")) << c.address;
        }
    }
}

TEST (WebPage, ABrowserThatDoesNotStartIsReportedAsAFailure)
{
    RecordingLauncher launcher;
    launcher.succeed = false;
    TestSupport::CapturingLogger log;

    EXPECT_FALSE (OpenWebPage ("https://example.com"));
    EXPECT_TRUE (log.Contains ("Could not start the browser for https://example.com"));
}

TEST (WebPage, TheDesktopOpenerGetsTheAddressAsItsOneArgument)
{
    const auto root = TestSupport::GetTestRoot().getChildFile ("web-page");
    root.deleteRecursively();
    const auto bin = root.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto record = root.getChildFile ("argv.txt");
    const auto script = bin.getChildFile ("xdg-open");
    // Writes the argument count and the first argument. Appending means a second launch adds a
    // second record, and the "\n" line ending keeps a carriage return out of the interpreter line.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s|%s;' \"$#\" \"$1\" >> '" + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));

    // Copied, because setenv may invalidate the pointer getenv returned.
    const std::string savedPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", (bin.getFullPathName() + ":" + juce::String (savedPath)).toRawUTF8(), 1);

    for (const auto* refused : { "file:///etc/passwd", "javascript:alert(1)", "https://store.example/a b", "https://store.example/\"x",
                                 "https://store.example/a\nb", "https://store.example/`id`", "" })
        EXPECT_FALSE (OpenWebPage (refused)) << refused;

    // Kept in a variable so that PATH is restored before a failed assertion can leave the test.
    const bool opened = OpenWebPage ("https://store.example/my/settings?a=1&b=$(id)");
    ::setenv ("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE (opened);

    TestSupport::PumpMessagesUntil ([&] { return record.existsAsFile(); });
    // The shell creates the file before printf fills it; the pause also lets a stray extra launch
    // show up.
    juce::Thread::sleep (200);
    EXPECT_EQ (record.loadFileAsString(), "1|https://store.example/my/settings?a=1&b=$(id);") << "the one address, nothing else";
    root.deleteRecursively();
}
