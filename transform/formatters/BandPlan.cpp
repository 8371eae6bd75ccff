/*
 * Decides where output rows land and which source rows feed them, using integer arithmetic alone
 * and touching no samples. For 4:2:2, PlanFullResolution422 fills a plan that BandPlan::Row then
 * evaluates row by row; for 4:2:0, the line count, luma row and chroma rows come from separate
 * functions that must be given the same divisor.
 */
#include "transform/formatters/BandPlan.h"
#include "formats/DataFormats.h"

namespace avci {

bool IsLayoutCode(uint32_t fo) {
  switch (fo) {
    case 1: case 2: case 4: case 8: case 16: case 32: case 64: case 128: case 256: case 512:
    case 1024:
      return true;
    default:
      return false;
  }
}

bool PlanFullResolution422(uint32_t fieldOrder, uint32_t rows, uint32_t firstLine,
                           int64_t pitch, BandPlan& plan) {
  plan.pitch = pitch;
  // Calls below two rows therefore succeed even with a code the switch would refuse.
  const uint32_t fo = rows < 2 ? 1u : fieldOrder;  // a one-row call is a frame line
  switch (fo) {
    case 1: case 2: case 16: case 32: case 64: case 512: case 1024:
      plan.kind = BandPlan::kFrame;
      plan.base = int64_t(firstLine) * pitch;
      return true;
    case 4: case 128: case 8: case 256:
      plan.kind = DfFirstFieldFirst(fo) ? BandPlan::kTopFirst : BandPlan::kBottomFirst;
      plan.base = 0;
      plan.first = firstLine;
      return true;
    default:
      return false;
  }
}

// Odd counts round down: 11 rows give 10 lines, or 5 at divisor 4.
uint32_t Lines420(uint32_t rows, uint32_t d) { return d == 4 ? rows / 2 : rows & ~1u; }

uint32_t LumaRow420(uint32_t j, uint32_t d) { return d == 4 ? 4 * j : 2 * j; }

ChromaRows ChromaFor420(uint32_t j, uint32_t lines, uint32_t d, bool progressive,
                        bool secondField, bool firstBand, bool lastBand) {
  const int32_t J = int32_t(j);
  const bool last = lastBand && j + 1 == lines;
  const bool first = firstBand && j == 0;
  auto one = [](int32_t a) { return ChromaRows{a, a, false}; };
  auto two = [](int32_t a, int32_t b) { return ChromaRows{a, b, true}; };
  if (d == 1) {
    if (progressive) {
      if (!secondField) return one(J);
      return last ? one(J - 1) : two(J - 1, J);
    }
    // Interlaced: the field's chroma rows are every second plane row.
    const int32_t i = J / 2;
    if (!secondField) {
      if ((j & 1) == 0) return one(2 * i);
      return last ? one(2 * i) : two(2 * i, 2 * i + 2);
    }
    if (j & 1) return one(2 * i);
    return first ? one(0) : two(2 * i - 2, 2 * i);
  }
  if (d == 2) {
    if (progressive) return one(secondField ? J - 1 : J);
    if (!secondField) return one(2 * (J / 2));
    return one(J == 0 ? 0 : 2 * ((J - 1) / 2));
  }
  // Quarter resolution.
  if (progressive && secondField) return two(2 * J - 1, 2 * J);
  return one(2 * J);
}

}  // namespace avci
