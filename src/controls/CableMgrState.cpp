// The cable layer's look in the host's project ("cableMgr") and from the settings file.
#include "CableMgr.h"

#include <cmath>
#include <optional>

#include "Cable.h"
#include "CableDrawing.h"
#include "KxJack.h"
#include "KxMultiJack.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "core/KxPrefs.h"
#include "gui/GuiThread.h"
#include "core/SharedHelpers.h"
#include "core/StateValues.h"

namespace
{
// The default yellow gives "fff0eb26". A colour with zero alpha such as 0x0012AB34 gives "12ab34",
// which getHexValue32 reads back as the same number.
juce::String ColourText (juce::Colour colour)
{
    // Lower-case hexadecimal without leading zeros, alpha first.
    return juce::String::toHexString ((int) colour.getARGB());
}

// The value is cut to 64 characters so that a damaged project cannot flood the log.
void LogUnreadable (const char* key, const juce::var& value)
{
    juce::Logger::writeToLog ("CableMgr::LoadSettings() ignored " + juce::String (key) + " = \""
                              + ToText (value).substring (0, 64) + "\"");
}

/** A number the state holds as a number or as text that is one; anything else is refused. */
std::optional<double> ReadNumber (const juce::ValueTree& tree, const char* key)
{
    if (! tree.hasProperty (key))
        return std::nullopt;

    const auto& value = tree.getProperty (key);
    double number = 0.0;

    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        // A bool counts as a number here: true reads as 1 and false as 0.
        number = (double) value;
    }
    else if (value.isString() && value.toString().trim().containsOnly ("0123456789+-.eE")
             && value.toString().trim().isNotEmpty())
    {
        // Reached just by text made of number characters: " 0.5 " gets here, while "50%" or "0,5"
        // is refused and logged.
        number = ReadDouble (value.toString());
    }
    else
    {
        LogUnreadable (key, value);
        return std::nullopt;
    }

    // A stored double may be NaN, which would pass through jlimit unchanged and end up as the
    // opacity.
    if (! std::isfinite (number))
    {
        LogUnreadable (key, value);
        return std::nullopt;
    }

    return number;
}

bool ReadFlag (const juce::ValueTree& tree, const char* key, bool current)
{
    if (! tree.hasProperty (key))
        return current;

    const auto& value = tree.getProperty (key);

    // Any number but zero is true, so 2 and 0.5 both switch the flag on. As text, "2" is refused
    // below and the current value stays.
    if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
        return (bool) value;

    const auto text = ToText (value).trim();

    if (text == "1" || text.equalsIgnoreCase ("true"))
        return true;

    if (text == "0" || text.equalsIgnoreCase ("false"))
        return false;

    LogUnreadable (key, value);
    return current;
}
}

//==============================================================================
void CableMgr::SaveSettings (juce::ValueTree& state) const
{
    juce::ValueTree tree ("cableMgr");
    // A ValueTree is a handle to shared data, so properties set after appending still land in the
    // state's child.
    state.appendChild (tree, nullptr);
    // Widened to double: 0.8f is stored as about 0.800000012 and gives the same float when
    // LoadSettings casts it back.
    tree.setProperty ("TransparencyLevel", (double) opacity, nullptr);
    tree.setProperty ("RandomCableColor", randomColour, nullptr);
    tree.setProperty ("CableColor", ColourText (cableColour), nullptr);
    tree.setProperty ("ShowCables", showCables, nullptr);
}

