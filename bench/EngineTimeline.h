// The timeline report of the engine benchmark: with AVCI_TIMELINE built in
// and AVCI_TIMELINE_REPORT set, each engine benchmark decodes its stream once
// more frame by frame and prints, to stderr, the medians over the frames of
// where a frame's time goes (scan, each stage, the hand-offs between them,
// the slices and bands) and the whole timeline of one frame.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

// Decodes frames 0..frames-1 through decode(i), one frame per call, and
// prints the report under label. Does nothing unless the timeline is built
// in and the variable set.
void ReportEngineTimeline(const std::string& label, size_t frames, int lanes,
                          const std::function<void(size_t)>& decode);
