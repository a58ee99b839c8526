/*
 * Writes down the host's calls on a control or a module, so that a test can check them afterwards.
 * An override passes its operation name and its arguments as doubles to the object's own Journal,
 * then returns a neutral answer or the test's text or value. The Journal keeps the calls in the
 * order they took its mutex and hands out copies, so a test may read while other threads still
 * add. ProcessSample stays out of the journal and raises an atomic counter instead.
 */
#include "RecordingEngine.h"

#include <algorithm>
#include <cstring>

namespace RecordingEngine
{
namespace
{
void CopyName (char* target, const std::string& source)
{
    // Zeroing the whole field first leaves no stale bytes behind a short name. The copy stops one
    // byte before nameCapacity, so a longer name is cut and the last byte stays zero as
    // terminator.
    std::memset (target, 0, KxModuleControl::nameCapacity);
    std::memcpy (target, source.data(), std::min (source.size(), (size_t) KxModuleControl::nameCapacity - 1));
}
}

//==============================================================================
void Journal::Add (std::string what, std::vector<double> numbers, std::string text)
{
    const std::lock_guard<std::mutex> guard (mutex);
    // The thread id is taken here, in the caller's context, which is what makes it the thread the
    // host called on.
    calls.push_back ({ std::move (what), std::move (numbers), std::move (text), std::this_thread::get_id() });
}

std::vector<Call> Journal::All() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    // The copy is made while the lock is held; a reference would let the caller read the vector
    // during a push_back on another thread.
    return calls;
}

std::vector<Call> Journal::Of (const std::string& what) const
{
    const std::lock_guard<std::mutex> guard (mutex);
    std::vector<Call> found;
    std::copy_if (calls.begin(), calls.end(), std::back_inserter (found), [&] (const Call& c) { return c.what == what; });
    return found;
}

void Journal::Clear()
{
    const std::lock_guard<std::mutex> guard (mutex);
    calls.clear();
}

//==============================================================================
RecordingControl::RecordingControl (const std::string& controlName, const std::string& shownName)
{
    CopyName (name, controlName);
    // An empty shown name falls back to the control name, so displayName is blank only if both
    // are.
    CopyName (displayName, shownName.empty() ? controlName : shownName);
}

void RecordingControl::SetHostId (int controlId) { journal.Add ("SetHostId", { (double) controlId }); }

const char* RecordingControl::GetText()
{
    journal.Add ("GetText");
    // The pointer leads into the text member and holds only until the test changes that string or
    // destroys the record.
    return text.c_str();
}

double RecordingControl::GetValue()
{
    journal.Add ("GetValue");
    return value;
}

void RecordingControl::SetValue (double v, bool flag1, bool flag2, bool firstChange)
{
    // The value member is left as it is: GetValue goes on answering what the test put there,
    // whatever the host reports. Flags are stored as 0.0 or 1.0.
    journal.Add ("SetValue", { v, (double) flag1, (double) flag2, (double) firstChange });
}

void RecordingControl::MouseMove (int x, int y, int mods) { journal.Add ("MouseMove", { (double) x, (double) y, (double) mods }); }
void RecordingControl::MouseExit (int mods) { journal.Add ("MouseExit", { (double) mods }); }
void RecordingControl::MouseDown (int x, int y, int mods) { journal.Add ("MouseDown", { (double) x, (double) y, (double) mods }); }
void RecordingControl::MouseUp (int x, int y, int mods) { journal.Add ("MouseUp", { (double) x, (double) y, (double) mods }); }
void RecordingControl::PopupMouseDown (int x, int y, int mods) { journal.Add ("PopupMouseDown", { (double) x, (double) y, (double) mods }); }
void RecordingControl::PopupMouseUp (int x, int y, int mods) { journal.Add ("PopupMouseUp", { (double) x, (double) y, (double) mods }); }
void RecordingControl::MouseDoubleClick (int x, int y, int mods) { journal.Add ("MouseDoubleClick", { (double) x, (double) y, (double) mods }); }

void RecordingControl::SetMpeAssigned (bool assigned)
{
    journal.Add ("SetMpeAssigned", { (double) assigned });
    // This call also goes on to the base class, so the state kept there changes as well as the
    // journal.
    KxModuleControl::SetMpeAssigned (assigned);
}

double RecordingControl::GetMpeModulation()
{
    journal.Add ("GetMpeModulation");
    return 0.0;
}

int RecordingControl::Dispatch (int opcode, double v, int a, int b, int c, const void*)
{
    journal.Add ("Dispatch", { (double) opcode, v, (double) a, (double) b, (double) c });
    return 0;
}

std::vector<double> RecordingControl::ReportedValues() const
{
    std::vector<double> values;

    // SetValue records its value as the first of four numbers, so index 0 exists for each of these
    // calls.
    for (const auto& call : journal.Of ("SetValue"))
        values.push_back (call.numbers[0]);

    return values;
}

//==============================================================================
void RecordingModule::Init() { journal.Add ("Init"); }
void RecordingModule::Shutdown() { journal.Add ("Shutdown"); }

int RecordingModule::Dispatch (KxModuleControl*, int opcode, double v, int a, int b, int c, const void*)
{
    journal.Add ("Dispatch", { (double) opcode, v, (double) a, (double) b, (double) c });
    return 0;
}

const char* RecordingModule::GetValueText (KxModuleControl*)
{
    journal.Add ("GetValueText");
    return nullptr;
}

const void* RecordingModule::GetState (int* size)
{
    journal.Add ("GetState");

    // A null size is accepted; otherwise the host reads a size of 0 to go with the null state.
    if (size != nullptr)
        *size = 0;

    return nullptr;
}

void RecordingModule::SetState (const void*, int size) { journal.Add ("SetState", { (double) size }); }
// Relaxed order is enough for a bare count, and nothing here locks or allocates per sample. The
// counter orders no other data between threads.
void RecordingModule::ProcessSample() { processedSamples.fetch_add (1, std::memory_order_relaxed); }

void RecordingModule::ApplyUndoState (const char* key, double value, const void*)
{
    // A null key is written down as an empty text, because a std::string must not be built from a
    // null pointer. The journal therefore can't tell the two apart.
    journal.Add ("ApplyUndoState", { value }, key != nullptr ? key : "");
}

void RecordingModule::SetValueFromText (KxModuleControl*, double value, const char* text)
{
    journal.Add ("SetValueFromText", { value }, text != nullptr ? text : "");
}

KxModuleControl* RecordingModule::CreateCable (int kind)
{
    journal.Add ("CreateCable", { (double) kind });
    return nullptr;
}

void RecordingModule::DestroyCable (KxModuleControl*) { journal.Add ("DestroyCable"); }
void RecordingModule::SetSampleRate (double rate, int blockSize) { journal.Add ("SetSampleRate", { rate, (double) blockSize }); }
void RecordingModule::ConnectCable (KxModuleControl*, KxModuleControl*) { journal.Add ("ConnectCable"); }
void RecordingModule::DisconnectCable (KxModuleControl*) { journal.Add ("DisconnectCable"); }
void RecordingModule::OnTimer (int id) { journal.Add ("OnTimer", { (double) id }); }
void RecordingModule::SetHostLevel (int level) { journal.Add ("SetHostLevel", { (double) level }); }
}
