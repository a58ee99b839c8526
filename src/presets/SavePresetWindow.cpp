#include "SavePresetWindow.h"

void SavePresetWindow::Show (const PresetInfo& descriptor)
{
    shown = descriptor;

    if (shown.collection.isEmpty())
        shown.collection = "User Presets";

    showing = true;
}
