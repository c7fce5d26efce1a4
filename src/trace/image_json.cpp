// The image JSON record and the size checks every tracer makes before reading pixels.

#include <string>

#include "common/error.hpp"
#include "common/json_reader.hpp"
#include "trace/image.hpp"

namespace tarnel {

namespace {

// The record is built once, on the first call, and shared by every later parse; all three fields
// must be present.
const JsonRecord<ImageCore>& image_record() {
    static const JsonRecord<ImageCore> record{
        "struct ImageCore",
        {json_required("width", &ImageCore::width), json_required("height", &ImageCore::height),
         json_required("pixels", &ImageCore::pixels)}};
    return record;
}

}  // namespace

ImageCore parse_image_json(std::string_view text) {
    return read_record_text(text, image_record(), "Invalid image JSON: ");
}

void check_image_size(const ImageCore& image) {
    const std::uint64_t w = image.width;
    const std::uint64_t h = image.height;
    // Dividing instead of multiplying keeps w × h from overflowing: with w = 2^14, h = 2^14 + 1
    // exceeds 2^28 / w = 2^14 and is refused. A zero width skips the check.
    if (w != 0 && h > MAX_IMAGE_PIXELS / w) {
        throw TarnelError("Image is too large: " + std::to_string(w) + " x " + std::to_string(h) +
                          " pixels is more than " + std::to_string(MAX_IMAGE_PIXELS));
    }
    // The first check bounds w × h by MAX_IMAGE_PIXELS, so this product cannot overflow; surplus
    // pixels pass.
    if (image.pixels.size() < w * h) {
        throw TarnelError("Image has " + std::to_string(image.pixels.size()) +
                          " pixels, fewer than width x height (" + std::to_string(w) + " x " +
                          std::to_string(h) + ")");
    }
}

}  // namespace tarnel
