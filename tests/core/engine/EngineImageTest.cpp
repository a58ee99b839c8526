// Engines are built once, against a JUCE library whose soname is a placeholder; the loader finds
// that name in an engine image and gives the private copy the name of the JUCE library this
// program runs on, and refuses images it cannot read.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "TestPaths.h"
#include "TestElf.h"
#include "TestSupport.h"
#include "core/EngineImage.h"
#include "core/EngineLoader.h"

namespace
{
juce::MemoryBlock LifecycleEngine()
{
    juce::MemoryBlock image;
    EXPECT_TRUE (juce::File (TestPaths::lifecycleEngine).loadFileAsData (image));
    return image;
}

// The JUCE library the built engine names: the placeholder.
std::string PlaceholderName()
{
    for (const auto& name : TestSupport::GetDynamicTexts (juce::File (TestPaths::lifecycleEngine), DT_NEEDED))
        if (name.startsWith ("libvelmar_juce"))
            return name.toStdString();

    return {};
}

void Rename (juce::MemoryBlock& image, const EngineImage::TextRange& range, const std::string& name)
{
    ASSERT_LE (name.size(), range.length);
    std::memset (static_cast<char*> (image.getData()) + range.offset, 0, range.length);
    std::memcpy (static_cast<char*> (image.getData()) + range.offset, name.data(), name.size());
}

// Points the image's first other needed-library entry into the middle of the placeholder's text,
// as a linker does that stores a name as the tail of another.
void ShareTheNamesTail (juce::MemoryBlock& image, const EngineImage::TextRange& range)
{
    auto* bytes = static_cast<char*> (image.getData());
    Elf64_Ehdr header;
    std::memcpy (&header, bytes, sizeof (header));
    std::vector<Elf64_Phdr> segments (header.e_phnum);
    std::memcpy (segments.data(), bytes + header.e_phoff, segments.size() * sizeof (Elf64_Phdr));

    for (const auto& dynamic : segments)
    {
        if (dynamic.p_type != PT_DYNAMIC)
            continue;

        auto* entries = reinterpret_cast<Elf64_Dyn*> (bytes + dynamic.p_offset);
        std::uint64_t strings = 0;

        for (auto* e = entries; e->d_tag != DT_NULL; ++e)
            if (e->d_tag == DT_STRTAB)
                for (const auto& load : segments)
                    if (load.p_type == PT_LOAD && e->d_un.d_ptr >= load.p_vaddr && e->d_un.d_ptr - load.p_vaddr < load.p_filesz)
                        strings = load.p_offset + (e->d_un.d_ptr - load.p_vaddr);

        for (auto* e = entries; e->d_tag != DT_NULL; ++e)
            if (e->d_tag == DT_NEEDED && strings + e->d_un.d_val != range.offset)
            {
                e->d_un.d_val = range.offset - strings + 3;
                return;
            }
    }

    ADD_FAILURE() << "no other needed library";
}

struct ImageCase
{
    const char* name;
    std::function<void (juce::MemoryBlock&, const EngineImage::TextRange&)> change;
    EngineImage::Lookup placeholder;    // what a lookup of the placeholder finds afterwards
};

void PrintTo (const ImageCase& c, std::ostream* out) { *out << c.name; }

const std::string otherJuce = "libvelmar_juce-Other-9.9.9-vst3.so.7.0.5";

const ImageCase imageCases[] =
{
    { "AsBuilt", [] (juce::MemoryBlock&, const EngineImage::TextRange&) {}, EngineImage::Lookup::found },
    { "NamingAnotherLibrary", [] (juce::MemoryBlock& image, const EngineImage::TextRange& range) { Rename (image, range, otherJuce); },
      EngineImage::Lookup::absent },
    { "SharingTheNamesTail", ShareTheNamesTail, EngineImage::Lookup::unreadable },
    { "CutShort", [] (juce::MemoryBlock& image, const EngineImage::TextRange&) { image.setSize (4096); }, EngineImage::Lookup::unreadable },
    { "NoLibrary", [] (juce::MemoryBlock& image, const EngineImage::TextRange&) { image.fillWith (0x5a); }, EngineImage::Lookup::unreadable },
};

class EngineImageName : public ::testing::TestWithParam<ImageCase> {};
}

