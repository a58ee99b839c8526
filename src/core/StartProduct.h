#pragma once

#include <functional>

class KxpluginAudioProcessor;
class KxPrefs;

/** The product start-up of one processor instance. False only when the developer path
    failed to load an engine. */
bool StartProduct (KxpluginAudioProcessor& processor);

/** Changes the feature flags the start-up sets, after it set the product's own, for every
    processor started from now on; an empty function for none. A seam for tests of the
    framework features this product switches off (patch cables). */
void SetFeatureFlagsOverride (std::function<void (KxPrefs&)> change);