// Works in two steps: all values are read from the tree on the calling thread into a Look, which
// is then applied on the message thread. The state is thus not touched after this returns.
void CableMgr::LoadSettings (const juce::ValueTree& state)
{
    const auto tree = state.getChildWithName ("cableMgr");

    if (! tree.isValid())
        return;

    struct Look { std::optional<double> level; bool random; juce::Colour colour; bool show; };

    // The colour keeps its alpha here; only preset cables are forced opaque.
    juce::Colour colour (defaultCableColour);

    if (tree.hasProperty ("CableColor"))
    {
        const auto text = ToText (tree.getProperty ("CableColor"));

        // getHexValue32 skips characters that are not hex digits, so text without any would give
        // 0, a fully transparent black, instead of the default.
        if (text.containsAnyOf ("0123456789abcdefABCDEF"))
            colour = juce::Colour ((juce::uint32) text.getHexValue32());
        else
            LogUnreadable ("CableColor", text);
    }

    // Fields the painting reads change on the message thread only.
    auto apply = [look = Look { ReadNumber (tree, "TransparencyLevel"),
                                ReadFlag (tree, "RandomCableColor", randomColour), colour,
                                ReadFlag (tree, "ShowCables", showCables) }] (CableMgr& mgr)
    {
        // A missing or refused level leaves the opacity alone; one out of range is clamped, so 1.7
        // becomes 1.
        if (look.level.has_value())
            mgr.opacity = (float) juce::jlimit (0.0, 1.0, *look.level);

        mgr.randomColour = look.random;
        mgr.cableColour = look.colour;
        mgr.showCables = look.show;
        mgr.GetCableDrawer().ReplaceImage();
        mgr.repaint();
    };

    if (IsGuiThread())
    {
        apply (*this);
        return;
    }

    // The layer may be deleted before the message arrives; the safe pointer is then null and the
    // values are dropped.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<CableMgr> (this), apply]
                                     {
                                         if (safe != nullptr)
                                             apply (*safe);
                                     });
}

void CableMgr::ApplyPrefs()
{
    auto* prefs = KxPrefs::GetInstanceIfExists();

    if (prefs == nullptr)
        return;

    const auto& block = prefs->cableSettings;
    // The speed has just come from the settings, so it is not stored there again.
    SetAnimationSpeed (block.animationSpeed, false);
    SetCableThickness (block.thickness);

    // A plug-in keeps these per project, in its state; the application has one look.
    if (IsApplication())
    {
        opacity = juce::jlimit (0.0f, 1.0f, block.transparency);
        randomColour = block.randomColour;
        cableColour = block.colour;
        showCables = block.showCables;
    }

    // The cached picture holds the old look: a repaint alone would show it again.
    cableDrawer->ReplaceImage();
    repaint();
}

//==============================================================================
CableMgr::ScopedCableChange::ScopedCableChange (CableMgr* m) noexcept : mgr (m)
{
    // Counts nesting, so that a change made of smaller changes refreshes the copy once.
    if (mgr != nullptr)
        ++mgr->changeDepth;
}

CableMgr::ScopedCableChange::~ScopedCableChange()
{
    // With two scopes nested, the inner one takes the depth from 2 to 1 and returns here; the
    // outer one reaches 0 and rebuilds the copy.
    if (mgr == nullptr || --mgr->changeDepth > 0)
        return;

    // Built before the lock is taken, so a saving thread waits for no more than the swap. As copy
    // is declared before the lock, it is also destroyed after it.
    juce::ValueTree copy ("cables");
    mgr->WriteCables (copy);

    const juce::ScopedLock sl (mgr->savedCablesLock);
    std::swap (mgr->savedCables, copy);   // the old copy goes after the lock
}

void CableMgr::SaveCables (juce::ValueTree& cablesTree)
{
    if (IsGuiThread())
    {
        WriteCables (cablesTree);
        return;
    }

    const juce::ScopedLock sl (savedCablesLock);

    // A node can have just one parent, so each child is cloned; appending the originals would take
    // them out of savedCables and spoil the next save.
    for (const auto& child : savedCables)
        cablesTree.appendChild (child.createCopy(), nullptr);
}

