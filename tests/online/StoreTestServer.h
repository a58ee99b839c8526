#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** A small HTTP/1.1 server on 127.0.0.1 for the store client's tests: it listens on a free port
    from construction until Stop() (or destruction), answers each request with a scripted reply
    and records every request it read. One connection per request ("Connection: close").

    Replies are looked up by path (without the query): the reply scripted for the path, else the
    default (200 with "{}"). A handler, when set, answers everything instead. */
class StoreTestServer
{
public:
    struct Reply
    {
        int status = 200;
        juce::StringPairArray headers;          // "Content-Type: application/json" unless given
        juce::String body { "{}" };
        int delayMs = 0;                        // before anything is sent
        bool stallBeforeHeaders = false;        // send nothing until the server stops
        bool stallAfterHeaders = false;         // send the headers, then nothing until the server stops
        int closeEarlyAfter = -1;               // send this many body bytes, then close (the length says more)
        std::string bytes;                      // sent as the body instead of the text, when not empty
        bool sendLength = true;                 // without it the body ends when the connection closes
        juce::int64 announcedLength = -1;       // sent as the length instead of the body's own, when set
        int trickleMs = 0;                      // the body one byte at a time, this long apart
        size_t trickleAfter = 0;                // with trickleMs: this many body bytes at once first
        int bodyDelayMs = 0;                    // between the headers and the body
        int headerTrickleLines = 0;             // extra header lines before the headers' end,
        int headerTrickleMs = 0;                // one this long apart
        bool interimContinue = false;           // "100 Continue" at once, before the delay and the reply
    };

    /** A binary reply of that type, as a download is answered. */
    static Reply Download (const juce::MemoryBlock& bytes, const juce::String& contentType = "application/octet-stream");

    struct Request
    {
        juce::String method, path, query;
        juce::StringPairArray headers { true };     // names looked up without regard to case
        juce::StringArray headerLines;              // as sent, repeated names included
        juce::MemoryBlock body;
    };

    StoreTestServer();
    ~StoreTestServer();

    int GetPort() const noexcept { return port; }
    /** "http://127.0.0.1:<port>". */
    juce::String GetAddress() const;

    void Script (const juce::String& path, const Reply& reply);
    void SetDefaultReply (const Reply& reply);
    void SetHandler (std::function<Reply (const Request&)> handler);
    /** The first pacedBytes of each request body read slowly: at most bytes at a time, delayMs
        apart; the rest at once. */
    void SetBodyReadPace (size_t bytes, int delayMs, size_t pacedBytes);

    /** Every request read so far, in the order they arrived. */
    std::vector<Request> GetRequests() const;
    /** The paths of those requests, query included when withQuery is set. */
    juce::StringArray GetPaths (bool withQuery = false) const;
    /** Waits (at most limitMs) until count requests have arrived; false when they did not. */
    bool WaitForRequests (size_t count, int limitMs = 20000) const;
    /** Waits until a stalled reply is holding a connection open. */
    bool WaitForStall (int limitMs = 20000) const;

    /** Stops listening, releases every stalled connection and waits for every connection's
        thread. Called by the destructor. */
    void Stop();

private:
    void AcceptLoop();
    void Serve (int socket);
    Reply ReplyFor (const Request& request);
    /** Waits until the server stops or ms have passed; true when it stops. */
    bool WaitForStop (int ms);

    int listener = -1;
    int port = 0;
    std::thread acceptThread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    int stalls = 0;
    std::vector<std::thread> connections;
    std::vector<Request> requests;
    std::map<juce::String, Reply> scripted;
    Reply defaultReply;
    std::function<Reply (const Request&)> handler;
    size_t paceBytes = 0, pacedBytes = 0;
    int paceDelayMs = 0;
};

/** A scripted reply with the given body and status. */
inline StoreTestServer::Reply ReplyWithBody (const juce::String& body, int status = 200)
{
    StoreTestServer::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}
