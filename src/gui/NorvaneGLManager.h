#pragma once

#include <juce_opengl/juce_opengl.h>
#include <memory>
#include <vector>

class KxCore;

/** A GL texture made from a skin image. The image is the caller's and stays the key by which
    the texture is found; the manager uploads it on the GL thread. */
class NorvGLTexture : public juce::OpenGLTexture
{
public:
    explicit NorvGLTexture (const juce::Image* source) : image (source) {}

    const juce::Image* const image;
    /** The context the upload happened in: only there can the GL texture be deleted. */
    juce::OpenGLContext* createdIn = nullptr;
};

/** The renderer of the editor's OpenGL context when the product draws through OpenGL: it turns
    skin images into GL textures as skins load, and deletes them again as the images go. One
    manager per instance, owned by the core, and only when the product's OpenGL feature and the
    "UseOpenGL" setting are both on.

    The three texture lists are shared between the message thread (QueueTexture, ReleaseTexture)
    and the GL thread (ProcessTextures, from the render callbacks); every access holds the
    manager's lock, and GL calls happen only on the GL thread. */
class NorvaneGLManager : public juce::OpenGLRenderer,
                         public juce::ActionBroadcaster
{
public:
    NorvaneGLManager() = default;
    /** Deletes every texture object still listed; GL names not deleted in their own context are
        left to the driver, which frees them with the context. */
    ~NorvaneGLManager() override;

    /** The instance's manager, or null when the core has none. */
    static NorvaneGLManager* Of (const KxCore* core) noexcept;

    /** Message thread: the image will be uploaded at the next render. A null image does nothing. */
    void QueueTexture (const juce::Image* image);
    /** Message thread: the image's uploaded texture is deleted at the next render, and a texture
        still waiting for upload is dropped at once, so the caller may delete the image as soon as
        this returns. An image never queued changes nothing. */
    void ReleaseTexture (const juce::Image* image);
    /** GL thread: uploads what waits, deletes what was released, and with closing set every
        uploaded texture too. */
    void ProcessTextures (bool closing);

    void newOpenGLContextCreated() override {}
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** Message thread: the next render checks that the driver offers buffer objects. */
    void StartOpenGLCheck();
    /** Message thread: tells the action listeners "OPENGL_UNSUPPORTED". */
    void ReportUnsupported();

    /** Textures waiting for upload, uploaded, and waiting for deletion. Any thread. */
    int GetWaitingCount() const;
    int GetLiveCount() const;
    int GetReleasingCount() const;
    /** The GL name of the image's uploaded texture; 0 when it has none. Any thread. */
    juce::uint32 GetTextureId (const juce::Image* image) const;

private:
    using TextureList = std::vector<std::unique_ptr<NorvGLTexture>>;

    void RunStartupCheck();
    static void DeleteTextures (TextureList& list);

    juce::CriticalSection lock;
    bool testPending = false;   // set on the message thread, read on the GL thread
    TextureList toCreate, live, toRelease;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NorvaneGLManager)
    JUCE_DECLARE_NON_COPYABLE (NorvaneGLManager)
};
