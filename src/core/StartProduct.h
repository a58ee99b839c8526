#pragma once

class KxpluginAudioProcessor;

/** The product start-up of one processor instance. False only when the developer path
    failed to load an engine. */
bool StartProduct (KxpluginAudioProcessor& processor);
