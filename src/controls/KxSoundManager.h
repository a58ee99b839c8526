#pragma once

class KxCore;

/** Per-instance manager of the engine's sound players and their thumbnails. */
class KxSoundManager
{
public:
    explicit KxSoundManager (KxCore& owner) : core (owner) {}

    KxCore& GetCore() const noexcept { return core; }

private:
    KxCore& core;
};
