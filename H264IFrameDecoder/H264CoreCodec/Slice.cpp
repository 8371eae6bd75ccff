// Slice header reading, parameter-set activation, the new-picture test and
// the hand-over to the CABAC or CAVLC slice data.
#include "Slice.h"

#include "BitstrmReader.h"
#include "CabacEngine.h"
#include "DirectOutput.h"
#include "ParameterSets.h"
#include "Reconstruct.h"
#include "SliceData.h"

namespace {

// Whether a CABAC slice's RBSP holds nothing after its slice data but the
// trailing bits: the stop bit, which is the last bit the arithmetic decoder
// read (or, from encoders that end the data on a byte, the last bit of that
// byte), then zero bits and zero bytes. Anything else after the data, or a
// stop bit before its end, damages the slice, as bits after a CAVLC
// slice's last macroblock do. r stands after the slice data.
bool OnlyTrailingBitsFollow(const H264_DECODER_STRUCTURE* r) {
  const int64_t end = static_cast<int64_t>(BitPosition(r));
  const int64_t stop = StopBitPosition(r);
  return stop >= end - 1 && stop < (end + 7) / 8 * 8;
}

}  // namespace

uint32_t IsNewPicture(H264CoreContext*, const H264DecoderState* state, const SliceHeaderFields* cur,
                      int32_t sliceIndex) {
  if (sliceIndex > 0) return 0;
  const SliceHeaderFields* prev = &state->prevSlice;
  if (cur->pic_parameter_set_id != prev->pic_parameter_set_id) return 1;
  if (cur->frame_num != prev->frame_num) return 1;
  if (cur->field_pic_flag != prev->field_pic_flag) return 1;
  if (cur->field_pic_flag && prev->field_pic_flag && cur->bottom_field_flag != prev->bottom_field_flag)
    return 1;
  if ((cur->nal_ref_idc != 0) != (prev->nal_ref_idc != 0)) return 1;
  if (cur->SliceIdrFlag != prev->SliceIdrFlag) return 1;
  if (cur->SliceIdrFlag && prev->SliceIdrFlag && cur->idr_pic_id != prev->idr_pic_id) return 1;
  const SEQ_PARAMETER_SET_STRUCTURE* sps = state->activeSps;
  if (sps && sps->pic_order_cnt_type == 0) {
    if (cur->pic_order_cnt_lsb != prev->pic_order_cnt_lsb) return 1;
    if (cur->delta_pic_order_cnt_bottom != prev->delta_pic_order_cnt_bottom) return 1;
  }
  return 0;
}

int32_t DecodeSliceHeader(H264CoreContext* decoder, uint32_t nal_unit_type, uint32_t nal_ref_idc,
                          H264DecoderState* state, H264_DECODER_STRUCTURE* r) {
  SliceHeaderFields& sh = state->slice;
  sh.nal_ref_idc = nal_ref_idc;
  sh.first_mb_in_slice = ReadUe(decoder, r);
  if (sh.first_mb_in_slice >= state->PicSizeInMbs) return kH264ErrBitstream;
  const uint32_t slice_type = ReadUe(decoder, r);
  // Only I slices (types 2 and 7) are decoded; an IDR picture holds no other.
  if (slice_type > 9 || slice_type % 5 != 2) return kH264ErrNotSupportedOption;
  sh.slice_type = 2;
  state->slice_type = 2;
  sh.pic_parameter_set_id = ReadUe(decoder, r);
  if (sh.pic_parameter_set_id != 0 || !state->storedPps.valid) return kH264ErrPicParameterSet;
  PIC_PARAMETER_SET_STRUCTURE* pps = &state->storedPps;
  state->activePps = pps;
  if (pps->seq_parameter_set_id != 0 || !state->storedSps.valid) return kH264ErrSeqParameterSet;
  SEQ_PARAMETER_SET_STRUCTURE* sps = &state->storedSps;
  state->activeSps = sps;
  state->entropy_coding_mode_flag = pps->entropy_coding_mode_flag;
  state->constrained_intra_pred_flag = pps->constrained_intra_pred_flag;
  state->chroma_qp_index_offset = pps->chroma_qp_index_offset;
  state->second_chroma_qp_index_offset = pps->second_chroma_qp_index_offset;
  state->chroma_format_idc = sps->chroma_format_idc;

  // What the decoder takes: IDR frames (or MBAFF frames) with picture order
  // count type 0, without redundant pictures, CAVLC 4:2:2 or CABAC 4:2:0.
  if (nal_unit_type != 5) return kH264ErrNotSupportedOption;
  if (sps->pic_order_cnt_type != 0 || pps->redundant_pic_cnt_present_flag) return kH264ErrNotSupportedOption;
  if (sps->separate_colour_plane_flag) return kH264ErrNotSupportedOption;
  const bool cavlc422 = pps->entropy_coding_mode_flag == 0 && sps->chroma_format_idc == 2;
  const bool cabac420 = pps->entropy_coding_mode_flag == 1 && sps->chroma_format_idc == 1;
  if (!cavlc422 && !cabac420) return kH264ErrNotSupportedOption;

  sh.frame_num = ReadBits(r, sps->log2_max_frame_num_minus4 + 4);
  sh.field_pic_flag = 0;
  sh.bottom_field_flag = 0;
  if (!sps->frame_mbs_only_flag) {
    sh.field_pic_flag = ReadFlag(r);
    if (sh.field_pic_flag) return kH264ErrNotSupportedOption;  // field pictures are not decoded
  }
  state->PictureStructure = 0;
  state->MbaffFrameFlag = (sps->mb_adaptive_frame_field_flag && !sh.field_pic_flag) ? 1 : 0;
  if (state->MbaffFrameFlag && 2ull * sh.first_mb_in_slice >= state->PicSizeInMbs) return kH264ErrBitstream;
  sh.idr_pic_id = ReadUe(decoder, r);
  sh.SliceIdrFlag = 1;
  sh.pic_order_cnt_lsb = ReadBits(r, sps->log2_max_pic_order_cnt_lsb_minus4 + 4);
  sh.delta_pic_order_cnt_bottom = 0;
  if (pps->bottom_field_pic_order_in_frame_present_flag && !sh.field_pic_flag)
    sh.delta_pic_order_cnt_bottom = ReadSe(decoder, r);
  if (nal_ref_idc != 0) {
    uint32_t marking[2];
    int32_t rc = ParseDecRefPicMarking(decoder, nal_unit_type, marking, r);
    if (rc != 1) return rc;
  }
  sh.slice_qp_delta = ReadSe(decoder, r);
  const int32_t qpBdOffsetY = 6 * static_cast<int32_t>(sps->bit_depth_luma_minus8);
  const int64_t qp = 26 + static_cast<int64_t>(pps->pic_init_qp_minus26) + sh.slice_qp_delta;
  if (qp < -qpBdOffsetY || qp > 51) return kH264ErrBitstream;
  state->SliceQPY = static_cast<int32_t>(qp);
  sh.disable_deblocking_filter_idc = 0;
  sh.slice_alpha_c0_offset_div2 = 0;
  sh.slice_beta_offset_div2 = 0;
  if (pps->deblocking_filter_control_present_flag) {
    sh.disable_deblocking_filter_idc = ReadUe(decoder, r);
    if (sh.disable_deblocking_filter_idc > 2) return kH264ErrBitstream;
    if (sh.disable_deblocking_filter_idc != 1) {
      sh.slice_alpha_c0_offset_div2 = ReadSe(decoder, r);
      sh.slice_beta_offset_div2 = ReadSe(decoder, r);
    }
  }
  if (ReadPastEnd(r)) return kH264ErrBitstream;
  state->first_mb_in_slice = sh.first_mb_in_slice;
  state->MbsDecodedInSlice = 0;
  return 1;
}

