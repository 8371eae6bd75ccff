/*
 * Turns decoder state into text and counts for tests of field and frame macroblock pairs.
 * FirstFrameDifference scans the visible frame for the first unequal sample, maps it to a
 * macroblock pair and appends DescribePairs' view of the neighbourhood. CountPairs walks the whole
 * picture on its own. They all read the decoder's current macroblock records through At, so they
 * must run while those still belong to the frame in question.
 */
#include "MbaffReport.h"

#include <sstream>
#include <vector>

namespace avcitest {

namespace {

const MbInfo* At(const H264DecoderState* st, uint32_t mbX, uint32_t mbY) {
  if (st == nullptr || st->MbInfoArray == nullptr || mbX >= st->PicWidthInMbs) return nullptr;
  if (st->PicWidthInMbs == 0 || mbY >= st->PicSizeInMbs / st->PicWidthInMbs) return nullptr;
  return &st->MbInfoArray[size_t(st->PicWidthInMbs) * mbY + mbX];
}

void DescribeMb(std::ostringstream& m, const MbInfo* mb) {
  // The casts matter: a byte-wide field streamed as it is would print as a character, not a
  // number.
  m << "[type " << unsigned(mb->mb_type) << " class " << mb->MbClass << (mb->transform_size_8x8_flag ? " 8x8" : " 4x4")
    << " chroma " << unsigned(mb->intra_chroma_pred_mode) << " qp " << int(mb->QPY) << " cbp "
    << unsigned(mb->coded_block_pattern) << " slice " << mb->SliceNumber << " modes";
  // With the 8x8 transform, the four entries of a block stand for one mode, so only entries 0, 4,
  // 8 and 12 are printed.
  for (int k = 0; k < 16; k += mb->transform_size_8x8_flag ? 4 : 1) m << ' ' << unsigned(mb->Intra8x8PredMode[k]);
  m << ']';
}

}  // namespace

std::string DescribePairs(const avci_tool::FrameDecoder& decoder, uint32_t pairX, uint32_t pairY) {
  const H264DecoderState* st = decoder.State();
  if (st == nullptr || st->MbInfoArray == nullptr) return "";
  std::ostringstream m;
  for (int dy = -1; dy <= 0; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      // Signed 64-bit coordinates let pair 0 step to -1 and be skipped; unsigned arithmetic would
      // wrap to a huge value.
      const int64_t px = int64_t(pairX) + dx, py = int64_t(pairY) + dy;
      if (px < 0 || py < 0) continue;
      const MbInfo* top = At(st, uint32_t(px), uint32_t(2 * py));
      const MbInfo* bottom = At(st, uint32_t(px), uint32_t(2 * py + 1));
      // Pairs past the right or bottom edge drop out here, so a corner pair yields fewer than six
      // lines.
      if (top == nullptr || bottom == nullptr) continue;
      m << "  pair (" << px << ", " << py << ")" << (dx == 0 && dy == 0 ? "*" : " ") << ' '
        << (top->mb_field_decoding_flag ? 'F' : 'f') << " top ";
      DescribeMb(m, top);
      m << " bottom ";
      DescribeMb(m, bottom);
      m << '\n';
    }
  }
  return m.str();
}

