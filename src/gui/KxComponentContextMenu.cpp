#include "KxComponent.h"

void KxComponent::ShowContextMenu (juce::Point<int>)
{
}
