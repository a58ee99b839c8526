#pragma once

// Names copied into the records the demo hands the host: cut to fit and always terminated.

#include <cstring>

#include "KxModule.h"

/** The control name and the display name, which is the same text unless one is given. */
inline void NameRecord (KxModuleControl& record, const char* name, const char* displayName = nullptr)
{
    std::strncpy (record.name, name, sizeof (record.name) - 1);
    record.name[sizeof (record.name) - 1] = 0;
    std::strncpy (record.displayName, displayName != nullptr ? displayName : name, sizeof (record.displayName) - 1);
    record.displayName[sizeof (record.displayName) - 1] = 0;
}
