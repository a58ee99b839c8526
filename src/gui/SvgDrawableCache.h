#pragma once

/** The process-wide cache of drawables parsed from SVG data, shared by every instance.
    It exists while at least one core uses it. */
class SvgDrawableCache
{
public:
    static void AddUser();
    static void RemoveUser();

    static SvgDrawableCache* GetInstance() noexcept;
    static int GetUserCount() noexcept;

private:
    SvgDrawableCache() = default;
};
