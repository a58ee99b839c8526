/*
 * Runs one HTTP exchange over libcurl's multi interface in steps, so that a caller can wait a
 * bounded time and come back later. OpenWithin starts the request and follows redirects itself;
 * ReadWithin and ReadBodyAsTextWithin then take the body. They drive the transfer through Pump,
 * where curl's callbacks fill the headers, the body buffer and the clocks, and the time limits are
 * checked between rounds. The first failure ends the exchange for good. StoreConnectionGroup makes
 * connections that can be cancelled together.
 */
#include "StoreConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "core/SharedHelpers.h"

namespace
{
void InitialiseCurlOnce()
{
    // libcurl wants its global set-up done before other use. call_once also makes a second thread
    // wait until the first has finished it.
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

// The 32-bit counter wraps after about 49 days. Elapsed times are unsigned differences, so they
// stay right across the wrap.
juce::uint32 Now() { return juce::Time::getMillisecondCounter(); }

bool IsRedirect (int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

/** The absolute address a Location header names, resolved against the address it came from. */
juce::String ResolveLocation (const juce::String& base, const juce::String& location)
{
    if (location.isEmpty())
        return {};

    juce::String result;

    if (auto* handle = curl_url())
    {
        // The second set resolves a relative location against the base already in the handle: base
        // path "/a/b" and location "c" give "/a/c". curl_free accepts null, so success and failure
        // share one exit.
        char* text = nullptr;

        if (curl_url_set (handle, CURLUPART_URL, base.toRawUTF8(), 0) == CURLUE_OK
            && curl_url_set (handle, CURLUPART_URL, location.toRawUTF8(), 0) == CURLUE_OK
            && curl_url_get (handle, CURLUPART_URL, &text, 0) == CURLUE_OK)
            result = juce::String::fromUTF8 (text);

        curl_free (text);
        curl_url_cleanup (handle);
    }

    return result;
}

bool IsAuthorizationLine (const juce::String& line)
{
    return line.trimStart().startsWithIgnoreCase ("authorization:");
}
}

// Owns the curl objects of a connection. The multi handle lasts as long as the connection; the
// other three belong to one request and are dropped before the next.
struct StoreConnection::Curl
{
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;

    static int Progress (void* self, curl_off_t, curl_off_t, curl_off_t sendTotal, curl_off_t sent)
    {
        // curl aborts the transfer when this returns anything but 0.
        return static_cast<StoreConnection*> (self)->ReportProgress ((juce::int64) sent, (juce::int64) sendTotal) ? 0 : 1;
    }

    ~Curl() { DropEasy(); if (multi != nullptr) curl_multi_cleanup (multi); }

    void DropEasy()
    {
        // The easy handle leaves the multi handle before its own clean-up, and the header list and
        // form go last because the easy handle points at them without owning them. The pointers
        // are nulled so that a second call does nothing.
        if (easy != nullptr)
        {
            curl_multi_remove_handle (multi, easy);
            curl_easy_cleanup (easy);
            easy = nullptr;
        }

        if (headerList != nullptr)
        {
            curl_slist_free_all (headerList);
            headerList = nullptr;
        }

        if (mime != nullptr)
        {
            curl_mime_free (mime);
            mime = nullptr;
        }
    }
};

StoreConnection::StoreConnection (const juce::String& addressToOpen, Options optionsToUse)
    : address (addressToOpen), options (std::move (optionsToUse)), curl (std::make_unique<Curl>())
{
    InitialiseCurlOnce();
    // A null handle is kept and reported by Start.
    curl->multi = curl_multi_init();
}

StoreConnection::~StoreConnection()
{
    // A transfer still under way is torn down first, while every member its callbacks touch is
    // alive; they do nothing from here on.
    closing = true;
    curl.reset();
}

// Makes two spellings of one origin compare equal: lower case, and without the scheme's default
// port. Under https ":443" is dropped while ":80" or ":8443" stays. Other schemes give an empty
// text, which the callers take as a refusal.
juce::String StoreConnection::GetOrigin (const juce::String& text)
{
    const auto scheme = text.upToFirstOccurrenceOf ("://", false, false).toLowerCase();

    if ((scheme != "http" && scheme != "https") || ! text.contains ("://"))
        return {};

    auto authority = text.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false)
                         .upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    // A user part ("user@host") is never the host.
    authority = authority.fromLastOccurrenceOf ("@", false, false).toLowerCase();

    if (authority.isEmpty())
        return {};

    const auto defaultPort = scheme == "https" ? ":443" : ":80";

    if (authority.endsWith (defaultPort))
        authority = authority.dropLastCharacters ((int) strlen (defaultPort));

    return scheme + "://" + authority;
}

void StoreConnection::AddHeaderLine (const juce::String& rawLine, juce::StringPairArray& headers)
{
    const auto line = rawLine.trimEnd();

    if (line.startsWithIgnoreCase ("HTTP/"))
    {
        // A status line opens a new reply, so the headers of the one before it are forgotten.
        headers.clear();
        return;
    }

    const auto colon = line.indexOfChar (':');

    // A line without a colon, or with no name before it, is ignored.
    if (colon <= 0)
        return;

    const auto key = line.substring (0, colon).trim();
    const auto value = line.substring (colon + 1).trim();
    // Repeated headers are kept together, as a comma-separated list.
    const auto previous = headers.getValue (key, {});
    headers.set (key, previous.isEmpty() ? value : previous + "," + value);
}

// Allows http to http, http to https and https to https. The host may change: Start compares the
// origin again for each address and leaves the token out where it does not match.
bool StoreConnection::MayRedirect (const juce::String& from, const juce::String& to)
{
    const auto next = GetOrigin (to);

    if (next.isEmpty())
        return false;

    // A step down would send what https protects in the clear.
    return ! GetOrigin (from).startsWith ("https://") || next.startsWith ("https://");
}

// Sets up one request for the current address and queues it; nothing is sent until Pump runs.
// OpenWithin calls it for the first address and again for each redirect followed. The state of a
// single reply is reset at the end, while openTime and the redirect count carry on.
bool StoreConnection::Start()
{
    if (curl->multi == nullptr)
    {
        Fail ("the network library could not start");
        return false;
    }

    curl->DropEasy();
    curl->easy = curl_easy_init();

    if (curl->easy == nullptr)
    {
        Fail ("the network library could not start");
        return false;
    }

    // Only the store's own origin sees the account's token.
    const bool mayAuthorize = options.authorizedOrigin.isNotEmpty() && GetOrigin (address) == options.authorizedOrigin;

    const bool upload = options.post && options.uploadFile != juce::File();

    for (const auto& line : juce::StringArray::fromLines (options.headers))
    {
        // A multipart body names its own type, with its boundary.
        if (upload && line.trimStart().startsWithIgnoreCase ("content-type:"))
            continue;

        // curl copies the line, so the temporary text need not outlive the call.
        if (line.isNotEmpty() && (mayAuthorize || ! IsAuthorizationLine (line)))
            curl->headerList = curl_slist_append (curl->headerList, line.toRawUTF8());
    }

    // Large bodies would otherwise wait for a "100 Continue" many servers never send.
    if (upload)
        curl->headerList = curl_slist_append (curl->headerList, "Expect:");

    auto* e = curl->easy;
    // Following is left off so that OpenWithin can check each redirect itself. NOSIGNAL keeps curl
    // from using signals, which do not suit a program with threads. The connect limit is at least
    // 1 because curl takes 0 as its own default. curl does not copy the header list, so the list
    // must outlive the easy handle.
    bool ok = curl_easy_setopt (e, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) std::max (1, options.connectTimeoutMs)) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_HTTPHEADER, curl->headerList) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, WriteCallback) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_WRITEDATA, this) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_HEADERFUNCTION, HeaderCallback) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_HEADERDATA, this) == CURLE_OK;

    // Always: bytes sent count as progress against the stall limit, and a cancel ends an upload.
    if (ok)
        ok = curl_easy_setopt (e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK
          && curl_easy_setopt (e, CURLOPT_XFERINFOFUNCTION, Curl::Progress) == CURLE_OK
          && curl_easy_setopt (e, CURLOPT_XFERINFODATA, this) == CURLE_OK;

    // The file is read while it is sent, so it must stay in place until then. In the plain post
    // below, the size is set before the body because curl then copies exactly that many bytes,
    // zero bytes included.
    if (ok && upload)
    {
        curl->mime = curl_mime_init (e);
        auto* part = curl->mime != nullptr ? curl_mime_addpart (curl->mime) : nullptr;
        ok = part != nullptr
          && curl_mime_name (part, options.uploadField.toRawUTF8()) == CURLE_OK
          && curl_mime_filedata (part, options.uploadFile.getFullPathName().toRawUTF8()) == CURLE_OK
          && curl_mime_type (part, options.uploadMimeType.toRawUTF8()) == CURLE_OK
          && curl_easy_setopt (e, CURLOPT_MIMEPOST, curl->mime) == CURLE_OK;
    }
    else if (ok && options.post)
        ok = curl_easy_setopt (e, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) options.body.getSize()) == CURLE_OK
          && curl_easy_setopt (e, CURLOPT_COPYPOSTFIELDS, options.body.isEmpty() ? "" : (const char*) options.body.getData()) == CURLE_OK;

    if (! ok || curl_multi_add_handle (curl->multi, e) != CURLM_OK)
    {
        Fail ("the request could not be set up");
        return false;
    }

    headersDone = false;
    finished = false;
    statusCode = 0;
    contentLength = -1;
    incomingHeaders.clear();
    // The stall clock starts now, so a connection attempt that gets nowhere counts as silence too.
    lastByteTime = Now();
    lastBytesSent = 0;
    allSent = answerStarted = floorWindowOpen = headerClockRunning = false;
    return true;
}

