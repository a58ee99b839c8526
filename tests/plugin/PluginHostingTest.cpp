// Loads the built plug-ins back through JUCE's own hosting, the way a plug-in host would,
// with the demo engine installed where the plug-in looks for it.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include "TestSupport.h"

namespace
{
struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> create;
    const char* path;
};

std::unique_ptr<juce::AudioPluginInstance> Load (juce::AudioPluginFormat& format, const juce::String& path)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);

    if (types.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** Universal real-time SysEx master volume (14 bits): the demo engine's volume, its state. */
juce::MidiMessage MasterVolume (int value)
{
    const juce::uint8 body[] { 0x7f, 0x7f, 0x04, 0x01, (juce::uint8) (value & 0x7f), (juce::uint8) (value >> 7) };
    return juce::MidiMessage::createSysExMessage (body, (int) sizeof (body));
}

/** Plays middle C for eight blocks and returns the peak; a message given goes first. */
float PlayNote (juce::AudioPluginInstance& plugin, const juce::MidiMessage* first = nullptr)
{
    plugin.setRateAndBufferSizeDetails (48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), 512);
    float peak = 0.0f;

    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer midi;

        if (block == 0 && first != nullptr)
            midi.addEvent (*first, 0);

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 10);

        buffer.clear();
        plugin.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
    }

    plugin.releaseResources();
    return peak;
}

/** The plug-in's saved state once it equals expected, else its last one after five seconds. A
    restore from a thread that is not the plug-in's message thread (the wrappers on Linux run their
    own) is applied there, after setStateInformation has returned. */
juce::MemoryBlock WaitForState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& expected)
{
    juce::MemoryBlock current;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    do
    {
        juce::Thread::sleep (20);
        plugin.getStateInformation (current);
    }
    while (current != expected && juce::Time::getMillisecondCounter() < deadline);

    return current;
}

void PrintTo (const Format& format, std::ostream* os) { *os << format.name; }

/** The signed demo engine installed where the plug-in binds it from, its key trusted. */
class PluginHostingTest : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        TestSupport::InstallDemoEngine();
        TestSupport::TrustDevelopmentKeyInSettings();
    }

    void TearDown() override { TestSupport::RemoveDemoEngine(); }
};
}

TEST_P (PluginHostingTest, LoadsPlaysANoteAndRoundTripsItsState)
{
    const auto& param = GetParam();
    auto format = param.create();

    auto plugin = Load (*format, param.path);
    ASSERT_NE (plugin, nullptr) << "could not load " << param.path;
    EXPECT_EQ (plugin->getName(), "Velmar");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    const auto loud = PlayNote (*plugin);
    EXPECT_GT (loud, 0.01f) << "a note must be heard";

    // The engine's state (its volume) changes through the host's MIDI before saving, so a
    // restore that leaves the engine as it was cannot pass.
    const auto quarterVolume = MasterVolume (4096);
    const auto quiet = PlayNote (*plugin, &quarterVolume);
    EXPECT_GT (quiet, 0.0f);
    EXPECT_LT (quiet, loud * 0.5f) << "the engine took the new volume";

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);

    auto second = Load (*format, param.path);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (WaitForState (*second, state), state) << "the engine's volume was restored with the rest";
    EXPECT_NEAR (PlayNote (*second), quiet, quiet * 0.1f) << "the restored engine plays at the saved volume";

    second.reset();
    plugin.reset();
}

TEST_P (PluginHostingTest, HostSeesOneStereoOutputBus)
{
    const auto& param = GetParam();
    auto format = param.create();

    auto plugin = Load (*format, param.path);
    ASSERT_NE (plugin, nullptr) << "could not load " << param.path;
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo())
        << plugin->getChannelLayoutOfBus (false, 0).getDescription();
    EXPECT_EQ (plugin->getBusCount (true), 0);
}

INSTANTIATE_TEST_SUITE_P (
    Formats, PluginHostingTest,
    ::testing::Values (
        Format { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, VELMAR_TEST_VST3_PATH },
        Format { "VST2", [] { return std::make_unique<juce::VSTPluginFormat>(); }, VELMAR_TEST_VST2_PATH }),
    [] (const ::testing::TestParamInfo<Format>& info) { return std::string (info.param.name); });