TEST_P (EngineImageName, IsFoundWhereItCanBeRewritten)
{
    auto image = LifecycleEngine();
    const auto placeholder = PlaceholderName();
    ASSERT_FALSE (placeholder.empty());

    EngineImage::TextRange range;
    ASSERT_EQ (EngineImage::FindNeededLibrary (image.getData(), image.getSize(), placeholder, range), EngineImage::Lookup::found);
    EXPECT_EQ (std::string (static_cast<const char*> (image.getData()) + range.offset, range.length), placeholder);

    GetParam().change (image, range);
    EngineImage::TextRange after;
    EXPECT_EQ (EngineImage::FindNeededLibrary (image.getData(), image.getSize(), placeholder, after), GetParam().placeholder);

    if (GetParam().placeholder == EngineImage::Lookup::found)
    {
        EXPECT_EQ (after.offset, range.offset);
    }
}

INSTANTIATE_TEST_SUITE_P (Images, EngineImageName, ::testing::ValuesIn (imageCases),
                          [] (const ::testing::TestParamInfo<ImageCase>& info) { return std::string (info.param.name); });

// This program links the copy engines are built against; a deliverable links its own, whose name
// its engines get.
TEST (EngineJuceBinding, TheLoaderBindsEnginesToTheJuceLibraryThisProgramLinks)
{
    EXPECT_EQ (MemoryFileLoader::BoundJuceLibrary().toStdString(), PlaceholderName());

    auto image = LifecycleEngine();
    MemoryFileLoader loader;
    ASSERT_TRUE (loader.Load (image.getData(), image.getSize())) << loader.LastError();
    EXPECT_NE (loader.GetProc ("GetModule"), nullptr);
}

// An engine built against another JUCE (another version: another name) is not bound to this one.
TEST (EngineJuceBinding, AnEngineNamingAnotherJuceLibraryIsNotBoundToThisOne)
{
    auto image = LifecycleEngine();
    EngineImage::TextRange range;
    ASSERT_EQ (EngineImage::FindNeededLibrary (image.getData(), image.getSize(), PlaceholderName(), range), EngineImage::Lookup::found);
    Rename (image, range, otherJuce);

    MemoryFileLoader loader;
    EXPECT_FALSE (loader.Load (image.getData(), image.getSize()));
    EXPECT_TRUE (loader.LastError().contains (otherJuce)) << loader.LastError();
}

TEST (EngineJuceBinding, AnImageWhoseNameCannotBeRewrittenAloneIsRefused)
{
    auto image = LifecycleEngine();
    EngineImage::TextRange range;
    ASSERT_EQ (EngineImage::FindNeededLibrary (image.getData(), image.getSize(), PlaceholderName(), range), EngineImage::Lookup::found);
    ShareTheNamesTail (image, range);

    MemoryFileLoader loader;
    EXPECT_FALSE (loader.Load (image.getData(), image.getSize()));
    EXPECT_TRUE (loader.LastError().isNotEmpty());
    EXPECT_EQ (loader.GetProc ("GetModule"), nullptr);
}

// The developer path's engine file is loaded from a private copy too.
TEST (EngineJuceBinding, TheDeveloperPathLoadsTheEngineFileThroughAPrivateCopy)
{
    LibraryFileLoader loader;
    ASSERT_TRUE (loader.Open (TestPaths::lifecycleEngine)) << loader.LastError();
    EXPECT_NE (loader.GetProc ("GetModule"), nullptr);

    LibraryFileLoader missing;
    EXPECT_FALSE (missing.Open (juce::String (TestPaths::lifecycleEngine) + ".missing"));
    EXPECT_TRUE (missing.LastError().isNotEmpty());
    EXPECT_EQ (missing.GetProc ("GetModule"), nullptr);
}
