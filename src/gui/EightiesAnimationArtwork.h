#pragma once

/** The start-up decoration's SVG drawings, NUL-terminated, all on the canvas 0 0 784 468. */
namespace EightiesAnimationArtwork
{
extern const char* const sky;
extern const char* const ground;
extern const char* const stars;
extern const char* const emblem;
}
