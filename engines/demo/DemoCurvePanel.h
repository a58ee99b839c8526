#pragma once

#include "KxEngineExports.h"
#include "DemoEngineProbe.h"

#include <atomic>

/** The demo's velocity curve and transpose scrollbar. The curve shapes how loud a note's
    velocity plays; the scrollbar transposes the notes that start after it moved. The engine's
    message thread reads the curve back whenever the user edits it or a state was loaded, and
    leaves the audio thread a table of shaped velocities. */
class DemoCurvePanel
{
public:
    DemoCurvePanel();

    /** Message thread: the two controls on page one. */
    void Build (KxHost& host, int pageOneId);
    /** Message thread: deletes them; their records must outlive the host's controls. */
    void Remove();
    /** Message thread: takes the curve's shape into the gain table. */
    void ReadCurve();

    /** Audio thread. A note-on velocity through the curve, 0..127 (not rounded). */
    double ShapedVelocity (int velocity) const;
    /** Audio thread. The pitch factor of the scrollbar's transposition. */
    double TransposeRatio() const;

    /** Fills a DemoEngineProbe::CurvePanelState; 0 for a null p. */
    int Probe (const void* p) const;

private:
    struct CurveRecord final : KxModuleControl
    {
        void MouseMove (int, int, int) override;
        void MouseUp (int, int, int) override;
        DemoCurvePanel* owner = nullptr;
    };

    struct ScrollRecord final : KxModuleControl
    {
        int Dispatch (int opcode, double v, int a, int b, int c, const void* p) override;
        DemoCurvePanel* owner = nullptr;
    };

    KxHost* host = nullptr;
    CurveRecord curveRecord;
    ScrollRecord scrollRecord;
    int curveId = 0, scrollbarId = 0;

    static constexpr int numVelocities = 128;
    std::atomic<double> shapedVelocities[numVelocities];
    std::atomic<int> transposeSemitones { 0 };
    std::atomic<int> scrollMessages { 0 };
};
