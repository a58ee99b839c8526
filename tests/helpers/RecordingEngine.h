#pragma once

// An engine in the test's own process, built on the contract's classes, that writes down every
// call the host makes with its arguments and the thread it came on. Control tests create
// RecordingControl records and pass them to the create operations as an engine would.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KxModule.h"

namespace RecordingEngine
{
/** One call: the operation's name, its numeric arguments in order, its text argument (if any)
    and the calling thread. */
struct Call
{
    std::string what;
    std::vector<double> numbers;
    std::string text;
    std::thread::id thread;
};

/** A list of calls that any thread may append to. */
class Journal
{
public:
    void Add (std::string what, std::vector<double> numbers = {}, std::string text = {});
    std::vector<Call> All() const;
    /** The calls of one operation, in order. */
    std::vector<Call> Of (const std::string& what) const;
    size_t Count (const std::string& what) const { return Of (what).size(); }
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<Call> calls;
};

/** The engine's record of one control with the contract's byte layout. Every virtual the host
    calls is written down; GetText and GetValue answer what the test put in text and value. */
class RecordingControl : public KxModuleControl
{
public:
    explicit RecordingControl (const std::string& controlName = "control", const std::string& shownName = {});

    void SetHostId (int controlId) override;
    const char* GetText() override;
    double GetValue() override;
    void SetValue (double value, bool flag1, bool flag2, bool firstChange) override;
    void MouseMove (int x, int y, int mods) override;
    void MouseExit (int mods) override;
    void MouseDown (int x, int y, int mods) override;
    void MouseUp (int x, int y, int mods) override;
    void PopupMouseDown (int x, int y, int mods) override;
    void PopupMouseUp (int x, int y, int mods) override;
    void MouseDoubleClick (int x, int y, int mods) override;
    void SetMpeAssigned (bool assigned) override;
    double GetMpeModulation() override;
    int Dispatch (int opcode, double v, int a, int b, int c, const void* p) override;

    /** The values of every SetValue call, in order. */
    std::vector<double> ReportedValues() const;
    /** The SetValue calls: value, the two fixed flags and the first-change flag. */
    std::vector<Call> ValueCalls() const { return journal.Of ("SetValue"); }

    Journal journal;
    std::string text;
    double value = 0.0;
};

/** The engine module: writes down every KxModule call. */
class RecordingModule : public KxModule
{
public:
    RecordingModule() = default;
    ~RecordingModule() = default;

    void Init() override;
    void Shutdown() override;
    int Dispatch (KxModuleControl* control, int opcode, double v, int a, int b, int c, const void* p) override;
    const char* GetValueText (KxModuleControl* control) override;
    const void* GetState (int* size) override;
    void SetState (const void* data, int size) override;
    void ProcessSample() override;
    void ApplyUndoState (const char* key, double value, const void* data) override;
    void SetValueFromText (KxModuleControl* control, double value, const char* text) override;
    KxModuleControl* CreateCable (int kind) override;
    void DestroyCable (KxModuleControl* cable) override;
    void SetSampleRate (double rate, int blockSize) override;
    void ConnectCable (KxModuleControl* jack, KxModuleControl* cable) override;
    void DisconnectCable (KxModuleControl* jack) override;
    void OnTimer (int id) override;
    void SetHostLevel (int level) override;

    Journal journal;
    /** ProcessSample runs once per sample: counted, not written down. */
    std::atomic<long> processedSamples { 0 };
};
}
