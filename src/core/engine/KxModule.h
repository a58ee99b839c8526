#pragma once

// The engine side of the binary contract: the module object an engine library hands out from
// GetModule, and the per-control object it passes to every create operation of KxHost. The host
// calls their virtuals by slot number and reads and writes the control record at fixed byte
// positions, so the slot order, the placeholders and the record layout must not change.
//
// Slot 0 of each class is an ordinary placeholder, not a virtual destructor: under g++ a virtual
// destructor takes two vtable entries and would shift every slot. Neither class is deleted
// through these types; the engine deletes its own concrete objects (FreeModule, its controls).
//
// Every virtual has a default body that does nothing and returns 0, so an engine overrides only
// what it needs.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "KxModuleOpcode.h"

class KxModuleControl;

//==============================================================================
class KxModule
{
public:
    /*  0 */ virtual void ReservedSlot0() {}
    // Once, after SetHostLevel, on the message thread.
    /*  1 */ virtual void Init() {}
    // The last call before FreeModule.
    /*  2 */ virtual void Shutdown() {}
    // control is null for module-wide events; opcode is a KxModuleOpcode. Only KeyPressed uses
    // the result. TransportJumped arrives on the audio thread.
    /*  3 */ virtual int Dispatch (KxModuleControl* /*control*/, int /*opcode*/, double /*v*/, int /*a*/,
                                   int /*b*/, int /*c*/, const void* /*p*/) { return 0; }
    /*  4 */ virtual const char* GetValueText (KxModuleControl* /*control*/) { return nullptr; }
    // The host copies *size bytes from the result; a size of 0 or less stores nothing.
    /*  5 */ virtual const void* GetState (int* size)
    {
        if (size != nullptr)
            *size = 0;

        return nullptr;
    }
    /*  6 */ virtual void SetState (const void* /*data*/, int /*size*/) {}
    // Audio thread, once per sample or sub-sample, with the host lock held.
    /*  7 */ virtual void ProcessSample() {}
    /*  8 */ virtual void ReservedSlot8() {}
    /*  9 */ virtual void ApplyUndoState (const char* /*key*/, double /*value*/, const void* /*data*/) {}
    /* 10 */ virtual void SetValueFromText (KxModuleControl* /*control*/, double /*value*/,
                                           const char* /*text*/) {}
    /* 11 */ virtual void ReservedSlot11() {}
    /* 12 */ virtual void ReservedSlot12() {}
    // kind 0 or 2; the engine owns the result and frees it in DestroyCable.
    /* 13 */ virtual KxModuleControl* CreateCable (int /*kind*/) { return nullptr; }
    /* 14 */ virtual void DestroyCable (KxModuleControl* /*cable*/) {}
    // Only for module API version above 0.
    /* 15 */ virtual void SetSampleRate (double /*rate*/, int /*blockSize*/) {}
    // Only for module API version 2 or more.
    /* 16 */ virtual void ConnectCable (KxModuleControl* /*jack*/, KxModuleControl* /*cable*/) {}
    /* 17 */ virtual void DisconnectCable (KxModuleControl* /*jack*/) {}
    // Message thread.
    /* 18 */ virtual void OnTimer (int /*id*/) {}
    // Called with 2, before Init, only for module API version 3 or more.
    /* 19 */ virtual void SetHostLevel (int /*level*/) {}

protected:
    KxModule() = default;
    ~KxModule() = default;

private:
    JUCE_DECLARE_NON_COPYABLE (KxModule)
};

//==============================================================================
/** Block a poly cable's engine object points to at +1256. */
struct KxCableVoiceBlock
{
    juce::uint8 reserved0[24];
    juce::uint8 selectsFirstValues; // +24 nonzero: the values at +1544 of the cable object, else +1800
    juce::uint8 reserved25[47];
    juce::int32 voiceCount;         // +72 the level is the mean of the first voiceCount values
};

/** The record bytes from +1520 whose meaning depends on the kind of control. */
union KxControlKindArea
{
    juce::uint8 raw[536];

    char labelText[512];            // label: NUL-terminated, written by the host when it differs

