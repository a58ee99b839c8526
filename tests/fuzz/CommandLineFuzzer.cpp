// A command line as a later start hands it over on the local socket: read as outside text and
// split into words. Nothing may crash, and no word is empty.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/SharedHelpers.h"
#include "standalone/KxStandaloneFilterApp.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();
    const auto line = TextFromOutsideBytes (reinterpret_cast<const char*> (data), size);

    for (const auto& word : KxStandaloneFilterApp::TokeniseCommandLine (line))
        if (word.isEmpty())
            std::abort();

    return 0;
}
