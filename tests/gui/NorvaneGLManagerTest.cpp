// The OpenGL texture manager: textures queued on the message thread, uploaded and deleted on the
// GL thread, skin images handing their bitmaps over. The drawing test needs a display with GL
// and is skipped, with the reason, where no context can be made.
#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>

#include "GuiTestControls.h"
#include "TestSupport.h"
#include "gui/NorvaneGLManager.h"
#include "gui/ResourceManager.h"
#include "gui/SkinImageSet.h"
#include "gui/SvgDrawableCache.h"

using namespace GuiTest;

namespace
{
juce::Image Solid (int size, juce::Colour colour)
{
    // The last argument leaves the pixels uncleared, so their content is undefined until the clear
    // below fills the whole image.
    juce::Image image (juce::Image::ARGB, size, size, false);
    image.clear (image.getBounds(), colour);
    return image;
}

/** Forwards to the manager and notes that a context exists. */
class ContextProbe : public juce::OpenGLRenderer
{
public:
    explicit ContextProbe (NorvaneGLManager& m) : manager (m) {}
    void newOpenGLContextCreated() override { created = true; manager.newOpenGLContextCreated(); }
    void renderOpenGL() override { manager.renderOpenGL(); }
    void openGLContextClosing() override { manager.openGLContextClosing(); }

    // Set on the GL thread and polled by the test's wait loop on the message thread, hence atomic.
    std::atomic<bool> created { false };

private:
    // Only borrowed: the manager has to outlive the probe, so the test declares it first.
    NorvaneGLManager& manager;
};

/** The pixel at (0, 0) of a GL texture, read back through a framebuffer. */
juce::uint32 ReadTexturePixel (juce::uint32 texture)
{
    using namespace juce::gl;
    // The binding found on entry is put back at the end, so the read leaves the context's render
    // target as it was. All of this needs a current context, so call it on the GL thread.
    GLint previous = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers (1, &framebuffer);
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    // With the texture as colour attachment, glReadPixels reads from the texture and not from the
    // window.
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    juce::uint8 rgba[4] {};
    glReadPixels (0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) previous);
    glDeleteFramebuffers (1, &framebuffer);
    // Opaque red arrives as the bytes 255, 0, 0, 255 and becomes 0xffff0000, the form the test
    // compares with. The pixel is opaque, so premultiplied and plain alpha give the same value.
    return juce::Colour (rgba[0], rgba[1], rgba[2], rgba[3]).getARGB();
}
}

TEST (TextureManager, QueuesAndReleasesWithoutAContext)
{
    NorvaneGLManager manager;
    const auto a = Solid (4, juce::Colours::red), b = Solid (4, juce::Colours::blue);

    manager.QueueTexture (&a);
    manager.QueueTexture (&b);
    manager.QueueTexture (nullptr);
    EXPECT_EQ (manager.GetWaitingCount(), 2);

    // The waiting count goes from 2 to 1 here, and b stays queued through the releases of an
    // unknown image and of null below.
    manager.ReleaseTexture (&a);
    EXPECT_EQ (manager.GetWaitingCount(), 1) << "released before upload: dropped at once";
    EXPECT_EQ (manager.GetReleasingCount(), 0) << "nothing to delete on the GL side";

    const auto never = Solid (4, juce::Colours::green);
    manager.ReleaseTexture (&never);
    manager.ReleaseTexture (nullptr);
    EXPECT_EQ (manager.GetWaitingCount(), 1);
}

TEST (TextureManager, SkinImagesHandTheirBitmapsToTheInstancesManager)
{
    // The users are removed only after the inner block ends, so the core, the control and the skin
    // sets are destroyed while the shared resources still have a user.
    ResourceManager::AddUser();
    SvgDrawableCache::AddUser();
    {
        KxCore core { nullptr };
        EXPECT_EQ (NorvaneGLManager::Of (&core), nullptr) << "the product has no OpenGL feature";

        core.glManager = std::make_unique<NorvaneGLManager>();
        auto& manager = *core.glManager;
        TestControl control (&core);
        SkinImageSet set;
        set.SetOwner (&control);

        ASSERT_TRUE (set.SetImage (Solid (8, juce::Colours::red), {}));
        EXPECT_EQ (manager.GetWaitingCount(), 1);

        SkinImageSet copy (set);
        // Setting the owner afterwards does not queue the bitmap already held. Only CopyFrom,
        // called with the owner in place, adds the second entry.
        copy.SetOwner (&control);
        EXPECT_EQ (manager.GetWaitingCount(), 1) << "a copy without owner queues nothing";
        copy.CopyFrom (set);
        EXPECT_EQ (manager.GetWaitingCount(), 2) << "a copy's bitmap has a texture of its own";

        set.ClearAll();
        copy.ClearAll();
        EXPECT_EQ (manager.GetWaitingCount(), 0) << "every bitmap withdrawn when dropped";
    }
    SvgDrawableCache::RemoveUser();
    ResourceManager::RemoveUser();
}

