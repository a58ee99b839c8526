#pragma once

/** The process-wide store of engine resources (images, skins, fonts), shared by every
    instance. It exists while at least one core uses it. */
class ResourceManager
{
public:
    /** Registers a user, creating the store when it is the first. */
    static void AddUser();
    /** Drops a user, deleting the store with the last one. */
    static void RemoveUser();

    static ResourceManager* GetInstance() noexcept;
    static int GetUserCount() noexcept;

private:
    ResourceManager() = default;
};
