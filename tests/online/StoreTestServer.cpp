/*
 * Runs a small HTTP server on the loopback interface that records each complete request head with
 * its body and answers with replies chosen by the test, including slow, stalled or cut-off ones.
 * One thread accepts connections and gives each its own thread, which reads one request, picks a
 * reply, sends it and closes the socket. A single mutex guards the settings, the recorded
 * requests, the stall count and the stop flag, and one condition variable announces changes to the
 * last three. Deliberate delays wait on that variable, so Stop() can end them early and then join
 * the threads.
 */
#include "StoreTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace
{
/** Waits up to ms for the socket to become readable; false on time-out or error. */
bool WaitReadable (int socket, int ms)
{
    pollfd p { socket, POLLIN, 0 };
    return ::poll (&p, 1, ms) > 0;
}

// send() may take only part of the data, so the loop moves on by what was accepted: of 10000 bytes
// with 4096 taken, 5904 remain. MSG_NOSIGNAL makes a client that hung up show as an error return
// instead of a SIGPIPE that would end the test process. Callers aren't told about a failure.
void SendAll (int socket, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto n = ::send (socket, bytes, size, MSG_NOSIGNAL);

        if (n <= 0)
            return;

        bytes += n;
        size -= (size_t) n;
    }
}

juce::String ReasonFor (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        // Any other status still gives a complete status line, for example "HTTP/1.1 503 Status".
        default:  return "Status";
    }
}
}

StoreTestServer::StoreTestServer()
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers running side by side don't collide.
    // getsockname() below overwrites address with the port actually chosen.
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    if (listener < 0
        || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 16) != 0
        || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        jassertfalse;
        return;
    }

    port = ntohs (address.sin_port);
    // Started last, because the loop uses the listener straight away. After a failed setup no
    // thread exists, which is why Stop() checks joinable().
    acceptThread = std::thread ([this] { AcceptLoop(); });
}

StoreTestServer::~StoreTestServer()
{
    Stop();
}

StoreTestServer::Reply StoreTestServer::Download (const juce::MemoryBlock& bytes, const juce::String& contentType)
{
    Reply reply;
    reply.bytes.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
    reply.headers.set ("Content-Type", contentType);
    return reply;
}

juce::String StoreTestServer::GetAddress() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

void StoreTestServer::Script (const juce::String& path, const Reply& reply)
{
    const std::lock_guard<std::mutex> guard (mutex);
    // Scripting the same path again replaces the earlier reply. The key must not contain a query,
    // since ReplyFor() looks up the path alone.
    scripted[path] = reply;
}

void StoreTestServer::SetDefaultReply (const Reply& reply)
{
    const std::lock_guard<std::mutex> guard (mutex);
    defaultReply = reply;
}

void StoreTestServer::SetHandler (std::function<Reply (const Request&)> h)
{
    const std::lock_guard<std::mutex> guard (mutex);
    // While a handler is set, scripted and default replies are ignored.
    handler = std::move (h);
}

void StoreTestServer::SetBodyReadPace (size_t bytes, int delayMs, size_t paced)
{
    const std::lock_guard<std::mutex> guard (mutex);
    paceBytes = bytes;
    paceDelayMs = delayMs;
    pacedBytes = paced;
}

std::vector<StoreTestServer::Request> StoreTestServer::GetRequests() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return requests;
}

juce::StringArray StoreTestServer::GetPaths (bool withQuery) const
{
    juce::StringArray paths;

    // GetRequests() returns a copy, so the mutex is not held while the strings are built.
    for (const auto& r : GetRequests())
        paths.add (withQuery && r.query.isNotEmpty() ? r.path + "?" + r.query : r.path);

    return paths;
}

bool StoreTestServer::WaitForRequests (size_t count, int limitMs) const
{
    std::unique_lock<std::mutex> guard (mutex);
    // A request is recorded before its reply is chosen, so this can succeed while the client is
    // still waiting for an answer.
    return changed.wait_for (guard, std::chrono::milliseconds (limitMs), [&] { return requests.size() >= count; });
}

bool StoreTestServer::WaitForStall (int limitMs) const
{
    std::unique_lock<std::mutex> guard (mutex);
    // The count never goes down, so after the first stall this returns true at once.
    return changed.wait_for (guard, std::chrono::milliseconds (limitMs), [&] { return stalls > 0; });
}

