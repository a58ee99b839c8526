/*
 * Turns mouse presses into an on/off value for the engine and, when the button is mappable, for
 * the host, and paints skin image, content image and text. A press starts in mouseDown and ends in
 * EndPress, reached through ReleasePress or, if the button was disabled meanwhile,
 * LetGoWhileDisabled. The pressed flag is the state shared by the repeat timer, clicked, the drag
 * handling and the painting. In a drag group the pressed button keeps the list of the buttons its
 * drag covers and reports to the engine which ones enter and leave it. The start and end of a
 * press reach host and engine only while no file chooser is open.
 */
#include "KxButton.h"

#include <cmath>

#include "ControlOperations.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/ResourceManager.h"
#include "midi/ControlMappingManager.h"

namespace
{
constexpr int repeatFirstDelayMs = 500;
constexpr int repeatIntervalMs = 150;
constexpr int dispatchPressed = 13, dispatchEntered = 14, dispatchLeft = 15, dispatchReleased = 16;

juce::int64 WallClockMillis()
{
    return juce::Time::currentTimeMillis();
}

// Sends a drag-group code to one button's control. For entered and left, the pointer names the
// control of the button that was pressed; for pressed and released it is null.
void DispatchTo (KxComponent& control, int code, const KxModuleControl* pointer)
{
    if (control.moduleControl != nullptr)
    {
        const KxComponent::EngineCall call (control);
        control.moduleControl->Dispatch (code, 0.0, 0, 0, 0, pointer);
    }
}
}

KxButton::KxButton (KxCore* owner)
    : juce::Button ({}), KxComponent (owner, this), clock (&WallClockMillis)
{
    // JUCE then paints the button from a cached image, so a change to its look shows only after a
    // repaint().
    setBufferedToImage (true);
    bMappable = true;
    bStandardValueControl = true;
    skinImages.SetOwner (this);

    for (auto& set : contentImages)
        set.SetOwner (this);
}

KxButton::~KxButton()
{
    RetireFromEngineThreads();
    stopTimer();
}

//==============================================================================
bool KxButton::IsEnabledWithParent() const
{
    if (! isEnabled())
        return false;

    auto* parent = getParentComponent();
    return parent == nullptr || parent->isEnabled();
}

bool KxButton::EngineListens() const
{
    auto* core = GetCore();
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;
    // Without a core or a GUI manager the answer is yes; an open file chooser is the one thing
    // that makes it no.
    return gui == nullptr || ! gui->bFileChooserOpen;
}

void KxButton::TellEngineValue (double v)
{
    CountTellOnMessageThread();

    if (moduleControl != nullptr)
    {
        const EngineCall call (*this);
        moduleControl->SetValue (v, false, true, false);
    }
}

// True means the press was used to choose the learn target. mouseDown then starts no press, so the
// value, the repeat timer and the engine stay untouched.
bool KxButton::OfferAsLearnTarget (const juce::MouseEvent& e)
{
    auto* core = GetCore();

    if (! e.mods.isLeftButtonDown() || ! bMappable || core == nullptr || core->mappingManager == nullptr
        || ! core->mappingManager->IsLearnMode())
        return false;

    return core->mappingManager->SetLearnTarget (this, false);
}

void KxButton::PaintLearnOverlay (juce::Graphics& g)
{
    auto* core = GetCore();

    if (bMappable && core != nullptr && core->mappingManager != nullptr && core->mappingManager->IsLearnMode())
        core->mappingManager->PaintLearnOverlay (g, *this);
}

//==============================================================================
void KxButton::RefreshHasContentImages()
{
    // Counted afresh over all the sets, since emptying one state may leave a picture in another.
    hasContent = false;

    for (auto& set : contentImages)
        hasContent = hasContent || set.HoldsImage (SkinImageSet::normal);
}

