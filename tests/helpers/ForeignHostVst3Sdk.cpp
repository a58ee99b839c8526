// What a VST3 host compiles of the SDK itself: the interface ids and the memory stream.
#include "pluginterfaces/base/funknown.cpp"
#include "pluginterfaces/base/coreiids.cpp"
#include "public.sdk/source/vst/vstinitiids.cpp"
#include "public.sdk/source/common/memorystream.cpp"
