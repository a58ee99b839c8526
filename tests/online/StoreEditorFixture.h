#pragma once

// An editor whose store client talks to the local test server with a token of the test's own,
// and whose web pages are recorded instead of opened.
#include <gtest/gtest.h>

#include "StoreTestServer.h"
#include "gui/EditorFixture.h"
#include "gui/GuiManager.h"
#include "gui/WebPage.h"
#include "online/KxInternet.h"

namespace StoreClientTest
{
class StoreEditorTest : public GuiTest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        UseTestServer();
        previousLauncher = SetWebPageLauncher ([this] (const juce::StringArray& args) { opened.add (args[args.size() - 1]); return true; });
        root->setSize (800, 600);
    }

    void TearDown() override
    {
        SetWebPageLauncher (previousLauncher);
        auto& client = *KxInternet::GetInstance();
        client.CancelDownloads();
        client.CancelPublish();
        client.SetUseTestServer (false);
        auto account = client.GetAccountInfo();
        account.accessToken.clear();
        client.SetAccountInfo (account);
        server.Stop();
        EditorTest::TearDown();
    }

    /** Points the client at the local server with a token; a client made anew needs it again. */
    void UseTestServer()
    {
        auto& client = *KxInternet::GetInstance();
        client.SetServerAddresses (KxInternet::defaultStoreServerAddress, server.GetAddress());
        client.SetUseTestServer (true);
        auto account = client.GetAccountInfo();
        account.accessToken = "tok-editor";
        client.SetAccountInfo (account);
    }

    StoreTestServer server;
    WebPageLauncher previousLauncher;
    /** The addresses the web-page helper was asked to open. */
    juce::StringArray opened;
};
}
