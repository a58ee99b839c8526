#pragma once

// The store client against the local test server: a data folder of the test's own, settings that
// point the client at the server, a token file, a log, and the client's messages as heard.
#include <gtest/gtest.h>

#include "StoreTestServer.h"
#include "TestSupport.h"
#include "core/KxPrefs.h"
#include "core/Platform.h"
#include "online/AccessTokenFile.h"
#include "online/KxInternet.h"

namespace StoreClientTest
{
const juce::String token ("tok-Zx81.q_secret-42");

/** Messages of the client as the message thread hears them. */
struct Heard : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        messages.add (message);
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    juce::StringArray messages;
    bool onMessageThread = true;
};

/** A data folder of the test's own, settings that point the client at the test server, a token
    file, and a log. The client is made by the settings, as at start-up. */
class StoreClientFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int counter = 0;
        root = TestSupport::GetTestRoot().getChildFile ("store-client-" + juce::String (++counter));
        root.deleteRecursively();
        Platform::setDataFolderOverrideForTests (root);
        KxInternet::DeleteInstance();
        KxPrefs::DeleteInstance();
        log = std::make_unique<TestSupport::CapturingLogger>();
    }

    void TearDown() override
    {
        StopClient();
        server->Stop();
        log.reset();
        Platform::setDataFolderOverrideForTests (TestSupport::GetTestRoot());
        root.deleteRecursively();
    }

    void StopClient()
    {
        if (auto* client = KxInternet::GetInstanceIfExists())
            client->removeActionListener (&heard);

        KxInternet::DeleteInstance();
        KxPrefs::DeleteInstance();
    }

    /** For the next case of a table: no client, a new server, a new log. */
    void Restart()
    {
        StopClient();
        server = std::make_unique<StoreTestServer>();
        log.reset();    // a logger puts back the one before it: the old goes first
        log = std::make_unique<TestSupport::CapturingLogger>();
        heard.messages.clear();
    }

    /** Settings and token written, read the way the start-up reads them; the client made. */
    KxInternet& StartClient (const juce::String& tokenToUse = token, int connectMs = 5000, int stallMs = 5000)
    {
        auto& prefs = *KxPrefs::GetInstance();
        prefs.SetProductIdentity ("Velmar", "Velmar", "1.1.2", "7093", "7095", "7094");
        prefs.ecosystemId = "47";
        prefs.SetupSettingsFile();
        auto* settings = prefs.GetSettingsFile();
        settings->setValue ("UseTestServer", true);
        settings->setValue ("TestServerAddress", server->GetAddress() + "/");
        settings->save();
        AccessTokenFile::Write (TokenFile(), tokenToUse);

        prefs.LoadPrefs();
        auto& client = *KxInternet::GetInstance();
        client.SetUseTestServer (prefs.UseTestServer);
        client.SetTransferLimits (connectMs, stallMs);
        client.addActionListener (&heard);
        return client;
    }

    juce::File TokenFile() const
    {
        return AccessTokenFile::GetFileFor (KxPrefs::GetInstance()->GetSettingsFile()->getFile());
    }

    /** Waits for count requests and for the client to have nothing left to send. */
    bool WaitUntilSettled (size_t count)
    {
        auto& client = *KxInternet::GetInstance();
        return server->WaitForRequests (count)
            && TestSupport::PumpMessagesUntil ([&] {
                   return client.GetActionList().isEmpty() && client.GetPendingRequests().isEmpty()
                       && client.IsCatalogComplete() && client.IsUserProductsComplete() && client.IsStoreViewComplete();
               });
    }

    juce::File root;
    std::unique_ptr<TestSupport::CapturingLogger> log;
    std::unique_ptr<StoreTestServer> server = std::make_unique<StoreTestServer>();
    Heard heard;
};
}
