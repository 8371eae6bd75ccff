/*
 * Format attributes are read from two host objects into plain structs, and a raster is then either
 * looked up in the table or built from the coded size. Each frame afterwards goes through source_,
 * an installed translation step and target_ before it reaches the codec buffer. The three-argument
 * SetDataFormats has to succeed before the first frame, because it installs that step and the
 * row-length fallback relies on the recorded formats and raster. CopyRows and FillBlack stand
 * apart from this path and work directly on pixel memory.
 */
#include "Transmogrifier.h"

#include <climits>
#include <cstring>
#include <initializer_list>

#include "Guids.h"
#include "transform/OutputGeometry.h"

namespace {

// Reads an attribute of value type T into a 32-bit field; the read's
// result is not looked at, so a value the host does not give stays.
template <class T>
void ReadInto(IKXUnknown* object, const GUID& id, uint32_t* field) {
  // Seeding the local with the field's present value is what keeps the field unchanged when the
  // read writes nothing.
  T value = T(*field);
  object->GetAttribute(id, &value);
  *field = uint32_t(value);
}

void ReadText(IKXUnknown* object, const GUID& id, char* text) {
  // The 256 bytes match the name arrays in Compressed. The text is replaced only when the read
  // returns 0, and the last byte is forced to zero, so at most 255 characters are kept.
  char buffer[256];
  std::memcpy(buffer, text, sizeof(buffer));
  uint32_t size = sizeof(buffer);
  if (object->GetAttribute(id, buffer, &size) == 0) {
    buffer[255] = 0;
    std::memcpy(text, buffer, sizeof(buffer));
  }
}

}  // namespace

// Overrides the descriptor's default of false, so a host that does not supply the first flag
// passes on true.
CTransmogrifier::CTransmogrifier() { source_.firstFlag = kQrfTrue; }

CTransmogrifier::~CTransmogrifier() = default;

