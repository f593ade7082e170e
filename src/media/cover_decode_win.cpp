#include "media/cover_decode_win.h"

#include <propidl.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>

#include "media/sessions.h"

namespace velka {

namespace {

using Microsoft::WRL::ComPtr;

// The EXIF orientation (1 to 8) of the frame; 1 when it carries none. The
// tag lives in the APP1 block of a JPEG and in the first IFD of a TIFF.
UINT16 exif_orientation(IWICBitmapDecoder* decoder, IWICBitmapFrameDecode* frame) {
  GUID container{};
  if (FAILED(decoder->GetContainerFormat(&container))) return 1;
  const wchar_t* query = nullptr;
  if (IsEqualGUID(container, GUID_ContainerFormatJpeg)) query = L"/app1/ifd/{ushort=274}";
  else if (IsEqualGUID(container, GUID_ContainerFormatTiff)) query = L"/ifd/{ushort=274}";
  if (!query) return 1;
  ComPtr<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(&reader)) || !reader) return 1;
  PROPVARIANT value;
  PropVariantInit(&value);
  UINT16 orientation = 1;
  if (SUCCEEDED(reader->GetMetadataByName(query, &value)) && value.vt == VT_UI2 && value.uiVal >= 1 &&
      value.uiVal <= 8)
    orientation = value.uiVal;
  PropVariantClear(&value);
  return orientation;
}

}  // namespace

CoverImage upright_cover(const CoverImage& image, uint16_t orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const uint32_t w = image.width, h = image.height;
  const bool turned = orientation >= 5;
  CoverImage out;
  out.width = turned ? h : w;
  out.height = turned ? w : h;
  out.pixels.resize(image.pixels.size());
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) {
      uint32_t sx = x, sy = y;  // the source pixel shown at (x, y)
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
      }
      const uint8_t* from = &image.pixels[(size_t{sy} * w + sx) * 4];
      std::copy_n(from, 4, &out.pixels[(size_t{y} * out.width + x) * 4]);
    }
  return out;
}

Checked<CoverImage, HRESULT> decode_cover_image(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return std::unexpected(E_INVALIDARG);
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  if (FAILED(hr)) return std::unexpected(hr);
  ComPtr<IWICStream> stream;
  hr = factory->CreateStream(&stream);
  // WIC only reads the memory it is given.
  if (SUCCEEDED(hr))
    hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                      static_cast<DWORD>(bytes.size()));
  ComPtr<IWICBitmapDecoder> decoder;
  if (SUCCEEDED(hr))
    hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
  ComPtr<IWICBitmapFrameDecode> frame;
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
  UINT width = 0, height = 0;
  if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
  if (FAILED(hr)) return std::unexpected(hr);

  // Premultiplied before scaling, so that transparent pixels lend no colour
  // to their neighbours.
  ComPtr<IWICFormatConverter> converter;
  hr = factory->CreateFormatConverter(&converter);
  if (SUCCEEDED(hr))
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
  // Scaled before it is turned upright: the cover size is the same either
  // way round, and only the small cover is then turned.
  const CoverSize size = cover_size_for(width, height);
  ComPtr<IWICBitmapScaler> scaler;
  if (SUCCEEDED(hr)) hr = factory->CreateBitmapScaler(&scaler);
  if (SUCCEEDED(hr))
    hr = scaler->Initialize(converter.Get(), size.width, size.height, WICBitmapInterpolationModeFant);
  CoverImage image;
  image.width = size.width;
  image.height = size.height;
  image.pixels.resize(size_t{size.width} * size.height * 4);
  if (SUCCEEDED(hr))
    hr = scaler->CopyPixels(nullptr, size.width * 4, static_cast<UINT>(image.pixels.size()), image.pixels.data());
  if (FAILED(hr)) return std::unexpected(hr);
  return upright_cover(image, exif_orientation(decoder.Get(), frame.Get()));
}

}  // namespace velka
