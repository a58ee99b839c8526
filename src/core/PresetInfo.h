#pragma once

#include <juce_core/juce_core.h>

/** Describes one preset without its content: where it belongs, how it is
    shown and where its file is. Passed and stored by value. */
struct PresetInfo
{
    juce::String collection;
    juce::String category;
    juce::String name;
    juce::String displayName;
    juce::String location;
    juce::String keywords;
    juce::String presetID;
    juce::int32 presetType = 0;
    bool bIsEditedFactoryPreset = false;
    bool bIsDeletedFactoryPreset = false;

    /** One key per member: the prefix followed by the member's name. */
    void WriteToSettings (juce::PropertySet& settings, const juce::String& keyPrefix) const;

    /** Replaces every member; a missing key gives the member's default. */
    void ReadFromSettings (const juce::PropertySet& settings, const juce::String& keyPrefix);

    bool operator== (const PresetInfo& other) const;
    bool operator!= (const PresetInfo& other) const;
};

/** One entry of the preset manager's category list: a category name, or one of the special
    lists "<All Presets>", "<Recent>" and "<Favorites>", with the presets shown under it. */
struct PresetCategory
{
    juce::String name;
    juce::Array<PresetInfo> presets;
};
