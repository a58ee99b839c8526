/*
 * Builds the strip a preset browser is searched from: a collection chooser, three type buttons, a
 * text box with its own hint and clear button, a refresh button and a pin. The strip filters
 * nothing itself; it turns each user choice into an action message and leaves the work to whoever
 * listens. The search text's editor has two listeners, the box around it, which updates hint and
 * clear button, and the header, which reports the change. The pin's state lives in the shared
 * preferences: a click writes it and a layout reads it back.
 */
#include "PresetSearchHeader.h"

#include "core/KxPrefs.h"
#include "gui/SkinImageSet.h"

#include <array>
#include <string>

namespace
{
const juce::Colour headerFill (0xff282828);
const juce::Colour searchFill (0xff323e44);

// The frame is inset by half a pixel so that its 1 pixel stroke covers whole pixels, 0 to 1 on one
// side and 19 to 20 on the other, instead of blurring over two. A null frame gives the bare
// square.
juce::String Square (const char* fill, const char* frame)
{
    juce::String s ("<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"");
    s << fill << "\"/>";

    if (frame != nullptr)
        s << "<rect x=\"0.5\" y=\"0.5\" width=\"19\" height=\"19\" fill=\"none\" stroke=\"" << frame << "\" stroke-width=\"1\"/>";

    return s;
}

std::string Svg (const juce::String& body)
{
    return ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 20\" width=\"20\" height=\"20\">" + body + "</svg>")
        .toStdString();
}

const char* const arrow = "<path d=\"M15 10a5 5 0 1 1-1.5-3.6\" fill=\"none\" stroke=\"#1e1e1e\" stroke-width=\"1.8\"/>"
                          "<polygon points=\"15.5,3.5 15.5,8 11,8\" fill=\"#1e1e1e\"/>";
// The same three shapes as uprightPin, turned 45 degrees about the centre (10, 10) of the square;
// a change to one pin's shape belongs in both.
const char* const tiltedPin = "<g transform=\"rotate(45 10 10)\"><rect x=\"7\" y=\"3\" width=\"6\" height=\"7\" fill=\"#1e1e1e\"/>"
                              "<rect x=\"5\" y=\"10\" width=\"10\" height=\"1.6\" fill=\"#1e1e1e\"/>"
                              "<rect x=\"9.4\" y=\"11.6\" width=\"1.2\" height=\"5\" fill=\"#1e1e1e\"/></g>";
const char* const uprightPin = "<rect x=\"7\" y=\"3\" width=\"6\" height=\"7\" fill=\"#1e1e1e\"/>"
                               "<rect x=\"5\" y=\"10\" width=\"10\" height=\"1.6\" fill=\"#1e1e1e\"/>"
                               "<rect x=\"9.4\" y=\"11.6\" width=\"1.2\" height=\"5\" fill=\"#1e1e1e\"/>";

/** The drawings of the refresh button and the pin, normal, mouse over and pressed. The set's
    drawing cache knows a drawing by the address of its text, so the texts live as long as the
    program and every header shares one drawing of each. */
struct HeaderDrawings
{
    using States = std::array<std::string, 3>;
    // Each array is in the order normal, mouse over, pressed, which LoadStates relies on.
    States refresh, pinOff, pinOn;

