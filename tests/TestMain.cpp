// Every test process gets its own HOME and data folders, so no test touches the real user's
// settings, presets or logs. JUCE's message manager is up for the whole run.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <fontconfig/fontconfig.h>
#include <csignal>
#include <cstdlib>
#include "core/DataFileFormat.h"
#include "core/Platform.h"
#include "core/SharedHelpers.h"
#include "TemporaryHome.h"
#include "core/ProductDataFile.h"
#include "TestSupport.h"

void InstallForgivingXErrorHandler();

namespace
{
/** The catalog is written back when the last instance of a test goes; the next test must not
    start from what the one before learned. */
class ForgetCatalogCache : public ::testing::EmptyTestEventListener
{
    void OnTestEnd (const ::testing::TestInfo&) override
    {
        if (const auto maker = GetMakerDataFolder (false, true); maker.isNotEmpty())
            juce::File (maker).getChildFile ("Velmar").getChildFile ("Cache").getChildFile ("Catalog.db").deleteFile();
    }
};
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto root = MakeTemporaryHome ("velmar-test");
    ::testing::UnitTest::GetInstance()->listeners().Append (new ForgetCatalogCache());
    TestSupport::SetTestRoot (root);

    // The build signs its engines with its development key; the tests trust it as a run does.
    DataFileFormat::PublicKey developmentKey {};

    if (DataFileFormat::FromHex (TestSupport::GetDevelopmentPublicKey(), developmentKey.data(), developmentKey.size()))
        TrustEngineKeyForTests (developmentKey);

    if (std::getenv ("DISPLAY") != nullptr)
        InstallForgivingXErrorHandler();

    // JUCE's message queue closes its socket pair's reading end before the writing end when it is
    // torn down, and a thread posting in between would end the process with SIGPIPE after the
    // tests have run.
    std::signal (SIGPIPE, SIG_IGN);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    Platform::clearDataFolderOverrideForTests();
    RemoveTemporaryHome (root);

    // Font substitution loads fontconfig's configuration and caches, which it keeps until it is
    // told to let go: released here, the leak check at exit has nothing of theirs to sort out.
    FcFini();
    return result;
}
