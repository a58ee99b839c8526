// Publishing a module build: the create request and the three uploads, one stage per request.
#include "KxInternet.h"

#include "StoreReply.h"
#include "core/KxPrefs.h"
#include "core/Platform.h"

// Resets the record of the last publish and arms the create request; the worker sends it and then
// arms each upload itself. A request that cannot be built ends here with publish_failed and
// nothing armed.
void KxInternet::PublishBuild (juce::WeakReference<juce::Component> caller, const PublishInfo& info)
{
    juce::String address, body;
    const bool made = Publishing::MakeCreateRequest (info, GetServerURL(), address, body);

    {
        const juce::ScopedLock sl (lock);
        publishInfo = info;
        publishProductId.clear();
        publishEditUrl.clear();
        publishErrorText.clear();
        publishProgress = 0.0;
        publishFinished = false;
        // Cleared with the rest: a cancel left from the publish before would end this one on the
        // worker's first pass.
        publishCancel = false;

        if (! made)
        {
            // A publish under way is left behind: its result is stale from now on.
            publishRequest.Finish();
            ++publishRequest.generation;
            publishErrorText = "The build could not be sent: an id of it is not a number.";
            sendActionMessage ("publish_failed");
            return;
        }

        const auto headers = juce::String (jsonHeaderTemplate).replace (accessTokenPlaceholder, accountInfo.accessToken);
        publishRequest.Arm (caller, true, juce::URL (address).withPOSTData (body), headers);
        publishStage = Publishing::createStage;
        juce::Logger::writeToLog ("Publish json \r\n" + body);
    }

    notify();
}

void KxInternet::CancelPublish() noexcept
{
    // Only raises the flag. The worker acts on it at its next pass, or through the progress
    // callback while a file is being sent, and then tells listeners with "done".
    publishCancel = true;
    notify();
}

KxInternet::PublishState KxInternet::GetPublishState() const
{
    // One lock for the whole copy, so stage, status and texts belong to the same moment.
    // EndPublish leaves the texts and ids alone, so the outcome can still be read once the publish
    // is over.
    const juce::ScopedLock sl (lock);
    PublishState s;
    s.state = publishRequest.state;
    s.stage = publishStage;
    s.statusCode = publishRequest.statusCode;
    s.finished = publishFinished;
    s.cancelled = publishCancel;
    s.errorText = publishErrorText;
    s.productId = publishProductId;
    s.editUrl = publishEditUrl;
    return s;
}

// The connection's send callback: notes the progress and answers false once a cancel was asked
// for, so a long upload need not run to its end first.
bool KxInternet::PublishTransferMayGoOn (juce::int64 sent, juce::int64 total) noexcept
{
    publishProgress = Publishing::ProgressFor (publishStage, sent, total, publishProgress);
    return ! publishCancel;
}

// Common end of a publish that succeeded, failed or was cancelled. The callers hold the lock and
// set their error text first, since one of those texts names the folder that is cleared here.
void KxInternet::EndPublish()
{
    publishRequest.Finish();

    if (publishUpload != juce::File())
        publishUpload.deleteFile();

    // An empty file here is what makes the worker send the request's POST body, so the path must
    // not outlive its copy.
    publishUpload = juce::File();

    if (publishFolder != juce::File())
        publishFolder.deleteRecursively();

    publishFolder = juce::File();
}

// Copies a build file under its upload name into the publish folder, which is made at the first
// copy and reused by later ones. A failure of the folder, the source or the copying gives an empty
// file. The worker calls it without the lock.
juce::File KxInternet::MakePublishCopy (const juce::File& source, const juce::String& name)
{
    // Our own folder: the fixed upload names in the shared temporary folder could be links
    // planted by someone else.
    if (publishFolder == juce::File())
    {
        const auto* prefs = KxPrefs::GetInstanceIfExists();
        const auto privateFolder = Platform::getPrivateTempFolder (prefs != nullptr && prefs->productFolderName.isNotEmpty()
                                                                       ? prefs->productFolderName : juce::String ("Velmar"));

        // One folder per publish: two instances may publish at the same time.
        if (privateFolder != juce::File())
            publishFolder = privateFolder.getChildFile ("Publish-" + juce::String::toHexString (juce::Random().nextInt64()));
    }

    if (publishFolder == juce::File() || ! publishFolder.createDirectory())
        return {};

    const auto copy = publishFolder.getChildFile (name);

    if (source == juce::File() || ! source.existsAsFile() || ! source.copyFileTo (copy))
    {
        copy.deleteFile();
        return {};
    }

    return copy;
}