std::string FirstFrameDifference(const avci_tool::FrameDecoder& decoder, const uint8_t* reference,
                                 size_t referenceBytes) {
  std::vector<uint8_t> ours;
  decoder.AppendVisible(ours);
  const avci_tool::FrameDecoder::Crop c = decoder.Visible();
  const uint32_t cf = decoder.ChromaFormat();
  const uint32_t cw = c.width / 2, ch = cf == 1 ? c.height / 2 : c.height;
  const size_t planeSamples[3] = {size_t(c.width) * c.height, size_t(cw) * ch, size_t(cw) * ch};
  const size_t n = ours.size() < referenceBytes ? ours.size() : referenceBytes;
  // Compares whole 16-bit samples over the common length; i is a byte offset.
  for (size_t i = 0; i + 1 < n; i += 2) {
    if (ours[i] == reference[i] && ours[i + 1] == reference[i + 1]) continue;
    size_t sample = i / 2;
    int plane = 0;
    while (plane < 2 && sample >= planeSamples[plane]) sample -= planeSamples[plane++];
    const uint32_t w = plane ? cw : c.width;
    // For a 4:2:2 frame of 64x32, byte 4200 is sample 2100; less the 2048 luma samples that is Cb
    // sample 52, at (20, 1), hence luma (40, 1) in pair (2, 0).
    const uint32_t x = uint32_t(sample % w), y = uint32_t(sample / w);
    // Back to luma picture coordinates (the crop is at the bottom and right).
    const uint32_t lx = plane ? 2 * x : x, ly = plane ? (cf == 1 ? 2 * y : y) : y;
    const uint32_t pairX = lx / 16, pairY = ly / 32;
    const MbInfo* top = At(decoder.State(), pairX, 2 * pairY);
    const bool field = top != nullptr && top->mb_field_decoding_flag != 0;
    // The macroblock of the pair holding that sample and its row inside it.
    const uint32_t rowInPair = ly % 32;
    // A field pair interleaves its macroblocks row by row, while a frame pair stacks them. Luma
    // row 37 is row 5 of pair row 1: macroblock row 3, inner row 2 if field; macroblock row 2,
    // inner row 5 if frame.
    const uint32_t mbY = 2 * pairY + (field ? (rowInPair & 1) : rowInPair / 16);
    const uint32_t mbRow = field ? rowInPair / 2 : rowInPair % 16;
    static const char* const kNames[3] = {"Y", "Cb", "Cr"};
    std::ostringstream m;
    m << "plane " << kNames[plane] << ", sample (" << x << ", " << y << "): ours " << (ours[i] | ours[i + 1] << 8)
      << ", reference " << (reference[i] | reference[i + 1] << 8) << "; macroblock (" << pairX << ", " << mbY
      << ") of " << (field ? "field" : "frame") << " pair (" << pairX << ", " << pairY << "), luma row "
      << mbRow << " column " << lx % 16 << "\n"
      << DescribePairs(decoder, pairX, pairY);
    return m.str();
  }
  // Reached only when the common part matches, so a content difference takes precedence over a
  // length difference.
  if (ours.size() != referenceBytes) return "length differs: " + std::to_string(ours.size()) + " against " +
                                            std::to_string(referenceBytes);
  return "";
}

PairCensus CountPairs(const avci_tool::FrameDecoder& decoder) {
  PairCensus census;
  const H264DecoderState* st = decoder.State();
  if (st == nullptr || st->MbInfoArray == nullptr || st->PicWidthInMbs == 0) return census;
  // Halving the row count drops an unpaired last row, which keeps each At call below in range;
  // their results are dereferenced unchecked.
  const uint32_t W = st->PicWidthInMbs, pairRows = st->PicSizeInMbs / W / 2;
  for (uint32_t py = 0; py < pairRows; ++py) {
    for (uint32_t px = 0; px < W; ++px) {
      const bool field = At(st, px, 2 * py)->mb_field_decoding_flag != 0;
      ++(field ? census.field : census.frame);
      if (px > 0) {
        const bool left = At(st, px - 1, 2 * py)->mb_field_decoding_flag != 0;
        if (!field && left) ++census.frameBesideField;
        if (field && !left) ++census.fieldBesideFrame;
        // Both macroblocks of the current pair are tested, so one pair adds 0, 1 or 2 to
        // leftReadsAcrossCoding.
        if (field != left) {
          for (uint32_t b = 0; b < 2; ++b) {
            const MbInfo* mb = At(st, px, 2 * py + b);
            // Chroma mode 2 is vertical and predicts from the row above alone.
            bool reads = mb->intra_chroma_pred_mode != 2;
            if (mb->transform_size_8x8_flag) {
              // Entries 0 and 8 belong to 8x8 blocks 0 and 2, the two that touch the left
              // macroblock edge.
              for (int k : {0, 8}) {
                const unsigned mode = mb->Intra8x8PredMode[k];
                // Modes 0, 3 and 7 (vertical, diagonal down-left, vertical-left) use only samples
                // from above.
                reads = reads || (mode != 0 && mode != 3 && mode != 7);
              }
            }
            if (reads) ++census.leftReadsAcrossCoding;
          }
        }
      }
      if (py > 0) {
        const bool above = At(st, px, 2 * py - 2)->mb_field_decoding_flag != 0;
        if (!field && above) ++census.frameBelowField;
        if (field && !above) ++census.fieldBelowFrame;
      }
    }
  }
  return census;
}

}  // namespace avcitest
