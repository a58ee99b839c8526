#include <gtest/gtest.h>

#include "gui/WebPage.h"
#include "TestSupport.h"

namespace
{
struct RecordingLauncher
{
    RecordingLauncher()
    {
        previous = SetWebPageLauncher ([this] (const juce::StringArray& arguments)
        {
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
