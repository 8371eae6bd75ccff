// Writes one compressed-format record into a new host data-format object,
// field by field in the record's order, between the edit interface's begin
// (operation 4) and end (operation 3).
#include "CompressionCapabilities.h"
#include "Guids.h"

namespace {

// Setter results are not looked at: all 49 fields are sent whatever each call returns. The caller
// must have opened the edit on f and closes it afterwards. A field added to CompInfo_t reaches the
// host object only if it also gets a line here.
void WriteRecord(IKXDataFormat* f, const CompInfo_t& r) {
  f->SetAttribute(kAttrId, r.id);
  // The two text fields pass 256, the full size of their arrays in CompInfo_t, not the length of
  // the string.
  f->SetAttribute(kAttrName, r.name, 256u);
  f->SetAttribute(kAttrFieldCount, r.fieldCount);
  f->SetAttribute(kAttrWidth, r.width);
  f->SetAttribute(kAttrHeight, r.height);
  f->SetAttribute(kAttrFrameType, r.frameType);
  f->SetAttribute(kAttrShortName, r.shortName, 256u);
  f->SetAttribute(kAttrBitRate, r.bitRate);
  f->SetAttribute(kAttr4E1A0165, r.value4E1A0165);
  f->SetAttribute(kAttrFrameBytes, r.frameBytes);
  f->SetAttribute(kAttr1356CCD3, r.value1356CCD3);
  f->SetAttribute(kAttrDF822D7A, r.valueDF822D7A);
  f->SetAttribute(kAttr74965E20, r.value74965E20);
  f->SetAttribute(kAttrFrameLayout, r.frameLayout);
  f->SetAttribute(kAttrFirstActiveLine, r.firstActiveLine);
  f->SetAttribute(kAttrSecondFieldFirstLine, r.secondFieldFirstLine);
  f->SetAttribute(kAttrSignalStandard, r.signalStandard);
  f->SetAttribute(kAttrCompressionType, r.compressionType);
  f->SetAttribute(kAttrCompressionFamily, r.compressionFamily);
  f->SetAttribute(kAttrCompressionFactorLabel, r.compressionFactorLabel);
  f->SetAttribute(kAttr05FDA1C8, r.value05FDA1C8);
  f->SetAttribute(kAttrComponentType, r.componentType);
  f->SetAttribute(kAttrComponentRange, r.componentRange);
  f->SetAttribute(kAttrColorSpace, r.colorSpace);
  f->SetAttribute(kAttrChromaSubSampling, r.chromaSubSampling);
  f->SetAttribute(kAttrRasterHeight, r.rasterHeight);
  f->SetAttribute(kAttrRasterWidth, r.rasterWidth);
  f->SetAttribute(kAttrBA8D5128, r.valueBA8D5128);
  f->SetAttribute(kAttr602663CE, r.value602663CE);
  f->SetAttribute(kAttr65CE5495, r.value65CE5495);
  f->SetAttribute(kAttrAspectRatio, r.aspectRatio);
  f->SetAttribute(kAttr6572968B, r.value6572968B);
  f->SetAttribute(kAttr53CFF8DB, r.value53CFF8DB);
  f->SetAttribute(kAttrColorSiting, r.colorSiting);
  f->SetAttribute(kAttrCodedWidth, r.codedWidth);
  f->SetAttribute(kAttrCodedHeight, r.codedHeight);
  f->SetAttribute(kAttr49E74F44, r.value49E74F44);
  f->SetAttribute(kAttrCCAB980E, r.valueCCAB980E);
  f->SetAttribute(kAttrProfile, r.profile);
  f->SetAttribute(kAttrLevel, r.level);
  f->SetAttribute(kAttrBitRateType, r.bitRateType);
  f->SetAttribute(kAttr5C72D3DB, r.value5C72D3DB);
  f->SetAttribute(kAttr17441494, r.value17441494);
  f->SetAttribute(kAttrF1BCB44A, r.valueF1BCB44A);
  f->SetAttribute(kAttr643DA082, r.value643DA082);
  f->SetAttribute(kAttr0FE33945, r.value0FE33945);
  f->SetAttribute(kAttr09C6D291, r.value09C6D291);
  f->SetAttribute(kAttrC3966230, r.valueC3966230);
  f->SetAttribute(kAttr833B6F4B, r.value833B6F4B);
}

}  // namespace

// Returns a filled object with one reference that the caller must release; AddCompInfo does so
// through a holder. Null means there was no factory, no object or no edit interface.
IKXDataFormat* compression_capabilities::CreateCdfFromCompInfo(const CompInfo_t& record) {
  if (!factory_) return nullptr;
  IKXDataFormat* object = nullptr;
  // The pointer is tested as well as the result, so a success code that delivers no object also
  // ends in null.
  if (factory_->CreateInstance(kCLSID_DataFormat, nullptr, kIID_IKXDataFormat,
                               reinterpret_cast<void**>(&object)) != 0 ||
      !object)
    return nullptr;
  // The edit interface is obtained before any field is written, so an object that cannot be edited
  // is dropped while still untouched.
  IKXDataFormatEdit* edit = nullptr;
  if (object->QueryInterface(kIID_DataFormatEdit, reinterpret_cast<void**>(&edit)) != 0 || !edit) {
    // The caller gets null and so has nothing to release; the reference from CreateInstance must
    // be given back here.
    object->Release();
    return nullptr;
  }
  edit->BeginEdit();
  WriteRecord(object, record);
  edit->EndEdit();
  // Drops just the reference that QueryInterface added; the one from CreateInstance passes to the
  // caller.
  edit->Release();
  return object;
}
