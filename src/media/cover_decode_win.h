#pragma once
// Encoded pictures (any format the system's imaging codecs read) decoded to
// a cover: the first frame, turned upright by its EXIF orientation, cut down
// to the cover size with Fant interpolation, premultiplied BGRA. The calling
// thread must have joined a COM apartment.

#include <windows.h>

#include <cstdint>
#include <expected>
#include <string_view>

#include "base/checked.h"
#include "media/media_info.h"

namespace velka {

Checked<CoverImage, HRESULT> decode_cover_image(std::string_view bytes);

// The cover as it is to be shown, for a picture stored with this EXIF
// orientation (1 to 8; anything else leaves it as it is). Turned here rather
// than by WIC's flip-rotator, which Wine implements for vertical flips only.
CoverImage upright_cover(const CoverImage& image, uint16_t orientation);

}  // namespace velka
