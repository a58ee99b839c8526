#pragma once

// The three functions an engine library exports, unmangled so the host finds them with dlsym.
// An engine defines them with KX_ENGINE_EXPORT and builds with hidden visibility, so nothing
// else leaves the library.

#include "KxHost.h"
#include "KxModule.h"

#define KX_ENGINE_EXPORT extern "C" __attribute__ ((visibility ("default")))

/** Required. Returns the engine's module for this host, or null on failure. */
KX_ENGINE_EXPORT KxModule* GetModule (KxHost* host);

/** Required on the product-data path. Destroys a module GetModule returned. */
KX_ENGINE_EXPORT void FreeModule (KxModule* module);

/** Optional; an engine without it has API version 0. */
KX_ENGINE_EXPORT int GetAPIVersion();

// The host's lookups through dlsym.
using KxGetModuleFn = KxModule* (*) (KxHost*);
using KxFreeModuleFn = void (*) (KxModule*);
using KxGetAPIVersionFn = int (*)();
