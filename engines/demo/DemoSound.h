#pragma once

#include "KxEngineExports.h"
#include "DemoCaptions.h"
#include "DemoEngineProbe.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>
#include <atomic>

/** The demo's sound corner: a sound view holding a short pluck the engine synthesises, played
    through RenderSound when the user clicks the scope, and a scope canvas that shows the engine's
    output. The audio thread renders the pluck in small blocks and writes the output into a ring
    the scope reads; a 30 Hz timer of its own repaints the scope, stops the pluck after its end
    and follows the host's sample rate, all on the message thread. */
class DemoSound
{
public:
    explicit DemoSound (KxHost& host);
    ~DemoSound();

    /** Message thread: creates both controls on the page. */
    void Build (int pageId);
    /** Message thread: deletes them. */
    void Remove();

    /** Audio thread: mixes the pluck into one output sample and records the result for the
        scope. */
    double Process (double out) noexcept;
    /** Any thread: the rate the pluck is converted to, applied on the message thread. */
    void SetSampleRate (double rate) noexcept { pendingRate.store (rate); }
    /** Message thread: starts the pluck from its beginning. */
    void Play();

    /** The probe (see DemoEngineProbe::readSound). */
    int Probe (int play, const void* p);

private:
    void Tick();
    void AddCaption (int pageId, DemoCaptionsProbe::Widget widget, int right, int centreY);
    const juce::Image& PaintScope();

    struct ScopeRecord final : KxCanvasModuleControl
    {
        explicit ScopeRecord (DemoSound& s) : owner (s) {}
        juce::Image* GetCanvasImage (int, int, int, int) override;
        void MouseDown (int, int, int) override { owner.Play(); }
        DemoSound& owner;
    };

    struct ViewRecord final : KxModuleControl {};

    class Ticker final : public juce::Timer
    {
    public:
        explicit Ticker (DemoSound& s) : owner (s) {}
        void timerCallback() override { owner.Tick(); }

    private:
        DemoSound& owner;
    };

    static constexpr int scopeSamples = 1024;
    static constexpr int blockSize = 64;

    KxHost& host;
    ScopeRecord scopeRecord { *this };
    ViewRecord viewRecord;
    Ticker ticker { *this };
    juce::Image scopeImage;
    int viewId = 0, canvasId = 0;
    DemoCaptions captions { host };

    // Audio thread.
    float left[blockSize] {}, right[blockSize] {};
    int blockFill = 0, blockPos = 0;
    std::atomic<bool> playing { false };
    std::atomic<bool> ended { false };
    std::atomic<bool> restart { false };
    std::atomic<std::int64_t> renderedSamples { 0 };
    std::atomic<float> scope[scopeSamples];
    std::atomic<int> scopeWrite { 0 };

    std::atomic<double> pendingRate { 0.0 };
    double appliedRate = 0.0;
    int plays = 0, scopePaints = 0;
};
