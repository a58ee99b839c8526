// The SVG drawable cache: one parse per text address, uses counted, the last use deleting the
// drawable, and nothing cached for bytes that are no SVG document.
#include <gtest/gtest.h>

#include "GuiTestControls.h"
#include "gui/SvgDrawableCache.h"

namespace
{
// Tests of a cache reached through static calls. The fixture registers a user before each body and
// removes one after it, so a cache is there for the body to use. Bodies get drawables from fixed
// texts, retain or release them, and read entry and use counts to see the effect. The two texts
// match character for character but are separate arrays, which tells a key by address from a key
// by content.
const char square[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";
const char sameSquare[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";
// sizeof counts the terminating null too, so one is taken off to leave the length of the text.
constexpr int squareLength = (int) sizeof (square) - 1;

class SvgCache : public ::testing::Test
{
protected:
    void SetUp() override { SvgDrawableCache::AddUser(); }
    void TearDown() override { SvgDrawableCache::RemoveUser(); }
};
}

TEST_F (SvgCache, OneTextAddressIsParsedOnceAndItsLastReleaseDeletesIt)
{
    auto* first = SvgDrawableCache::GetDrawable (square, squareLength);
    ASSERT_NE (first, nullptr);
    EXPECT_NE (dynamic_cast<juce::DrawableComposite*> (first), nullptr);
    EXPECT_EQ (SvgDrawableCache::GetDrawable (square, squareLength), first);
    // Five bytes cover only "<svg ", no complete document, so the same pointer must come from the
    // entry already held.
    EXPECT_EQ (SvgDrawableCache::GetDrawable (square, 5), first) << "the length is not part of the key";
    // Hits count as well as the parse: three gets make three uses and need three releases.
    EXPECT_EQ (SvgDrawableCache::GetUseCount (first), 3);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 1);

    SvgDrawableCache::Release (first);
    SvgDrawableCache::Release (first);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 1) << "one use left";
    SvgDrawableCache::Release (first);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 0);
    SvgDrawableCache::Release (first);   // no longer held: nothing happens
}

TEST_F (SvgCache, IdenticalTextsAtTwoAddressesAreTwoEntries)
{
    auto* a = SvgDrawableCache::GetDrawable (square, squareLength);
    auto* b = SvgDrawableCache::GetDrawable (sameSquare, squareLength);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a, b);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 2);

    // Released from the last entry backwards; the first stays untouched.
    SvgDrawableCache::Release (b);
    EXPECT_EQ (SvgDrawableCache::GetUseCount (a), 1);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 1);
    SvgDrawableCache::Release (a);
}

TEST_F (SvgCache, RetainAddsAUseOnlyToADrawableItHolds)
{
    auto* drawable = SvgDrawableCache::GetDrawable (square, squareLength);
    ASSERT_NE (drawable, nullptr);
    // The get gave one use and this adds a second, hence the two releases below.
    EXPECT_EQ (SvgDrawableCache::Retain (drawable), drawable);

    SvgDrawableCache::Release (drawable);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 1) << "deleted only at the second release";
    SvgDrawableCache::Release (drawable);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 0);

    juce::DrawableComposite stranger;
    EXPECT_EQ (SvgDrawableCache::Retain (&stranger), nullptr);
    EXPECT_EQ (SvgDrawableCache::Retain (nullptr), nullptr);
}

TEST_F (SvgCache, BytesThatAreNoSvgDocumentGiveNullAndNoEntry)
{
    const auto png = GuiTest::PngBytes (4, 4);
    const char notXml[] = "<svg width=";

    EXPECT_EQ (SvgDrawableCache::GetDrawable (png.getData(), (int) png.getSize()), nullptr) << "raster bytes";
    EXPECT_EQ (SvgDrawableCache::GetDrawable (notXml, (int) sizeof (notXml) - 1), nullptr);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 0);
}

TEST_F (SvgCache, TheLastUserDeletesTheCacheWithItsDrawables)
{
    SvgDrawableCache::AddUser();
    // This use is never released, so the drawable is still held when the last user goes.
    ASSERT_NE (SvgDrawableCache::GetDrawable (square, squareLength), nullptr);
    SvgDrawableCache::RemoveUser();
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 1) << "one user left";

    // The count is read, not assumed to be one, so that users beyond the fixture's are removed
    // too.
    const int users = SvgDrawableCache::GetUserCount();

    for (int i = 0; i < users; ++i)
        SvgDrawableCache::RemoveUser();

    EXPECT_EQ (SvgDrawableCache::GetInstance(), nullptr);
    EXPECT_EQ (SvgDrawableCache::GetEntryCount(), 0);

    // Puts back as many users as were removed, since TearDown still takes one away.
    for (int i = 0; i < users; ++i)
        SvgDrawableCache::AddUser();
}
