// 32 bar meters fed by an engine thread at 60 Hz through the host's value operation, as a meter
// panel runs for one second: the engine's 60 rounds of 32 values, the update queue's 20 ticks
// that bring the newest value of each meter to the message thread, the meters' own 20 ticks each,
// and the drawing of every area those ticks repaint (into an image, clipped to the area). The time
// reported is the CPU of that simulated second; the counters give the repainted pixels per tick.
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "BenchmarkMain.h"
#include "KxHost.h"
#include "KxModule.h"
#include "controls/KxVUMeter.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int meterCount = 32;
constexpr int feedsPerSecond = 60;
constexpr int ticksPerSecond = 1000 / KxVUMeter::tickMs;
constexpr int meterWidth = 24, meterHeight = 200;

struct MeterRecord final : KxModuleControl {};

/** A bare Xvfb without a window manager sends X errors that Xlib's default handler turns into an
    exit; JUCE forgives them only inside an application object. Xlib is reached through the
    library JUCE loaded, so none of its names meet JUCE's. */
void ForgiveXErrors()
{
    using Handler = int (*) (void*, void*);
    juce::Desktop::getInstance().getDisplays();

    if (auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (library, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

double SecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The level an engine would send: a decaying envelope retriggered per meter at its own pace. */
double LevelAt (int meter, int frame)
{
    const int period = 7 + meter % 13;
    return std::pow (0.85, (double) ((frame + meter) % period)) * (0.5 + 0.5 * std::sin (0.37 * meter + 0.05 * frame));
}

void MetersFedAtSixtyHertz (benchmark::State& state)
{
    KxCore core { nullptr };
    core.CreateHost (9);
    auto& host = *core.host;
    auto& root = *core.guiManager;
    root.setSize (8 + meterCount * (meterWidth + 4), meterHeight + 16);
    ForgiveXErrors();
    root.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    root.setVisible (true);

    auto& panel = *root.GetContainer();
    panel.setBounds (root.getLocalBounds());
    panel.setVisible (true);

    std::vector<MeterRecord> records (meterCount);
    std::vector<int> ids;
    std::vector<KxVUMeter*> meters;

    for (int i = 0; i < meterCount; ++i)
    {
        const int id = host.CreateVUMeter (&records[(size_t) i]);
        host.SetControlPosition (id, 8 + i * (meterWidth + 4), 8);
        host.SetControlSize (id, meterWidth, meterHeight);
        ids.push_back (id);
        meters.push_back (dynamic_cast<KxVUMeter*> (panel.FindControlById (id).get()));
    }

    juce::Image canvas (juce::Image::ARGB, meterWidth, meterHeight, true);
    int frame = 0;
    double repaintedPixels = 0.0, ticks = 0.0, engineSeconds = 0.0, messageSeconds = 0.0;

    for (auto _ : state)
    {
        double second = 0.0;

        for (int tick = 0; tick < ticksPerSecond; ++tick)
        {
            // The engine's frames that fall before this tick: three per 50 ms at 60 Hz.
            const int framesDue = (tick + 1) * feedsPerSecond / ticksPerSecond - tick * feedsPerSecond / ticksPerSecond;
            double engine = 0.0;

            std::thread engineThread ([&]
            {
                const auto start = Clock::now();

                for (int f = 0; f < framesDue; ++f, ++frame)
                    for (int i = 0; i < meterCount; ++i)
                        host.SetControlValue (ids[(size_t) i], LevelAt (i, frame), false);

                engine = SecondsSince (start);
            });
            engineThread.join();

            const auto start = Clock::now();

            if (auto* queue = ThreadSafeNorvaneComponentManager::GetInstance())
                queue->timerCallback();

            for (auto* meter : meters)
            {
                const auto area = meter->Tick();

                if (area.isEmpty())
                    continue;

                juce::Graphics g (canvas);
                g.reduceClipRegion (area);
                meter->paintEntireComponent (g, false);
                repaintedPixels += area.getIntersection (meter->getLocalBounds()).getWidth() * (double) area.getIntersection (meter->getLocalBounds()).getHeight();
            }

            const double message = SecondsSince (start);
            engineSeconds += engine;
            messageSeconds += message;
            second += engine + message;
            ticks += 1.0;
        }

        state.SetIterationTime (second);
    }

    state.counters["repainted_px_per_tick"] = repaintedPixels / ticks;
    state.counters["repainted_share_per_tick"] = repaintedPixels / ticks / (meterCount * (double) meterWidth * meterHeight);
    state.counters["engine_us_per_second"] = 1.0e6 * engineSeconds / (double) state.iterations();
    state.counters["message_us_per_second"] = 1.0e6 * messageSeconds / (double) state.iterations();

    for (const int id : ids)
        host.DeleteControl (id);

    root.removeFromDesktop();
}
}

BENCHMARK (MetersFedAtSixtyHertz)->UseManualTime()->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // The benchmark thread is the message thread; the engine feeds from its own thread.
    const juce::ScopedJuceInitialiser_GUI juceScope;
    return RunBenchmarks (argc, argv);
}
