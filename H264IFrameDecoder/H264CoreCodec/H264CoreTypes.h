// The core decoder's records: the lane context, the decoder structure and
// state, the per-macroblock records and the function table through which the
// core selects its variants. Every core function takes the lane context
// first. Samples are unsigned 16-bit words holding values of up to 10 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "H264IFrameDecoder/SliceDescriptor.h"
#include "CoreOutputFormat.h"
#include "ResultCodes.h"

struct H264CoreContext;
struct H264DecoderState;
struct MbInfo;
struct MB_DATA_CACHE_STRUCTURE;

// ---------------------------------------------------------------------------
// Function table
// ---------------------------------------------------------------------------

// Dequantises one 8x8 block of levels (raster order, 64), inverse transforms
// it and adds the residual to the prediction at dst (pitch in samples),
// clipping to 0..1023. scale: the LevelScale8x8 row for qP % 6; qpDiv6 = qP / 6.
typedef void (*InverseTransform8x8Fn)(H264CoreContext* decoder, int16_t* levels, uint16_t* dst,
                                      uint32_t pitch, const uint16_t* scale, int32_t qpDiv6);
// The same for a 4x4 chroma block whose (already scaled) DC is dc; the level
// stored at position 0 is ignored.
typedef void (*InverseTransform4x4Fn)(H264CoreContext* decoder, int16_t* levels, uint16_t* dst,
                                      uint32_t pitch, const uint16_t* scale, int32_t qpDiv6,
                                      int32_t dc);
// Luma 4x4 reference form (nothing calls it).
typedef void (*InverseLuma4x4Fn)(H264CoreContext* decoder, int16_t* levels, uint16_t* dst,
                                 uint32_t pitch, const uint16_t* scale, int32_t qpDiv6);
// The AC blocks of one chroma component: blocks 4 (4:2:0) or 8 (4:2:2),
// raster over the two-wide grid, block i at dst + 4 pitch (i >> 1) + 4 (i & 1)
// with levels[i] and dc[i]; block i as InverseTransform4x4 when bit i of
// coded is set, else as DcOnly4x4 (its levels not used).
typedef void (*ChromaAcFn)(H264CoreContext* decoder, int16_t (*levels)[16], uint16_t* dst, uint32_t pitch,
                           const uint16_t* scale, int32_t qpDiv6, const int32_t* dc, uint32_t coded,
                           uint32_t blocks);
// Adds (dc + 32) >> 6 to a 4x4 block, clipping.
typedef void (*DcOnly4x4Fn)(H264CoreContext* decoder, int32_t dc, uint16_t* dst, uint32_t pitch);
// 8-bit-sample forms (nothing calls them).
typedef void (*InverseTransform8x8_8BitFn)(H264CoreContext* decoder, int16_t* levels, uint8_t* dst,
                                           uint32_t pitch, const uint16_t* scale, int32_t qpDiv6);
typedef void (*InverseTransform4x4_8BitFn)(H264CoreContext* decoder, int16_t* levels, uint8_t* dst,
                                           uint32_t pitch, const uint16_t* scale, int32_t qpDiv6,
                                           int32_t dc);
typedef void (*InverseLuma4x4_8BitFn)(H264CoreContext* decoder, int16_t* levels, uint8_t* dst,
                                      uint32_t pitch, const uint16_t* scale, int32_t qpDiv6);
typedef void (*DcOnly4x4_8BitFn)(H264CoreContext* decoder, int32_t dc, uint8_t* dst, uint32_t pitch);
// Chroma DC: levels = CoeffLevel (blocks 16 and 17 read); result = 8 values
// (4:2:0) or 16 values (4:2:2), Cb first.
typedef void (*ChromaDc420Fn)(H264CoreContext* decoder, const int16_t (*levels)[16], int32_t* result,
                              int32_t scaleCb, int32_t scaleCr, int32_t qpDiv6Cb, int32_t qpDiv6Cr);
typedef void (*ChromaDc422Fn)(H264CoreContext* decoder, const int16_t (*levels)[16], int32_t* result,
                              int32_t scaleCb, int32_t scaleCr, int32_t qpDcDiv6Cb,
                              int32_t qpDcDiv6Cr, int32_t qpDcCb, int32_t qpDcCr);
