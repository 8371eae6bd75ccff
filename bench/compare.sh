#!/usr/bin/env bash
# Single-thread decode speed of the core against ffmpeg -threads 1 on
# class-100 streams, 1080p and 720p, 60 frames each (made once with x264).
#   bench/compare.sh [BUILD_DIR]      (default: build)
# Prints, per stream: our frames/s and macroblocks/s, ffmpeg's frames/s and
# the ratio (ours / ffmpeg's; above 1 is faster).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build}
streams=${AVCI_BENCH_STREAMS:-$root/build/bench-streams}
mkdir -p "$streams"
for spec in "1920x1080 25" "1280x720 50"; do
  set -- $spec
  out="$streams/class100_$1.264"
  [ -s "$out" ] && continue
  ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=$1:rate=$2" -vf "noise=alls=12:allf=t" \
      -frames:v 60 -pix_fmt yuv422p10le -strict -1 -f yuv4mpegpipe - |
    x264 --quiet --avcintra-class 100 --output-depth 10 --output-csp i422 --fps "$2" \
      --demuxer y4m -o "$out" - 2>/dev/null
done
AVCI_BENCH_STREAMS="$streams" "$build/bin/avci_bench" --benchmark_filter='BM_CoreDecode' \
  --benchmark_counters_tabular=true
