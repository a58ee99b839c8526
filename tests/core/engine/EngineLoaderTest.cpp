// The loader puts each engine image into a copy of its own and leaves nothing behind in the
// temporary folder, by either way of loading.
#include <gtest/gtest.h>

#include <ostream>

#include "TestPaths.h"
#include "TestSupport.h"
#include "core/EngineLoader.h"

namespace
{
struct LoaderCase
{
    const char* name;
    MemoryFileLoader::Method method;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages.
void PrintTo (const LoaderCase& c, std::ostream* os) { *os << c.name; }

const LoaderCase loaderCases[] =
{
    { "MemoryFile", MemoryFileLoader::Method::memoryFile },
    { "PrivateFolder", MemoryFileLoader::Method::privateFolder },
};

int CountOpenFiles()
{
    // The folder scan itself holds a descriptor in the folder it counts, and the count covers the
    // whole process, so only the difference between two calls means anything.
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles);
}

class EngineLoader : public ::testing::TestWithParam<LoaderCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (TestPaths::lifecycleEngine).loadFileAsData (image));
        tempParent = TestSupport::GetTestRoot().getChildFile ("loader-temp");
        // Leftovers of an aborted run would break the checks for exactly 0 entries.
        tempParent.deleteRecursively();
        ASSERT_TRUE (tempParent.createDirectory());
    }

    void TearDown() override { tempParent.deleteRecursively(); }

    int EntriesInTemp() const
    {
        return tempParent.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
    }

    juce::MemoryBlock image;
    juce::File tempParent;
};
}

TEST_P (EngineLoader, LoadsItsOwnCopyAndLeavesNoFileBehind)
{
    const int filesBefore = CountOpenFiles();

    {
        // Both loaders live in this inner scope, so their destructors have run before the
        // descriptors are counted again.
        MemoryFileLoader first (GetParam().method, tempParent), second (GetParam().method, tempParent);
        ASSERT_TRUE (first.Load (image.getData(), image.getSize())) << first.LastError();
        ASSERT_TRUE (second.Load (image.getData(), image.getSize())) << second.LastError();
        // Checked while both libraries are still loaded: the folder must be empty once Load
        // returns, not just after destruction.
        EXPECT_EQ (EntriesInTemp(), 0);

        auto* getModuleA = first.GetProc ("GetModule");
        auto* getModuleB = second.GetProc ("GetModule");
        ASSERT_NE (getModuleA, nullptr);
        ASSERT_NE (getModuleB, nullptr);
        // Both copies are mapped at the same time, so equal addresses can only mean one shared
        // mapping.
        EXPECT_NE (getModuleA, getModuleB) << "two loaders share one copy of the library";
        EXPECT_EQ (first.GetProc ("NoSuchExport"), nullptr);

        // Loading again replaces the first copy.
        ASSERT_TRUE (first.Load (image.getData(), image.getSize())) << first.LastError();
        // Compared with the second loader's address, not the old one, because the new copy may be
        // mapped where the first one was.
        EXPECT_NE (first.GetProc ("GetModule"), getModuleB);
    }

    EXPECT_EQ (EntriesInTemp(), 0);
    EXPECT_EQ (CountOpenFiles(), filesBefore) << "a memory file stayed open";
}

TEST_P (EngineLoader, ABadImageFailsWithAReasonAndLeavesNoFileBehind)
{
    const int filesBefore = CountOpenFiles();

    {
        MemoryFileLoader loader (GetParam().method, tempParent);
        const char junk[] = "this is no library";
        // The size counts the terminating null, 19 bytes in all, less than the 64 of an ELF64
        // header.
        EXPECT_FALSE (loader.Load (junk, sizeof (junk)));
        EXPECT_TRUE (loader.LastError().isNotEmpty());
        EXPECT_EQ (loader.GetProc ("GetModule"), nullptr);
        // The same loader, already failed once, must also refuse an empty image.
        EXPECT_FALSE (loader.Load (nullptr, 0));
    }

    EXPECT_EQ (EntriesInTemp(), 0);
    EXPECT_EQ (CountOpenFiles(), filesBefore);
}

// The case name becomes the test name's suffix, as in
// "LoadsItsOwnCopyAndLeavesNoFileBehind/MemoryFile", so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P (Methods, EngineLoader, ::testing::ValuesIn (loaderCases),
                          [] (const ::testing::TestParamInfo<LoaderCase>& info) { return std::string (info.param.name); });
