#!/usr/bin/env bash
# Per-frame decode speed and peak memory, ours against the in-process
# reference decoder (libavcodec), on 120-frame streams of six families made
# once with x264 (class 100 and 50; 1080p, 1080i and 720p).
#   bench/compare.sh [BUILD_DIR] [all|core|engine|memory]   (default: build, all)
# Every figure is of decoding alone: start-up, probing and file reading are
# outside the timed region; times are the best round (median beside it).
#   core    ours (core alone, one thread) against the reference at one thread
#   engine  ours through the plug-in's implementor, per output family and
#           thread count, against the reference's slice and frame threads
#   memory  peak resident set above the stream's own (kB), per decoder
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build}
what=${2:-all}
streams=${AVCI_BENCH_STREAMS:-$root/build/bench-streams}
frames=${AVCI_BENCH_FRAMES:-120}
export AVCI_BENCH_STREAMS="$streams"
mkdir -p "$streams"

make_stream() { # id class w h fps scan
  local out="$streams/$1.264" pixfmt=yuv422p10le csp=i422 rate=$5 vf="noise=alls=80:allf=t" il=""
  [ -s "$out" ] && return 0
  if [ "$2" = 50 ]; then pixfmt=yuv420p10le; csp=i420; fi
  if [ "$6" = i ]; then rate="$5*2"; vf="$vf,tinterlace=mode=interleave_top"; il="--tff"; fi
  ffmpeg -nostdin -loglevel error -f lavfi -i "color=c=gray:size=$3x$4:rate=$rate" -vf "$vf" \
      -frames:v "$frames" -pix_fmt $pixfmt -strict -1 -f yuv4mpegpipe - |
    x264 --quiet --avcintra-class "$2" --output-depth 10 --output-csp $csp --fps "$5" $il \
      --demuxer y4m -o "$out.part" - 2>/dev/null
  mv "$out.part" "$out"
}
make_stream 3417 100 1920 1080 25 p &
make_stream 3415 100 1920 1080 30000/1001 i &
make_stream 3407 50 1440 1080 25 p &
make_stream 3405 50 1440 1080 30000/1001 i &
make_stream 3410 100 1280 720 50 p &
make_stream 3400 50 960 720 50 p &
wait

bench="$build/bin/avci_bench"
if [ "$what" = all ] || [ "$what" = core ]; then
  echo "== core, one thread: ms per frame (best, median), ratio = reference / ours"
  "$bench" --benchmark_filter='BM_CoreDecode' --benchmark_counters_tabular=true
fi
if [ "$what" = all ] || [ "$what" = engine ]; then
  echo "== engine through the implementor: ms per frame; vs_slice, vs_frame = reference / ours"
  "$bench" --benchmark_filter="${AVCI_BENCH_ENGINE_FILTER:-BM_EngineDecode}" --benchmark_counters_tabular=true
fi
if [ "$what" = all ] || [ "$what" = memory ]; then
  echo "== peak memory above the loaded stream (MB)"
  mem="$build/bin/avci_bench_memory"
  printf '%-11s %9s %9s %9s %9s %9s %9s\n' family ours-core ref-one ours-10 ref-slice10 ref-frame10
  for fam in c100_1080p c100_1080i c50_1080p c50_1080i c100_720p c50_720p; do
    base=$("$mem" $fam none)
    row=$fam
    for run in "ours-core 1" "ref-one 1" "ours-engine 10" "ref-slice 10" "ref-frame 10"; do
      set -- $run
      kb=$("$mem" $fam $1 $2)
      row="$row $(awk -v a="$kb" -v b="$base" 'BEGIN { printf "%9.1f", (a - b) / 1024 }')"
    done
    echo "$row"
  done
fi