    juce::int32 scrollPosition;     // scroll bar: written by the host before ScrollbarMoved

    struct Envelope                 // ADSR envelope: written by the host before EnvelopeChanged
    {
        double attack;              // +1520
        double reserved1528[2];
        double decay;               // +1544
        double reserved1552[2];
        double sustain;             // +1568
        double reserved1576[2];
        double release;             // +1592
    } envelope;

    struct PolyCable                // poly cable: the engine's per-voice values, see KxCableVoiceBlock
    {
        juce::uint8 reserved1520[24];
        double firstValues[32];     // +1544
        double secondValues[32];    // +1800
    } polyCable;
};

//==============================================================================
/** The engine's object for one control. The engine owns it; the host keeps a pointer for the
    control's life and never deletes it. Operations from slot 51 on depend on the kind of control:
    the kind views below declare them, and the host casts to the view of the kind it created. */
class KxModuleControl
{
public:
    static constexpr int nameCapacity = 512;
    static constexpr int labelTextCapacity = 512;

    /*  0 */ virtual void ReservedSlot0() {}
    /*  1 */ virtual void SetHostId (int /*controlId*/) {}
    /*  2 */ virtual void ReservedSlot2() {}
    /*  3 */ virtual void ReservedSlot3() {}
    /*  4 */ virtual void ReservedSlot4() {}
    /*  5 */ virtual const char* GetText() { return nullptr; }
    /*  6 */ virtual double GetValue() { return 0.0; }
    /*  7 */ virtual void ReservedSlot7() {}
    // Host passes (value, false, true, firstChange); firstChange is true only for the first report of
    // a user gesture, false for values set from the host side.
    /*  8 */ virtual void SetValue (double /*value*/, bool /*flag1*/, bool /*flag2*/,
                                   bool /*firstChange*/) {}
    /*  9 */ virtual void ReservedSlot9() {}
    /* 10 */ virtual void ReservedSlot10() {}
    /* 11 */ virtual void ReservedSlot11() {}
    /* 12 */ virtual void ReservedSlot12() {}
    /* 13 */ virtual void ReservedSlot13() {}
    /* 14 */ virtual void ReservedSlot14() {}
    /* 15 */ virtual void ReservedSlot15() {}
    /* 16 */ virtual void ReservedSlot16() {}
    /* 17 */ virtual void ReservedSlot17() {}
    /* 18 */ virtual void ReservedSlot18() {}
    /* 19 */ virtual void ReservedSlot19() {}
    /* 20 */ virtual void ReservedSlot20() {}
    /* 21 */ virtual void ReservedSlot21() {}
    /* 22 */ virtual void ReservedSlot22() {}
    /* 23 */ virtual void ReservedSlot23() {}
    /* 24 */ virtual void ReservedSlot24() {}
    /* 25 */ virtual void ReservedSlot25() {}
    /* 26 */ virtual void ReservedSlot26() {}
    /* 27 */ virtual void ReservedSlot27() {}
    /* 28 */ virtual void ReservedSlot28() {}
    /* 29 */ virtual void ReservedSlot29() {}
    /* 30 */ virtual void ReservedSlot30() {}
    /* 31 */ virtual void ReservedSlot31() {}
    /* 32 */ virtual void ReservedSlot32() {}
    /* 33 */ virtual void ReservedSlot33() {}
    /* 34 */ virtual void ReservedSlot34() {}
    // Mouse positions are in the control's own coordinates; mods are juce::ModifierKeys flags.
    /* 35 */ virtual void MouseMove (int /*x*/, int /*y*/, int /*mods*/) {}
    /* 36 */ virtual void MouseExit (int /*mods*/) {}
    /* 37 */ virtual void MouseDown (int /*x*/, int /*y*/, int /*mods*/) {}
    /* 38 */ virtual void MouseUp (int /*x*/, int /*y*/, int /*mods*/) {}
    /* 39 */ virtual void PopupMouseDown (int /*x*/, int /*y*/, int /*mods*/) {}
    /* 40 */ virtual void PopupMouseUp (int /*x*/, int /*y*/, int /*mods*/) {}
    /* 41 */ virtual void MouseDoubleClick (int /*x*/, int /*y*/, int /*mods*/) {}
    /* 42 */ virtual void ReservedSlot42() {}
    /* 43 */ virtual void ReservedSlot43() {}
    /* 44 */ virtual void ReservedSlot44() {}
    /* 45 */ virtual void ReservedSlot45() {}
    // The host then reads mpeAssigned; an override must keep setting it.
    /* 46 */ virtual void SetMpeAssigned (bool assigned) { mpeAssigned = assigned; }
    /* 47 */ virtual void ReservedSlot47() {}
    // Expected in -1..1.
    /* 48 */ virtual double GetMpeModulation() { return 0.0; }
    /* 49 */ virtual void ReservedSlot49() {}
    // Control opcodes 11-18 of KxModuleOpcode. The result is not used.
    /* 50 */ virtual int Dispatch (int /*opcode*/, double /*v*/, int /*a*/, int /*b*/, int /*c*/,
                                   const void* /*p*/) { return 0; }