TEST (TextureManager, UploadsAndDeletesTexturesOnTheGLThread)
{
    // The driver stays loaded to the end, so that the leak check can name what it left behind.
    for (const char* driver : { "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so" })
        dlopen (driver, RTLD_LAZY | RTLD_NODELETE);

    // The context keeps a plain pointer to the probe, and the probe a reference to the manager.
    // Both are declared before the context and so are destroyed after it.
    NorvaneGLManager manager;
    ContextProbe probe (manager);
    juce::Component window;
    // JUCE makes a context only for a showing component with a size, so bounds, native window and
    // visibility come before attachTo.
    window.setBounds (0, 0, 64, 64);
    window.addToDesktop (0);
    window.setVisible (true);

    juce::OpenGLContext context;
    // The renderer has to be set before the context is attached.
    context.setRenderer (&probe);
    // Without a steady run of frames, the released texture can still be seen waiting at the count
    // of 1 below.
    context.setContinuousRepainting (false);
    context.attachTo (window);

    // Waits up to 100 x 50 ms, about five seconds, and keeps messages running meanwhile.
    for (int i = 0; i < 100 && ! probe.created; ++i)
        TestSupport::PumpMessages (50);

    if (! probe.created)
    {
        context.detach();
        GTEST_SKIP() << "no OpenGL context can be made on this display (run under Xvfb with +extension GLX)";
    }

    const auto red = Solid (64, juce::Colours::red), blue = Solid (64, juce::Colours::blue);
    manager.QueueTexture (&red);
    manager.QueueTexture (&blue);

    // The start value 0 is transparent black, so a read that never happens cannot pass for red.
    juce::uint32 redId = 0, pixel = 0;
    bool redDeleted = false;

    // The true at the end of the call blocks until the lambda has run, so its captured locals stay
    // valid and are filled before the checks.
    context.executeOnGLThread ([&] (juce::OpenGLContext&)
    {
        manager.ProcessTextures (false);
        redId = manager.GetTextureId (&red);

        if (redId != 0)
            pixel = ReadTexturePixel (redId);
    }, true);

    EXPECT_EQ (manager.GetWaitingCount(), 0);
    EXPECT_EQ (manager.GetLiveCount(), 2);
    ASSERT_NE (redId, 0u);
    EXPECT_EQ (pixel, juce::Colours::red.getARGB()) << "the image's pixels are in the texture";

    // Red is already uploaded, so unlike a waiting image it is only marked here; its texture is
    // deleted in the GL thread step below.
    manager.ReleaseTexture (&red);
    EXPECT_EQ (manager.GetReleasingCount(), 1);

    context.executeOnGLThread ([&] (juce::OpenGLContext&)
    {
        manager.ProcessTextures (false);
        redDeleted = juce::gl::glIsTexture (redId) == juce::gl::GL_FALSE;
    }, true);

    EXPECT_TRUE (redDeleted) << "deleted at the next render";
    EXPECT_EQ (manager.GetReleasingCount(), 0);
    EXPECT_EQ (manager.GetLiveCount(), 1);

    // Detaching reaches the manager through the probe's openGLContextClosing, which takes the live
    // count from 1 to 0 before the check.
    context.detach();
    EXPECT_EQ (manager.GetLiveCount(), 0) << "closing the context deletes the live textures";

    manager.ReleaseTexture (&blue);
    EXPECT_EQ (manager.GetReleasingCount(), 0) << "nothing left to find";
}

TEST (TextureManager, ReportsAnUnsupportedDriverToItsListeners)
{
    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } listener;

    TestSupport::CapturingLogger log;
    NorvaneGLManager manager;
    manager.addActionListener (&listener);
    manager.StartOpenGLCheck();
    EXPECT_TRUE (log.Contains ("Testing Open GL"));

    manager.ReportUnsupported();
    // An ActionBroadcaster delivers its messages through the message loop, so the listener hears
    // nothing until messages are pumped.
    TestSupport::PumpMessages (20);
    // The whole list is compared, so a second message, or one sent by StartOpenGLCheck, would fail
    // as well.
    EXPECT_EQ (listener.messages, juce::StringArray ("OPENGL_UNSUPPORTED"));
    manager.removeActionListener (&listener);
}
