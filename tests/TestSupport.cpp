#include "TestSupport.h"

#include <atomic>
#include <utility>

#include "KxHost.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include <cstdlib>
#include "core/ProductDataFile.h"
#include "core/SharedHelpers.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*)) __attribute__ ((weak));

namespace TestSupport
{
namespace
{
juce::File testRoot;

thread_local bool countingAllocations = false;
std::atomic<int> allocationCount { 0 };

void OnMalloc (const volatile void*, std::size_t)
{
    if (countingAllocations)
        ++allocationCount;
}

void OnFree (const volatile void*) {}
}

bool InstallAllocationHooks()
{
    if (__sanitizer_install_malloc_and_free_hooks == nullptr)
        return false;

    // The runtime keeps hooks for the life of the process and has room for only a few.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks (OnMalloc, OnFree) != 0;
    return installed;
}

void CountAllocationsOnThisThread (bool on) { countingAllocations = on; }
int GetAllocationCount() { return allocationCount.load(); }
void ResetAllocationCount() { allocationCount = 0; }

void SetTestRoot (const juce::File& root) { testRoot = root; }
juce::File GetTestRoot() { return testRoot; }

juce::File GetPluginDataFile()
{
    return juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Plugin/plugindatafile");
}

juce::File InstallDataFile (const juce::File& source)
{
    const auto target = GetPluginDataFile();
    target.getParentDirectory().createDirectory();
    EXPECT_TRUE (source.copyFileTo (target)) << source.getFullPathName();
    return target;
}

juce::File InstallDemoEngine()
{
    return InstallDataFile (juce::File (VELMAR_TEST_ENGINE_DATA_FILE));
}

juce::File GetLifecycleDataFile (const juce::String& name)
{
    return juce::File (VELMAR_TEST_LIFECYCLE_DATA_FOLDER).getChildFile (name + ".datafile");
}

const DataFileFormat::SecretKey& GetTestSigningKey()
{
    static const DataFileFormat::SecretKey key = []
    {
        DataFileFormat::PublicKey publicKey {};
        DataFileFormat::SecretKey secretKey {};
        DataFileFormat::MakeKeyPair (publicKey, secretKey);
        TrustEngineKeyForTests (publicKey);
        return secretKey;
    }();

    return key;
}

juce::MemoryBlock MakeDataFile (const juce::ValueTree& rez, int buildNumber)
{
    juce::MemoryBlock image;
    EXPECT_TRUE (juce::File (VELMAR_TEST_LIFECYCLE_ENGINE_PATH).loadFileAsData (image));
    return DataFileFormat::WriteDataFile (image, rez, buildNumber, GetTestSigningKey());
}

juce::String GetDevelopmentPublicKey()
{
    return juce::File (VELMAR_TEST_DEV_PUBLIC_KEY).loadFileAsString().trim();
}

void TrustDevelopmentKeyInSettings()
{
    const auto file = juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Settings/Velmar.settings");
    std::unique_ptr<juce::XmlElement> doc = file.existsAsFile() ? juce::parseXML (file) : nullptr;

    if (doc == nullptr)
        doc = std::make_unique<juce::XmlElement> ("PROPERTIES");

    auto* entry = doc->getChildByAttribute ("name", "TrustedEngineKeys");

    if (entry == nullptr)
    {
        entry = doc->createNewChildElement ("VALUE");
        entry->setAttribute ("name", "TrustedEngineKeys");
    }

    entry->setAttribute ("val", GetDevelopmentPublicKey());
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (doc->writeTo (file));
}

void RemoveDemoEngine()
{
    GetPluginDataFile().deleteFile();
}

std::unique_ptr<KxpluginAudioProcessor> CreateProcessor()
{
    return std::unique_ptr<KxpluginAudioProcessor> (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
}

DemoEngineProbe::Counters ReadEngineCounters (KxpluginAudioProcessor& processor)
{
    DemoEngineProbe::Counters counters {};
    processor.GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, &counters);
    return counters;
}

void SetEngineVolume (KxpluginAudioProcessor& processor, double volume)
{
    const juce::uint8 version = 1;
    juce::MemoryBlock blob;
    blob.append (&version, 1);
    blob.append (&volume, sizeof (volume));
    processor.GetCore()->module->SetState (blob.getData(), (int) blob.getSize());
}

void EngineTest::SetUp()
{
    InstallDemoEngine();
    processor = CreateProcessor();
    ASSERT_NE (processor->GetCore()->module, nullptr) << "demo engine did not bind";
}

void EngineTest::TearDown()
{
    processor.reset();
    RemoveDemoEngine();
}

ScopedEngineSwap::ScopedEngineSwap (KxCore& c, KxModule& replacement) : core (c)
{
    const juce::ScopedLock lock (core.host->lock);
    previous = std::exchange (core.module, &replacement);
}

ScopedEngineSwap::~ScopedEngineSwap()
{
    const juce::ScopedLock lock (core.host->lock);
    core.module = previous;
}

namespace
{
juce::JUCEApplicationBase* NoApplication() { return nullptr; }
}

ScopedApplication::ScopedApplication() : previous (juce::JUCEApplicationBase::createInstance)
{
    juce::JUCEApplicationBase::createInstance = &NoApplication;
}

ScopedApplication::~ScopedApplication()
{
    juce::JUCEApplicationBase::createInstance = previous;
}

ScopedEnv::ScopedEnv (const char* nameIn, const juce::String& value) : name (nameIn)
{
    if (const char* old = std::getenv (name))
        previous = std::make_unique<std::string> (old);

    ::setenv (name, value.toRawUTF8(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (previous != nullptr)
        ::setenv (name, previous->c_str(), 1);
    else
        ::unsetenv (name);
}

ScopedAddressInEnv::ScopedAddressInEnv (const char* name, const void* object)
    : variable (std::make_unique<ScopedEnv> (name, juce::String::toHexString ((juce::pointer_sized_int) object)))
{
}

void PumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

CapturingLogger::CapturingLogger()
{
    previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (this);
}

CapturingLogger::~CapturingLogger()
{
    juce::Logger::setCurrentLogger (previous);
}

void CapturingLogger::logMessage (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    lines.add (message);
}

juce::StringArray CapturingLogger::GetLines() const
{
    const juce::ScopedLock sl (lock);
    return lines;
}

bool CapturingLogger::Contains (const juce::String& text) const
{
    return Count (text) > 0;
}

int CapturingLogger::Count (const juce::String& text) const
{
    const juce::ScopedLock sl (lock);
    int n = 0;

    for (const auto& line : lines)
        if (line.contains (text))
            ++n;

    return n;
}
}
