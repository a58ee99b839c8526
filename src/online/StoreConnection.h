#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

/** One HTTP(S) exchange with the store server, on libcurl. It stands in for JUCE's web input
    stream, whose Linux form has neither a connect time-out apart from its stall limit (both in
    whole seconds), nor a way to break a blocking read from another thread that is safe.

    Open() connects, sends the request and returns once the reply's status line and headers are
    in (or the exchange failed); the body is then read through the InputStream interface.
    OpenWithin() and ReadBodyAsTextWithin() do the same in steps of a bounded wait, so one thread
    can keep several exchanges going, none of them waiting behind another.
    Every wait is bounded: the connect time-out covers name lookup, TCP and TLS, the stall limit
    any stretch in which no byte arrives and none is sent, the header limit the reply's headers
    from their first line to their end, the answer limit the whole answer (first byte to last)
    once the whole request has been handed over, the throughput floor (when set) a body that
    keeps coming too slowly, and the overall limit (when set) the whole exchange. An interim
    reply (1xx, such as "100 Continue") starts no answer. Certificate checks are libcurl's
    defaults and are never switched off.

    Redirects are followed only when the options allow them, by this class itself, and only for
    GET requests to http or https addresses; the "Authorization" header goes only to the origin
    the options name, never to a server a redirect points at.

    Threads: one thread opens and reads; Cancel() may be called from any thread at any time while
    the object exists, and makes a blocking Open() or read() return soon after. */
class StoreConnection : public juce::InputStream
{
public:
    struct Options
    {
        bool post = false;                  // POST with the body; else GET
        juce::MemoryBlock body;             // POST only
        juce::String headers;               // extra request headers, one per line
        int connectTimeoutMs = 15000;
        int stallTimeoutMs = 30000;         // no byte received or sent for this long ends it
        /** Once the request's last byte is handed over, the whole answer, headers and body, must
            come within this (the server may still be reading what the system buffered); 0: only
            the stall limit, and the overall limit when set. */
        int answerTimeoutMs = 0;
        /** The reply's headers, from their first line to their end; 0: none. Each line that
            comes resets the stall limit, never this one. */
        int headerTimeoutMs = 30000;
        /** A body that brings fewer than this many bytes per second over a whole window ends as
            a failure; 0: no floor. */
        juce::int64 floorBytesPerSecond = 0;
        int floorWindowMs = 60000;
        juce::int64 overallTimeoutMs = 0;   // from Open() to the body's end; 0: none
        int maxRedirects = 0;               // 0: a redirect is the reply
        juce::String authorizedOrigin;      // scheme://host[:port] that may see "Authorization"
        /** POST only: sent as a multipart/form-data part in place of the body, under its own
            file name; the part's Content-Type header is the only one the request carries. */
        juce::File uploadFile;
        juce::String uploadField { "file" }, uploadMimeType { "application/octet-stream" };
        /** Called on the opening thread while the request is under way, with the bytes sent so
            far and their total (0 while unknown); false ends the exchange. */
        std::function<bool (juce::int64 sent, juce::int64 total)> sendProgress;
    };

    StoreConnection (const juce::String& address, Options options);
    ~StoreConnection() override;

    /** How far a step of the exchange got. */
    enum class Step { pending, done, failed };

    /** Connects and waits for the reply's headers. False when no reply came (no connection,
        time-out, stall, cancel, refused redirect); GetError() says why. Call once. */
    bool Open();

    /** Open() in steps: starts the exchange on the first call, then moves it on for at most
        maxWaitMs (0: without waiting; negative: until it is decided). done once the headers are
        in, failed as Open() fails; pending otherwise. Call again until it is no longer pending. */
    Step OpenWithin (int maxWaitMs);
    /** True once OpenWithin() or Open() has succeeded. */
    bool IsOpen() const noexcept { return isOpen; }

    /** Any thread: ends the exchange; a blocking Open() or read() returns soon after. */
    void Cancel();

    /** The whole exchange's time limit, counted from Open(): a download sets it by its size once
        the length is known. 0: none. The opening thread. */
    void SetOverallTimeout (juce::int64 ms) noexcept { options.overallTimeoutMs = ms; }

    int GetStatusCode() const noexcept { return statusCode; }
    /** The last reply's headers, looked up without regard to case. */
    const juce::StringPairArray& GetResponseHeaders() const noexcept { return responseHeaders; }
    /** The address of the reply: the one asked for, or where redirects led. */
    const juce::String& GetAddress() const noexcept { return address; }
    /** Why the exchange failed; empty while nothing failed. */
    juce::String GetError() const;
    /** True when the body ended before the server's whole reply arrived (stall, cancel, early
        close, a broken connection). */
    bool HasFailed() const noexcept { return failed; }