// Returns 1 for a null object and 26 when no raster results. By the time 26 is returned both
// format records are already overwritten, while raster_ still holds its former value.
uint32_t CTransmogrifier::ReadFormats(IKXUnknown* compressed, IKXUnknown* uncompressed) {
  if (!compressed || !uncompressed) return 1;
  Uncompressed& u = uncompressed_;
  ReadInto<DF_ColorSpace_t>(uncompressed, kAttrColorSpace, &u.colorSpace);
  ReadInto<DF_ColorComponentOrder_t>(uncompressed, kAttrComponentOrder, &u.componentOrder);
  ReadInto<DF_ChromaSubSampling_t>(uncompressed, kAttrChromaSubSampling, &u.chromaSubSampling);
  ReadInto<DF_Resolution_t>(uncompressed, kAttrResolution, &u.resolution);
  ReadInto<DF_SignalStandard_t>(uncompressed, kAttrSignalStandard, &u.signalStandard);
  ReadInto<DF_ComponentType_t>(uncompressed, kAttrComponentType, &u.componentType);
  ReadInto<DF_BufferFieldOrder_t>(uncompressed, kAttrFieldOrder, &u.fieldOrder);
  ReadInto<DF_RasterGeometryType_t>(uncompressed, kAttrRasterGeometry, &u.rasterGeometry);
  ReadInto<_qrfBool>(uncompressed, kAttr6572968B, &u.value6572968B);
  ReadInto<DF_BufferLineOrientation_t>(uncompressed, kAttrLineOrientation, &u.lineOrientation);

  Compressed& c = compressed_;
  ReadInto<uint32_t>(compressed, kAttrId, &c.id);
  ReadInto<DF_SignalStandard_t>(compressed, kAttrSignalStandard, &c.signalStandard);
  ReadText(compressed, kAttrName, c.name);
  ReadInto<uint32_t>(compressed, kAttrFieldCount, &c.fieldCount);
  ReadInto<uint32_t>(compressed, kAttrCodedWidth, &c.codedWidth);
  ReadInto<uint32_t>(compressed, kAttrCodedHeight, &c.codedHeight);
  ReadInto<DF_CompressedFrameType_t>(compressed, kAttrFrameType, &c.frameType);
  ReadText(compressed, kAttrShortName, c.shortName);
  ReadInto<uint32_t>(compressed, kAttrBitRate, &c.bitRate);
  ReadInto<uint32_t>(compressed, kAttr4E1A0165, &c.value4E1A0165);
  ReadInto<uint32_t>(compressed, kAttrFrameBytes, &c.frameBytes);
  ReadInto<uint32_t>(compressed, kAttr1356CCD3, &c.value1356CCD3);
  ReadInto<uint32_t>(compressed, kAttrDF822D7A, &c.valueDF822D7A);
  ReadInto<uint32_t>(compressed, kAttr74965E20, &c.value74965E20);
  ReadInto<DF_FrameLayout_t>(compressed, kAttrFrameLayout, &c.frameLayout);
  ReadInto<uint32_t>(compressed, kAttrFirstActiveLine, &c.firstActiveLine);
  ReadInto<uint32_t>(compressed, kAttrSecondFieldFirstLine, &c.secondFieldFirstLine);

  // The compressed side's standard selects the custom path, whereas the table lookup below is
  // keyed by the uncompressed side's standard.
  if (c.signalStandard == kCustomRaster) {
    const uint32_t d = u.resolution, f = u.fieldOrder;
    // The resolution is a divisor below, so zero must be turned away here.
    if (d == 0 || f == 0) return 26;
    uint32_t n = 0;
    switch (f) {
      case 0x10: case 0x20: case 0x40: case 0x80: case 0x100: case 0x200: case 0x400: n = 1; break;
      case 1: case 2: case 4: case 8: n = 2; break;
      default: n = 0; break;
    }
    RasterInfo_t r{};
    r.signalStandard = kCustomRaster;
    r.fieldCount = n;
    // With a coded size of 1920 by 1080, resolution 2 and field order 0x10, this gives one field
    // of 540 lines, 960 samples wide. With two fields the second one starts right after the first,
    // at line linesPerField.
    r.linesPerField = c.codedHeight / d;
    r.width = c.codedWidth / d;
    r.resolution = d;
    r.fieldOrder = f;
    r.secondFieldFirstLine = n == 2 ? r.linesPerField : 0;
    raster_ = r;
    return 0;
  }
  const RasterInfo_t* row = ::FindRasterRow(u.signalStandard, u.resolution, u.fieldOrder);
  if (!row) return 26;
  raster_ = *row;
  return 0;
}

uint32_t CTransmogrifier::SetDataFormats(IKXUnknown* compressed, IKXUnknown* uncompressed,
                                         uint32_t operation) {
  // A failure returns before the operation and the translation step are touched, so those of an
  // earlier successful call stay in force.
  const uint32_t result = ReadFormats(compressed, uncompressed);
  if (result != 0) return result;
  operation_ = operation;
  translation_ = &CTransmogrifier::CopyDescriptor;
  return 0;
}

// Leaves operation_ and translation_ as they are. On an object that never had a step installed,
// TranslateBufferDescriptor hands on target_ without copying source_ into it.
uint32_t CTransmogrifier::SetDataFormats(IKXUnknown* compressed, IKXUnknown* uncompressed) {
  return ReadFormats(compressed, uncompressed);
}

void CTransmogrifier::CopyDescriptor() { target_ = source_; }

