/*
 * Shows a small fixed-layout box whose labels and link are built once, in the constructor, and get
 * their current texts on each showing. Show makes a dialog if none is alive, reads the settings
 * and the catalog, then hands the box to the dialog over the editor root. The box and the dialog
 * refer to each other, so the box deletes a dialog that is still alive before its own parts go.
 * The link keeps its own address, and Show replaces the initial one with the store's.
 */
#include "AboutBox.h"

#include "SafeDialog.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "gui/WebPage.h"
#include "online/KxInternet.h"
#include "standalone/KxStandaloneFilterApp.h"

namespace
{
// The maker's name and home page: what the link carries until the first showing.
constexpr const char* makerName = "Zembra Audio";
constexpr const char* makerHomePage = "https://www.zembraaudio.com";
constexpr const char* makerDomain = "zembraaudio.com";

const juce::Colour boxColour (0xff282828u);
const juce::Colour numberColour (0xffffff00u);
const juce::Colour linkColour (0xffeeff00u);

juce::String MakeCopyrightLine()
{
    // The sign is written as its two UTF-8 bytes, and CharPointer_UTF8 is needed because a
    // juce::String made from a plain char pointer expects ASCII only.
    return juce::String (juce::CharPointer_UTF8 ("Copyright \xc2\xa9 ")) + juce::String (juce::Time::getCurrentTime().getYear()) + " "
           + makerName;
}
}

AboutLinkButton::AboutLinkButton (const juce::String& text, const juce::String& initialAddress)
    : juce::HyperlinkButton (text, juce::URL()), address (initialAddress)
{
    // The base class was given an empty URL and so has no address to show; the tooltip has to
    // follow our own copy here and in SetAddress.
    setTooltip (address);
}

void AboutLinkButton::SetAddress (const juce::String& newAddress)
{
    address = newAddress;
    setTooltip (address);
}

// Replaces the base class's handling, which would launch the button's own URL.
void AboutLinkButton::clicked()
{
    if (address.isNotEmpty())
        OpenWebPage (address);
}

AboutBox::AboutBox (KxCore* owner) : core (owner)
{
    using J = juce::Justification;
    AddLabel (productLabel, {}, 19.8f, true, J::centred, { 8, 8, 344, 24 });
    AddLabel (copyrightLabel, {}, 15.0f, false, J::centred, { 40, 32, 264, 24 });
    // Caption and number meet at one edge: the caption is right-aligned and ends at 86 + 80 = 166,
    // where the left-aligned number starts. The version row further down uses the same columns.
    AddLabel (buildCaption, "Build: ", 15.0f, false, J::centredRight, { 86, 84, 80, 24 });
    AddLabel (buildNumber, {}, 15.0f, true, J::centredLeft, { 166, 84, 88, 24 }).setColour (juce::Label::textColourId, numberColour);

    link = std::make_unique<AboutLinkButton> (makerDomain, makerHomePage);
    link->setColour (juce::HyperlinkButton::textColourId, linkColour);
    link->setBounds (8, 141, 328, 24);
    addAndMakeVisible (*link);

    AddLabel (versionCaption, "Version:", 15.0f, false, J::centredRight, { 86, 59, 80, 24 });
    AddLabel (versionNumber, {}, 15.0f, true, J::centredLeft, { 166, 59, 88, 24 }).setColour (juce::Label::textColourId, numberColour);

    setSize (width, height);
}

AboutBox::~AboutBox()
{
    // The dialog shows this box; it goes first so that it never points at a deleted content.
    if (auto* d = dialog.getComponent())
        delete d;
}

// Fills the given member and returns the new label, so that a caller can chain a colour. The
// member keeps ownership; the box only shows it as a child.
juce::Label& AboutBox::AddLabel (std::unique_ptr<juce::Label>& label, const juce::String& text, float fontHeight, bool bold,
                                 juce::Justification justification, juce::Rectangle<int> bounds)
{
    label = std::make_unique<juce::Label> (juce::String(), text);
    label->setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), fontHeight, juce::Font::plain)
                        .withTypefaceStyle (bold ? "Bold" : "Regular"));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setBounds (bounds);
    addAndMakeVisible (*label);
    return *label;
}

// Null before the first showing and again once the dialog has been deleted.
SafeDialog* AboutBox::GetDialog() const
{
    return dialog.getComponent();
}

void AboutBox::Show()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (dialog == nullptr)
        dialog = new SafeDialog (core != nullptr, false, false);

    const juce::String displayName (KxStandaloneFilterApp::displayName);
    productLabel->setText (displayName, juce::dontSendNotification);
    copyrightLabel->setText (MakeCopyrightLine(), juce::dontSendNotification);

    auto& catalog = KxInternet::GetInstance()->GetCatalog();
    const auto plugin = catalog.GetPluginProduct();
    const auto store = catalog.GetStoreProduct();

    buildNumber->setText (juce::String (plugin.revisionNumber), juce::dontSendNotification);
    versionNumber->setText (KxPrefs::GetInstance()->productVersion, juce::dontSendNotification);

    // If the catalog gives an empty address, the link still shows its text but a click does
    // nothing.
    link->SetAddress (store.url);
    link->setButtonText ("Learn More");

    auto* owner = core != nullptr ? core->guiManager.get() : nullptr;

    // Without an instance or its editor root the texts are refreshed all the same, but nothing
    // appears.
    if (owner == nullptr)
        return;

    dialog->scaleToFit = true;
    dialog->ShowCentred (owner, this, "About " + displayName, dialogId);
}

void AboutBox::paint (juce::Graphics& g)
{
    g.fillAll (boxColour);
}