    static const HeaderDrawings& Get()
    {
        // Built on the first call and never changed afterwards, so the text addresses handed to
        // the image sets stay valid.
        static const HeaderDrawings drawings = []
        {
            const auto grey = "#79797a", yellow = "#ffe600", violet = "#a188b9";
            HeaderDrawings d;
            d.refresh = { Svg (Square (grey, nullptr) + arrow), Svg (Square (grey, yellow) + arrow), Svg (Square (yellow, nullptr) + arrow) };
            // A pressed pin shows the normal picture of the state the click leads to: pinOff ends
            // with onNormal and pinOn with offNormal.
            const auto offNormal = Svg (Square (grey, nullptr) + tiltedPin), onNormal = Svg (Square (violet, nullptr) + uprightPin);
            d.pinOff = { offNormal, Svg (Square ("#8f8f90", nullptr) + tiltedPin), onNormal };
            d.pinOn = { onNormal, Svg (Square (grey, violet) + uprightPin), offNormal };
            return d;
        }();
        return drawings;
    }
};

/** The three drawings as the states normal, mouse over and pressed of one set. */
void LoadStates (SkinImageSet& set, const HeaderDrawings::States& drawings)
{
    // Position i here names the state of drawings[i], so the two orders must stay the same.
    const int states[] { SkinImageSet::normal, SkinImageSet::hover, SkinImageSet::pushed };

    for (size_t i = 0; i < drawings.size(); ++i)
        set.LoadSvg (states[i], drawings[i].data(), (int) drawings[i].size(), 1.0f, juce::Uuid::null());
}

/** The clear button's 15 x 15 images: a cross in a disc, lighter when hovered and pressed. */
juce::Image ClearImage (juce::Colour disc)
{
    juce::Image image (juce::Image::ARGB, 15, 15, true);
    juce::Graphics g (image);
    g.setColour (disc);
    // The disc spans 0.5 to 14.5, so its centre is 7.5, also the centre of the cross drawn from
    // 4.5 to 10.5. The image starts out cleared, which keeps the corners transparent.
    g.fillEllipse (0.5f, 0.5f, 14.0f, 14.0f);
    g.setColour (juce::Colour (0xffbcbcbc));
    g.drawLine (4.5f, 4.5f, 10.5f, 10.5f, 1.6f);
    g.drawLine (10.5f, 4.5f, 4.5f, 10.5f, 1.6f);
    return image;
}

bool PinSetting()
{
    return KxPrefs::GetInstance()->bPinPresetDrop;
}
}

// With consumeReturn true the editor keeps Return and Escape to itself; with false they travel on
// to the parent components after the editor's listeners were told.
void SetUpSingleLineEditor (juce::TextEditor& editor, bool consumeReturn)
{
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setReadOnly (false);
    editor.setScrollbarsShown (true);
    editor.setCaretVisible (true);
    editor.setPopupMenuEnabled (true);
    editor.setEscapeAndReturnKeysConsumed (consumeReturn);
}

//==============================================================================
SearchEditBox::SearchEditBox()
{
    setName ("Text Search");
    SetUpSingleLineEditor (editor, true);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffbcbcbc));
    editor.setMouseCursor (juce::MouseCursor::IBeamCursor);
    // Focus selects the old search, so the first key typed replaces it; the header depends on this
    // when it moves the focus here after a collection was chosen.
    editor.setSelectAllWhenFocused (true);
    editor.addListener (this);
    addAndMakeVisible (editor);
    editor.setBounds (0, 0, 150, 24);

    hint.setFont (juce::Font (15.0f, juce::Font::italic));
    hint.setJustificationType (juce::Justification::centredLeft);
    hint.setEditable (false, false, false);
    hint.setColour (juce::Label::textColourId, juce::Colour (0xff7a7a7a));
    // The hint lies on top of the editor, so without this it would take the clicks meant to place
    // the caret.
    hint.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (hint);
    hint.setBounds (0, 0, 150, 24);

    clearButton.setTooltip ("Clear Search");
    clearButton.setImages (true, true, true,
                           ClearImage (juce::Colour (0xff5a5a5a)), 1.0f, {},
                           ClearImage (juce::Colour (0xff7a7a7a)), 1.0f, {},
                           ClearImage (juce::Colour (0xff9a9a9a)), 1.0f, {});
    clearButton.addListener (this);
    // Added hidden, as the editor starts empty; textEditorTextChanged shows it once there is text.
    addChildComponent (clearButton);
    clearButton.setBounds (130, 4, 15, 15);

    setSize (150, 24);
}

SearchEditBox::~SearchEditBox()
{
    editor.removeListener (this);
    clearButton.removeListener (this);
}

void SearchEditBox::textEditorTextChanged (juce::TextEditor&)
{
    const bool empty = editor.isEmpty();
    hint.setVisible (empty);
    clearButton.setVisible (! empty);
}

