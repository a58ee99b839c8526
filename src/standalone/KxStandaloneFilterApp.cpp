#include "KxStandaloneFilterApp.h"

#include <cstdlib>
#include <iostream>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
bool HasGraphicalDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}
}

KxStandaloneFilterApp::KxStandaloneFilterApp() = default;
KxStandaloneFilterApp::~KxStandaloneFilterApp() = default;

const juce::String KxStandaloneFilterApp::getApplicationName() { return "Velmar"; }
const juce::String KxStandaloneFilterApp::getApplicationVersion() { return VELMAR_PRODUCT_VERSION; }
bool KxStandaloneFilterApp::moreThanOneInstanceAllowed() { return true; }
void KxStandaloneFilterApp::anotherInstanceStarted (const juce::String&) {}

void KxStandaloneFilterApp::initialise (const juce::String&)
{
    if (! HasGraphicalDisplay())
    {
        std::cerr << "Velmar needs a graphical display, but DISPLAY is not set." << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        nullptr, false);

    mainWindow->setVisible (true);
}

void KxStandaloneFilterApp::shutdown()
{
    mainWindow = nullptr;
}

void KxStandaloneFilterApp::systemRequestedQuit()
{
    quit();
}

KxStandaloneFilterApp* GetStandaloneApp()
{
    return dynamic_cast<KxStandaloneFilterApp*> (juce::JUCEApplicationBase::getInstance());
}

// The standalone wrapper builds its application through this factory.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new KxStandaloneFilterApp();
}
