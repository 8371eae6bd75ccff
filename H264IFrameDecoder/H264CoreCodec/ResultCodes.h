// The decoder's result codes, each defined once here with its name, its
// value and its fixed text: 0 for success and -1 .. -55 for failures. The
// enum below and the engine's text table (ErrorTextTable.h) both come from
// this list, whose rows run from 0 down without a gap.
//
// The core's own entry points answer kH264CoreOk (1) for success and these
// negative codes for failures; the engine's lane object (H264CoreDecoder)
// turns kH264CoreOk into kH264Ok where the core's results enter the engine.
#pragma once

#include <cstdint>

// Expands to one X(name, value, text) call per row, where X is whatever macro the caller passes
// in, so one list can yield enumerators in one place and strings in another. Nothing stands
// between the rows, so the passed macro must supply its own comma or other separator. Every row
// but the last ends in a backslash; a new last row needs one added to the row before it, and a
// line comment inside the list would swallow all the rows below it. Since the values step down by
// one, a negated code is also its row index: kH264ErrNullBuffer, -5, is at index 5, counting from
// 0.
#define AVCI_RESULT_CODES(X) \
  X(kH264Ok, 0, "H264IFRAMEDECODER Successful") \
  X(kH264ErrBitstream, -1, "H264IFRAMEDECODER Error in Bitstream") \
  X(kH264ErrNotInitialized, -2, "H264IFRAMEDECODER Error No Initialization") \
  X(kH264ErrInvalidFieldOrder, -3, "H264IFRAMEDECODER Error Invalid Buffer Field Order") \
  X(kH264ErrInvalidResolution, -4, "H264IFRAMEDECODER Error Invalid Resolution") \
  X(kH264ErrNullBuffer, -5, "H264IFRAMEDECODER Error Null Buffer") \
  X(kH264ErrOutputFormatter, -6, "H264IFRAMEDECODER Error In Setting Outputformatter") \
  X(kH264ErrInvalidComponentType, -7, "H264IFRAMEDECODER Error Invalid Component Type") \
  X(kH264ErrInvalidChromaFormat, -8, "H264IFRAMEDECODER Error Invalid Chroma Format") \
  X(kH264ErrInputSizeZero, -9, "H264IFRAMEDECODER Error InputBuffer Size Null") \
  X(kH264ErrUninitialized, -10, "H264IFRAMEDECODER Uninitialized Error") \
  X(kH264ErrFmo, -11, "H264IFRAMEDECODER FMO Error") \
  X(kH264ErrMemory, -12, "H264IFRAMEDECODER Memory Error") \
  X(kH264ErrNotSupportedOption, -13, "H264IFRAMEDECODER Not Supported Option Error") \
  X(kH264ErrUnsupportedPocType, -14, "H264IFRAMEDECODER Unsupported POC Type") \
  X(kH264ErrUnsupportedCropping, -15, "H264IFRAMEDECODER Unsupported Frame Cropping") \
  X(kH264ErrUnsupportedVui, -16, "H264IFRAMEDECODER Unsupported VUI Parameter") \
  X(kH264ErrUnsupportedSliceGroups, -17, "H264IFRAMEDECODER Unsupported Slice Groups") \
  X(kH264ErrUnsupportedFieldMode, -18, "H264IFRAMEDECODER Unsupported Field Mode") \
  X(kH264ErrUnsupportedWeightedPrediction, -19, "H264IFRAMEDECODER Unsupported Weighted Prediction") \
  X(kH264ErrUnsupportedSliceType, -20, "H264IFRAMEDECODER Unsupported Slice Type") \
  X(kH264ErrUnsupportedSliceGroup, -21, "H264IFRAMEDECODER Unsupported Slice Group") \
  X(kH264ErrUnsupportedEntropyCoding, -22, "H264IFRAMEDECODER Unsupported Entropy Coding") \
  X(kH264ErrUnsupportedNalType, -23, "H264IFRAMEDECODER Unsupported NAL Unit Type") \
  X(kH264ErrUnsupportedDirectMode, -24, "H264IFRAMEDECODER Unsuported Direct Mode") \
  X(kH264ErrUnsupportedNalSei, -25, "H264IFRAMEDECODER Unsupported NAL Unit Type SEI") \
  X(kH264ErrUnsupportedNalEndOfSequence, -26, "H264IFRAMEDECODER Unsupported NAL Unit Type EOSEQ") \
  X(kH264ErrUnsupportedNalEndOfStream, -27, "H264IFRAMEDECODER Unsupported NAL Unit Type EOSTREAM") \
  X(kH264ErrUnsupportedNalFiller, -28, "H264IFRAMEDECODER Unsupported NAL Unit Type FILL") \
  X(kH264ErrUnsupportedNalPartitionA, -29, "H264IFRAMEDECODER Unsupported NAL Unit Type DPA") \
  X(kH264ErrUnsupportedNalPartitionB, -30, "H264IFRAMEDECODER Unsupported NAL Unit Type DPB") \
  X(kH264ErrUnsupportedNalPartitionC, -31, "H264IFRAMEDECODER Unsupported NAL Unit Type DPC") \
  X(kH264ErrCoeffToken, -32, "H264IFRAMEDECODER Invalid Coeff Token Error") \
  X(kH264ErrCoeffLevel, -33, "H264IFRAMEDECODER Invalid Coeff Level Error") \
  X(kH264ErrTotalZeros, -34, "H264IFRAMEDECODER Invalid Total Zero Error") \
  X(kH264ErrRunBefore, -35, "H264IFRAMEDECODER Invalid Run Before Error") \
  X(kH264ErrPocNumber, -36, "H264IFRAMEDECODER Invalid POC Number Error") \
  X(kH264ErrSeqParameterSet, -37, "H264IFRAMEDECODER Invalid Seq. Parameter Error") \
  X(kH264ErrPicParameterSet, -38, "H264IFRAMEDECODER Invalid Picture Parameter Error") \
  X(kH264ErrPredictionMode, -39, "H264IFRAMEDECODER Invalid Prediction Mode") \
  X(kH264ErrRefPicList, -40, "H264IFRAMEDECODER Illegal Ref Pic List") \
  X(kH264ErrNumRefFrames, -41, "H264IFRAMEDECODER Invalid Num Ref Frames") \
  X(kH264ErrMbAddress, -42, "H264IFRAMEDECODER Invalid MB Address") \
  X(kH264ErrUnsupportedParamType, -43, "H264IFRAMEDECODER Unsupported Param Type") \
  X(kH264ErrVuiNotPresent, -44, "H264IFRAMEDECODER VUI Param Not Present") \
  X(kH264ErrNoFreeBuffer, -45, "H264IFRAMEDECODER H264 Dec No Free Buffer Error") \
  X(kH264ErrMaxBufferSize, -46, "H264IFRAMEDECODER H264 Dec Max Buffer Size Error") \
  X(kH264ErrMaxMmcoSize, -47, "H264IFRAMEDECODER H264 Dec Max MMCO Size Error") \
  X(kH264ErrNotAvcIntra, -48, "H264IFRAMEDECODER Non AVC Intra Compliance") \
  X(kH264ErrNotSupported, -49, "H264IFRAMEDECODER Operation Not Supported") \
  X(kH264ErrInvalidDecodeParams, -50, "H264IFRAMEDECODER Invalid Decode Params") \
  X(kH264ErrLumaResampler, -51, "H264IFRAMEDECODER Error In Luma Resampler") \
  X(kH264ErrChromaResampler, -52, "H264IFRAMEDECODER Error In Chroma Resampler") \
  X(kH264ErrFormatter, -53, "H264IFRAMEDECODER Error In Formatter") \
  X(kH264ErrFatalException, -54, "H264IFRAMEDECODER Error Fatal Exception") \
  X(kH264ErrLockBuffer, -55, "H264IFRAMEDECODER Error LOCK and GET Buffer failed")

// Unscoped with a fixed int32_t base, so an enumerator converts without a cast where a function
// returns int32_t, as DecodeSliceHeader does when it returns kH264ErrBitstream and its caller gets
// -1. The core's success value 1 is no enumerator here. Callers inside the core, such as
// DecodeSlice, therefore test for rc != 1, and a kH264Ok (0) returned there would end the decode
// as if it were a failure.
enum H264Result : int32_t {
// Keeps the name and the value of a row and drops its text: the row of kH264ErrMemory becomes
// "kH264ErrMemory = -12,". The comma at the end separates the enumerators, and C++ allows the one
// left after the last.
#define AVCI_RESULT_ENUM(name, value, text) name = value,
  // The macro's name is passed without parentheses, so it is expanded only once it stands in each
  // row; it must be defined by this point and can be dropped right after. A name listed twice
  // stops the build here, but a value listed twice compiles silently as two names for one code.
  AVCI_RESULT_CODES(AVCI_RESULT_ENUM)
#undef AVCI_RESULT_ENUM
};

// Success of the core's entry points.
constexpr int32_t kH264CoreOk = 1;
