#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ControlSkin;
class NorvResource;

/** What a knob draws, from skin images only: three layers ("knobBack", "knobTop",
    "knobToppermost", each optionally turning with the value) or a film strip ("state0",
    "state1", ...), either of them inside an optional dial ring from a skin of its own. The knob
    owns one and calls it from its look's rotary-slider drawing. Message thread. */
class KnobDrawing
{
public:
    explicit KnobDrawing (juce::Component& owner);
    ~KnobDrawing();

    /** After the knob's skin loaded: a film strip when the skin has "state0", else the layers.
        The mode follows the skin loaded last. */
    void LoadSkinImages (const ControlSkin& skin);
    /** The knob's skin was unloaded: its layers and frames go; the dial ring stays. */
    void ReleaseSkinImages();
    /** Loads the dial ring from the skin resource with that id. False, keeping the ring it had,
        when the id names no skin resource or its data holds no skin. A loaded ring sets panLike
        from its "panlike" and the dial size from its "dialSize" (0 when absent or no number). */
    bool LoadDialRing (const juce::Uuid& resourceId);
    void CollectResources (juce::Array<NorvResource*>& list) const;

    /** Built-in drawings in place of skin images, for knobs that have no skin: SVG text that
        stays in place while the drawing holds it. */
    enum class Layer { back, top, dialOff, dialOn };
    bool LoadSvgLayer (Layer layer, const char* svgText);
    /** The ring's inset in the ring picture's pixels, as a dial ring skin's "dialSize" gives it. */
    void SetDialSize (float size);

    /** One frame's inputs. Angles in radians, positive clockwise, 0 the image as drawn. */
    struct Frame
    {
        float startAngle = 0.0f, endAngle = 0.0f;
        double proportion = 0.0;          // the value's position on the skewed range
        double displayProportion = 0.0;   // the ring's position while showsOwnValue is off
        double normalisedValue = 0.0;     // picks the film-strip frame
        int imageState = 0;               // 0 normal, 1 hover, 3 disabled
    };

    /** Draws into bounds (the knob's own bounds at 0, 0). */
    void Draw (juce::Graphics& g, juce::Rectangle<int> bounds, const Frame& frame) const;

    bool IsFilmStrip() const noexcept;
    float GetDialSize() const noexcept;

    bool rotateBack = false, rotateTop = true, rotateToppermost = true;
    bool panLike = false;
    bool showsOwnValue = true;

private:
    struct Images;
    juce::Component& owner;
    std::unique_ptr<Images> images;

    JUCE_DECLARE_NON_COPYABLE (KnobDrawing)
};
