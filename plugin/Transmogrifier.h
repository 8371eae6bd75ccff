// The buffer-descriptor converter: records both negotiated formats, works
// out the raster of the uncompressed side, and for every frame copies the
// host buffer's descriptor into the codec buffer object, supplying the row
// length of the pixel format when the host states none.
#pragma once
#include <cstdint>
#include "QRFInterfaces.h"
#include "RasterTable.h"

class CTransmogrifier {
 public:
  CTransmogrifier();
  virtual ~CTransmogrifier();

  // 0 after copying the descriptor into the codec buffer.
  virtual uint32_t TranslateBufferDescriptor(IKXUnknown* hostBuffer, IKXUnknown* codecBuffer);
  // Nothing to do after a decode: 0.
  virtual uint32_t TranslateBufferBack(IKXUnknown* codecBuffer, IKXUnknown* hostBuffer);
  // 0, or 26 when no raster geometry fits the uncompressed format.
  virtual uint32_t SetDataFormats(IKXUnknown* compressed, IKXUnknown* uncompressed,
                                  uint32_t operation);
  // The older form: records the formats, no operation, no translation step.
  uint32_t SetDataFormats(IKXUnknown* compressed, IKXUnknown* uncompressed);

  void CopyDescriptor();

  // Row bytes of the pixel format (0 when the format is not one we know).
  int32_t ComputeRowBytes(uint32_t width, uint32_t colorSpace, uint32_t componentType,
                          uint32_t componentOrder) const;
  // The row length of the negotiated output format at its raster width.
  int32_t OutputRowBytes() const;
  // Lines of the whole output buffer (both fields).
  uint32_t OutputLines() const { return raster_.linesPerField * raster_.fieldCount; }

  static const RasterInfo_t* FindRasterRow(uint32_t signalStandard, uint32_t resolution,
                                           uint32_t fieldOrder);
  // Mode 0 copies rows (dropping the tail of longer source rows), mode 1
  // swaps the rows of each pair. 1 when the target rows are longer.
  static uint32_t CopyRows(const uint8_t* source, uint32_t sourceRowBytes, uint8_t* target,
                           uint32_t targetRowBytes, uint32_t rows, uint32_t mode);
  // Fills rows of black for the negotiated format: 0, 10 colour space,
  // 11 component order, 15 component type not known.
  uint32_t FillBlack(uint8_t* buffer, uint32_t width, int32_t rows, uint32_t rowBytes) const;

  struct Descriptor {
    uint32_t rowBytes = 0;
    uint32_t byteOffset = 0;
    _qrfBool firstFlag = kQrfFalse;
    void* pointer = nullptr;
    uint32_t size = 0;
  };

  struct Uncompressed {
    uint32_t colorSpace = 0, componentOrder = 0, chromaSubSampling = 0, resolution = 0,
             signalStandard = 0, componentType = 0, fieldOrder = 0, rasterGeometry = 0,
             value6572968B = 0, lineOrientation = 0;
  };

  struct Compressed {
    uint32_t id = 0;
    char name[256] = {};
    uint32_t fieldCount = 0, codedWidth = 0, codedHeight = 0, frameType = 0;
    char shortName[256] = {};
    uint32_t bitRate = 0, value4E1A0165 = 0, frameBytes = 0, value1356CCD3 = 0,
             valueDF822D7A = 0, value74965E20 = 0, frameLayout = 0, firstActiveLine = 0,
             secondFieldFirstLine = 0, signalStandard = 0;
  };

  const Descriptor& Source() const { return source_; }
  const Descriptor& Target() const { return target_; }
  const Uncompressed& UncompressedFormat() const { return uncompressed_; }
  const Compressed& CompressedFormat() const { return compressed_; }
  const RasterInfo_t& Raster() const { return raster_; }
  uint32_t Operation() const { return operation_; }

 private:
  uint32_t ReadFormats(IKXUnknown* compressed, IKXUnknown* uncompressed);

  Descriptor source_;
  Descriptor target_;
  _qrfBool secondFlag_ = kQrfFalse;
  Uncompressed uncompressed_;
  Compressed compressed_;
  RasterInfo_t raster_{};
  uint32_t operation_ = 0;
  void (CTransmogrifier::*translation_)() = nullptr;
};
