#include "KxInternet.h"

KxInternet* KxInternet::instance = nullptr;

KxInternet* KxInternet::GetInstance()
{
    if (instance == nullptr)
        instance = new KxInternet();

    return instance;
}

KxInternet* KxInternet::GetInstanceIfExists() noexcept { return instance; }

void KxInternet::DeleteInstance()
{
    delete instance;
    instance = nullptr;
}

juce::String KxInternet::GetServerAddress() const
{
    return bUseTestServer ? "https://test-store.zembraaudio.com" : "https://store.zembraaudio.com";
}

void KxInternet::Start (juce::WeakReference<juce::Component>, bool, bool, bool)
{
    // The worker thread and its requests come with the store client.
    bStarted = true;
}

juce::String KxInternet::GetCleanComputerName()
{
    auto name = juce::SystemStats::getComputerName();

    if (name.length() > 4 && name.matchesWildcard ("*(?)", false))
        name = name.dropLastCharacters (3);

    return name.trim();
}