// One pass of the worker over the publish. An armed request gets its connection, a waiting one is
// opened or read for a short step, and a finished reply either arms the next upload or ends the
// publish. Network and copy work runs outside the lock, so after each such stretch the generation
// is compared with the one noted at the start: if it differs, a newer publish owns the record and
// this pass drops its results.
void KxInternet::Thread_Handle_Publish()
{
    juce::uint32 generation = 0;
    std::unique_ptr<StoreConnection> stream;
    juce::String address, headers;
    juce::MemoryBlock body;
    juce::File upload;
    int stage = 0;

    {
        const juce::ScopedLock sl (lock);

        if (publishRequest.state == InternetRequest::idle)
            return;

        if (publishCancel)
        {
            QueueMessageOnce ("done");
            EndPublish();
            return;
        }

        generation = publishRequest.generation;
        stage = publishStage;

        if (publishRequest.state == InternetRequest::armed)
        {
            if (stage == Publishing::createStage)
                QueueMessage ("publish_start");

            address = publishRequest.address.toString (false);
            headers = publishRequest.headerText;
            upload = publishUpload;

            if (upload == juce::File())
                body = juce::MemoryBlock (publishRequest.address.getPostDataAsMemoryBlock());
        }
        else
        {
            // Taken out while it is worked on, so arming again meanwhile frees nothing in use.
            stream = std::move (publishRequest.stream);

            if (stream == nullptr)
                return;
        }
    }

    if (stream == nullptr)
    {
        auto options = ConnectionOptions (headers, 0);
        options.post = true;
        options.body = std::move (body);
        options.uploadFile = upload;

        // An upload is given the time its size needs at the least rate, like a download, and
        // its answer a limit of its own.
        if (upload != juce::File())
        {
            options.overallTimeoutMs = GetLimits().TransferTimeMs (upload.getSize());
            options.answerTimeoutMs = GetLimits().uploadAnswerMs;
        }

        options.sendProgress = [this] (juce::int64 sent, juce::int64 total) { return PublishTransferMayGoOn (sent, total); };
        stream = connections.Make (address, std::move (options));

        const juce::ScopedLock sl (lock);

        if (publishRequest.generation != generation)
            return;

        publishRequest.state = InternetRequest::waiting;
    }

    // The send and the answer go on a moment per pass: an upload, and a server slow to answer
    // it, hold up no other request.
    if (! stream->IsOpen())
    {
        const auto step = stream->OpenWithin (stepWaitMs);
        const juce::ScopedLock sl (lock);

        if (publishRequest.generation != generation)
            return;

        if (step == StoreConnection::Step::failed)
        {
            // A send stopped by the progress callback fails like a lost connection; the flag tells
            // them apart, and a cancel sets no error text.
            if (publishCancel)
            {
                QueueMessageOnce ("done");
                EndPublish();
                return;
            }

            if (stage == Publishing::createStage)
            {
                juce::Logger::writeToLog ("Bad request for publish -> Possibly bad access token or no internet ("
                                          + stream->GetError() + ")");
            }
            else
            {
                juce::Logger::writeToLog ("Publish upload failed (" + stream->GetError() + ")");
                QueueMessage ("no_internet");
            }

            // The dialog would otherwise wait for ever: it hears of the failure.
            publishErrorText = Publishing::noConnectionText;
            QueueMessage ("publish_failed");
            EndPublish();
            return;
        }

        if (step == StoreConnection::Step::done)
        {
            publishRequest.statusCode = stream->GetStatusCode();
            publishRequest.responseHeaders = stream->GetResponseHeaders();
            juce::Logger::writeToLog ("Publish Status Code = " + juce::String (publishRequest.statusCode) + " for url => " + stream->GetAddress());
        }

        // The reply is read from the next pass on.
        publishRequest.stream = std::move (stream);
        return;
    }

    juce::String text;
    const auto step = stream->ReadBodyAsTextWithin (maxJsonReplyBytes, stepWaitMs, text);

    if (step == StoreConnection::Step::pending)
    {
        const juce::ScopedLock sl (lock);

        if (publishRequest.generation == generation)
            publishRequest.stream = std::move (stream);

        return;
    }

    const auto status = stream->GetStatusCode();
    juce::var reply;
    const bool read = step == StoreConnection::Step::done;

    if (read)
        StoreReply::ParseJson (text, reply);
    else
        juce::Logger::writeToLog ("The publish reply could not be read: " + stream->GetError());

    // The status and error were read above. The connection goes before the sent copy is deleted,
    // as Windows can refuse to delete a file that is still open.
    stream.reset();
    juce::File source;
    juce::String copyName;
    bool refreshLibrary = false;

    {
        const juce::ScopedLock sl (lock);

        if (publishRequest.generation != generation)
            return;

        // The copy just sent is not needed any more.
        if (publishUpload != juce::File())
        {
            publishUpload.deleteFile();
            publishUpload = juce::File();
        }

        // Here "read" means that the body arrived, not that it was JSON: a create reply that is
        // not JSON yields an empty id and is left to the id check.
        if ((status == 200 || status == 201) && read)
        {
            if (stage == Publishing::createStage)
            {
                publishProductId = reply["data"]["id"].toString();
                publishEditUrl = reply["data"]["edit_url"].toString();

                // The id becomes part of the upload address.
                if (! StoreRecords::IsProductId (publishProductId))
                {
                    publishErrorText = "The server's reply named no product id.";
                    juce::Logger::writeToLog ("Publish error => " + publishErrorText);
                    QueueMessage ("publish_failed");
                    EndPublish();
                    return;
                }
            }

            if (stage < Publishing::lastStage)
            {
                // The stage just answered picks the file for the next one: after createStage this
                // is the first upload, sent as createStage + 1. FileForStage must give a value for
                // every stage below lastStage.
                const auto path = *Publishing::FileForStage (publishInfo, stage);
                // A relative or empty path becomes an empty file, so the copy fails and the
                // publish ends with publish_failed.
                source = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
                copyName = Publishing::UploadNameForStage (stage);
            }
            else
            {
                publishFinished = true;
                QueueMessage ("publish_success");
                EndPublish();
                refreshLibrary = true;
            }
        }
        else
        {
            // For example, a 500 whose body broke off gives "Error code: 500. The reply could not
            // be read."
            publishErrorText = read ? Publishing::ErrorTextFor (status, reply)
                                    : "Error code: " + juce::String (status) + ". The reply could not be read.";
            juce::Logger::writeToLog ("Publish error => " + StoreReply::TextForLog (reply));
            QueueMessage ("publish_failed");
            EndPublish();
        }
    }

    if (copyName.isNotEmpty())
    {
        // Outside the lock: a large file takes a while.
        const auto copy = MakePublishCopy (source, copyName);
        const juce::ScopedLock sl (lock);

        // A new publish may have begun during the copy. A cancel is not looked at here: the flag
        // stays set, and the next pass ends the publish and deletes this copy.
        if (publishRequest.generation != generation)
        {
            copy.deleteFile();
            return;
        }

        if (copy == juce::File())
        {
            publishErrorText = stage == Publishing::createStage
                                   ? juce::String ("Failed to create temp file for resource")
                                   : "Failed to create temp file for " + (publishFolder != juce::File() ? publishFolder.getChildFile (copyName).getFullPathName()
                                                                                         : copyName);
            QueueMessage ("publish_failed");
            EndPublish();
            return;
        }

        const auto uploadAddress = Publishing::MakeUploadAddress (GetServerURL(), publishProductId, publishInfo.buildNumber);
        // The headers go over unchanged, so the uploads use the token of the create request. The
        // address carries no body: publishUpload, set next, is what gets sent.
        publishRequest.Arm (publishRequest.parent, true, juce::URL (uploadAddress), publishRequest.headerText);
        publishUpload = copy;
        publishStage = stage + 1;
        juce::Logger::writeToLog ("Publish URL => " + uploadAddress);
        notify();   // the upload goes out on the next pass, without the idle wait
    }

    // Asked for once the block holding the lock has ended. Empty filters mean the plain library
    // list; if a library run is already going, that one goes on and no second is armed.
    if (refreshLibrary)
        RequestUserProducts (storedParent, {}, {});
}
