#include "MTK.h"

MTK::MTK (KxCore& owner) : core (owner) {}
MTK::~MTK() = default;

void MTK::Show()
{
    juce::Logger::writeToLog ("Showing MTK");
    showing = true;
}

void MTK::Hide()
{
    juce::Logger::writeToLog ("Hiding MTK");
    showing = false;
}