bool StoreConnection::Open()
{
    jassert (! opened);
    // A wait of -1 sets no limit for this call; the limits in the options still hold.
    return OpenWithin (-1) == Step::done;
}

// Call it again as long as it returns pending. A negative wait blocks, and 0 runs the transfer
// once without sleeping. openTime is set only on the first call, so all redirects and later reads
// share one overall limit.
StoreConnection::Step StoreConnection::OpenWithin (int maxWaitMs)
{
    if (! opened)
    {
        opened = true;
        openTime = Now();

        if (! Start())
            return Step::failed;
    }

    if (isOpen)
        return Step::done;

    const auto started = Now();

    for (;;)
    {
        if (failed)
            return Step::failed;

        // The remainder is held at 0 because a negative value would mean no limit to Pump.
        Pump (true, maxWaitMs < 0 ? -1 : std::max (0, maxWaitMs - (int) (Now() - started)));

        // No headers yet: either this call's time ran out and the transfer goes on, or the
        // transfer is over and an earlier reason for it is kept.
        if (! headersDone)
        {
            if (! finished)
                return Step::pending;

            if (! failed)
                Fail ("the server closed the connection without a reply");

            return Step::failed;
        }

        // With maxRedirects at 2, a third redirect is not followed but handed out as the reply.
        // The same holds for any redirect of a post. WriteCallback uses the same test to decide
        // whether to keep the body.
        const bool follow = IsRedirect (statusCode) && redirectsFollowed < options.maxRedirects && ! options.post;

        if (! follow)
            break;

        const auto next = ResolveLocation (address, responseHeaders["Location"]);

        // An empty origin covers a missing Location, an address that cannot be resolved and any
        // other scheme.
        if (GetOrigin (next).isEmpty())
        {
            Fail ("a redirect to an address that is not http or https was refused");
            return Step::failed;
        }

        if (! MayRedirect (address, next))
        {
            Fail ("a redirect from https to plain http was refused");
            return Step::failed;
        }

        ++redirectsFollowed;
        address = next;

        if (! Start())
            return Step::failed;

        // A chain of quick redirects could overrun the caller's wait, so the time is looked at
        // after each one.
        if (maxWaitMs >= 0 && (int) (Now() - started) >= maxWaitMs)
            return Step::pending;
    }

    curl_off_t length = -1;

    // curl gives -1 when the length is unknown; contentLength then keeps the -1 that Start set.
    if (curl_easy_getinfo (curl->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        contentLength = (juce::int64) length;

    isOpen = true;
    return Step::done;
}

void StoreConnection::Cancel()
{
    cancelled = true;

    // The flag alone would go unseen until the poll in Pump ran out. curl_multi_wakeup may be
    // called from another thread and ends that poll at once.
    if (curl != nullptr && curl->multi != nullptr)
        curl_multi_wakeup (curl->multi);
}

juce::String StoreConnection::GetError() const { return error; }

void StoreConnection::Fail (const juce::String& why)
{
    // The first reason wins. When sendProgress stops an upload, curl reports an abort afterwards,
    // and that must not replace the real cause.
    if (! failed)
        error = why;

    failed = true;
    finished = true;
}

juce::int64 StoreConnection::TimeLeft() const
{
    return options.overallTimeoutMs - (juce::int64) (juce::uint32) (Now() - openTime);
}

// Drives the transfer until the headers are in or, with untilHeaders false, until unread body
// bytes are buffered. It also returns when the transfer ends or fails, or when maxWaitMs has
// passed; a negative value sets no such limit.
void StoreConnection::Pump (bool untilHeaders, int maxWaitMs)
{
    const auto started = Now();

    while (! finished)
    {
        if (cancelled)
        {
            Fail ("cancelled");
            return;
        }

        // The longest sleep of a round, in ms. The checks shorten it to the nearest limit, so that
        // a limit is noticed when it falls due.
        int wait = 100;

        // Checked before the data: a reply that keeps coming, only too slowly, ends too.
        if (! CheckTotals (Now(), wait))
            return;

        int running = 0;

        if (curl_multi_perform (curl->multi, &running) != CURLM_OK)
        {
            Fail ("the network library failed");
            return;
        }

        int queued = 0;

        // The return value of curl_multi_perform speaks only for the multi handle; how the
        // transfer itself ended arrives as a message here.
        while (auto* message = curl_multi_info_read (curl->multi, &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl->easy)
            {
                finished = true;

                // A cancel that lands inside the transfer aborts it from a callback: still a cancel.
                if (message->data.result != CURLE_OK)
                    Fail (cancelled ? juce::String ("cancelled") : juce::String (curl_easy_strerror (message->data.result)));
                // A redirect that is not followed is a reply like any other.
                else if (! headersDone)
                    headersDone = statusCode != 0;
            }
        }

        const auto now = Now();

        // The floor is checked before data is handed out. Otherwise a trickling reply would return
        // here each time and never be measured.
        if (finished || ! CheckFloor (now) || (untilHeaders ? headersDone : buffer.getSize() > bufferStart))
            return;

        if (! CheckQuiet (now, wait))
            return;

        if (maxWaitMs >= 0)
        {
            const auto left = maxWaitMs - (int) (now - started);

            if (left <= 0)
                return;

            wait = std::min (wait, left);
        }

        // At least 1 ms, so that the loop does not spin when a limit is about to fall due.
        curl_multi_poll (curl->multi, nullptr, 0, std::max (1, wait), nullptr);
    }
}

bool StoreConnection::IsRequestSent() const noexcept
{
    // A request without a body counts as sent from the start, since curl reports no sent bytes
    // that could set allSent. The answer limit tests allSent itself and so covers only requests
    // with a body.
    return allSent || ! options.post || (options.body.isEmpty() && options.uploadFile == juce::File());
}

bool StoreConnection::CheckQuiet (juce::uint32 now, int& mayWaitMs)
{
    // While the server has the whole request and has not begun its answer, no byte moves
    // either way: the answer limit, when set, governs that wait (CheckTotals).
    if (allSent && ! answerStarted && options.answerTimeoutMs > 0)
        return true;

    const auto quiet = (int) (now - lastByteTime);

    if (quiet >= options.stallTimeoutMs)
    {
        Fail ("no data for " + juce::String (options.stallTimeoutMs) + " ms");
        return false;
    }

    // With a limit of 5000 ms and 4950 ms of silence, the next sleep is at most 50 ms.
    mayWaitMs = std::min (mayWaitMs, options.stallTimeoutMs - quiet);
    return true;
}

// Checks three limits, each with its own clock: the whole exchange from openTime, the headers from
// their first line, and the answer from the end of the request. A limit of 0 or less is off. Each
// one that is running may shorten mayWaitMs.
bool StoreConnection::CheckTotals (juce::uint32 now, int& mayWaitMs)
{
    if (options.overallTimeoutMs > 0)
    {
        const auto left = TimeLeft();

        if (left <= 0)
        {
            Fail ("the exchange took longer than " + juce::String (options.overallTimeoutMs) + " ms");
            return false;
        }

        // The smaller value is never above mayWaitMs, so it fits an int again.
        mayWaitMs = (int) std::min ((juce::int64) mayWaitMs, left);
    }

    // A header line now and then resets the stall limit, never this one.
    if (headerClockRunning && ! headersDone && options.headerTimeoutMs > 0)
    {
        const auto left = options.headerTimeoutMs - (int) (now - headerClockStart);

        if (left <= 0)
        {
            Fail ("the reply's headers took longer than " + juce::String (options.headerTimeoutMs) + " ms");
            return false;
        }

        mayWaitMs = std::min (mayWaitMs, left);
    }

    // Once the request is handed over, the answer has its limit from its first byte to its last.
    if (allSent && options.answerTimeoutMs > 0)
    {
        const auto left = options.answerTimeoutMs - (int) (now - allSentTime);

        if (left <= 0)
        {
            Fail (answerStarted ? "the answer did not end within " + juce::String (options.answerTimeoutMs) + " ms of the request's end"
                                : "no answer within " + juce::String (options.answerTimeoutMs) + " ms of the request's end");
            return false;
        }

        mayWaitMs = std::min (mayWaitMs, left);
    }

    return true;
}

// Measures the body's speed window by window once the headers are in. The first call only opens a
// window, and no verdict falls before floorWindowMs has passed.
bool StoreConnection::CheckFloor (juce::uint32 now)
{
    if (options.floorBytesPerSecond <= 0 || ! headersDone)
        return true;

    const auto window = std::max (1, options.floorWindowMs);

    if (! floorWindowOpen)
    {
        floorWindowOpen = true;
        floorWindowStart = now;
        floorWindowBytes = bodyBytes;
        return true;
    }

    const auto elapsed = (int) (now - floorWindowStart);

    if (elapsed < window)
        return true;

    const auto brought = bodyBytes - floorWindowBytes;

    // Multiplying both sides avoids a rounding division. With a floor of 1000 bytes/s and 10050 ms
    // elapsed, 9000 bytes give 9,000,000 against 10,050,000: too slow.
    if (brought * 1000 < options.floorBytesPerSecond * elapsed)
    {
        Fail ("slower than " + juce::String (options.floorBytesPerSecond) + " bytes/s: " + juce::String (brought)
              + " bytes in " + juce::String (elapsed) + " ms");
        return false;
    }

    // Each window starts from nothing, so an early fast stretch cannot make up for a later slow
    // one.
    floorWindowStart = now;
    floorWindowBytes = bodyBytes;
    return true;
}

bool StoreConnection::ReportProgress (juce::int64 sent, juce::int64 total)
{
    if (cancelled || closing)
        return false;

    // curl calls this even when nothing moves, so only a higher count may refresh the stall clock.
    // Refreshing it on each call would switch the stall limit off.
    if (sent > lastBytesSent)
    {
        lastBytesSent = sent;
        lastByteTime = Now();

        // The total must be above 0, or a request with nothing to send would pass as complete. The
        // time is taken once, since the answer limit counts from it.
        if (total > 0 && sent >= total && ! allSent)
        {
            allSent = true;
            allSentTime = lastByteTime;
        }
    }

    if (options.sendProgress && ! options.sendProgress (sent, total))
    {
        Fail ("stopped while sending");
        return false;
    }

    return true;
}

// curl passes one header line per call, the status line and the closing blank line among them.
// Returning any number other than the bytes received would make curl abort the transfer.
size_t StoreConnection::HeaderCallback (char* data, size_t size, size_t count, void* context)
{
    auto& self = *static_cast<StoreConnection*> (context);
    const auto bytes = size * count;

    if (self.closing)
        return bytes;

    self.lastByteTime = Now();
    const auto line = TextFromOutsideBytes (data, bytes);
    const bool statusLine = line.startsWithIgnoreCase ("HTTP/");

    if (statusLine)
    {
        // "HTTP/1.1 404 Not Found" leaves "404 Not Found" after the first blank, which reads as
        // 404.
        self.statusCode = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        self.incomingHeaders.clear();

        // An interim reply ("100 Continue") is no answer: the real one follows.
        if (self.statusCode >= 200)
            self.answerStarted = true;
    }

    // The headers' clock starts with the first line that answers the whole request, and never
    // starts again (interim replies included).
    if (! self.headerClockRunning && (self.answerStarted || self.IsRequestSent()))
    {
        self.headerClockRunning = true;
        self.headerClockStart = self.lastByteTime;
    }

    if (statusLine)
        return bytes;

    if (line.trim().isEmpty())
    {
        // 1xx replies are followed by the real one.
        if (self.statusCode >= 200)
        {
            // The headers are taken over only when their block is complete, so responseHeaders
            // never holds half a reply.
            self.responseHeaders = self.incomingHeaders;
            self.headersDone = true;
        }
    }
    else
    {
        AddHeaderLine (line, self.incomingHeaders);
    }

    return bytes;
}

size_t StoreConnection::WriteCallback (char* data, size_t size, size_t count, void* context)
{
    auto& self = *static_cast<StoreConnection*> (context);
    const auto bytes = size * count;

    if (self.closing)
        return bytes;

    self.lastByteTime = Now();

    // The body of a redirect that is followed is not the reply.
    if (IsRedirect (self.statusCode) && self.redirectsFollowed < self.options.maxRedirects && ! self.options.post)
        return bytes;

    if (self.bufferStart > 0 && self.bufferStart == self.buffer.getSize())
    {
        self.buffer.reset();
        self.bufferStart = 0;
    }

    // curl's data is valid only during this call, so it is copied. bodyBytes counts all that was
    // kept and does not fall when bytes are read, which is what CheckFloor needs.
    self.buffer.append (data, bytes);
    self.bodyBytes += (juce::int64) bytes;
    return bytes;
}

// May wait: with nothing buffered, only running the transfer shows whether more will come. Bytes
// still buffered keep it false even after the transfer has ended.
bool StoreConnection::isExhausted()
{
    if (buffer.getSize() > bufferStart)
        return false;

    if (! finished && opened && headersDone)
        Pump (false);

    return buffer.getSize() <= bufferStart && finished;
}

int StoreConnection::read (void* destBuffer, int maxBytesToRead)
{
    return ReadWithin (destBuffer, maxBytesToRead, -1);
}

// Returns 0 when the wait ran out as well as at the end or on failure, so the caller must look at
// the state to tell them apart.
int StoreConnection::ReadWithin (void* destBuffer, int maxBytesToRead, int maxWaitMs)
{
    if (maxBytesToRead <= 0 || ! opened || ! headersDone)
        return 0;

    // The transfer is run only when nothing is buffered; bytes already here are handed out without
    // waiting.
    if (buffer.getSize() <= bufferStart && ! finished)
        Pump (false, maxWaitMs);

    // With 10000 bytes buffered and 4000 asked for at a time, three calls give 4000, 4000 and
    // 2000, and the last one empties the buffer.
    const auto available = buffer.getSize() - bufferStart;
    const auto n = std::min ((size_t) maxBytesToRead, available);

    if (n == 0)
        return 0;

    memcpy (destBuffer, static_cast<const char*> (buffer.getData()) + bufferStart, n);
    bufferStart += n;
    position += (juce::int64) n;

    if (bufferStart == buffer.getSize())
    {
        buffer.reset();
        bufferStart = 0;
    }

    return (int) n;
}

bool StoreConnection::ReadBodyAsText (juce::int64 maxBytes, juce::String& text)
{
    return ReadBodyAsTextWithin (maxBytes, -1, text) == Step::done;
}

// Collects the body in bodyText, which keeps its content between pending steps, so it can be
// called until it returns done or failed. text is written only on done.
StoreConnection::Step StoreConnection::ReadBodyAsTextWithin (juce::int64 maxBytes, int maxWaitMs, juce::String& text)
{
    const auto tooLarge = [&]
    {
        Fail ("the reply is larger than " + juce::String (maxBytes) + " bytes");
        bodyText.reset();
        return Step::failed;
    };

    if (! isOpen)
    {
        Fail ("the reply's headers are not in");
        return Step::failed;
    }

    // An unknown length is -1 and passes; the count in the loop then enforces the limit.
    if (contentLength > maxBytes)
        return tooLarge();

    const auto started = Now();
    char chunk[16384];

    for (;;)
    {
        const auto left = maxWaitMs < 0 ? -1 : std::max (0, maxWaitMs - (int) (Now() - started));
        const auto n = ReadWithin (chunk, (int) sizeof (chunk), left);

        if (n > 0)
        {
            // Checked before writing, so bodyText never grows past maxBytes. A reply of exactly
            // maxBytes is accepted.
            if (bodyText.getDataSize() + (size_t) n > (size_t) maxBytes)
                return tooLarge();

            bodyText.write (chunk, (size_t) n);

            // A reply that keeps coming fast is read on in the next step all the same.
            if (left != 0)
                continue;
        }

        // Asked before the end is, because Fail marks the exchange as finished too and a broken
        // reply must not pass as a whole one.
        if (failed)
        {
            bodyText.reset();
            return Step::failed;
        }

        if (HasEnded())
            break;

        if (maxWaitMs >= 0)
            return Step::pending;

        // A blocking read that brings nothing, without a failure or an end, would otherwise loop
        // for ever.
        if (n <= 0)
        {
            Fail ("the reply stopped before its end");
            bodyText.reset();
            return Step::failed;
        }
    }

    // Converted in one piece, so that a character whose bytes fell into two chunks stays together.
    text = TextFromOutsideBytes (static_cast<const char*> (bodyText.getData()), bodyText.getDataSize());
    bodyText.reset();
    return Step::done;
}

//==============================================================================
class StoreConnectionGroupMember final : public StoreConnection
{
public:
    StoreConnectionGroupMember (StoreConnectionGroup& g, const juce::String& address, Options options)
        : StoreConnection (address, std::move (options)), group (g) {}

    // Runs before the base destructor frees the curl handles. Remove waits for the group's lock,
    // so a CancelAll under way never meets a connection that is half destroyed.
    ~StoreConnectionGroupMember() override { group.Remove (this); }

private:
    // Used in the destructor, so the group must outlive the connections it made.
    StoreConnectionGroup& group;
};

std::unique_ptr<StoreConnection> StoreConnectionGroup::Make (const juce::String& address, StoreConnection::Options options)
{
    auto connection = std::make_unique<StoreConnectionGroupMember> (*this, address, std::move (options));
    const std::lock_guard<std::mutex> guard (mutex);
    members.insert (connection.get());

    // The flag is read under the lock that guards the insertion, so a connection made around a
    // CancelAll is cancelled either by that call or here. It then fails as "cancelled" in its
    // first Pump.
    if (cancelled)
        connection->Cancel();

    return connection;
}

void StoreConnectionGroup::CancelAll()
{
    const std::lock_guard<std::mutex> guard (mutex);
    // The flag is never lowered here, so connections made later start out cancelled too. Holding
    // the lock throughout the loop keeps the members alive; Cancel only sets a flag and wakes
    // curl, so it does not need the lock again.
    cancelled = true;

    for (auto* connection : members)
        connection->Cancel();
}

bool StoreConnectionGroup::IsCancelled() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return cancelled;
}

void StoreConnectionGroup::Remove (StoreConnection* connection)
{
    const std::lock_guard<std::mutex> guard (mutex);
    members.erase (connection);
}
