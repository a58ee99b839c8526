#include "ResourceManager.h"

namespace
{
ResourceManager* resourceStore = nullptr;
int resourceUsers = 0;
}

// Users come and go with processor instances, on the thread that creates them.
void ResourceManager::AddUser()
{
    if (resourceStore == nullptr)
        resourceStore = new ResourceManager();

    ++resourceUsers;
}

void ResourceManager::RemoveUser()
{
    if (--resourceUsers <= 0)
    {
        delete resourceStore;
        resourceStore = nullptr;
        resourceUsers = 0;
    }
}

ResourceManager* ResourceManager::GetInstance() noexcept { return resourceStore; }
int ResourceManager::GetUserCount() noexcept { return resourceUsers; }