juce::Uuid KxButton::LookupContentId (const juce::String& imageName, bool alsoAsImage) const
{
    juce::Uuid id = juce::Uuid::null();

    if (auto* panel = PanelOf (GetCore()))
    {
        // An overlay of that name wins over an image. Without a panel the id stays null, which
        // callers treat as an unknown name.
        panel->LookupSkinId (id, imageName, "overlay");

        if (id.isNull() && alsoAsImage)
            panel->LookupSkinId (id, imageName, "image");
    }

    return id;
}

bool KxButton::LoadContent (SkinImageSet& set, const juce::Uuid& id)
{
    // Checked before the set is emptied, so an id without a resource keeps the picture already
    // there.
    if (ResourceManager::FindResource (id, false) == nullptr)
        return false;

    set.ClearAll();
    return set.LoadFromResourceId (id, true, 1.0f);
}

void KxButton::SetOverlay (const juce::String& imageName)
{
    const auto id = LookupContentId (imageName, true);

    if (id.isNull())
        return;

    // The first slot belongs to the normal state and also serves the states that have no content
    // of their own.
    if (LoadContent (contentImages[0], id))
    {
        hasContent = true;
        contentIds[0] = id;
    }

    repaint();
}

void KxButton::SetStateImage (const juce::String& imageName, int state)
{
    if (state < 0 || state > 3)
        return;

    const auto id = LookupContentId (imageName, true);

    // An unknown name keeps the normal content and clears the others.
    if (id.isNull() && state == 0)
        return;

    SetStateContentImage (id, state);
}

// Returns whether the slot received a picture: clearing it with a null id gives false too. The
// stored id changes only on clearing or a successful load, so a failed load keeps the previous id
// for CollectExtraResources.
bool KxButton::PutContentImage (SkinImageSet& set, juce::Uuid& storedId, const juce::Uuid& id)
{
    if (id.isNull())
    {
        set.ClearAll();
        storedId = id;
        RefreshHasContentImages();
        return false;
    }

    if (! LoadContent (set, id))
        return false;

    storedId = id;
    hasContent = true;
    return true;
}

void KxButton::AddResources (const juce::Uuid* ids, size_t count, juce::Array<NorvResource*>& list)
{
    for (size_t i = 0; i < count; ++i)
        if (! ids[i].isNull())
            if (auto* resource = ResourceManager::FindResource (ids[i], false))
                list.addIfNotAlreadyThere (resource);
}

void KxButton::SetStateContentImage (const juce::Uuid& id, int state)
{
    if (state < 0 || state > 3)
        return;

    PutContentImage (contentImages[(size_t) state], contentIds[(size_t) state], id);
    repaint();
}

void KxButton::CollectExtraResources (juce::Array<NorvResource*>& list)
{
    AddResources (contentIds.data(), contentIds.size(), list);
}

void KxButton::SetAutoRepeat (bool on)
{
    // Zero delays are the off switch: StartRepeat then starts no timer and RepeatTick ends a
    // running one. Switching on during a press takes effect with the next press, as only mouseDown
    // calls StartRepeat.
    repeatFirstDelay = on ? repeatFirstDelayMs : 0;
    repeatInterval = on ? repeatIntervalMs : 0;

    if (! on)
        StopRepeat();
}

void KxButton::SetShowContent (bool on)
{
    if (showContent == on)
        return;

    showContent = on;
    repaint();
}

void KxButton::SetContentArea (juce::Rectangle<int> area)
{
    // A width of 0 removes the area: pictures are centred again and text gets the whole button.
    // Nothing is repainted here.
    if (area.getWidth() != 0)
    {
        contentArea = area;
        useContentArea = true;
    }
    else
    {
        useContentArea = false;
    }
}

void KxButton::SetFont (const juce::String& typeface, int height, bool bold, bool italic)
{
    if (typeface == fontName && (float) height == fontHeight && bold == font.isBold() && italic == font.isItalic())
        return;

    fontName = typeface;
    fontHeight = (float) height;
    font.setTypefaceName (typeface);
    font.setHeight (fontHeight);
    font.setBold (bold);
    font.setItalic (italic);
    repaint();
}

