#pragma once

#include <juce_core/juce_core.h>

#include "CatalogProduct.h"
#include "InternetRequest.h"

/** What one download fetches and has received so far. */
struct DownloadData
{
    juce::String kind;              // "product", "zippedFile", "image" or "sound"
    juce::String productID;         // product id, or image or sound id
    juce::String version { "latest" };
    juce::String fileName;          // from the reply's Content-Disposition; may be empty
    int percent = 0;                // 0..99 while running
    juce::int64 bytesReceived = 0;
    juce::MemoryBlock data;         // images and sounds; products go to their unfinished file
    CatalogProduct item;            // blank for images and sounds

    /** Back to nothing: kind, id, version and file name empty, counts 0, no data, blank item. */
    void Reset();
};

/** One download slot: active while its request is not idle. */
struct DownloadTask
{
    InternetRequest request;
    juce::int64 notBefore = 0;      // ms since 1970: an armed slot starts only after this
    DownloadData currentDownloadData;
    int apiLevel = 0;
    int preparingReplies = 0;       // 202 replies met by this download
    juce::int64 preparingSince = 0; // ms since 1970: the first of them

    /** The connection the worker reads outside the lock, so a cancel can break its read. Set and
        cleared by the worker under the client lock; the connection lives while it is set. */
    StoreConnection* inFlight = nullptr;

    bool IsActive() const noexcept { return request.state != InternetRequest::idle; }
    /** Stops this slot: breaks a read in flight, drops the stream, idle, the data reset, and a
        new generation so the worker drops what it was doing. */
    void Cancel();
};

/** The product downloads of the store client: products waiting for a slot, and the slots. Every
    operation is called with the client's lock held. */
class DownloadQueue
{
public:
    static constexpr int defaultNumSlots = 3;

    DownloadQueue() { SetNumSlots (defaultNumSlots); }

    /** Deletes every slot and makes that many idle ones. */
    void SetNumSlots (int count);
    int GetNumSlots() const noexcept { return slots.size(); }
    DownloadTask& GetSlot (int index) { return *slots.getUnchecked (index); }
    const DownloadTask& GetSlot (int index) const { return *slots.getUnchecked (index); }

    /** True when a queued product or an active slot has that id. */
    bool Contains (const juce::String& productId) const;
    void MoveToFront (const juce::String& productId);
    void Remove (const juce::String& productId);
    void Append (const CatalogProduct& product) { queue.add (product); }
    int FindFreeSlot() const;
    bool IsBusy() const;
    bool AnyActiveSlot() const;
    /** Cancels every active slot, then empties the queue. */
    void CancelAll();

    const juce::Array<CatalogProduct>& GetQueue() const noexcept { return queue; }
    bool IsQueueEmpty() const noexcept { return queue.isEmpty(); }

private:
    juce::Array<CatalogProduct> queue;
    juce::OwnedArray<DownloadTask> slots;
};
