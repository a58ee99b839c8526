// The settings file as the product reads it at start-up, and the file written back from what
// was read (once: the product writes on every change, which would only slow fuzzing down).
#include "FuzzSupport.h"
#include "core/KxPrefs.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    FuzzSupport::GetSettingsFile().getParentDirectory().createDirectory();
    FuzzSupport::GetSettingsFile().replaceWithData (data, size);

    auto* prefs = KxPrefs::GetInstance();
    prefs->SetProductIdentity ("Velmar", "Velmar", "1.1.2", "7093", "7095", "7094");
    prefs->SetupSettingsFile();
    prefs->LoadPrefs();
    prefs->GetAudioDeviceSettings();
    prefs->GetUserPresetFolder();
    prefs->GetSettingsFile()->save();
    KxPrefs::DeleteInstance();
    return 0;
}
