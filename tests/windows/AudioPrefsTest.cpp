// The application's Audio/MIDI page: a device chosen there is stored and opened again at the next
// start. The devices are of a type of the test's own, so no real audio device is ever opened.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "standalone/KxStandalonePluginHolder.h"
#include "windows/prefs/AudioPrefs.h"
#include "windows/prefs/KxPreferencePanel.h"
#include "gui/GuiManager.h"

namespace
{
/** A stereo output that never runs: opening it only records the choice. */
class SilentDevice : public juce::AudioIODevice
{
public:
    explicit SilentDevice (const juce::String& name) : juce::AudioIODevice (name, "Silent") {}

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }
    // A rate or size of zero or below falls back to the defaults, so open with rate 0 and size 256
    // leaves 44100 and 256. The input channels are ignored.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
    {
        opened = true;
        activeOutputs = outputs;
        sampleRate = rate > 0 ? rate : 44100.0;
        bufferSize = size > 0 ? size : 512;
        // JUCE reads an empty string as success; any text here would count as a failed opening.
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool opened = false, playing = false;
    juce::BigInteger activeOutputs;
    double sampleRate = 44100.0;
    int bufferSize = 512;
};

class SilentDeviceType : public juce::AudioIODeviceType
{
public:
    SilentDeviceType() : juce::AudioIODeviceType ("Silent") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        // The order matters: the default index is 0, so "Silent A" is what a start without a
        // stored choice gets.
        return wantInputNames ? juce::StringArray() : juce::StringArray { "Silent A", "Silent B" };
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // The null check has to come first because getName is called on the device. "Silent B"
        // gives 1; a null device or a question about inputs gives -1.
        return device == nullptr || asInput ? -1 : getDeviceNames (false).indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller takes ownership of the new device. A name that is not in the output list yields
    // null instead of a device.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return getDeviceNames (false).contains (outputName) ? new SilentDevice (outputName) : nullptr;
    }
};

/** The holder's devices of one application start, of the silent type only. */
struct ApplicationAudio
{
    explicit ApplicationAudio (KxpluginAudioProcessor& processor)
    {
        // The type must be registered before the initialisation. JUCE creates the platform's own
        // types only while its list is empty, so this entry keeps them out.
        devices.addAudioDeviceType (std::make_unique<SilentDeviceType>());
        InitStandaloneAudio (processor, devices, player);
    }

    // The destructor's body runs before the members are destroyed, so the manager and the player
    // both still exist during the shutdown.
    ~ApplicationAudio() { ShutDownStandaloneAudio (devices, player); }

    juce::String OutputName() { return devices.getAudioDeviceSetup().outputDeviceName; }

    juce::AudioDeviceManager devices;
    juce::AudioProcessorPlayer player;
};
}

TEST (AudioPrefsTest, ADeviceChosenOnThePageIsOpenedAgainAfterARestart)
{
    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    {
        // The inner block ends the audio before the processor it was initialised with is reset
        // further down.
        ApplicationAudio audio (*processor);
        ASSERT_EQ (audio.OutputName(), "Silent A") << "the type's default at a first start";
        ASSERT_EQ (processor->GetCore()->deviceManager, &audio.devices);

        AudioPrefs page (&audio.devices, processor->GetCore());
        // Starting from the current setup means that just the output name differs from what is
        // already open.
        auto setup = audio.devices.getAudioDeviceSetup();
        setup.outputDeviceName = "Silent B";
        // The second argument marks the setup as the user's choice, which is what makes the
        // manager keep it as explicit settings. The result is an error text, empty on success.
        ASSERT_EQ (audio.devices.setAudioDeviceSetup (setup, true), "");
        // The manager announces changes asynchronously, so messages are pumped until the stored
        // settings name the new device. Nothing may be stored at first, hence the null check.
        ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] {
            const auto* stored = KxPrefs::GetInstance()->GetStoredAudioDeviceSettings();
            return stored != nullptr && stored->getStringAttribute ("audioOutputDeviceName") == "Silent B";
        }));

        // Closing the settings panel writes the settings file.
        auto& panel = *processor->GetCore()->guiManager->GetPreferencePanel();
        panel.Show();
        panel.GetDialog()->buttonClicked (panel.GetDialog()->GetCloseButton());
    }

    const auto settingsFile = KxPrefs::GetInstance()->GetSettingsFile()->getFile();
    // The old processor goes before the new one is made. A single assignment would build the
    // second while the first was still alive.
    processor.reset();
    processor = TestSupport::CreateProcessor();
    {
        ApplicationAudio audio (*processor);
        // Without a stored choice this would be "Silent A", as in the first block, so the name
        // shows that the setting was read back.
        EXPECT_EQ (audio.OutputName(), "Silent B");
    }

    // The file is deleted after the processor is gone, so that the stored device does not carry
    // over into a later run.
    processor.reset();
    settingsFile.deleteFile();
    TestSupport::RemoveDemoEngine();
}
