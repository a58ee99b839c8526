#include "KxInternetListening.h"

#include "KxInternet.h"

void KxInternetListening::Set (bool on)
{
    if (on == listening)
        return;

    listening = on;

    if (on)
        KxInternet::GetInstance()->addActionListener (&listener);
    else if (KxInternet::GetUseCount() > 0)
        if (auto* client = KxInternet::GetInstanceIfExists())
            client->removeActionListener (&listener);
}
