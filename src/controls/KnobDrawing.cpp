#include "KnobDrawing.h"

#include "gui/ControlSkin.h"

struct KnobDrawing::Images
{
};

KnobDrawing::KnobDrawing (juce::Component& o) : owner (o), images (std::make_unique<Images>()) {}
KnobDrawing::~KnobDrawing() = default;

void KnobDrawing::LoadSkinImages (const ControlSkin&) {}
void KnobDrawing::ReleaseSkinImages() {}
bool KnobDrawing::LoadDialRing (const juce::Uuid&) { return false; }
void KnobDrawing::CollectResources (juce::Array<NorvResource*>&) const {}
void KnobDrawing::Draw (juce::Graphics&, juce::Rectangle<int>, const Frame&) const {}
bool KnobDrawing::IsFilmStrip() const noexcept { return false; }
float KnobDrawing::GetDialSize() const noexcept { return 0.0f; }
