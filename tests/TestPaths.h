#pragma once

// Where the build put what the tests load back: the engines, their data files and the
// deliverables. The values live in one source the build generates, so every test file compiles
// the same in any clone or build folder and a compiler cache can share it.
namespace TestPaths
{
extern const char* const demoEngine;
extern const char* const demoDataFile;
extern const char* const demoBuild2DataFile;
extern const char* const demoFactoryPresets;
extern const char* const lifecycleEngine;
extern const char* const lifecycleDataFolder;
extern const char* const devPublicKey;
extern const char* const vst3Bundle;
extern const char* const vst2Plugin;
// Only in builds that make the deliverables (not the ThreadSanitizer one).
extern const char* const application;
extern const char* const foreignHost;
extern const char* const fileWriter;
extern const char* const juceLibrary;
extern const char* const vst3JuceLibrary;
extern const char* const vst2JuceLibrary;
extern const char* const appJuceLibrary;
}
