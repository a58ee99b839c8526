// Maps the VST2 interface headers JUCE expects onto fst's free reimplementation.
#pragma once
#include "aeffectx.h"