uint32_t CTransmogrifier::TranslateBufferDescriptor(IKXUnknown* hostBuffer, IKXUnknown* codecBuffer) {
  if (!hostBuffer || !codecBuffer) return 1;
  hostBuffer->GetAttribute(kAttrBufferRowBytes, &source_.rowBytes);
  hostBuffer->GetAttribute(kAttrBufferFieldOffset, &source_.byteOffset);
  hostBuffer->GetAttribute(kAttrBufferSize, &source_.size);
  hostBuffer->GetAttribute(kAttrBufferData, &source_.pointer);
  hostBuffer->GetAttribute(kAttrBufferFlag1, &source_.firstFlag);
  hostBuffer->GetAttribute(kAttrBufferFlag2, &secondFlag_);
  // Only a row length of zero is replaced; one stated by the host is taken as it is. A negative or
  // zero result from the computation becomes 0, which the codec buffer then receives.
  if (source_.rowBytes == 0) {
    const int32_t row = OutputRowBytes();
    source_.rowBytes = row > 0 ? uint32_t(row) : 0;
  }
  // Must run after the fallback above, or the derived row length would not reach target_. The
  // second flag is not part of the descriptor and goes across without this step.
  if (translation_) (this->*translation_)();
  codecBuffer->SetAttribute(kAttrBufferRowBytes, target_.rowBytes);
  codecBuffer->SetAttribute(kAttrBufferFieldOffset, target_.byteOffset);
  codecBuffer->SetAttribute(kAttrBufferSize, target_.size);
  codecBuffer->SetAttribute(kAttrBufferData, target_.pointer);
  codecBuffer->SetAttribute(kAttrBufferFlag1, target_.firstFlag);
  codecBuffer->SetAttribute(kAttrBufferFlag2, secondFlag_);
  return 0;
}

uint32_t CTransmogrifier::TranslateBufferBack(IKXUnknown*, IKXUnknown*) { return 0; }

int32_t CTransmogrifier::OutputRowBytes() const {
  uint32_t width = raster_.width;
  // Geometry 4 takes its width from the coded width instead of the raster row. A coded width of
  // 1440 gives 1440 at resolution 1, 720 at 2 and 360 at any other value.
  if (uncompressed_.rasterGeometry == 4) {
    const uint32_t d = uncompressed_.resolution;
    width = d == 1 ? compressed_.codedWidth : d == 2 ? compressed_.codedWidth >> 1
                                                     : compressed_.codedWidth >> 2;
  }
  return ComputeRowBytes(width, uncompressed_.colorSpace, uncompressed_.componentType,
                         uncompressed_.componentOrder);
}

int32_t CTransmogrifier::ComputeRowBytes(uint32_t width, uint32_t colorSpace,
                                         uint32_t componentType, uint32_t componentOrder) const {
  // A width from outside that overflows the row length gives no row length.
  return int32_t(avci::OutputRowBytes(componentType, colorSpace, componentOrder, width));
}

const RasterInfo_t* CTransmogrifier::FindRasterRow(uint32_t signalStandard, uint32_t resolution,
                                                   uint32_t fieldOrder) {
  // The leading :: is needed: without it the name would resolve to this member and call itself
  // without end.
  return ::FindRasterRow(signalStandard, resolution, fieldOrder);
}

// Source and target must not overlap. In mode 1 an in-place call would overwrite the first row of
// a pair before it is read.
uint32_t CTransmogrifier::CopyRows(const uint8_t* source, uint32_t s, uint8_t* target, uint32_t t,
                                   uint32_t rows, uint32_t mode) {
  if (!source || !target) return 1;
  if (mode == 0) {
    // Every row copy takes t bytes, so a shorter source row would be read beyond its end.
    if (s < t) return 1;
    if (s == t) {
      std::memcpy(target, source, size_t(rows) * s);
      return 0;
    }
    // With s = 8 and t = 6, row 2 is read at offset 16 and written at 12, and the last two bytes
    // of each source row are skipped.
    for (uint32_t r = 0; r < rows; ++r) std::memcpy(target + size_t(r) * t, source + size_t(r) * s, t);
    return 0;
  }
  if (mode == 1) {
    if (s < t) return 1;
    // Only complete pairs are handled: with 5 rows, k runs over 0 and 1, and target row 4 is left
    // unwritten.
    for (uint32_t k = 0; 2 * k + 1 < rows; ++k) {
      std::memcpy(target + size_t(2 * k) * t, source + size_t(2 * k + 1) * s, t);
      std::memcpy(target + size_t(2 * k + 1) * t, source + size_t(2 * k) * s, t);
    }
    return 0;
  }
  return 0;
}