void SearchEditBox::buttonClicked (juce::Button* button)
{
    // Passing true announces the change, so the hint returns, this button hides and the header
    // reports a changed search, just as if the user had deleted the text.
    if (button == &clearButton)
        editor.setText ({}, true);
}

void SearchEditBox::resized()
{
    editor.setBounds (getLocalBounds());
    hint.setBounds (getLocalBounds());
    // Keeps 4 pixels free at the right and never gives a negative size: a width of 150 gives a =
    // 146, m = 15 and x = 131; a width of 10 gives a = 6, m = 6 and x = 0.
    const int a = getWidth() - juce::jmin (getWidth(), 4);
    const int m = juce::jmin (a, 15);
    clearButton.setBounds (a - m, 0, m, getHeight());
}

void SearchEditBox::paint (juce::Graphics& g)
{
    g.fillAll (searchFill);
}

//==============================================================================
PresetSearchHeader::PresetSearchHeader (KxCore* coreToUse) : core (coreToUse)
{
    collectionBox.setEditableText (false);
    collectionBox.setJustificationType (juce::Justification::centredLeft);
    collectionBox.setTextWhenNothingSelected ({});
    collectionBox.setTextWhenNoChoicesAvailable ("(no choices)");
    collectionBox.addItem ("<All>", 1);
    collectionBox.setSelectedId (1, juce::dontSendNotification);
    collectionBox.addListener (this);
    addAndMakeVisible (collectionBox);
    collectionBox.setBounds (1, 0, 151, 19);

    const std::pair<juce::TextButton*, const char*> typeButtons[] { { &allButton, "All" },
                                                                    { &effectsButton, "FX" },
                                                                    { &instrumentsButton, "Insts" } };
    // The buttons land at x = 2, 55 and 108, each 50 wide with a gap of 3.
    int x = 2;

    for (auto [button, text] : typeButtons)
    {
        button->setButtonText (text);
        button->setRadioGroupId (1);
        button->setClickingTogglesState (true);
        button->addListener (this);
        addAndMakeVisible (button);
        button->setBounds (x, 22, 50, 20);
        x += 53;
    }

    allButton.setToggleState (true, juce::dontSendNotification);

    searchBox.GetEditor().addListener (this);
    addAndMakeVisible (searchBox);
    searchBox.setBounds (0, 43, 151, 20);

    // Host-made: no engine hears them, the MIDI learn and value menu leave them out.
    for (KxButton* own : { &refreshButton, static_cast<KxButton*> (&pin) })
    {
        own->bMappable = false;
        own->bStandardValueControl = false;
        own->valueTooltip = false;
    }

    const auto& drawings = HeaderDrawings::Get();
    // One set is refilled for each group of drawings, so each copy into a button must come before
    // the next LoadStates.
    SkinImageSet images;
    LoadStates (images, drawings.refresh);
    refreshButton.setName ("refresh");
    refreshButton.CopySkinImages (images);
    refreshButton.setTooltip ("Refresh Presets");
    refreshButton.addListener (this);
    addAndMakeVisible (refreshButton);
    refreshButton.setBounds (153, 0, 20, 20);

    LoadStates (images, drawings.pinOff);
    pin.CopySkinImages (images);
    LoadStates (images, drawings.pinOn);
    pin.CopyOnSkinImages (images);
    pin.setName ("pin");
    pin.setTooltip ("Preset Browser Pin");
    pin.addListener (this);
    addAndMakeVisible (pin);
    pin.setBounds (153, 43, 20, 20);

    // Comes last because it triggers resized(), which places the finished children and reads the
    // pin setting.
    setSize (150, 70);
}

PresetSearchHeader::~PresetSearchHeader()
{
    searchBox.GetEditor().removeListener (this);
}

