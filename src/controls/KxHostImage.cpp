// The engine's image and animation operations.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxImage.h"
#include "core/SharedHelpers.h"

using ControlOperations::ChangeControlOfKind;

namespace
{
/** The image resource an engine names, looked up under the type "image"; null when unknown. */
juce::Uuid ImageIdFor (KxCore* core, const char* name)
{
    // Starts as null so that an empty name, a missing panel and a lookup that finds nothing all
    // end in the same result.
    juce::Uuid id = juce::Uuid::null();
    const auto text = TextFromOutsideBytes (name);

    // An empty name never reaches the panel's lookup.
    if (text.isNotEmpty())
        if (auto* panel = PanelOf (core))
            panel->LookupSkinId (id, text, "image");

    return id;
}
}

// The animated flag is set during set-up, before the engine can add frames by id.
int KxHost::CreateImage (KxModuleControl* mc, bool animated)
{
    return ControlOperations::CreateControl<KxImage> (core, mc, "CreateImage", [animated] (KxImage& image)
    {
        image.SetAnimated (animated);
    });
}

// The name is resolved on the calling thread, before the change is handed on, so the change
// carries just a Uuid. An unknown name does not stop the call: ReplaceFrames then receives a null
// id.
void KxHost::SetImage (int id, const char* imageName)
{
    ChangeControlOfKind<KxImage> (core, id, [resource = ImageIdFor (core, imageName)] (KxImage& image)
    {
        // The null second id means that no full-quality image goes with this one;
        // SetImageQualityPair fills that place.
        image.ReplaceFrames (resource, juce::Uuid::null());
    });
}

// Uses LoadFrames where SetImage uses ReplaceFrames; the two quality-pair operations differ in the
// same way.
void KxHost::AddImage (int id, const char* imageName)
{
    ChangeControlOfKind<KxImage> (core, id, [resource = ImageIdFor (core, imageName)] (KxImage& image)
    {
        image.LoadFrames (resource, juce::Uuid::null());
    });
}

void KxHost::AddImageData (int id, const void* data, int byteCount)
{
    // No bytes at all give nothing; a block of 0 bytes is one empty frame, as the engine expects.
    if (data == nullptr || byteCount < 0)
        return;

    // The data is copied because the caller's block need not outlive this call. With a byte count
    // of 0 the copy stays empty but is still passed on.
    juce::MemoryBlock bytes;

    if (byteCount > 0)
        bytes.append (data, (size_t) byteCount);

    // The lambda must be mutable: otherwise its captured block would be const and could not be
    // moved from. Since the bytes are moved out, the change can deliver them just once.
    ChangeControlOfKind<KxImage> (core, id, [bytes = std::move (bytes)] (KxImage& image) mutable
    {
        image.LoadFramesFromData (std::move (bytes));
    });
}

void KxHost::ClearImage (int id)
{
    ChangeControlOfKind<KxImage> (core, id, [] (KxImage& image) { image.ClearFrames (true); });
}

// Returns 0 for a missing image as well as for one without frames.
int KxHost::GetImageFrameCount (int id)
{
    auto image = ControlOperations::UseControlOfKind<KxImage> (core, id);
    return image ? image->GetFrameCount() : 0;
}

void KxHost::SetImageFrame (int id, int frameIndex)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.SetFrame (frameIndex); });
}

int KxHost::GetImageFrame (int id)
{
    auto image = ControlOperations::UseControlOfKind<KxImage> (core, id);
    return image ? image->GetCurrentFrame() : 0;
}

void KxHost::SetImageAnimationSpeed (int id, int intervalMs, float framesPerTick, bool restartNow)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.SetSpeed (intervalMs, framesPerTick, restartNow); });
}

void KxHost::SetImageAnimationInterval (int id, int intervalMs, bool restartNow)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.SetInterval (intervalMs, restartNow); });
}

void KxHost::SetImageAnimationLoop (int id, bool loop)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.SetLoop (loop); });
}

void KxHost::SetImageAnimationMode (int id, int mode)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.SetMode (mode); });
}

void KxHost::PlayImageAnimation (int id, int mode, bool loop, int intervalMs, int startFrame)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.Play (mode, loop, intervalMs, startFrame); });
}

// Returns a pointer, so it works on the image at once in the calling thread instead of carrying a
// change over. ReleaseImageResource gives the use back and needs the same image id and a name that
// resolves to the same resource.
const void* KxHost::GetImageResource (int id, const char* imageName, int* outByteCount)
{
    // Cleared first, so a caller who gets null because there is no image also reads a length of 0
    // and not an old number.
    if (outByteCount != nullptr)
        *outByteCount = 0;

    auto image = ControlOperations::UseControlOfKind<KxImage> (core, id);
    return image ? image->TakeEngineUse (ImageIdFor (core, imageName), outByteCount) : nullptr;
}

// The name is looked up again here; no id is remembered from GetImageResource.
void KxHost::ReleaseImageResource (int id, const char* imageName)
{
    ChangeControlOfKind<KxImage> (core, id, [resource = ImageIdFor (core, imageName)] (KxImage& image)
    {
        image.ReleaseEngineUse (resource);
    });
}

// Both names are resolved separately before the change. If the second is empty or unknown its id
// is null, and the call does exactly what SetImage does.
void KxHost::SetImageQualityPair (int id, const char* imageName, const char* fullQualityName)
{
    ChangeControlOfKind<KxImage> (core, id, [resource = ImageIdFor (core, imageName), full = ImageIdFor (core, fullQualityName)] (KxImage& image)
    {
        image.ReplaceFrames (resource, full);
    });
}

// With an empty or unknown second name this equals AddImage.
void KxHost::AddImageQualityPair (int id, const char* imageName, const char* fullQualityName)
{
    ChangeControlOfKind<KxImage> (core, id, [resource = ImageIdFor (core, imageName), full = ImageIdFor (core, fullQualityName)] (KxImage& image)
    {
        image.LoadFrames (resource, full);
    });
}

void KxHost::SetImageFilmStrip (int id, bool on, int frameWidth, int frameHeight)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.SetFilmStrip (on, frameWidth, frameHeight); });
}

void KxHost::SetImageFrameGrid (int id, int rows, int columns, int frameCount)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.SetFrameGrid (rows, columns, frameCount); });
}

void KxHost::StopImageAnimation (int id)
{
    ChangeControlOfKind<KxImage> (core, id, [] (KxImage& image) { image.Stop(); });
}

// Both pointers are copied as they are and nothing here takes ownership of userData. It must stay
// valid for as long as the callback can still be called.
void KxHost::SetImageFrameCallback (int id, KxImageFrameCallback callback, void* userData)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.SetFrameCallback (callback, userData); });
}

// The angle is passed on in the caller's unit, with no conversion or wrap to one turn.
void KxHost::SetImageRotation (int id, float angleRadians)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.SetRotation (angleRadians); });
}

void KxHost::SetImageRotationCentre (int id, juce::Point<float> centre)
{
    ChangeControlOfKind<KxImage> (core, id, [=] (KxImage& image) { image.SetRotationCentre (centre); });
}