void KxButton::SetText (const juce::String& newText)
{
    if (text == newText)
        return;

    text = newText;
    repaint();
}

void KxButton::SetTextJustificationCode (int code)
{
    // Starts without flags so that nothing of the previous justification carries over.
    juce::Justification flags (0);
    JustificationFromCode (flags, code);
    justification = flags;
    repaint();
}

void KxButton::SetTextColour (juce::uint32 argb)
{
    if (textColours[0] == argb)
        return;

    textColours[0] = argb;
    repaint();
}

void KxButton::SetStateTextColour (juce::uint32 argb, int index)
{
    if (index >= 0 && index < (int) textColours.size())
        textColours[(size_t) index] = argb;
}

juce::Colour KxButton::TextColourForState (int state) const
{
    // Zero alpha stands for a colour that was not set, and the normal colour takes its place:
    // 0x00ff0000 for the pressed state still draws in the normal colour.
    const auto colour = textColours[(size_t) juce::jlimit (0, 3, state)];
    return juce::Colour (juce::Colour (colour).getAlpha() != 0 ? colour : textColours[0]);
}

//==============================================================================
bool KxButton::DragFile (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return false;

    // The window system's drag needs the mouse gesture that carries it.
    if (juce::Desktop::getInstance().getDraggingMouseSource (0) == nullptr)
    {
        // True here means the path is waiting, not that a drag has begun. The next mouseDrag picks
        // it up and checks again that the file exists.
        pendingDragFile = path;
        return true;
    }

    // A path still waiting from an earlier call would otherwise start a second drag on the next
    // mouse move.
    pendingDragFile.clear();
    lastFileDragStarted = juce::DragAndDropContainer::performExternalDragDropOfFiles ({ path }, false, this);
    return lastFileDragStarted;
}

//==============================================================================
void KxButton::SetValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    // Only 0 and 1 are kept: 0.5 gives 1, 0.49 gives 0, and a NaN counts as 1.
    const double v = std::isnan (newValue) || newValue >= 0.5 ? 1.0 : 0.0;
    value = v;

    // Without updateWidget only value changes; pressed and the drawn state stay as they are.
    if (updateWidget)
    {
        pressed = v == 1.0;
        setState (pressed ? juce::Button::buttonDown : juce::Button::buttonNormal);
        repaint();
    }

    // The engine is asked first and told only if it holds something else, so a value it already
    // has is not sent back to it.
    if (notifyModule && moduleControl != nullptr && AskEngineValue() != v && ! IsRetired())
        TellEngineValue (v);
}

//==============================================================================
void KxButton::StartRepeat()
{
    // Reset for every press, even without auto-repeat: clicked counts from here, and a lastRepeat
    // of 0 tells RepeatTick that there is no earlier repeat to measure from.
    clicksWhileHeld = 0;
    lastRepeat = 0;

    if (repeatFirstDelay <= 0)
        return;

    repeatDue = pressTime + repeatFirstDelay;
    repeatTimerDelay = repeatFirstDelay;
    startTimer (repeatTimerDelay);
}

void KxButton::StopRepeat()
{
    stopTimer();
    repeatTimerDelay = 0;
}

void KxButton::timerCallback()
{
    // The timer is restarted with each result because the delay varies: the rest of a wait, the
    // normal interval or the shortened one.
    const int next = RepeatTick();

    if (next > 0)
        startTimer (next);
    else
        stopTimer();
}

int KxButton::RepeatTick()
{
    if (! pressed || repeatInterval <= 0)
    {
        StopRepeat();
        return 0;
    }

    // A tick that comes early waits for the remaining time. Once the repeat is due but the pointer
    // is off the button, the remainder is no longer positive, so the timer looks again every
    // millisecond until the pointer returns.
    const auto now = Now();

    // Repeats pause while the pointer is off the held button.
    if (now < repeatDue || getState() != juce::Button::buttonDown)
        return repeatTimerDelay = (int) juce::jmax<juce::int64> (1, repeatDue - now);

    int speed = repeatInterval;

    // Catch up when ticks came late.
    if (lastRepeat != 0 && now - lastRepeat > 2 * speed)
        speed = juce::jmax (1, speed / 2);

    // With an interval of 150 ms, repeats at 1000 and 1350 lie 350 ms apart, more than 300, so the
    // next one is due after 75 ms, at 1425.
    lastRepeat = now;
    repeatDue = now + speed;
    repeatTimerDelay = speed;
    clicked();
    return speed;
}

