#include "InternetRequest.h"

void InternetRequest::Arm (juce::WeakReference<juce::Component> parentToUse, bool postRequest,
                           const juce::URL& fullAddress, const juce::String& headers)
{
    parent = parentToUse;
    stream.reset();
    state = armed;
    statusCode = 0;
    responseHeaders.clear();
    errorText.clear();
    post = postRequest;
    address = juce::URL (fullAddress);   // copied by construction: JUCE's URL assignment copies an empty POST block through a null pointer
    headerText = headers;
    ++generation;
}

void InternetRequest::Finish()
{
    stream.reset();
    state = idle;
}
