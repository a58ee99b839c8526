#pragma once

#include <juce_core/juce_core.h>

/** The product catalog of the online client: where the product files live. */
class Catalog
{
public:
    /** Start-up: makes sure the product folders exist. */
    void Init();

    /** The product's data folder under the maker's folder, with a sub-folder; user or machine level. */
    static juce::File GetProductDataFolder (const juce::String& subFolder, bool machineLevel);

    /** Full path of this product's data file; empty when the product folder is unknown. */
    juce::String GetPluginDataFile() const;

};