// Reached from JUCE's own release handling, from RepeatTick, and from clicks without a mouse
// press, such as a key. The pressed and releasing flags tell these apart. Buttons of a drag group
// send nothing from here.
void KxButton::clicked()
{
    if (! IsEnabledWithParent() || dragPress)
        return;

    // With the standard delays the tick 500 ms after the press is swallowed, so the first new
    // press reaches the engine at about 650 ms and the following ones 150 ms apart.
    if (pressed)
    {
        // The click at the release of the button's own press, and the first repeat, send nothing.
        if (releasing || clicksWhileHeld++ == 0)
            return;
    }
    else if (Now() - pressTime < repeatFirstDelayMs)
    {
        // A click this soon after a mouse press is taken as part of it: after a press at 1000, a
        // click at 1400 is dropped and one at 1500 is sent.
        return;
    }

    // The engine sees a new press.
    TellEngineValue (0.0);
    TellEngineValue (1.0);
}

//==============================================================================
void KxButton::mouseDown (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    if (e.mods.isLeftButtonDown() && ! IsPopupClick (e))
    {
        // Set before the learn check, so the time test in clicked also covers a press that went to
        // learning.
        pressTime = Now();

        if (! OfferAsLearnTarget (e))
        {
            juce::Button::mouseDown (e);
            pressed = true;
            value = 1.0;
            StartRepeat();

            if (EngineListens())
            {
                if (bMappable)
                {
                    // The gesture has to be open before the value goes to the host; EndPress
                    // closes it after sending the last value.
                    BeginParameterGesture();
                    SendValueToHost (false);
                }

                TellEngineValue (1.0);
            }

            if (dragPress)
            {
                // The list starts with the pressed button itself, so UpdateDragGroup does not
                // report it as entered.
                dragList.clearQuick();
                dragList.add (this);

                if (EngineListens())
                    DispatchTo (*this, dispatchPressed, nullptr);
            }
        }
    }

    ForwardMouseDown (e);
}

void KxButton::mouseDrag (const juce::MouseEvent& e)
{
    // UpdateDragGroup uses the panel without checking it, so this test has to come first.
    if (! IsEnabledWithParent() || PanelOf (GetCore()) == nullptr)
        return;

    if (pendingDragFile.isNotEmpty())
    {
        // Taken and cleared before the attempt, so a file is offered once and not again with each
        // further mouse move.
        const auto path = pendingDragFile;
        pendingDragFile.clear();

        lastFileDragStarted = juce::File (path).existsAsFile()
                           && juce::DragAndDropContainer::performExternalDragDropOfFiles ({ path }, false, this);
    }

    if (pressed)
        juce::Button::mouseDrag (e);

    if (dragPress && pressed)
        UpdateDragGroup (e);

    ForwardMouseDrag (e);
}