void CableMgr::WriteCables (juce::ValueTree& cablesTree)
{
    for (int i = 0; i < cables.size(); ++i)
    {
        auto* cable = cables[i];
        auto* jackA = cable->GetJackA();
        auto* jackB = cable->GetJackB();
        auto* platterA = jackA != nullptr ? jackA->GetMultiJack() : nullptr;
        auto* platterB = jackB != nullptr ? jackB->GetMultiJack() : nullptr;

        // Only platter ends can be found again by name and index.
        if (platterA == nullptr || platterB == nullptr)
            continue;

        // The number is the position in the cable list, so a skipped cable leaves a gap: cable_0
        // may be followed by cable_2. LoadCables does not read it.
        juce::ValueTree child ("cable_" + juce::String (i));
        child.setProperty ("mj1name", platterA->GetName(), nullptr);
        child.setProperty ("j1mjindex", platterA->IndexOfJack (jackA), nullptr);
        child.setProperty ("mj2name", platterB->GetName(), nullptr);
        child.setProperty ("j2mjindex", platterB->IndexOfJack (jackB), nullptr);
        child.setProperty ("color", ColourText (cable->GetBaseColour()), nullptr);
        cablesTree.appendChild (child, nullptr);
    }
}

KxJack* CableMgr::FindSavedEnd (const juce::String& platterName, const juce::var& savedIndex)
{
    auto* panel = core != nullptr && core->guiManager != nullptr ? core->guiManager->GetContainer() : nullptr;
    // The cast also gives null when the name belongs to a control that is no platter, and that is
    // logged as not found.
    auto* platter = panel != nullptr ? dynamic_cast<KxMultiJack*> (panel->FindControlByName (platterName).get()) : nullptr;

    if (platter == nullptr)
    {
        juce::Logger::writeToLog ("Could not find multijack " + platterName);
        return nullptr;
    }

    // Only whole indexes name a jack: 1.5 names none.
    const auto index = savedIndex.isVoid() ? std::optional<int> (0) : ToIntWithin (savedIndex, 0, maxSavedPlatterIndex);

    // A missing index means slot 0 and skips the whole-number comparison, as there is no value to
    // compare with.
    if (! index.has_value() || (! savedIndex.isVoid() && ToNumber (savedIndex) != (double) *index))
    {
        juce::Logger::writeToLog ("CableMgr::LoadCables() refused jack index " + ToText (savedIndex).substring (0, 32)
                                  + " on " + platterName);
        return nullptr;
    }

    // The platter is asked to grow even when the index is its last slot: index 3 leaves a platter
    // of 5 jacks alone, but one of 4 gets the call.
    if (*index + 1 >= platter->GetNumJacks())
        platter->EnsureJackCount (*index + 1);

    return platter->GetJack (*index);
}

void CableMgr::LoadCables (const juce::ValueTree& cablesTree)
{
    // Held over the whole load, so the copy for other threads is rebuilt after the last cable and
    // not for each one.
    const ScopedCableChange change (this);

    for (const auto& child : cablesTree)
    {
        const auto name1 = ToText (child["mj1name"]);
        const auto name2 = ToText (child["mj2name"]);
        auto colour = GetNewCableColour();

        // A preset cable comes out opaque whatever alpha was saved: "80f0eb26" and "f0eb26" give
        // the same colour. Without a text the new-cable colour stays.
        if (const auto text = ToText (child["color"]); text.isNotEmpty())
            colour = juce::Colour ((juce::uint32) text.getHexValue32()).withAlpha ((juce::uint8) 255);

        // Both ends are looked up before either is tested, so two missing platters are both
        // logged.
        auto* jack1 = FindSavedEnd (name1, child["j1mjindex"]);
        auto* jack2 = FindSavedEnd (name2, child["j2mjindex"]);

        // ConnectJacks leaves these checks to its callers. Each failure is logged and the loop
        // goes on with the next cable, and no undo step is asked for when one is made.
        if (jack1 == nullptr || jack2 == nullptr)
            juce::Logger::writeToLog ("Failed to connect cable (" + name1 + ") to (" + name2 + ").");
        else if (jack1->GetCable() != nullptr || jack2->GetCable() != nullptr)
            juce::Logger::writeToLog ("Jacks already have a cable.");
        else if (jack1->GetJackType() != jack2->GetPartnerType())
            juce::Logger::writeToLog ("Jacks input/outputs don't match!");
        else if (auto* cable = ConnectJacks (jack1->GetControlId(), jack2->GetControlId(), false, nullptr))
            cable->SetColour (colour);
    }
}
