#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "StoreConnection.h"

/** The record of one kind of store-server request: what an arming operation asked for, and
    what the store client's worker has learned of it. Guarded by the client's lock; the worker
    takes the stream out of the record while it waits on the network, so arming again meanwhile
    never frees a stream in use (the generation tells the worker its result is stale). */
struct InternetRequest
{
    enum State { idle = 0, armed = 1, waiting = 2 };

    int state = idle;
    int statusCode = 0;
    juce::URL address;
    juce::String headerText;                // extra request headers, CR LF separated
    std::unique_ptr<StoreConnection> stream;
    juce::StringPairArray responseHeaders { true };
    juce::String errorText;
    int currentPage = 0, lastPage = 0;
    juce::var reply;
    bool post = true;
    juce::WeakReference<juce::Component> parent;
    /** Counts armings, so a result that arrives for an earlier one is dropped. */
    juce::uint32 generation = 0;

    /** The common steps of every arming: parent, stream dropped, armed with status 0, response
        headers cleared, method, address (its query becomes the URL's parameters) and headers. */
    void Arm (juce::WeakReference<juce::Component> parentToUse, bool postRequest,
              const juce::URL& fullAddress, const juce::String& headers);

    /** Back to idle, the stream dropped. */
    void Finish();
};