    /** Reads the whole body as text, at most maxBytes of it. False when it was longer, or the
        body could not be read to its end. */
    bool ReadBodyAsText (juce::int64 maxBytes, juce::String& text);
    /** ReadBodyAsText() in steps of at most maxWaitMs (negative: until the body ends): what came
        is kept, and text is set once the step is done. failed as ReadBodyAsText() fails. */
    Step ReadBodyAsTextWithin (juce::int64 maxBytes, int maxWaitMs, juce::String& text);

    // juce::InputStream
    juce::int64 getTotalLength() override { return contentLength; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;

    /** Like read(), but waits at most maxWaitMs (negative: as read()) for the first bytes; 0 when
        none came in that time, which is no failure while the body goes on (HasEnded). */
    int ReadWithin (void* destBuffer, int maxBytesToRead, int maxWaitMs);
    /** True once the body ended, whole or not, and every byte of it was read. */
    bool HasEnded() const noexcept { return finished && buffer.getSize() <= bufferStart; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    /** The origin (scheme://host[:port], lower case, default ports left out) of an address;
        empty when it is not an http or https address. */
    static juce::String GetOrigin (const juce::String& address);

    /** Whether a redirect from one address to the next may be followed: http or https only, and
        never from https down to plain http. */
    static bool MayRedirect (const juce::String& from, const juce::String& to);

    /** Adds one raw header line of a reply to the set; a status line ("HTTP/...") starts a new
        set. Used by the reply reader and its fuzz target. */
    static void AddHeaderLine (const juce::String& line, juce::StringPairArray& headers);

private:
    struct Curl;

    bool Start();
    void Stop();
    /** Runs the transfer until bytes are buffered, the headers are in (when waiting for them),
        the transfer ends, a limit is reached or (when not negative) maxWaitMs have passed. */
    void Pump (bool untilHeaders, int maxWaitMs = -1);
    /** Fails the exchange when its stall limit, or the answer limit before the answer began, has
        passed; the time it may still wait otherwise. */
    bool CheckQuiet (juce::uint32 now, int& mayWaitMs);
    /** Fails the exchange when the limits that data cannot reset (overall, headers, the whole
        answer) have passed; the time it may still wait otherwise. */
    bool CheckTotals (juce::uint32 now, int& mayWaitMs);
    /** True once nothing of the request is left to send. */
    bool IsRequestSent() const noexcept;
    /** Fails the exchange when a whole floor window brought too few body bytes. */
    bool CheckFloor (juce::uint32 now);
    void Fail (const juce::String& why);
    /** Of the overall limit, in ms; negative once it has passed. */
    juce::int64 TimeLeft() const;

    static size_t WriteCallback (char* data, size_t size, size_t count, void* self);
    static size_t HeaderCallback (char* data, size_t size, size_t count, void* self);
    /** False ends the transfer. */
    bool ReportProgress (juce::int64 sent, juce::int64 total);

    juce::String address;
    Options options;
    std::unique_ptr<Curl> curl;

    std::atomic<bool> cancelled { false };
    bool closing = false;                   // set by the destructor: callbacks do nothing
    bool opened = false, isOpen = false, headersDone = false, finished = false, failed = false;
    juce::String error;
    int statusCode = 0;
    juce::StringPairArray responseHeaders { true };
    juce::StringPairArray incomingHeaders { true };
    juce::int64 contentLength = -1, position = 0;
    juce::MemoryBlock buffer;
    size_t bufferStart = 0;
    juce::uint32 lastByteTime = 0, openTime = 0;
    juce::int64 lastBytesSent = 0;
    bool allSent = false, answerStarted = false, headerClockRunning = false;
    juce::uint32 allSentTime = 0, headerClockStart = 0;
    juce::MemoryOutputStream bodyText;     // what ReadBodyAsTextWithin has read so far
    juce::int64 bodyBytes = 0, floorWindowBytes = 0;
    juce::uint32 floorWindowStart = 0;
    bool floorWindowOpen = false;
    int redirectsFollowed = 0;

    JUCE_DECLARE_NON_COPYABLE (StoreConnection)
};

/** The open connections of one owner, so the owner can end every one of them at once from
    another thread. A group that has been cancelled cancels every connection made later too.
    Any thread. */
class StoreConnectionGroup
{
public:
    /** A connection that belongs to the group while it lives. */
    std::unique_ptr<StoreConnection> Make (const juce::String& address, StoreConnection::Options options);

    /** Cancels every connection of the group, now and from now on. */
    void CancelAll();
    bool IsCancelled() const;

private:
    friend class StoreConnectionGroupMember;
    void Remove (StoreConnection* connection);

    mutable std::mutex mutex;
    std::set<StoreConnection*> members;
    bool cancelled = false;
};