int32_t DecodeSlice(H264CoreContext* decoder, uint32_t nal_unit_type, uint32_t nal_ref_idc,
                    H264DecoderState* state, H264_DECODER_STRUCTURE* r, MB_DATA_CACHE_STRUCTURE* work,
                    int32_t sliceIndex, const SliceDescriptor* slice) {
  // The slice data writes through the descriptor's planes: without them
  // there is nowhere to decode to.
  if (slice == nullptr || slice->planeY == nullptr || slice->planeCb == nullptr ||
      slice->planeCr == nullptr || state->MbInfoArray == nullptr)
    return kH264ErrNullBuffer;
  state->prevSlice = state->slice;
  SetChromaFormatFunctions(&decoder->functions, state->chroma_format_idc);
  int32_t rc = DecodeSliceHeader(decoder, nal_unit_type, nal_ref_idc, state, r);
  if (rc != 1) return rc;
  // The header may have activated a set with another chroma format.
  SetChromaFormatFunctions(&decoder->functions, state->chroma_format_idc);
  SelectScalingMatrices(decoder, state, state->activeSps, state->activePps);

  const SEQ_PARAMETER_SET_STRUCTURE* sps = state->activeSps;
  if (IsNewPicture(decoder, state, &state->slice, sliceIndex)) {
    state->FrameHeightInMbs = (2 - sps->frame_mbs_only_flag) * (sps->pic_height_in_map_units_minus1 + 1);
    state->PicSizeInMbs = state->PicWidthInMbs * state->FrameHeightInMbs;
    state->CurrMbInfo = nullptr;
    state->SliceNumber = 0;
    if (state->initFlag) state->MbInfoArray = reinterpret_cast<MbInfo*>(decoder->frameMemory + 239360);
  } else {
    state->SliceNumber = sliceIndex > 0 ? static_cast<uint32_t>(sliceIndex) : 0;
  }
  // The slice's bound: the picture's end, or where the engine says the next slice starts.
  state->EndMbAddr = state->PicSizeInMbs;
  if (slice->endMbAddr != 0) {
    const uint64_t end = static_cast<uint64_t>(slice->endMbAddr) * (1 + state->MbaffFrameFlag);
    if (end < state->EndMbAddr) state->EndMbAddr = static_cast<uint32_t>(end);
  }

  // Direct output writes into the caller's buffer: it must hold the whole
  // visible picture at the caller's pitch before a macroblock is decoded.
  if (decoder->functions.DirectOutput != nullptr) {
    if (slice->output == nullptr) return kH264ErrNullBuffer;
    DirectOutputLayout layout;
    if (!DirectOutputGeometry(decoder->functions.DirectOutput, state, slice->outputPitch, &layout,
                              slice->outputFieldOffset) ||
        layout.pitch < layout.lineBytes || slice->outputBytes < layout.bytesNeeded)
      return kH264ErrInvalidDecodeParams;
  }

  if (state->entropy_coding_mode_flag) {
    CabacInitEngine(decoder, &state->cabac, r);
    rc = CabacDecodeSliceData(decoder, state, sliceIndex, work, slice);
    if (rc == 1) {
      CabacHandBack(decoder, &state->cabac, r);
      if (!OnlyTrailingBitsFollow(r)) rc = kH264ErrBitstream;
    }
    return rc;
  }
  return CavlcDecodeSliceData(decoder, state, r, work, slice);
}
