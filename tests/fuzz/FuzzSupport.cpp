/*
 * Gives the fuzz targets a process-wide JUCE setup in a temporary home, plus helpers for files and
 * images. Initialise must run before the helpers that build paths, so that these are worked out
 * once the home exists. The root it sets is shared with the exit handler, which removes the home.
 */
#include "FuzzSupport.h"

#include <cstdlib>

#include "TemporaryHome.h"
#include "core/DataFileFormat.h"
#include "core/ProductDataFile.h"
#include "core/SharedHelpers.h"

namespace FuzzSupport
{
namespace
{
juce::File root;

class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

void RemoveRoot()
{
    RemoveTemporaryHome (root);
}

juce::File GetEngineDataFile()
{
    return juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Plugin/plugindatafile");
}
}

void Initialise()
{
    // Targets call this for each input; a set root marks the setup as done.
    if (root != juce::File())
        return;

    root = MakeTemporaryHome ("velmar-fuzz");

    juce::initialiseJuce_GUI();
    juce::MessageManager::getInstance();
    juce::Logger::setCurrentLogger (new SilentLogger());
    std::atexit (RemoveRoot);
}

juce::File GetSettingsFile()
{
    return juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Settings/Velmar.settings");
}

void InstallDemoEngine()
{
    // The build packs the demo engine signed with its development key; trust that key here.
    DataFileFormat::PublicKey developmentKey {};
    const auto keyText = juce::File (VELMAR_FUZZ_DEV_PUBLIC_KEY).loadFileAsString().trim();

    // The key is added only if the text fills all its bytes; otherwise the engine file is still
    // copied, but its key is not added.
    if (DataFileFormat::FromHex (keyText, developmentKey.data(), developmentKey.size()))
        TrustEngineKeyForTests (developmentKey);

    const auto target = GetEngineDataFile();
    target.getParentDirectory().createDirectory();
    juce::File (VELMAR_FUZZ_ENGINE_DATA_FILE).copyFileTo (target);
}

void RemoveDemoEngine()
{
    GetEngineDataFile().deleteFile();
}

juce::MemoryBlock WriteTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

int DecodeImage (ImageDecoder::Result (*decode) (const void*, size_t), const std::uint8_t* data, std::size_t size)
{
    Initialise();
    const auto decoded = decode (data, size);

    // Reading the far corner touches the end of the pixel data, where a buffer that is too small
    // would show.
    if (decoded.image.isValid())
        decoded.image.getPixelAt (decoded.image.getWidth() - 1, decoded.image.getHeight() - 1);

    return 0;
}
}