// Serves as a sleep that Stop() can interrupt: true means the server is stopping and the caller
// should give up, false means the full time passed. A negative ms waits for the stop without
// limit.
bool StoreTestServer::WaitForStop (int ms)
{
    std::unique_lock<std::mutex> guard (mutex);

    if (ms < 0)
    {
        changed.wait (guard, [&] { return stopping; });
        return true;
    }

    return changed.wait_for (guard, std::chrono::milliseconds (ms), [&] { return stopping; });
}

void StoreTestServer::Stop()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);

        // A second call, such as the destructor's after an explicit Stop(), has nothing left to
        // do.
        if (stopping)
            return;

        // Set under the lock so that a waiter can't miss the change between testing the flag and
        // going to sleep. The lock is released before the joins, because the threads need it to
        // finish.
        stopping = true;
    }

    changed.notify_all();

    if (acceptThread.joinable())
        acceptThread.join();

    // No new connection threads after the accept loop has ended.
    for (auto& t : connections)
        t.join();

    if (listener >= 0)
        ::close (listener);

    listener = -1;
}

void StoreTestServer::AcceptLoop()
{
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);

            if (stopping)
                return;
        }

        // A blocking accept would not notice the stop flag; polling in 50 ms steps brings the loop
        // back to check it.
        if (! WaitReadable (listener, 50))
            continue;

        const int socket = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (socket < 0)
            continue;

        const std::lock_guard<std::mutex> guard (mutex);
        connections.emplace_back ([this, socket] { Serve (socket); });
    }
}

StoreTestServer::Reply StoreTestServer::ReplyFor (const Request& request)
{
    std::function<Reply (const Request&)> h;

    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (! handler)
        {
            const auto found = scripted.find (request.path);
            return found != scripted.end() ? found->second : defaultReply;
        }

        // The handler is copied and called without the lock, so it may itself use methods that
        // take this non-recursive mutex. Connections run in parallel, so calls to it can overlap.
        h = handler;
    }

    return h (request);
}