// Compares the rectangle between the press point and the pointer with each drag-group button on
// the panel. A button newly touched joins the list and gets the entered code; one no longer
// touched leaves it and gets the left code, so drawing the pointer back releases buttons again.
void KxButton::UpdateDragGroup (const juce::MouseEvent& e)
{
    auto* panel = PanelOf (GetCore());
    const auto from = e.mouseDownPosition.roundToInt();
    const auto to = e.position.roundToInt();
    // At least one pixel each way, since an empty rectangle intersects nothing: a straight drag
    // from (5, 5) to (5, 105) gives 1 by 100.
    const juce::Rectangle<int> local (juce::jmin (from.x, to.x), juce::jmin (from.y, to.y),
                                      juce::jmax (1, std::abs (to.x - from.x)), juce::jmax (1, std::abs (to.y - from.y)));
    const auto area = panel->getLocalArea (this, local);

    for (auto* control : panel->CopyControlTable())
    {
        auto* other = dynamic_cast<KxButton*> (control);

        if (other == nullptr || ! other->dragPress)
            continue;

        // Both rectangles are in the panel's coordinates, because the buttons may sit in different
        // parents.
        const bool over = panel->getLocalArea (other, other->getLocalBounds()).intersects (area);
        const int index = dragList.indexOf (juce::WeakReference<KxComponent> (other));

        if (over && index < 0)
        {
            dragList.add (other);

            if (EngineListens())
                DispatchTo (*other, dispatchEntered, moduleControl);

            other->repaint();
        }
        else if (! over && index >= 0)
        {
            dragList.remove (index);

            if (EngineListens())
                DispatchTo (*other, dispatchLeft, moduleControl);

            other->repaint();
        }
    }
}

void KxButton::OpenMenuOnRelease (const juce::MouseEvent& e)
{
    ShowContextMenu (e.getScreenPosition());

    if (! isMouseOver())
        setState (juce::Button::buttonNormal);

    repaint();
}

void KxButton::mouseUp (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
    {
        LetGoWhileDisabled();
        return;
    }

    // mouseDown starts no press for a popup click, so the menu branch has none to release. A popup
    // click that was dragged opens no menu.
    if (IsPopupClick (e) && ! e.mouseWasDraggedSinceMouseDown())
        OpenMenuOnRelease (e);
    else if (pressed)
        ReleasePress (e);

    ForwardMouseUp (e);
}

void KxButton::ReleasePress (const juce::MouseEvent& e)
{
    StopRepeat();
    // JUCE may call clicked from within its mouseUp while pressed is still set. The flag marks
    // that click as the end of this press, so it is not sent as a new one.
    releasing = true;
    juce::Button::mouseUp (e);
    releasing = false;
    EndPress();
}

// Ends a press whose button was disabled while held. JUCE's release handling is skipped, so no
// click results and the button state is reset by hand. Without this, pressed would stay set and
// the engine would not get its 0.
void KxButton::LetGoWhileDisabled()
{
    if (! pressed)
        return;

    StopRepeat();
    setState (juce::Button::buttonNormal);
    EndPress();
}

void KxButton::EndPress()
{
    // Cleared before anything is sent, so a call that comes back into the button finds the press
    // over.
    pressed = false;
    value = 0.0;

    if (EngineListens())
    {
        if (bMappable)
        {
            SendValueToHost (false);
            EndParameterGesture();
        }

        // The engine gets the 0 before the released code, mirroring mouseDown, where the 1
        // precedes the pressed code.
        TellEngineValue (0.0);

        if (dragPress)
            DispatchTo (*this, dispatchReleased, nullptr);
    }

    repaint();
}

void KxButton::mouseMove (const juce::MouseEvent& e)
{
    if (! IsEnabledWithParent())
        return;

    juce::Button::mouseMove (e);
    ForwardMouseMove (e);
}

void KxButton::mouseExit (const juce::MouseEvent& e)
{
    // Not held back on a disabled button, unlike mouseMove, so the hover state is dropped even if
    // the button was disabled under the pointer.
    juce::Button::mouseExit (e);
    ForwardMouseExit (e);
}

void KxButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    ForwardMouseDoubleClick (e);
}

//==============================================================================
void KxButton::visibilityChanged()
{
    juce::Button::visibilityChanged();

    if (! isVisible())
    {
        // The branch below reloads the skin by its name when the button is shown again, so this
        // relies on the name outliving the unloading.
        if (HasSkin() && KxPrefs::GetInstance()->bUnloadSkinsWhenControlsAreHidden)
            UnloadSkin();
    }
    else if (! HasSkin() && GetCurrentSkinName().isNotEmpty())
    {
        SetSkinByName (GetCurrentSkinName());
    }
}