    //==============================================================================
    // Record. The host reads and writes these fields at these byte positions.
    char name[nameCapacity] {};                  // +8    NUL-terminated, read by the create operations
    char displayName[nameCapacity] {};           // +520  NUL-terminated
    juce::uint8 reserved1032[184] {};
    juce::int32 lineX {};                        // +1216 line bounds in the parent's coordinates,
    juce::int32 lineY {};                        // +1220 written by the host after every bounds update
    juce::int32 lineWidth {};                    // +1224
    juce::int32 lineHeight {};                   // +1228
    juce::uint8 reserved1232[24] {};
    KxCableVoiceBlock* cableVoiceBlock {};       // +1256 poly cable only
    juce::uint8 reserved1264[168] {};
    bool mpeAssigned {};                         // +1432 engine, in SetMpeAssigned
    bool mpeAbsolute {};                         // +1433 host: the assignment's relative mode is 1
    bool mpeCapable {};                          // +1434 engine
    juce::uint8 reserved1435 {};
    juce::uint16 mpeChannelChanged[16] {};       // +1436 host: 1 changed, 2 changed by a forced update
    juce::uint8 reserved1468[4] {};
    double mpeMin {};                            // +1472 host
    double mpeMax {};                            // +1480 host
    double mpeAmount {};                         // +1488 host
    double* mpeChannelValues {};                 // +1496 engine memory for 16 values the host writes (-1..1)
    juce::uint8 reserved1504[16] {};
    KxControlKindArea kind {};                   // +1520

protected:
    KxModuleControl() = default;
    ~KxModuleControl() = default;

private:
    JUCE_DECLARE_NON_COPYABLE (KxModuleControl)
};

//==============================================================================
// Kind views: the slots from 51 on for the kinds that have them.

class KxJackModuleControl : public KxModuleControl
{
public:
    // Only for module API version below 2; newer engines get KxModule::ConnectCable.
    /* 51 */ virtual void ConnectCable (KxModuleControl* /*cable*/) {}
    /* 52 */ virtual void DisconnectCable() {}

protected:
    KxJackModuleControl() = default;
    ~KxJackModuleControl() = default;
};

class KxPlatterModuleControl : public KxModuleControl
{
public:
    // Creates a sub-jack and returns its control id, or 0 or less when none was made.
    /* 51 */ virtual int AddPlatterJack() { return 0; }
    // The engine drops its side; the host deletes the jack.
    /* 52 */ virtual bool RemovePlatterJack (int /*jackControlId*/) { return false; }

protected:
    KxPlatterModuleControl() = default;
    ~KxPlatterModuleControl() = default;
};

class KxLabelModuleControl : public KxModuleControl
{
public:
    /* 51 */ virtual void ReservedSlot51() {}
    // text is kind.labelText, just written by the host; LabelTextEdited follows.
    /* 52 */ virtual void SetEditedText (const char* /*text*/) {}

protected:
    KxLabelModuleControl() = default;
    ~KxLabelModuleControl() = default;
};