void StoreTestServer::Serve (int socket)
{
    // Read the head, then as many body bytes as Content-Length says; give up after 10 s of quiet.
    std::string data;
    char chunk[4096];
    size_t headEnd = std::string::npos;

    while (headEnd == std::string::npos)
    {
        if (! WaitReadable (socket, 10000))
            break;

        const auto n = ::recv (socket, chunk, sizeof (chunk), 0);

        if (n <= 0)
            break;

        data.append (chunk, (size_t) n);
        // Searching all the data so far also finds a blank line that was split across two reads.
        headEnd = data.find ("\r\n\r\n");
    }

    if (headEnd == std::string::npos)
    {
        ::close (socket);
        return;
    }

    Request request;
    const auto head = juce::StringArray::fromLines (juce::String::fromUTF8 (data.data(), (int) headEnd));
    const auto requestLine = juce::StringArray::fromTokens (head[0], " ", {});
    request.method = requestLine[0];
    const auto target = requestLine[1];
    request.path = target.upToFirstOccurrenceOf ("?", false, false);
    request.query = target.fromFirstOccurrenceOf ("?", false, false);

    for (int i = 1; i < head.size(); ++i)
        request.headerLines.add (head[i]);

    // headerLines keeps every line as received, while this map holds one value per name, the last
    // one. Lines with no name before a colon are left out.
    for (int i = 1; i < head.size(); ++i)
        if (const auto colon = head[i].indexOfChar (':'); colon > 0)
            request.headers.set (head[i].substring (0, colon).trim(), head[i].substring (colon + 1).trim());

    // A missing, non-numeric or negative length counts as 0; clamping before the cast keeps -1
    // from becoming a huge size.
    const auto length = (size_t) juce::jmax (0, request.headers.getValue ("Content-Length", "0").getIntValue());
    // The last read may already have brought in part of the body, which starts after the four
    // bytes of the blank line.
    std::string body = data.substr (headEnd + 4);

    size_t pace = 0, pacedUpTo = 0;
    int paceDelay = 0;

    {
        const std::lock_guard<std::mutex> guard (mutex);
        pace = paceBytes;
        paceDelay = paceDelayMs;
        pacedUpTo = pacedBytes;
    }

    std::vector<char> paced (juce::jmax ((size_t) 1, pace));

    while (body.size() < length && WaitReadable (socket, 10000))
    {
        // With a pace of 1000 and a limit of 3000, reads take at most 1000 bytes, each after the
        // delay, until 3000 have arrived; the rest is read at full speed.
        if (pace > 0 && body.size() < pacedUpTo)
        {
            if (WaitForStop (paceDelay))
                break;

            const auto n = ::recv (socket, paced.data(), pace, 0);

            if (n <= 0)
                break;

            body.append (paced.data(), (size_t) n);
            continue;
        }

        const auto n = ::recv (socket, chunk, sizeof (chunk), 0);

        if (n <= 0)
            break;

        body.append (chunk, (size_t) n);
    }

    // Bytes beyond the announced length are dropped. A body cut short is still recorded as far as
    // it came.
    request.body.append (body.data(), juce::jmin (body.size(), length));

    {
        const std::lock_guard<std::mutex> guard (mutex);
        requests.push_back (request);
    }

    changed.notify_all();
    const auto reply = ReplyFor (request);

    // Reports the stall to WaitForStall(), then holds the connection open and silent until the
    // server stops.
    const auto stall = [this]
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            ++stalls;
        }

        changed.notify_all();
        WaitForStop (-1);
    };

    // Sent at once: only the real reply waits.
    if (reply.interimContinue)
        SendAll (socket, "HTTP/1.1 100 Continue\r\n\r\n", 25);

    if (reply.delayMs > 0 && WaitForStop (reply.delayMs))
    {
        ::close (socket);
        return;
    }

    if (reply.stallBeforeHeaders)
    {
        stall();
        ::close (socket);
        return;
    }

    // Binary content takes precedence; the text body is used only when bytes is empty.
    const auto bodyBytes = reply.bytes.empty() ? reply.body.toStdString() : reply.bytes;
    juce::String headText = "HTTP/1.1 " + juce::String (reply.status) + " " + ReasonFor (reply.status) + "\r\n";

    if (! reply.headers.containsKey ("Content-Type"))
        headText << "Content-Type: application/json\r\n";

    for (const auto& key : reply.headers.getAllKeys())
        headText << key << ": " << reply.headers[key] << "\r\n";

    // announcedLength can contradict the real size: announcing 100 for a 10-byte body makes the
    // client expect 90 bytes that never come.
    if (reply.sendLength)
        headText << "Content-Length: "
                 << juce::String (reply.announcedLength >= 0 ? reply.announcedLength : (juce::int64) bodyBytes.size()) << "\r\n";

    headText << "Connection: close\r\n";

    SendAll (socket, headText.toRawUTF8(), headText.getNumBytesAsUTF8());

    // The blank line that ends the head is held back until after these lines, so the client keeps
    // waiting for the headers to finish.
    for (int i = 0; i < reply.headerTrickleLines; ++i)
    {
        if (WaitForStop (reply.headerTrickleMs))
        {
            ::close (socket);
            return;
        }

        const auto line = "X-Filler-" + juce::String (i) + ": " + juce::String (i) + "\r\n";
        SendAll (socket, line.toRawUTF8(), line.getNumBytesAsUTF8());
    }

    SendAll (socket, "\r\n", 2);

    if (reply.stallAfterHeaders)
    {
        stall();
        ::close (socket);
        return;
    }

    if (reply.bodyDelayMs > 0 && WaitForStop (reply.bodyDelayMs))
    {
        ::close (socket);
        return;
    }

    // Content-Length was worked out from the full body, so cutting 10 bytes to 4 here looks to the
    // client like a connection lost midway.
    const auto sent = reply.closeEarlyAfter >= 0 ? juce::jmin ((size_t) reply.closeEarlyAfter, bodyBytes.size()) : bodyBytes.size();

    if (reply.trickleMs > 0)
    {
        const auto atOnce = juce::jmin (reply.trickleAfter, sent);
        SendAll (socket, bodyBytes.data(), atOnce);

        // With 10 bytes to send and trickleAfter at 4, four go out together and the other six
        // singly, each after a wait of trickleMs.
        for (size_t i = atOnce; i < sent && ! WaitForStop (reply.trickleMs); ++i)
            SendAll (socket, bodyBytes.data() + i, 1);

        ::shutdown (socket, SHUT_WR);
        ::close (socket);
        return;
    }

    SendAll (socket, bodyBytes.data(), sent);
    ::shutdown (socket, SHUT_WR);
    ::close (socket);
}