// Picture stores from the work area (or the PCM samples) into the planes.
typedef void (*StoreFn)(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                        MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
typedef void (*Store8BitFn)(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                            MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
// Per-macroblock reconstruction driver (the current MbInfo is the state's).
typedef int32_t (*ReconstructMbFn)(H264CoreContext* decoder, H264DecoderState* state,
                                   MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
// One full-resolution packed 8-bit 4:2:2 row of a macroblock (8 pixel pairs)
// for the direct writers (DirectOutput.h).
typedef void (*PackRow422x8Fn)(uint8_t* dst, const uint16_t* luma, const uint16_t* cb, const uint16_t* cr,
                               uint32_t lumaFirst);
// Chroma prediction of one component (0 Cb, 1 Cr) into dst (pitch in samples).
typedef void (*PredictChromaFn)(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb,
                                uint16_t* dst, uint32_t pitch, uint32_t component,
                                const SliceDescriptor* slice);
// Chroma residual of the current macroblock into the chroma work areas.
typedef void (*ReconstructChromaFn)(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                                    MB_DATA_CACHE_STRUCTURE* work);
// Direct output of the reconstructed macroblock into the caller's buffer.
typedef void (*DirectOutputFn)(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                               MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);

// Intra 8x8 prediction of luma block k (0, 4, 8, 12) with the given mode
// (0..8) into the work area (the reconstruction drivers call it per block).
typedef void (*PredictIntra8x8Fn)(H264CoreContext* decoder, uint32_t k, uint32_t mode,
                                  H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work, MbInfo* mb,
                                  const SliceDescriptor* slice);

// The next emulation-prevention byte at or after from (BitstrmReader.h).
typedef uint32_t (*FindEscapeFn)(const uint8_t* nal, uint32_t from, uint32_t size);

// A CABAC slice's data (SliceData.h): 1 at the end of the slice, or a
// negative code.
typedef int32_t (*CabacSliceDataFn)(H264CoreContext* decoder, H264DecoderState* state, int32_t sliceIndex,
                                    MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);

struct DecoderFunctionTable {
  InverseTransform4x4Fn InverseTransform4x4;         // 1  InverseTransform4x4Add (one block; the driver calls ChromaAc)
  InverseTransform8x8Fn InverseTransform8x8;         // 2  InverseTransform8x8Add
  InverseLuma4x4Fn InverseLuma4x4;                   // 3  InverseLuma4x4AddRef
  DcOnly4x4Fn DcOnly4x4;                             // 4  DcOnlyAdd4x4 (one block; the driver calls ChromaAc)
  StoreFn StoreChroma;                               // 5  StoreMbChroma
  StoreFn StoreLuma;                                 // 6  StoreMbLuma
  Store8BitFn StoreChroma8Bit;                       // 7  StoreMbChroma420_8Bit
  Store8BitFn StoreLuma8Bit;                         // 8  StoreMbLuma_8Bit
  InverseTransform4x4_8BitFn InverseTransform4x4_8Bit;  // 9  InverseChromaAc4x4Add_8Bit
  InverseLuma4x4_8BitFn InverseLuma4x4_8Bit;         // 10 InverseLuma4x4Add_8Bit
  InverseTransform8x8_8BitFn InverseTransform8x8_8Bit;  // 11 InverseTransform8x8Add_8Bit
  DcOnly4x4_8BitFn DcOnly4x4_8Bit;                   // 12 DcOnlyAdd4x4_8Bit
  ChromaDc420Fn ChromaDc420;                         // 13 InverseChromaDc420
  ReconstructMbFn ReconstructMb;                     // 14 ReconstructMb420 / ReconstructMb422
  PredictChromaFn PredictChroma;                     // 15 PredictIntraChroma420 / 422
  ReconstructChromaFn ReconstructChroma;             // 16 ReconstructChroma420 / 422
  ChromaDc422Fn ChromaDc422;                         // 17 InverseChromaDc422
  DirectOutputFn DirectOutput;                       // 18 WriteMbDirect* or null
  PredictIntra8x8Fn PredictLuma8x8;                  // 19 PredictIntra8x8 (plain or SIMD form)
  PredictChromaFn PredictChroma420;                  // 20 the 4:2:0 form slot 15 takes (plain or SIMD)
  PredictChromaFn PredictChroma422;                  // 21 the 4:2:2 form slot 15 takes (plain or SIMD)
  PackRow422x8Fn PackRow422x8;                       // 22 the direct writers' row (plain or SIMD)
  ChromaAcFn ChromaAc;                               // 23 ChromaAcAdd (plain, SSE2 or AVX2 form)
  ReconstructMbFn ReconstructMb420Form;             // 24 the 4:2:0 driver slot 14 takes (plain or AVX2)
  ReconstructMbFn ReconstructMb422Form;             // 25 the 4:2:2 driver slot 14 takes (plain or AVX2)
  FindEscapeFn FindEscape;                           // 26 the RBSP copy's escape search (plain or SSE2)
  CabacSliceDataFn DecodeCabacSlice;                 // 27 the CABAC slice-data decoder (plain or BMI2 form)
};

// ---------------------------------------------------------------------------
// Lane context: the core's part of the engine's per-lane H264CoreDecoder
// object (the engine derives its lane object from this record and zeroes it).
// ---------------------------------------------------------------------------

struct H264_DECODER_STRUCTURE;

struct H264CoreContext {
  DecoderFunctionTable functions;
  H264_DECODER_STRUCTURE* decoderStructure;  // set by H264DecodeInit on success
  uint32_t LumaWidth, LumaHeight;
  uint32_t ChromaWidth, ChromaHeight;
  uint32_t LumaPitch, ChromaPitch;
  uint8_t* frameMemory;        // caller memory of the caller-sized mode (initFlag != 0)
  uint32_t frameMemorySize;    // bytes the core needs in that mode, 0 otherwise
  const CoreOutputFormat_t* outputFormat;
};

// ---------------------------------------------------------------------------
// Bit reader state and decoder structure
// ---------------------------------------------------------------------------

// The RBSP bit reader (its operations are in BitstrmReader.h): a 64-bit
// window over a buffer. Loads are bounded by end; past it the buffer reads
// as zero bits. Bits below the valid ones are zero or the buffer's own bits
// at their places, so refills may overlap.
struct BitReader {
  uint64_t cache;        // next bits, the first in bit 63
  int32_t avail;         // valid bits in the cache (56 or more after a refill)
  const uint8_t* next;   // the byte that follows the valid bits
  const uint8_t* end;    // end of the readable bytes
  const uint8_t* start;  // the buffer's first byte
};

struct H264_DECODER_STRUCTURE {
  BitReader bits;            // the reader over the RBSP
  const uint8_t* stop_byte_ptr;  // the byte holding the rbsp_stop_one_bit
  uint32_t stop_byte_bits;   // payload bits in that byte before the stop bit (0..8)
  H264DecoderState* decoder_state;
  uint8_t* nalu_packet_data; // RBSP buffer (nalu_length bytes + 4 zero bytes)
  uint32_t nalu_length;
  uint32_t nalu_capacity;
  uint32_t initialized;
  H264DecoderState* total_memory_buffer;
  MB_DATA_CACHE_STRUCTURE* mb_data_cache;
  // The reader's bounds: the buffer it reads (bits.start), its RBSP length,
  // and the end of the readable bytes (the RBSP and its four zero bytes).
  const uint8_t* data_start;
  uint32_t data_length;
  const uint8_t* end_ptr;
  uint32_t read_overrun;  // set by an Exp-Golomb code of more than 31 leading zeros
  // Where the last unit's RBSP was written: nalu_packet_data, or the room
  // its caller gave for it.
  const uint8_t* nalu_data;
};

// ---------------------------------------------------------------------------
// Parameter sets
// ---------------------------------------------------------------------------

struct HRD_PARAMETERS_STRUCTURE {
  uint32_t cpb_cnt_minus1;
  uint32_t bit_rate_scale;
  uint32_t cpb_size_scale;
  uint32_t bit_rate_value_minus1[32];
  uint32_t cpb_size_value_minus1[32];
  uint32_t cbr_flag[32];
  uint32_t initial_cpb_removal_delay_length_minus1;
  uint32_t cpb_removal_delay_length_minus1;
  uint32_t dpb_output_delay_length_minus1;
  uint32_t time_offset_length;
};

struct VUI_PARAMETERS_STRUCTURE {
  uint32_t valid;
  uint32_t aspect_ratio_info_present_flag;
  uint32_t aspect_ratio_idc;
  uint32_t sar_width;
  uint32_t sar_height;
  uint32_t overscan_info_present_flag;
  uint32_t overscan_appropriate_flag;
  uint32_t video_signal_type_present_flag;
  uint32_t video_format;
  uint32_t video_full_range_flag;
  uint32_t colour_description_present_flag;
  uint32_t colour_primaries;
  uint32_t transfer_characteristics;
  uint32_t matrix_coefficients;
  uint32_t chroma_loc_info_present_flag;
  uint32_t chroma_sample_loc_type_top_field;
  uint32_t chroma_sample_loc_type_bottom_field;
  uint32_t timing_info_present_flag;
  uint32_t num_units_in_tick;
  uint32_t time_scale;
  uint32_t fixed_frame_rate_flag;
  uint32_t nal_hrd_parameters_present_flag;
  uint32_t vcl_hrd_parameters_present_flag;
  uint32_t low_delay_hrd_flag;
  uint32_t pic_struct_present_flag;
  uint32_t bitstream_restriction_flag;
  uint32_t motion_vectors_over_pic_boundaries_flag;
  uint32_t max_bytes_per_pic_denom;
  uint32_t max_bits_per_mb_denom;
  uint32_t log2_max_mv_length_horizontal;
  uint32_t log2_max_mv_length_vertical;
  uint32_t max_num_reorder_frames;
  uint32_t max_dec_frame_buffering;
  HRD_PARAMETERS_STRUCTURE hrd;  // NAL and VCL sets both land here, VCL last
};

struct SEQ_PARAMETER_SET_STRUCTURE {
  uint32_t valid;
  uint32_t profile_idc;
  uint32_t constraint_set0_flag, constraint_set1_flag, constraint_set2_flag, constraint_set3_flag;
  uint32_t level_idc;
  uint32_t seq_parameter_set_id;
  uint32_t log2_max_frame_num_minus4;
  uint32_t pic_order_cnt_type;
  uint32_t log2_max_pic_order_cnt_lsb_minus4;
  uint32_t delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic;
  int32_t offset_for_top_to_bottom_field;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle;
  int32_t offset_for_ref_frame[255];
  uint32_t max_num_ref_frames;
  uint32_t gaps_in_frame_num_value_allowed_flag;
  uint32_t pic_width_in_mbs_minus1;
  uint32_t pic_height_in_map_units_minus1;
  uint32_t frame_mbs_only_flag;
  uint32_t mb_adaptive_frame_field_flag;
  uint32_t direct_8x8_inference_flag;
  uint32_t frame_cropping_flag;
  uint32_t frame_crop_left_offset, frame_crop_right_offset;
  uint32_t frame_crop_top_offset, frame_crop_bottom_offset;
  uint32_t vui_parameters_present_flag;
  uint32_t DpbReorder;  // always 2
  uint32_t DpbSize;     // max_num_ref_frames + 2
  uint32_t chroma_format_idc;
  uint32_t separate_colour_plane_flag;
  uint16_t bit_depth_luma_minus8, bit_depth_chroma_minus8;
  uint32_t qpprime_y_zero_transform_bypass_flag;
  uint32_t seq_scaling_matrix_present_flag;
  uint32_t seq_scaling_list_present_flag[8];
  uint16_t ScalingList4x4[6][16];  // raster order
  uint16_t ScalingList8x8[2][64];  // raster order
  uint32_t UseDefaultScalingMatrix4x4Flag[6];
  uint32_t UseDefaultScalingMatrix8x8Flag[2];
};

struct PIC_PARAMETER_SET_STRUCTURE {
  uint32_t valid;
  uint32_t pic_parameter_set_id;
  uint32_t seq_parameter_set_id;
  uint32_t entropy_coding_mode_flag;
  uint32_t bottom_field_pic_order_in_frame_present_flag;
  uint32_t num_slice_groups_minus1;
  uint32_t slice_group_map_type;  // always 0
  uint32_t num_ref_idx_l0_default_active_minus1;
  uint32_t num_ref_idx_l1_default_active_minus1;
  uint32_t weighted_pred_flag;
  uint32_t weighted_bipred_idc;
  int32_t pic_init_qp_minus26;
  int32_t pic_init_qs_minus26;
  int32_t chroma_qp_index_offset;
  int32_t second_chroma_qp_index_offset;
  uint32_t deblocking_filter_control_present_flag;
  uint32_t constrained_intra_pred_flag;
  uint32_t redundant_pic_cnt_present_flag;
  uint32_t transform_8x8_mode_flag;
  uint32_t pic_scaling_matrix_present_flag;
  uint32_t pic_scaling_list_present_flag[8];
  uint16_t ScalingList4x4[6][16];
  uint16_t ScalingList8x8[2][64];
  uint32_t UseDefaultScalingMatrix4x4Flag[6];
  uint32_t UseDefaultScalingMatrix8x8Flag[2];
};

// ---------------------------------------------------------------------------
// Per-macroblock records
// ---------------------------------------------------------------------------

// Neighbour selectors (indices of MbNeighbourSet::NeighbourMb and ::NeighbourCtx).
enum : uint32_t {
  kNbCurr = 0, kNbA = 1, kNbB = 2, kNbC = 3, kNbD = 4, kNbLater = 5,
  kNbPairTop = 6, kNbTopA = 7, kNbTopB = 8, kNbTopC = 9, kNbTopD = 10,
  kNbPairBottom = 12, kNbBotA = 13, kNbBotB = 14, kNbBotC = 15, kNbBotD = 16,
  kNbUnavailable = 18, kNbSelectors = 19
};

enum : uint16_t { kMbClassINxN = 128, kMbClassIPCM = 256, kMbClassIntraMask = 0x186 };
enum : uint8_t { kMbTypeINxN = 13, kMbTypeIPCM = 50 };

// One record per macroblock of the picture, on one 64-byte line (the
// engine's records start on a line): what later macroblocks read of their
// neighbours first, then what reconstruction reads besides. What only the
// parse of the macroblock itself needs (its neighbours) is the lane's, in
// MbNeighbourSet.
struct MbInfo {
  uint32_t SliceNumber;
  uint16_t MbClass;
  uint8_t mb_type;
  uint8_t intra_chroma_pred_mode;
  uint8_t coded_block_pattern;      // 0..47
  uint8_t mb_field_decoding_flag;   // 0 or 1
  uint8_t transform_size_8x8_flag;  // 0 or 1
  uint8_t FieldPosition;            // 0 frame, 1 top field, 2 bottom field macroblock
  int8_t QPY;
  uint8_t QpBdOffsetY, QpBdOffsetC;  // 6 x bit_depth_minus8: at most 36
  uint8_t reserved;
  uint8_t Intra8x8PredMode[16];
  uint32_t MbTopRow;
  uint32_t LumaOffset;
  uint32_t MbX, MbY;
  uint32_t CodedCoeffMask[2];
  uint16_t LeftAvailMask, TopAvailMask, TopRightAvailMask, TopLeftAvailMask;
};
static_assert(sizeof(MbInfo) == 64, "a macroblock's record is one cache line");

// One 9-byte neighbour-table entry: the block, then (selector, 4x4 block)
// of its neighbours A, B, C and D.
struct NbEntry {
  uint8_t block;
  uint8_t aSel, aBlk, bSel, bBlk, cSel, cBlk, dSel, dBlk;
};
static_assert(sizeof(NbEntry) == 9, "neighbour entries are 9 bytes");

// A CAVLC coefficient count (0 to 16) in a byte. An enumeration rather than
// uint8_t: a store of a character type may change any object, so the parser
// would load its state again after every count it stores.
enum class CoeffCount : uint8_t {};

struct MbNeighbourCtx {
  uint32_t inUse;  // 1 once set up for a macroblock
  uint32_t CodedBlockFlags;  // CABAC: bit b = coded_block_flag of block b
  CoeffCount TotalCoeff[34];  // CAVLC: coefficient count per block
  uint8_t reserved[6];
};
static_assert(sizeof(MbNeighbourCtx) == 48, "a parser record is 48 bytes");

// The current macroblock's neighbours by selector (null: not available),
// records and parser records, and whether the left and the top macroblock
// (or pair) are available. The lane's own: the set-up writes it for every
// macroblock and only the parse of that macroblock reads it; the bottom of
// an MBAFF pair keeps the neighbouring pairs its top found. Reconstruction
// never reads it.
struct MbNeighbourSet {
  MbInfo* NeighbourMb[kNbSelectors];
  MbNeighbourCtx* NeighbourCtx[kNbSelectors];
  uint32_t LeftMbAvailable, TopMbAvailable;
  // The Intra 8x8 blocks' availability masks (MbInfo's four as one word)
  // of the installed tables and these neighbours, and the selectors whose
  // macroblocks count for intra prediction, one bit each (the bottom of an
  // MBAFF pair starts from its top's).
  uint64_t Intra8x8Avail;
  uint32_t IntraCounts;
};

struct MB_PARSER_MEMORY_STRUCTURE {
  MbNeighbourCtx* rows[4];  // four rows of PicWidthInMbs records
  void* block;              // the allocation holding them
};

// ---------------------------------------------------------------------------
// Macroblock work area: prediction and reconstruction of one macroblock.
// ---------------------------------------------------------------------------

// Position of one 4x4 block in every work area (row b of the block table:
// luma4x4BlkIdx b; for chroma the rows named in Reconstruct.h).
struct MbBlockEntry {
  uint16_t* luma;
  uint16_t* cb;
  uint16_t* cr;
  uint8_t* luma8;
  uint8_t* cb8;
  uint8_t* cr8;
  uint8_t flags[3];  // fixed values; reconstruction does not read them
};

// The quantiser figures of a macroblock, as the AVX2 drivers take them
// (QpFiguresOf in Reconstruct.h): derived again only when the macroblock's
// QPY or bit-depth offsets, or the state's chroma QP offsets, differ from
// those they were derived from.
struct MbQpFigures {
  uint32_t key;                        // 0: none yet; else QPY, QpBdOffsetY, QpBdOffsetC and bit 24
  int32_t chromaOffsets[2];            // chroma_qp_index_offset, second_chroma_qp_index_offset
  uint8_t lumaRow, lumaDiv6;           // qP'Y % 6, qP'Y / 6
  uint8_t chromaRow[2], chromaDiv6[2];  // QP'c % 6, QP'c / 6 of Cb and Cr
  uint8_t dc422Row[2], dc422Div6[2];    // the same of QP'c + 3, the 4:2:2 chroma DC's qP
};

// On a 64-byte line: no row of the luma area (32 bytes) spans two lines.
struct alignas(64) MB_DATA_CACHE_STRUCTURE {
  uint16_t luma[16 * 16];      // 16 samples a row
  uint16_t cb[8 * 16];         // 8 samples a row, 8 (4:2:0) or 16 (4:2:2) rows
  uint16_t cr[8 * 16];
  int32_t chromaDc[16];        // scaled chroma DC values, Cb then Cr
  uint8_t scratch[512];        // room for the SIMD paths' staging
  // 8-bit work areas of the 8-bit forms (16 and 8 bytes a row).
  alignas(16) uint8_t luma8[16 * 16];
  alignas(16) uint8_t cb8[8 * 8];
  alignas(16) uint8_t cr8[8 * 8];
  uint32_t lumaPitch, cbPitch, crPitch;  // 16, 8, 8 samples
  uint32_t layoutFormat;                 // chroma_format_idc the table below was laid out for (0: none)
  MbBlockEntry blocks[16];
  MbQpFigures qp;  // of the last macroblock the AVX2 drivers reconstructed
};

// ---------------------------------------------------------------------------
// CABAC engine and contexts
// ---------------------------------------------------------------------------

// A context variable (pStateIdx 0..62, valMPS 0 or 1) as one word, the
// form the decision reads it in: (valMPS * 64 + pStateIdx) * 64
// (CabacContextOf, CabacStateOf and CabacMpsOf in CabacTables.h).
struct CabacContext {
  uint16_t word;
};

enum : uint32_t { kCabacContextCount = 683 };

struct CabacContextStore {
  CabacContext ctx[kCabacContextCount];
};

struct CabacEngine {
  uint32_t codIRange;
  uint32_t codIOffset;
  const uint8_t* base;     // first byte of slice_data in the RBSP buffer
  uint32_t bitPosition;    // bits consumed from base
  uint32_t bitLimit;       // bits readable from base (the RBSP end); reads past it give 0
  uint32_t overrun;        // set once a read went past bitLimit
};

// ---------------------------------------------------------------------------
// Decoder state
// ---------------------------------------------------------------------------

struct SliceHeaderFields {
  uint32_t first_mb_in_slice;
  uint32_t slice_type;
  uint32_t pic_parameter_set_id;
  uint32_t frame_num;
  uint32_t field_pic_flag;
  uint32_t bottom_field_flag;
  uint32_t idr_pic_id;
  uint32_t pic_order_cnt_lsb;
  int32_t delta_pic_order_cnt_bottom;
  uint32_t nal_ref_idc;
  uint32_t SliceIdrFlag;
  int32_t slice_qp_delta;
  uint32_t disable_deblocking_filter_idc;
  int32_t slice_alpha_c0_offset_div2;
  int32_t slice_beta_offset_div2;
};

struct H264DecoderState {
  uint32_t initFlag;
  MbNeighbourCtx* CurrNbCtx;
  MbNeighbourCtx* AboveNbCtx;
  MB_PARSER_MEMORY_STRUCTURE parserMemory;
  MbInfo* CurrMbInfo;
  MbInfo* MbInfoArray;
  MbNeighbourSet CurrNeighbours;  // of the current macroblock (zeroed by Init)
  int32_t refList[50];
  uint32_t refListCounters[4];
  uint32_t first_mb_in_slice;
  uint32_t CurLumaStride, CurChromaStride;
  uint32_t FrameLumaStride, FrameChromaStride;
  uint32_t FieldLumaStride, FieldChromaStride;
  uint32_t LumaHeight, LumaWidth, ChromaHeight, ChromaWidth;
  uint32_t FrameHeightInMbs, PicWidthInMbs;
  uint32_t CropBottom;
  uint32_t constrained_intra_pred_flag;
  uint32_t slice_type;
  uint32_t MbsDecodedInSlice;
  uint32_t PictureStructure;
  uint32_t entropy_coding_mode_flag;
  int32_t chroma_qp_index_offset, second_chroma_qp_index_offset;
  uint32_t chroma_format_idc;
  alignas(16) uint16_t LevelScale4x4[3][6][16];
  alignas(16) uint16_t LevelScale8x8[2][6][64];
  alignas(64) int16_t CoeffLevel[34][16];  // on a line: no 32-byte load of levels spans two
  // --- slice state (set before use; not zeroed by Init) ---
  CabacEngine cabac;
  uint32_t CurrMbAddr;
  const uint8_t* Scan4x4;  // inverse scan of the current macroblock: coefficient index -> raster
  const uint8_t* Scan8x8;
  SliceHeaderFields slice;      // the current slice's header
  SliceHeaderFields prevSlice;  // the previous slice's, for the new-picture test
  uint32_t MbaffFrameFlag;
  uint32_t cabacInitRow;        // (m, n) row: always 0, the I-slice row
  CabacContextStore cabacContexts;
  // --- parameter sets ---
  PIC_PARAMETER_SET_STRUCTURE* activePps;
  PIC_PARAMETER_SET_STRUCTURE storedPps;
  SEQ_PARAMETER_SET_STRUCTURE* activeSps;
  SEQ_PARAMETER_SET_STRUCTURE storedSps;
  VUI_PARAMETERS_STRUCTURE storedVui;
  uint32_t PicSizeInMbs;
  int32_t SliceQPY;
  uint32_t MbsPerSlice;
  uint32_t SliceNumber;
  uint32_t IdrPicFlag;
  const NbEntry* BlockNbTable;
  const NbEntry* MbNbTable;
  const NbEntry* PartitionNbTable;
  const NbEntry* Block8x8NbTable;
  const NbEntry* SubPartitionNbTable;
  uint32_t FirstMbOfSlice;
  // The slice's bound: decoding stops with -1 before this address
  // (PicSizeInMbs, or the descriptor's endMbAddr when smaller).
  uint32_t EndMbAddr;
  // The last mb_qp_delta of the slice for a caller that steps a CABAC slice
  // one macroblock at a time (CabacOffered.h): 0 at the slice's start
  // (CabacInitContexts) and after a macroblock without residual. The
  // whole-slice loop keeps its own copy in registers; the field comes last
  // so that no field the loop reads moves.
  int32_t PrevMbQpDelta;
};