class KxCanvasModuleControl : public KxModuleControl
{
public:
    /* 51 */ virtual void ReservedSlot51() {}
    // Message thread, while painting; x0 = y0 = 0. An image without pixel data draws nothing.
    /* 52 */ virtual juce::Image* GetCanvasImage (int /*x0*/, int /*y0*/, int /*x1*/, int /*y1*/)
    {
        return nullptr;
    }

protected:
    KxCanvasModuleControl() = default;
    ~KxCanvasModuleControl() = default;
};

class KxCableModuleControl : public KxModuleControl
{
public:
    /* 51 */ virtual void ReservedSlot51() {}
    /* 52 */ virtual void ReservedSlot52() {}
    /* 53 */ virtual void ReservedSlot53() {}
    /* 54 */ virtual void ReservedSlot54() {}
    /* 55 */ virtual void ReservedSlot55() {}
    /* 56 */ virtual void ReservedSlot56() {}
    /* 57 */ virtual void ReservedSlot57() {}
    // Kind 0 cables: the signal level shown by the cable animation.
    /* 58 */ virtual double GetSignalLevel() { return 0.0; }

protected:
    KxCableModuleControl() = default;
    ~KxCableModuleControl() = default;
};

//==============================================================================
#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert (offsetof (KxCableVoiceBlock, selectsFirstValues) == 24, "voice block");
static_assert (offsetof (KxCableVoiceBlock, voiceCount) == 72, "voice block");
static_assert (sizeof (KxControlKindArea) == 536, "control kind area");
static_assert (sizeof (KxControlKindArea::labelText) == KxModuleControl::labelTextCapacity, "label text");
static_assert (offsetof (KxModuleControl, name) == 8, "control record");
static_assert (offsetof (KxModuleControl, displayName) == 520, "control record");
static_assert (offsetof (KxModuleControl, lineX) == 1216, "control record");
static_assert (offsetof (KxModuleControl, lineY) == 1220, "control record");
static_assert (offsetof (KxModuleControl, lineWidth) == 1224, "control record");
static_assert (offsetof (KxModuleControl, lineHeight) == 1228, "control record");
static_assert (offsetof (KxModuleControl, cableVoiceBlock) == 1256, "control record");
static_assert (offsetof (KxModuleControl, mpeAssigned) == 1432, "control record");
static_assert (offsetof (KxModuleControl, mpeAbsolute) == 1433, "control record");
static_assert (offsetof (KxModuleControl, mpeCapable) == 1434, "control record");
static_assert (offsetof (KxModuleControl, mpeChannelChanged) == 1436, "control record");
static_assert (offsetof (KxModuleControl, mpeMin) == 1472, "control record");
static_assert (offsetof (KxModuleControl, mpeMax) == 1480, "control record");
static_assert (offsetof (KxModuleControl, mpeAmount) == 1488, "control record");
static_assert (offsetof (KxModuleControl, mpeChannelValues) == 1496, "control record");
static_assert (offsetof (KxModuleControl, kind) == 1520, "control record");
static_assert (offsetof (KxModuleControl, kind) + offsetof (KxControlKindArea::Envelope, decay) == 1544, "envelope");
static_assert (offsetof (KxModuleControl, kind) + offsetof (KxControlKindArea::Envelope, sustain) == 1568, "envelope");
static_assert (offsetof (KxModuleControl, kind) + offsetof (KxControlKindArea::Envelope, release) == 1592, "envelope");
static_assert (offsetof (KxModuleControl, kind) + offsetof (KxControlKindArea::PolyCable, firstValues) == 1544, "cable");
static_assert (offsetof (KxModuleControl, kind) + offsetof (KxControlKindArea::PolyCable, secondValues) == 1800, "cable");
static_assert (sizeof (KxModuleControl) == 2056, "control record");
static_assert (sizeof (KxJackModuleControl) == sizeof (KxModuleControl)
               && sizeof (KxPlatterModuleControl) == sizeof (KxModuleControl)
               && sizeof (KxLabelModuleControl) == sizeof (KxModuleControl)
               && sizeof (KxCanvasModuleControl) == sizeof (KxModuleControl)
               && sizeof (KxCableModuleControl) == sizeof (KxModuleControl),
               "kind views add operations only");
#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif
