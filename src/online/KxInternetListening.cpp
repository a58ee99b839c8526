/*
 * Registers one listener with the store client, and with its catalog when asked, or removes it
 * again; repeating the current setting returns early, so an existing registration is left as it
 * is.
 */
#include "KxInternetListening.h"

#include "KxInternet.h"

void KxInternetListening::Set (bool on)
{
    if (on == listening)
        return;

    listening = on;

    if (on)
    {
        auto* client = KxInternet::GetInstance();
        client->addActionListener (&listener);

        if (sources == Sources::clientAndCatalog)
            client->GetCatalog().addActionListener (&listener);
    }
    else if (KxInternet::GetUseCount() > 0)
    {
        if (auto* client = KxInternet::GetInstanceIfExists())
        {
            client->removeActionListener (&listener);
            client->GetCatalog().removeActionListener (&listener);
        }
    }
}
