/*
 * Turns PNG, JPEG and GIF bytes held in memory into JUCE images, handing back either an image or
 * an error text. Decode picks a codec by the leading bytes, and each codec can also be called
 * directly. The PNG and JPEG paths read the header first, test its size with IsWithinCap and only
 * then create the image that the codec fills in place. A JPEG decode shares one JpegDecoding
 * between DecodeJpeg, RunJpeg and the libjpeg callbacks, which leave a failed decode by longjmp.
 */
#include "ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <jpeglib.h>
#include <png.h>

#include "AnimatedGifLoader.h"
#include "core/SharedHelpers.h"

namespace ImageDecoder
{
namespace
{
// Progressive files can ask for thousands of passes over the whole image.
constexpr int maxJpegScans = 500;
// Limits libjpeg's own working memory, not the JUCE image. The product, 536,870,912, still fits a
// 32-bit long.
constexpr long maxJpegMemory = 512L * 1024 * 1024;

juce::String SizeRefusal (juce::int64 width, juce::int64 height)
{
    return juce::String (width) + " x " + juce::String (height) + " pixels is beyond the image size cap";
}

// The length is tested first, so memcmp never reads past the end of short data.
bool StartsWith (const void* data, size_t size, const char* signature, size_t length)
{
    return size >= length && std::memcmp (data, signature, length) == 0;
}

//==============================================================================
struct JpegErrors
{
    // Must stay the first member: the callbacks get a pointer to the manager and cast it to the
    // whole JpegErrors.
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// libjpeg's state still describes the error; RunJpeg then returns false.
[[noreturn]] void OnJpegError (j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*> (info->err);
    info->err->format_message (info, errors->message);
    std::longjmp (errors->jump, 1);
}

// Replaces the default handler, so warnings are not printed and decoding goes on after them;
// damaged data can therefore still give an image.
void OnJpegMessage (j_common_ptr, int) {}

// Called by libjpeg while it works. Scan 500 still passes; scan 501 ends the decode through the
// same jump as a codec error.
void OnJpegProgress (j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maxJpegScans)
    {
        auto* errors = reinterpret_cast<JpegErrors*> (info->err);
        std::snprintf (errors->message, sizeof (errors->message), "more than %d scans", maxJpegScans);
        std::longjmp (errors->jump, 1);
    }
}

/** Everything with a destructor lives here, in the caller's frame, so that a jump out of
    libjpeg skips no C++ object. */
struct JpegDecoding
{
    // Zeroed so that jpeg_destroy_decompress finds a null memory manager, and does nothing, if
    // creation itself failed.
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    jpeg_progress_mgr progress {};
    juce::Image image;
    std::optional<juce::Image::BitmapData> pixels;
    juce::String refusal;
};

// A function of its own so that its temporaries are gone before libjpeg runs again and may jump.
void AllocateJpegImage (JpegDecoding& d)
{
    d.image = juce::Image (juce::Image::RGB, (int) d.info.output_width, (int) d.info.output_height, true);
    d.pixels.emplace (d.image, juce::Image::BitmapData::writeOnly);
}

void RefuseJpegSize (JpegDecoding& d)
{
    d.refusal = SizeRefusal (d.info.image_width, d.info.image_height);
}

bool RunJpeg (JpegDecoding& d, const void* data, size_t size)
{
    // Gives 0 when first passed and 1 after a jump. It has to come before the first libjpeg call
    // that can fail.
    if (setjmp (d.errors.jump) != 0)
        return false;

    jpeg_create_decompress (&d.info);
    // Set after creation, because jpeg_create_decompress clears the struct apart from the error
    // handler and client data.
    d.info.mem->max_memory_to_use = maxJpegMemory;
    d.progress.progress_monitor = OnJpegProgress;
    d.info.progress = &d.progress;
    jpeg_mem_src (&d.info, static_cast<const unsigned char*> (data), (unsigned long) size);
    jpeg_read_header (&d.info, TRUE);

    if (! IsWithinCap (d.info.image_width, d.info.image_height))
    {
        RefuseJpegSize (d);
        return false;
    }

    // Rows land straight in JUCE's RGB layout (blue first in memory).
    d.info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress (&d.info);
    AllocateJpegImage (d);

    // jpeg_read_scanlines advances output_scanline, which is what ends the loop.
    while (d.info.output_scanline < d.info.output_height)
    {
        JSAMPROW row = d.pixels->getLinePointer ((int) d.info.output_scanline);
        jpeg_read_scanlines (&d.info, &row, 1);
    }

    jpeg_finish_decompress (&d.info);
    return true;
}
}

// The sides are tested before the product, so the multiplication cannot overflow. 16384 x 2048 is
// exactly 1 << 25 pixels and passes; 16384 x 2049 does not.
bool IsWithinCap (juce::int64 width, juce::int64 height) noexcept
{
    return width > 0 && height > 0 && width <= maxImageSide && height <= maxImageSide
        && width * height <= maxImagePixels;
}

Result Decode (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return { {}, "there is no data" };

    if (StartsWith (data, size, "\x89PNG\r\n\x1a\n", 8))
        return DecodePng (data, size);

    if (StartsWith (data, size, "\xff\xd8\xff", 3))
        return DecodeJpeg (data, size);

    if (StartsWith (data, size, "GIF", 3))
        return DecodeGif (data, size);

    return { {}, "the data is no PNG, JPEG or GIF image" };
}

Result DecodePng (const void* data, size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (data == nullptr || png_image_begin_read_from_memory (&png, data, size) == 0)
        return { {}, "PNG: " + TextFromOutsideBytes (png.message) };

    // A successful begin leaves libpng holding a read state, so leaving here has to free it;
    // png_image_finish_read frees it by itself.
    if (! IsWithinCap (png.width, png.height))
    {
        png_image_free (&png);
        return { {}, "PNG: " + SizeRefusal (png.width, png.height) };
    }

    // JUCE keeps ARGB pixels premultiplied, blue first in memory; opaque images as RGB.
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) png.width, (int) png.height, true);

    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        // libpng counts the stride in components, one byte each in these formats, so JUCE's byte
        // stride fits, row padding included.
        if (png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
            return { {}, "PNG: " + TextFromOutsideBytes (png.message) };

        if (hasAlpha)
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }

    return { image, {} };
}

Result DecodeJpeg (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return { {}, "JPEG: there is no data" };

    JpegDecoding d;
    // The error handler goes in before RunJpeg creates the decompressor, since creation can
    // already report an error.
    d.info.err = jpeg_std_error (&d.errors.manager);
    d.errors.manager.error_exit = OnJpegError;
    d.errors.manager.emit_message = OnJpegMessage;

    const bool decoded = RunJpeg (d, data, size);
    // Runs after success and failure alike, as RunJpeg never cleans up.
    jpeg_destroy_decompress (&d.info);
    d.pixels.reset();

    if (! decoded)
        return { {}, "JPEG: " + (d.refusal.isNotEmpty() ? d.refusal : TextFromOutsideBytes (d.errors.message)) };

    return { d.image, {} };
}

Result DecodeGif (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return { {}, "GIF: there is no data" };

    // False means the bytes are not copied, so the caller's data must stay in place until the
    // frames are read.
    juce::MemoryInputStream stream (data, size, false);
    juce::Array<juce::Image> frames;

    if (! AnimatedGifLoader (stream).ReadFrames (frames))
        return { {}, "GIF: not a usable GIF (signature, screen size or header)" };

    if (frames.isEmpty())
        return { {}, "GIF: no picture could be decoded" };

    return { frames.getFirst(), {} };
}
}
