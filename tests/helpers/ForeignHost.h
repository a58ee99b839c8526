// The foreign host's parts shared by its format halves: the report, the instance and module
// interfaces, and what a test run plays.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ForeignHost
{
constexpr int sampleRate = 48000;
constexpr int blockSize = 512;
constexpr int numBlocks = 8;
constexpr int noteOffset = 10;
constexpr int maxChannels = 8;

/** Writes one key=value line of the report. */
void Print (const char* key, const std::string& value);
/** A value as the report writes it: every digit a float holds. */
std::string Number (float value);
/** The largest absolute sample of all channels. */
float Peak (const std::vector<std::vector<float>>& channels);

class Plugin
{
public:
    virtual ~Plugin() = default;
    virtual std::string GetName() = 0;
    /** Each output bus as "stereo", "mono" or the number of its channels, comma-separated. */
    virtual std::string GetOutputBuses() = 0;
    virtual int GetNumInputBuses() = 0;
    /** Prepares for 48 kHz, plays middle C from the first block on (after the SysEx message body
        given, if any) and returns the output's peak; then stops processing. */
    virtual float PlayNote (const std::vector<unsigned char>& sysExBody = {}) = 0;
    virtual std::vector<char> GetState() = 0;
    virtual void SetState (const std::vector<char>& state) = 0;
    /** The titles of the parameters a user could automate, in the host's order; false when the
        format or the plug-in gives no list. */
    virtual bool GetParameterNames (std::vector<std::string>&) { return false; }
    /** Prints "value-<i>" (and "steps-<i>" where the format has step counts) for every
        parameter, then sets parameter zeroed to 0 the way the format's hosts do while stopped. */
    virtual void ReadValuesAndZero (int zeroed) = 0;
    /** What the host reads of every parameter now, in the host's order. */
    virtual std::vector<float> ReadValues() = 0;
    /** Sets one parameter the way the format's hosts do while stopped. */
    virtual void SetValue (int index, float value) = 0;
    /** Prints what the plug-in reports as its version, under the format's own keys. */
    virtual void PrintVersion() = 0;
    /** Asks for the MIDI channels and for bypass by the format's own numbers and prints the
        answers, with a note's peak before and after the bypass; false where the format has none. */
    virtual bool PrintBypassAnswers() { return false; }
    /** A host's set right after its restore returned, the way the format's hosts do it (the VST3
        as JUCE's own hosting does). Pumps the host's own work until restoreEnded(), then gives what
        the host reads of the parameter and the peak of a note played then. */
    virtual bool SetRightAfterRestore (const std::vector<char>& state, int index, float value,
                                       const std::function<bool()>& restoreEnded, float& read, float& peak) = 0;
    /** A bounce right after a restore: prepares, restores state, waits gapMs, then renders blocks
        offline as fast as it can, a note on at the start of every noteEvery-th block and off
        half-way to the next, and gives each block's peak; false where the format has none. */
    virtual bool RenderAfterRestore (const std::vector<char>& /*state*/, int /*gapMs*/, int /*blocks*/, int /*noteEvery*/,
                                     std::vector<float>& /*peaks*/) { return false; }
};

class Module
{
public:
    virtual ~Module();

    virtual std::unique_ptr<Plugin> Create() = 0;

protected:
    /** Opens the binary with local symbol scope, as hosts do. */
    bool Open (const char* path);

    void* handle = nullptr;
};

/** The VST2 module in the binary, loaded and ready to make instances; null when it is none. */
std::unique_ptr<Module> OpenVst2Module (const char* path);
/** The VST3 module in the binary, loaded and ready to make instances; null when it is none. */
std::unique_ptr<Module> OpenVst3Module (const char* path);
}
