/*
 * Shows a loaded sound as a waveform with its played part and turns clicks into play positions.
 * Each load runs the base class's load under loadLock, then takes the samples with their load
 * count and builds the thumbnail on the message thread, unless a newer load has replaced them. The
 * timer repaints while the sound plays or the thumbnail fills, and stops itself when neither is
 * so. Drawing and clicks map between pixels and output samples as fractions of the whole sound.
 */
#include "KxSoundView.h"

#include "KxModuleOpcode.h"
#include "KxSoundManager.h"
#include "core/MessageThreadWork.h"
#include "SoundDecoder.h"
#include "gui/GuiThread.h"

// juce::Component is the first base, so it is already built when KxSound receives this as its
// widget.
KxSoundView::KxSoundView (KxCore* owner) : KxSound (owner, this)
{
    setOpaque (false);
    ApplyInterceptsMouseClicks();
}

void KxSoundView::SetClickable (bool on)
{
    clickable = on;
    ApplyInterceptsMouseClicks();
}

KxSoundView::~KxSoundView()
{
    RetireFromEngineThreads();
    // The callback reads the thumbnail, so the timer stops before the thumbnail is destroyed.
    stopTimer();
    thumbnail.reset();
    masterReference.clear();

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

bool KxSoundView::InterceptsMouseClicks() const
{
    return clickable || IsMouseEnabled();
}

int KxSoundView::SamplesPerPoint (double sampleRate) const noexcept
{
    const double samples = (double) resolutionMs * sampleRate / 1000.0;
    // The range is checked before the cast, because converting a double that does not fit an int
    // is undefined. 10 ms at 44100 Hz gives 441 samples; the default resolution of 0 gives 0
    // samples and so falls back to 1.
    return samples >= 1.0 && samples < (double) std::numeric_limits<int>::max() ? (int) samples : 1;
}

void KxSoundView::MakeThumbnail (double sampleRate)
{
    auto* manager = GetSoundManager();
    thumbnail.reset();
    thumbnailKey = 0;

    if (manager != nullptr)
        thumbnail = std::make_unique<juce::AudioThumbnail> (SamplesPerPoint (sampleRate), manager->GetFormatManager(),
                                                            manager->GetThumbnailCache());
}

void KxSoundView::ShowLoadedSound (juce::int64 key, bool summariseNow)
{
    // Taken right after the load, under the view's load lock: the samples, rate and load count
    // belong to the load that asked.
    auto shown = GetShown();

    if (shown.samples == nullptr)
        return;

    // The lambda holds its own share of the samples, so they stay alive until it runs even if the
    // sound is unloaded meanwhile.
    auto show = [shown, key, summariseNow] (KxSoundView& view)
    {
        // A later load has its own message coming.
        if (shown.generation != view.GetLoadGeneration())
            return;

        view.MakeThumbnail (shown.sampleRate);

        if (view.thumbnail != nullptr)
        {
            if (summariseNow)
            {
                // The whole sound is summarised in this call, so no timer is needed to follow the
                // progress.
                view.thumbnail->reset (shown.samples->getNumChannels(), shown.sampleRate, shown.samples->getNumSamples());
                view.thumbnail->addBlock (0, *shown.samples, 0, shown.samples->getNumSamples());
            }
            else
            {
                view.thumbnailKey = key;
                // The thumbnail takes ownership of the reader, which fills it in the background;
                // the timer repaints as the waveform grows.
                view.thumbnail->setReader (new DecodedSamplesReader (shown.samples, shown.sampleRate), key);
                view.startTimer (80);
            }
        }

        view.repaint();
    };

    if (IsGuiThread())
    {
        show (*this);
        return;
    }

    // The weak reference turns null if the view is deleted before the message arrives, and the
    // message then does nothing.
    PostToMessageThread (GetCore(), [target = juce::WeakReference<KxComponent> (this), show]
    {
        if (auto* view = dynamic_cast<KxSoundView*> (target.get()))
            show (*view);
    });
}

bool KxSoundView::LoadFromBuffer (const juce::AudioSourceChannelInfo& info, int sampleRate, int outputRate)
{
    // Keeps another load from slipping in before ShowLoadedSound has taken the samples that belong
    // to this one.
    const juce::ScopedLock ll (loadLock);

    if (! KxSound::LoadFromBuffer (info, sampleRate, outputRate))
        return false;

    ShowLoadedSound (0, true);
    return true;
}

bool KxSoundView::LoadFromFile (const juce::File& file)
{
    const juce::ScopedLock ll (loadLock);

    if (! KxSound::LoadFromFile (file))
        return false;

    ShowLoadedSound (ThumbnailCache::KeyForFile (file), false);
    return true;
}

bool KxSoundView::LoadFromStream (juce::InputStream* stream)
{
    const juce::ScopedLock ll (loadLock);
    std::unique_ptr<juce::InputStream> owned (stream);
    juce::MemoryBlock bytes;

    // The bytes are needed twice, for decoding and for the cache key, so the stream is read whole
    // first. A null stream leaves the block empty.
    if (owned != nullptr)
        owned->readIntoMemoryBlock (bytes);

    owned.reset();

    // The memory stream does not copy the block, so bytes has to outlive this call.
    if (! KxSound::LoadFromStream (new juce::MemoryInputStream (bytes, false)))
        return false;

    // Bytes have no id of their own: every such sound would share one key.
    const auto& id = GetResourceId();
    ShowLoadedSound (id.isNull() ? ThumbnailCache::KeyForBytes (bytes.getData(), bytes.getSize())
                                 : ThumbnailCache::KeyForResource (id), false);
    return true;
}

void KxSoundView::Play (bool deleteWhenStopped)
{
    if (! IsLoaded())
        return;

    playingFlag = true;
    KxSound::Play (deleteWhenStopped);
}

void KxSoundView::Stop()
{
    // Cleared before the sound leaves the list; a timer tick in between would otherwise find it
    // not playing with the flag set and send the stop messages a second time.
    playingFlag = false;
    KxSound::Stop();
}

void KxSoundView::timerCallback()
{
    if (thumbnail == nullptr)
        return;

    if (IsPlaying())
    {
        repaint();
        return;
    }

    if (thumbnail->isFullyLoaded())
    {
        repaint();
        stopTimer();

        // The flag is still set when the sound left the playing list without this class's Stop, so
        // the stop messages go out here, once.
        if (playingFlag)
        {
            playingFlag = false;
            sendActionMessage ("sound_stopped");
            SendToModule (KxModuleOpcode::SoundStopped);
        }

        return;
    }

    repaint();
}

juce::int64 KxSoundView::PositionForClick (int x) const
{
    const auto length = GetLength();
    const double total = thumbnail != nullptr ? thumbnail->getTotalLength() : 0.0;
    const int width = getWidth();

    if (length <= 0 || width <= 0 || ! (total > 0.0))
        return -1;

    // The total cancels out, leaving x / width: in a 400-pixel view of 96000 output samples, x =
    // 100 gives 0.25 and position 24000. Anything below 0.025, such as x = 9, snaps to the start,
    // which makes the start easy to hit.
    double fraction = (total / width * x) / total;

    if (fraction < 0.025)
        fraction = 0.0;

    return (juce::int64) ((double) length * fraction);
}

void KxSoundView::mouseDown (const juce::MouseEvent& e)
{
    const auto position = PositionForClick (e.getPosition().x);

    if (position < 0)
        return;

    // The -1 for "no position" has been turned away above, so the unsigned cast cannot make a huge
    // position of it.
    SetPosition ((juce::uint64) position);
    repaint();
}

int KxSoundView::PlayedWidth() const
{
    const auto length = GetLength();
    const double total = thumbnail != nullptr ? thumbnail->getTotalLength() : 0.0;
    const int width = getWidth();

    if (length <= 0 || width <= 0 || ! (total > 0.0))
        return 0;

    const double perPixel = total / width;
    // Adding 0.5 rounds to the nearest pixel: position 24000 of 96000 in a 400-pixel view gives
    // point 100.
    const auto point = (juce::int64) ((double) GetPosition() / (double) length * total / perPixel + 0.5);
    return (int) ((double) point * perPixel / total * width);
}

void KxSoundView::paint (juce::Graphics& g)
{
    // Filled before the checks below, so a view without a sound still shows its background.
    g.setColour (juce::Colour (backgroundColour));
    g.fillRect (g.getClipBounds());

    const double total = thumbnail != nullptr ? thumbnail->getTotalLength() : 0.0;

    if (thumbnail == nullptr || getWidth() <= 0 || GetLength() <= 0 || ! (total > 0.0))
        return;

    const auto area = getLocalBounds();
    g.setColour (juce::Colour (waveColour));
    thumbnail->drawChannel (g, area, 0.0, total, 0, 1.0f);

    const int x = PlayedWidth();

    if (x > 0)
    {
        // The same waveform is drawn again in the played colour, clipped to the first x pixels.
        // The saved state restores the clip afterwards; without that the play line at x would fall
        // just outside it.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 0, x, getHeight());
        g.setColour (juce::Colour (playedColour));
        thumbnail->drawChannel (g, area, 0.0, total, 0, 1.0f);
    }

    if (IsPlaying())
    {
        g.setColour (juce::Colour (playedColour));
        g.fillRect (x, 0, 1, getHeight());
    }
}

void KxSoundView::SetPlayedColour (juce::uint32 argb) { playedColour = argb; repaint(); }
void KxSoundView::SetWaveColour (juce::uint32 argb) { waveColour = argb; repaint(); }
void KxSoundView::SetBackgroundColour (juce::uint32 argb) { backgroundColour = argb; repaint(); }
void KxSoundView::SetFourthColour (juce::uint32 argb) { fourthColour = argb; repaint(); }

void KxSoundView::SetColours (juce::uint32 played, juce::uint32 wave, juce::uint32 background, juce::uint32 fourth)
{
    // Writing the fields directly asks for one repaint instead of one per setter.
    playedColour = played;
    waveColour = wave;
    backgroundColour = background;
    fourthColour = fourth;
    repaint();
}
