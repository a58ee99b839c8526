/*
 * Stores a preset's description in a flat property set, reads it back and compares two
 * descriptions. Writing and reading are tied only by the spelling of their keys, so a new member
 * has to be added to both functions and to the comparison.
 */
#include "PresetInfo.h"

// The prefix lets several presets share one set: with "last_" the name goes under "last_name".
// PropertySet keeps its values as text, so a flag is stored as "1" or "0" and the type as its
// decimal digits.
void PresetInfo::WriteToSettings (juce::PropertySet& settings, const juce::String& keyPrefix) const
{
    settings.setValue (keyPrefix + "collection", juce::var (collection));
    settings.setValue (keyPrefix + "category", juce::var (category));
    settings.setValue (keyPrefix + "name", juce::var (name));
    settings.setValue (keyPrefix + "displayName", juce::var (displayName));
    settings.setValue (keyPrefix + "location", juce::var (location));
    settings.setValue (keyPrefix + "keywords", juce::var (keywords));
    settings.setValue (keyPrefix + "presetID", juce::var (presetID));
    settings.setValue (keyPrefix + "bIsEditedFactoryPreset", juce::var (bIsEditedFactoryPreset));
    settings.setValue (keyPrefix + "bIsDeletedFactoryPreset", juce::var (bIsDeletedFactoryPreset));
    settings.setValue (keyPrefix + "presetType", juce::var ((int) presetType));
}

// A key missing here is looked up in the set's fallback set, if it has one, before the default
// applies.
void PresetInfo::ReadFromSettings (const juce::PropertySet& settings, const juce::String& keyPrefix)
{
    collection = settings.getValue (keyPrefix + "collection", {});
    category = settings.getValue (keyPrefix + "category", {});
    name = settings.getValue (keyPrefix + "name", {});
    displayName = settings.getValue (keyPrefix + "displayName", {});
    location = settings.getValue (keyPrefix + "location", {});
    keywords = settings.getValue (keyPrefix + "keywords", {});
    presetID = settings.getValue (keyPrefix + "presetID", {});
    bIsEditedFactoryPreset = settings.getBoolValue (keyPrefix + "bIsEditedFactoryPreset", false);
    bIsDeletedFactoryPreset = settings.getBoolValue (keyPrefix + "bIsDeletedFactoryPreset", false);
    presetType = (juce::int32) settings.getIntValue (keyPrefix + "presetType", 0);
}

bool PresetInfo::operator== (const PresetInfo& other) const
{
    // Compares the whole description, not just the identifier: two entries with the same presetID
    // but different keywords are unequal. Text is compared case-sensitively.
    return collection == other.collection
        && category == other.category
        && name == other.name
        && displayName == other.displayName
        && location == other.location
        && keywords == other.keywords
        && presetID == other.presetID
        && presetType == other.presetType
        && bIsEditedFactoryPreset == other.bIsEditedFactoryPreset
        && bIsDeletedFactoryPreset == other.bIsDeletedFactoryPreset;
}

bool PresetInfo::operator!= (const PresetInfo& other) const
{
    return ! operator== (other);
}
