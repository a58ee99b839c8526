/*
 * Moves textures through three lists: QueueTexture fills toCreate, an upload carries the entry
 * into live, and ReleaseTexture passes it to toRelease until a later render deletes it.
 * ProcessTextures, run from the render and closing callbacks, makes the GL calls, so the message
 * thread just edits the lists. A requested startup check runs first in the render callback and
 * posts back to the message thread only on failure.
 */
#include "NorvaneGLManager.h"

#include "core/KxCore.h"

NorvaneGLManager::~NorvaneGLManager()
{
    const juce::ScopedLock sl (lock);
    toCreate.clear();
    toRelease.clear();
    live.clear();
}

NorvaneGLManager* NorvaneGLManager::Of (const KxCore* core) noexcept
{
    return core != nullptr ? core->glManager.get() : nullptr;
}

void NorvaneGLManager::QueueTexture (const juce::Image* image)
{
    if (image == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    toCreate.push_back (std::make_unique<NorvGLTexture> (image));
}

void NorvaneGLManager::ReleaseTexture (const juce::Image* image)
{
    if (image == nullptr)
        return;

    const juce::ScopedLock sl (lock);

    for (auto it = live.begin(); it != live.end(); ++it)
        if ((*it)->image == image)
        {
            // Erasing invalidates the iterator, so the loop must end once the entry has moved.
            toRelease.push_back (std::move (*it));
            live.erase (it);
            break;
        }

    // Never uploaded: nothing on the GL side to delete.
    toCreate.erase (std::remove_if (toCreate.begin(), toCreate.end(), [image] (const auto& t) { return t->image == image; }),
                    toCreate.end());
}

void NorvaneGLManager::DeleteTextures (TextureList& list)
{
    auto* current = juce::OpenGLContext::getCurrentContext();

    // A released image may already be deleted, so its pointer is not followed here.
    for (auto& texture : list)
    {
        // Outside its own context the name cannot be deleted; the driver frees it with the context.
        if (texture->getTextureID() != 0 && texture->createdIn == current)
            texture->release();
    }

    list.clear();
}

void NorvaneGLManager::ProcessTextures (bool closing)
{
    // Held through the uploads: ReleaseTexture waits for them, so its caller cannot delete an
    // image that loadImage is still reading.
    const juce::ScopedLock sl (lock);

    for (auto& texture : toCreate)
    {
        if (texture->getTextureID() == 0)
        {
            texture->loadImage (*texture->image);
            texture->createdIn = juce::OpenGLContext::getCurrentContext();
        }

        live.push_back (std::move (texture));
    }

    // The moves left null entries behind; they go before the lock does, as ReleaseTexture
    // dereferences each entry.
    toCreate.clear();
    DeleteTextures (toRelease);

    if (closing)
        DeleteTextures (live);
}

void NorvaneGLManager::renderOpenGL()
{
    RunStartupCheck();
    ProcessTextures (false);
}

void NorvaneGLManager::openGLContextClosing()
{
    ProcessTextures (true);
}

void NorvaneGLManager::StartOpenGLCheck()
{
    juce::Logger::writeToLog ("Testing Open GL");
    const juce::ScopedLock sl (lock);
    testPending = true;
}

void NorvaneGLManager::RunStartupCheck()
{
    {
        // Reading and clearing the flag under one lock lets a single render take the request.
        const juce::ScopedLock sl (lock);

        if (! testPending)
            return;

        testPending = false;
    }

    if (juce::gl::glBindBuffer != nullptr)
        return;

    // Listeners live on the message thread; the manager may be gone by the time the call arrives.
    juce::MessageManager::callAsync ([manager = juce::WeakReference<NorvaneGLManager> (this)]
    {
        if (manager != nullptr)
            manager->ReportUnsupported();
    });
}

void NorvaneGLManager::ReportUnsupported()
{
    sendActionMessage ("OPENGL_UNSUPPORTED");
}

int NorvaneGLManager::GetWaitingCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) toCreate.size();
}

int NorvaneGLManager::GetLiveCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) live.size();
}

int NorvaneGLManager::GetReleasingCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) toRelease.size();
}

juce::uint32 NorvaneGLManager::GetTextureId (const juce::Image* image) const
{
    const juce::ScopedLock sl (lock);

    // Just live is searched, so an image still queued or already released gives 0.
    for (const auto& texture : live)
        if (texture->image == image)
            return texture->getTextureID();

    return 0;
}
