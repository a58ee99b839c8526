#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "Catalog.h"

/** The process-wide online client: created on first use, deleted with the last core. */
class KxInternet
{
public:
    static KxInternet* GetInstance();
    static KxInternet* GetInstanceIfExists() noexcept;
    static void DeleteInstance();

    void SetUseTestServer (bool useTestServer) noexcept { bUseTestServer = useTestServer; }
    bool IsUsingTestServer() const noexcept { return bUseTestServer; }
    juce::String GetServerAddress() const;

    /** Starts the client's work for this process. */
    void Start (juce::WeakReference<juce::Component> editorRoot, bool refreshUserProducts,
                bool refreshCatalog, bool thirdFlag);

    Catalog& GetCatalog() noexcept { return catalog; }

private:
    KxInternet() = default;

    static KxInternet* instance;
    bool bUseTestServer = false;
    bool bStarted = false;
    Catalog catalog;
};
