#pragma once

#include "KxEngineExports.h"
#include "DemoImagesProbe.h"

/** The demo panel's pictures and shapes in page one: a looping spinner film strip beside a
    rounded box that holds a lamp and an arrow pointing away from the spinner. Message thread
    only, as the panel is built and removed there. */
class DemoImages
{
public:
    explicit DemoImages (KxHost& host) : host (host) {}

    void Build (int pageOne);
    void Remove();
    /** Fills a DemoImagesProbe::Ids record; 0 for a null p. */
    int Read (const void* p) const;

private:
    struct Record final : KxModuleControl {};

    KxHost& host;
    Record animationRecord, boxRecord, lampRecord, arrowRecord;
    DemoImagesProbe::Ids ids {};
};