// Chooses a byte pattern for a small group of pixels, repeats it across the first row and copies
// that row downwards. An unknown format returns before the buffer is touched. The buffer must hold
// all rows at rowBytes spacing, and rowBytes must not be smaller than the filled length.
uint32_t CTransmogrifier::FillBlack(uint8_t* buffer, uint32_t width, int32_t rows,
                                    uint32_t rowBytes) const {
  if (rows < 1) return 0;
  if (!buffer) return 1;
  const uint32_t cs = uncompressed_.colorSpace, order = uncompressed_.componentOrder,
                 type = uncompressed_.componentType;
  // Sixteen bytes is the longest pattern, reached by the four 32-bit words of type 0x400.
  uint8_t pattern[16];
  uint32_t bytes = 0, pixels = 0;
  // Stores the low byte first whatever the machine's byte order: 0x1000 becomes 00 10.
  auto put16 = [&](std::initializer_list<uint16_t> v) {
    for (uint16_t x : v) {
      pattern[bytes++] = uint8_t(x);
      pattern[bytes++] = uint8_t(x >> 8);
    }
  };
  auto put8 = [&](std::initializer_list<uint8_t> v) {
    for (uint8_t x : v) pattern[bytes++] = x;
  };
  auto put32 = [&](std::initializer_list<uint32_t> v) {
    for (uint32_t x : v)
      for (int i = 0; i < 4; ++i) pattern[bytes++] = uint8_t(x >> (8 * i));
  };
  if (cs == 2) {
    pixels = 1;
    // Orders 4 and 8 carry the same values; the component that differs from the other three comes
    // first in one and last in the other.
    if (order == 4) {
      if (type == 1 || type == 0x40) put8({0xFF, 0x10, 0x10, 0x10});
      else if (type == 2) put16({0x0000, 0x0010, 0x0010, 0x0010});
      else if (type == 4 || type == 0x10) put16({0xFFFF, 0x1000, 0x1000, 0x1000});
      else if (type == 8) put16({0x4000, 0x0400, 0x0400, 0x0400});
      else return 15;
    } else if (order == 8) {
      if (type == 1 || type == 0x40) put8({0x10, 0x10, 0x10, 0xFF});
      else if (type == 2) put16({0x0010, 0x0010, 0x0010, 0x0000});
      else if (type == 4 || type == 0x10) put16({0x1000, 0x1000, 0x1000, 0xFFFF});
      else if (type == 8) put16({0x0400, 0x0400, 0x0400, 0x4000});
      else return 15;
    } else {
      return 11;
    }
  } else if (cs == 4 || cs == 8) {
    // Two pixels share one chroma pair, hence four samples per pattern. Type 0x400 raises the
    // count to 6, since its four words pack three ten-bit samples each: 0x20010200 is 0x200,
    // 0x040, 0x200 from the low bits up.
    pixels = 2;
    if (order == 2) {
      if (type == 1 || type == 0x40) put8({0x80, 0x10, 0x80, 0x10});
      else if (type == 2) put16({0x0080, 0x0010, 0x0080, 0x0010});
      else if (type == 4) put16({0x8000, 0x1000, 0x8000, 0x1000});
      else if (type == 8) put16({0, 0, 0, 0});
      else if (type == 0x400) { put32({0x20010200, 0x04080040, 0x20010200, 0x04080040}); pixels = 6; }
      else return 15;
    } else if (order == 1) {
      if (type == 1 || type == 0x40) put8({0x10, 0x80, 0x10, 0x80});
      else if (type == 2) put16({0x0010, 0x0080, 0x0010, 0x0080});
      else if (type == 4) put16({0x1000, 0x8000, 0x1000, 0x8000});
      else if (type == 8) put16({0, 0, 0, 0});
      else return 15;
    } else {
      return 11;
    }
  } else {
    return 10;
  }
  // At width 1920 and 6 pixels per pattern this makes 320 copies, or 5120 bytes. Pixels beyond the
  // last whole group are not written.
  const uint32_t copies = width / pixels;
  for (uint32_t i = 0; i < copies; ++i) std::memcpy(buffer + size_t(i) * bytes, pattern, bytes);
  const size_t rowLength = size_t(copies) * bytes;
  // Row 0 serves as the source for the others. Bytes between rowLength and rowBytes keep their
  // contents.
  for (int32_t r = 1; r < rows; ++r) std::memcpy(buffer + size_t(r) * rowBytes, buffer, rowLength);
  return 0;
}
