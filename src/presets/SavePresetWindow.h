#pragma once

#include "core/PresetInfo.h"

/** The Save Preset window: asks where and under which name the current state is saved.
    Message thread. */
class SavePresetWindow
{
public:
    /** Opens the window filled from the descriptor (collection "User Presets" when empty). */
    void Show (const PresetInfo& descriptor);
    void Hide() noexcept { showing = false; }
    bool IsShowing() const noexcept { return showing; }
    /** What the window was filled with. */
    const PresetInfo& GetDescriptor() const noexcept { return shown; }
    /** The type row is hidden in this product: saves keep the descriptor's type. */
    void HideTypeControls() noexcept { typeControlsShown = false; }
    bool AreTypeControlsShown() const noexcept { return typeControlsShown; }

private:
    bool showing = false;
    bool typeControlsShown = true;
    PresetInfo shown;
};
