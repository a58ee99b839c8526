#pragma once

#include <functional>

/** The one way the host plays the alert sound, so that tests can count it. Message thread. */
namespace AlertSound
{
/** The default look and feel's alert, or the hook put in its place. */
void Play();
/** Puts a hook in place of the sound; an empty function gives the sound back. */
void SetHook (std::function<void()> hook);
}