bool KxButton::hitTest (int x, int y)
{
    // A hit-test picture of either quality decides the clickable shape; without one JUCE's own
    // test applies.
    const bool hasHitImage = skinImages.GetHighQualitySlots()[SkinImageSet::hitTest].loaded
                          || skinImages.GetLowQualitySlots()[SkinImageSet::hitTest].loaded;

    if (hasHitImage)
        return skinImages.HitTest (x, y, getWidth(), getHeight());

    return juce::Button::hitTest (x, y);
}

juce::String KxButton::getTooltip()
{
    const auto valueText = GetValueText();
    return valueText.isNotEmpty() ? valueText : juce::Button::getTooltip();
}

void KxButton::CopySkinImages (const SkinImageSet& images)
{
    skinImages.CopyFrom (images);
    repaint();
}

void KxButton::LoadSkinImages (ControlSkin& loadedSkin)
{
    skinImages.LoadFromSkin (loadedSkin, "button");
}

juce::Uuid KxButton::LookupSkinId (const juce::String& skinName) const
{
    return ControlOperations::LookupSkinIdFor (*this, skinName);
}

void KxButton::OnSkinUnloaded()
{
    skinImages.ClearAll();
}

void KxButton::UnloadAndDelete()
{
    UnloadSkin();
    Destroy (this);
}

//==============================================================================
int KxButton::GetDrawState (bool highlighted, bool) const
{
    if (! IsEnabledWithParent())
        return 3;

    // These numbers index the content sets and text colours as well as the skin images. The
    // button's own flag is used instead of JUCE's down state, so it stays drawn as pressed while
    // the pointer is dragged off it.
    return pressed ? 2 : (highlighted ? 1 : 0);
}

// Null when no state has content. Otherwise the state's own set, or the normal one, which may
// itself be empty; PaintContent checks for that.
const SkinImageSet* KxButton::ContentSetForState (int state) const
{
    if (! hasContent)
        return nullptr;

    const auto& own = contentImages[(size_t) state];

    if (state != 0 && own.HoldsImage (SkinImageSet::normal))
        return &own;

    return &contentImages[0];
}

void KxButton::PaintContent (juce::Graphics& g, const SkinImageSet* set, int state, juce::Colour colour)
{
    if (! showContent)
        return;

    // Content images are bitmaps or drawings: a drawing is placed by its bounds, a bitmap by
    // its natural size.
    if (set != nullptr && set->HoldsImage (SkinImageSet::normal))
    {
        const auto* drawing = set->GetDrawable (SkinImageSet::normal);
        const auto size = drawing != nullptr ? drawing->getDrawableBounds().getSmallestIntegerContainer()
                                             : (set->HasHighQuality() ? set->GetHighQualitySize() : set->GetLowQualitySize());
        // Without a content area the picture is centred at its own size: 20 by 10 in a button of
        // 100 by 40 lands at (50 - 10, 20 - 5) = (40, 15).
        const auto where = useContentArea ? contentArea
                                          : juce::Rectangle<int> (getWidth() / 2 - size.getWidth() / 2,
                                                                  getHeight() / 2 - size.getHeight() / 2,
                                                                  size.getWidth(), size.getHeight());
        const_cast<SkinImageSet*> (set)->Draw (g, state, false, 0.0f, &where, nullptr, 1.0f, 1.0f);
    }

    if (text.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, useContentArea ? contentArea : getLocalBounds(), justification, false);
    }
}

void KxButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // One state picks skin image, content and text colour, so the three agree within a paint. The
    // learn overlay comes last to lie on top of them.
    const int state = GetDrawState (highlighted, down);
    skinImages.Draw (g, state, false, 0.0f, nullptr, nullptr, 1.0f, 1.0f);
    PaintContent (g, ContentSetForState (state), state, TextColourForState (state));
    PaintLearnOverlay (g);
}
