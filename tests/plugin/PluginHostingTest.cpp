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

float PlayNote (juce::AudioPluginInstance& plugin)
{
    plugin.setRateAndBufferSizeDetails (48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), 512);
    float peak = 0.0f;

    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer midi;

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 10);

        buffer.clear();
        plugin.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
    }

    plugin.releaseResources();
    return peak;
}

class PluginHostingTest : public ::testing::TestWithParam<Format> {};
}

TEST_P (PluginHostingTest, LoadsPlaysANoteAndRoundTripsItsState)
{
    TestSupport::InstallDemoEngine();
    const auto& param = GetParam();
    auto format = param.create();

    auto plugin = Load (*format, param.path);
    ASSERT_NE (plugin, nullptr) << "could not load " << param.path;
    EXPECT_EQ (plugin->getName(), "Velmar");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    EXPECT_GT (PlayNote (*plugin), 0.01f) << "a note must be heard";

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);

    auto second = Load (*format, param.path);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (restored, state);

    second.reset();
    plugin.reset();
    TestSupport::RemoveDemoEngine();
}

INSTANTIATE_TEST_SUITE_P (
    Formats, PluginHostingTest,
    ::testing::Values (
        Format { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, VELMAR_TEST_VST3_PATH },
        Format { "VST2", [] { return std::make_unique<juce::VSTPluginFormat>(); }, VELMAR_TEST_VST2_PATH }),
    [] (const ::testing::TestParamInfo<Format>& info) { return std::string (info.param.name); });