// Refills the chooser without sending a message. When applied matches no name, the entry for all
// collections is chosen and currentCollection stays empty.
void PresetSearchHeader::SetCollections (const juce::StringArray& names, const juce::String& applied)
{

    collectionBox.clear (juce::dontSendNotification);
    const auto all = TRANS ("<All Collections>");

    if (all.isNotEmpty())
        collectionBox.addItem (all, 1);

    collectionBox.addSeparator();
    currentCollection = {};
    int chosen = 1;

    for (int i = 0; i < names.size(); ++i)
    {
        // Id 1 is the entry for all collections and 0 means no selection in a combo box, so names
        // start at 2. A skipped empty name still uses up its id: "A", "", "B" get 2, none and 4.
        const int id = i + 2;

        if (names[i] == applied)
        {
            currentCollection = names[i];
            chosen = id;
        }

        if (names[i].isNotEmpty())
            collectionBox.addItem (names[i], id);
    }

    collectionBox.setSelectedId (chosen, juce::dontSendNotification);
}

void PresetSearchHeader::SetCollection (const juce::String& name)
{
    // Only a chooser on screen takes the new text, and its later notification runs
    // comboBoxChanged, which reports the change and moves the focus. Otherwise just
    // currentCollection changes, with no message.
    if (collectionBox.isShowing())
        collectionBox.setText (name, juce::sendNotificationAsync);

    currentCollection = name;
}

void PresetSearchHeader::HideTypeButtons()
{
    // The move is done once: search box and pin go up from y = 43 to the buttons' row at 22, and
    // the height becomes 22 + 20 + 1 = 43.
    if (allButton.isVisible())
    {
        allButton.setVisible (false);
        effectsButton.setVisible (false);
        instrumentsButton.setVisible (false);
        searchBox.setTopLeftPosition (searchBox.getX(), allButton.getY());
        pin.setTopLeftPosition (pin.getX(), allButton.getY());
        setSize (getWidth(), searchBox.getBottom() + 1);
    }

    // Called directly because setSize lays out only when the size really changes; a repeated call
    // still refreshes the pin.
    resized();
}

void PresetSearchHeader::textEditorTextChanged (juce::TextEditor&)
{
    sendActionMessage (searchChanged);
}

void PresetSearchHeader::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &collectionBox)
        return;

    // Action messages are posted, not delivered on the spot, so listeners run after
    // currentCollection has been updated below.
    sendActionMessage (collectionChanged);
    currentCollection = collectionBox.getText();
    searchBox.GetEditor().grabKeyboardFocus();
}

void PresetSearchHeader::buttonClicked (juce::Button* button)
{
    // The radio group switches the previous type button off with a click of its own: only
    // the button turned on is the user's choice.
    const bool typeButton = button == &allButton || button == &effectsButton || button == &instrumentsButton;

    if (typeButton && ! button->getToggleState())
        return;

    // The pin alone sends no message: its state goes straight into the preferences, and another
    // header shows it at its next resized().
    if (button == &allButton)
        sendActionMessage (showAll);
    else if (button == &effectsButton)
        sendActionMessage (showEffects);
    else if (button == &instrumentsButton)
        sendActionMessage (showInstruments);
    else if (button == &refreshButton)
        sendActionMessage (refreshPresets);
    else if (button == &pin)
        KxPrefs::GetInstance()->bPinPresetDrop = pin.getToggleState();
}

void PresetSearchHeader::resized()
{
    // Set without notification, so reading the preference does not count as a click and write it
    // back.
    pin.setToggleState (PinSetting(), juce::dontSendNotification);
    // Widths come first, as the buttons are placed from the right edges they produce. At a width
    // of 150 the search box gets 129 and the chooser, starting at x = 1, gets 128, so both buttons
    // stand at x = 130.
    searchBox.setSize (getWidth() - pin.getWidth() - 1, searchBox.getHeight());
    collectionBox.setSize (getWidth() - refreshButton.getWidth() - 2, collectionBox.getHeight());
    refreshButton.setTopLeftPosition (collectionBox.getRight() + 1, refreshButton.getY());
    pin.setTopLeftPosition (searchBox.getRight() + 1, pin.getY());
}

void PresetSearchHeader::paint (juce::Graphics& g)
{
    g.fillAll (headerFill);
}
