/*
 * Products wait in an array and are worked off through a set of slots, where a slot is free
 * exactly when its request is idle, so no separate list of free slots has to be kept in step.
 * Lookups go by product id and compare linearly, and moving or removing touches the first match.
 */
#include "DownloadQueue.h"

void DownloadData::Reset()
{
    kind.clear();
    productID.clear();
    version.clear();
    fileName.clear();
    percent = 0;
    bytesReceived = 0;
    data.reset();
    item = CatalogProduct();
}

void DownloadTask::Cancel()
{
    // The worker takes the stream out of the record while it reads, so Finish below cannot reach
    // that connection; it has to be broken through this pointer first.
    if (inFlight != nullptr)
        inFlight->Cancel();

    request.Finish();
    request.statusCode = 0;
    request.reply = juce::var();
    request.errorText.clear();
    ++request.generation;
    currentDownloadData.Reset();
    preparingReplies = 0;
}

void DownloadQueue::SetNumSlots (int count)
{
    slots.clear();

    for (int i = 0; i < count; ++i)
        slots.add (new DownloadTask());
}

bool DownloadQueue::Contains (const juce::String& productId) const
{
    for (const auto& product : queue)
        if (product.productID == productId)
            return true;

    for (const auto* slot : slots)
        if (slot->IsActive() && slot->currentDownloadData.productID == productId)
            return true;

    return false;
}

void DownloadQueue::MoveToFront (const juce::String& productId)
{
    // With A, B, C queued, moving C gives C, A, B: the others keep their order. An unknown id
    // changes nothing.
    for (int i = 0; i < queue.size(); ++i)
        if (queue.getReference (i).productID == productId)
        {
            queue.move (i, 0);
            return;
        }
}

void DownloadQueue::Remove (const juce::String& productId)
{
    for (int i = 0; i < queue.size(); ++i)
        if (queue.getReference (i).productID == productId)
        {
            queue.remove (i);
            return;
        }
}

int DownloadQueue::FindFreeSlot() const
{
    for (int i = 0; i < slots.size(); ++i)
        if (! slots.getUnchecked (i)->IsActive())
            return i;

    // Also the result when there are no slots at all.
    return -1;
}

bool DownloadQueue::AnyActiveSlot() const
{
    for (const auto* slot : slots)
        if (slot->IsActive())
            return true;

    return false;
}

bool DownloadQueue::IsBusy() const
{
    return ! queue.isEmpty() || AnyActiveSlot();
}

void DownloadQueue::CancelAll()
{
    for (auto* slot : slots)
        if (slot->IsActive())
            slot->Cancel();

    queue.clearQuick();
}
