#!/usr/bin/env bash
# Per-frame decode speed and peak memory, ours against the reference
# decoder, on 120-frame streams of six families (class 100 and 50; 1080p,
# 1080i and 720p) and three kinds of content, made once with ffmpeg's lavfi
# sources and x264:
#   noise     flat grey with strong noise on every frame
#   edges     flat colour fields with sharp edges, moving (testsrc2)
#   texture   colour gradients with fine grain over them
#
#   bench/compare.sh [BUILD_DIR] [all|core|engine|memory|tools] [quick]
#
# In process (the reference is libavcodec, linked by the benchmarks): every
# figure is of decoding alone, start-up, probing and file reading outside
# the timed region; times are the best round (median beside it).
#   core    ours (core alone, one thread) against the reference at one thread
#   engine  ours through the plug-in's implementor, the 10-bit output at
#           1 and 10 threads, against the reference's slice and frame threads
#           (AVCI_BENCH_ENGINE_FILTER=BM_EngineDecode: every output family
#           and thread count)
#   memory  peak resident set above the stream's own (kB), per decoder
# Through the command-line tools:
#   tools   a thread sweep: avcidec --output 10bit --threads N (its default
#           rule's split of N) against ffmpeg -threads N -thread_type slice
#           and frame, at N = 1, 2, 4, 8, 10 and all processors, and both
#           tools at their defaults (avcidec: the processors of its affinity
#           mask; ffmpeg: its own threading): ms per frame as the slope
#           between a run of 30 and one of 120 frames of the same stream
#           (start-up excluded; best of three runs each), both writing to
#           /dev/null, ratio = ffmpeg / ours from the same run; beside them
#           the peak resident set of the 120-frame runs of each, and the
#           engine bench's time at 10 threads.
# quick: the noise and edges kinds, the tools at 1, 10 and all threads and
# the defaults with two runs of each length (a few minutes), the in-process
# benches at 10 threads only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$root/build
what=all
quick=0
for a in "$@"; do
  case "$a" in
    quick) quick=1 ;;
    all|core|engine|memory|tools) what=$a ;;
    *) build=$a ;;
  esac
done
streams=${AVCI_BENCH_STREAMS:-$root/build/bench-streams}
frames=${AVCI_BENCH_FRAMES:-120}
kinds=${AVCI_BENCH_KINDS:-noise edges texture}
[ $quick = 1 ] && kinds=${AVCI_BENCH_KINDS:-noise edges}
all_threads=$(nproc)
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# The lavfi source and filters of a kind, at w x h and a rate.
source_of() { # kind w h rate
  case "$1" in
    noise) echo "color=c=gray:size=$2x$3:rate=$4,noise=alls=80:allf=t" ;;
    edges) echo "testsrc2=size=$2x$3:rate=$4" ;;
    texture) echo "gradients=size=$2x$3:rate=$4:speed=0.02,noise=alls=10:allf=t+u" ;;
  esac
}

make_stream() { # kind id class w h fps scan
  local dir="$streams/$1" out="$streams/$1/$2.264" pixfmt=yuv422p10le csp=i422 rate=$6 il="" vf
  mkdir -p "$dir"
  [ -s "$out" ] && return 0
  if [ "$3" = 50 ]; then pixfmt=yuv420p10le; csp=i420; fi
  if [ "$7" = i ]; then rate="$6*2"; il="--tff"; fi
  vf=$(source_of "$1" "$4" "$5" "$rate")
  [ "$7" = i ] && vf="$vf,tinterlace=mode=interleave_top"
  ffmpeg -nostdin -loglevel error -f lavfi -i "$vf" -frames:v "$frames" -pix_fmt $pixfmt -strict -1 \
      -f yuv4mpegpipe - |
    x264 --quiet --avcintra-class "$3" --output-depth 10 --output-csp $csp --fps "$6" $il \
      --demuxer y4m -o "$out.part" - 2>/dev/null
  mv "$out.part" "$out"
}
# The families in the benchmarks' order: id, name, class, raster, rate, scan.
families="3417:c100_1080p:100:1920:1080:25:p 3415:c100_1080i:100:1920:1080:30000/1001:i
3407:c50_1080p:50:1440:1080:25:p 3405:c50_1080i:50:1440:1080:30000/1001:i
3410:c100_720p:100:1280:720:50:p 3400:c50_720p:50:960:720:50:p"
for kind in $kinds; do
  for fam in $families; do
    IFS=: read -r id name class w h fps scan <<<"$fam"
    make_stream "$kind" "$id" "$class" "$w" "$h" "$fps" "$scan" &
  done
  wait
done

bench="$build/bin/avci_bench"
if [ "$what" = all ] || [ "$what" = core ]; then
  for kind in $kinds; do
    # Seven rounds on noise, three on the other kinds (and in quick mode).
    rounds=7
    [ "$kind" != noise ] || [ $quick = 1 ] && rounds=3
    echo "== core, one thread, $kind: ms per frame (best, median of $rounds rounds), ratio = reference / ours"
    AVCI_BENCH_ROUNDS=${AVCI_BENCH_ROUNDS:-$rounds} AVCI_BENCH_STREAMS="$streams/$kind" "$bench" \
      --benchmark_filter='BM_CoreDecode' --benchmark_counters_tabular=true
  done
fi
if [ "$what" = all ] || [ "$what" = engine ]; then
  for kind in $kinds; do
    filter=${AVCI_BENCH_ENGINE_FILTER:-'BM_EngineDecode/[0-9]/1/(1|10)/'}
    [ $quick = 1 ] && filter=${AVCI_BENCH_ENGINE_FILTER:-'BM_EngineDecode/[0-9]/1/10/'}
    echo "== engine through the implementor, $kind: ms per frame; vs_slice, vs_frame = reference / ours"
    AVCI_BENCH_STREAMS="$streams/$kind" "$bench" --benchmark_filter="$filter" --benchmark_counters_tabular=true \
      --benchmark_out="$results/engine-$kind.json" --benchmark_out_format=json
  done
fi
if [ "$what" = all ] || [ "$what" = memory ]; then
  echo "== peak memory above the loaded stream (MB), noise"
  mem="$build/bin/avci_bench_memory"
  printf '%-11s %9s %9s %9s %9s %9s %9s\n' family ours-core ref-one ours-10 ref-slice10 ref-frame10
  for fam in c100_1080p c100_1080i c50_1080p c50_1080i c100_720p c50_720p; do
    base=$(AVCI_BENCH_STREAMS="$streams/noise" "$mem" $fam none)
    row=$fam
    for run in "ours-core 1" "ref-one 1" "ours-engine 10" "ref-slice 10" "ref-frame 10"; do
      set -- $run
      kb=$(AVCI_BENCH_STREAMS="$streams/noise" "$mem" $fam $1 $2)
      row="$row $(awk -v a="$kb" -v b="$base" 'BEGIN { printf "%9.1f", (a - b) / 1024 }')"
    done
    echo "$row"
  done
fi

if [ "$what" = all ] || [ "$what" = tools ]; then
  avcidec="$build/bin/avcidec"
  runs=3
  [ $quick = 1 ] && runs=2
  short=30
  peakfile="$results/peak"
  # One run of a command (its output discarded): "seconds peak_kB".
  once() {
    local t0 t1
    t0=$(date +%s.%N)
    /usr/bin/time -f %M -o "$peakfile" "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" -v m="$(tail -1 "$peakfile" 2>/dev/null)" 'BEGIN { printf "%.6f %d\n", b - a, m }'
  }
  # ms per frame of a command with @F@ for its frame count: the slope
  # between the bests of $runs runs of $short and of $frames frames, and
  # the peak resident set (MB) of the longer runs: "ms MB".
  slope() {
    local a="" b="" m=0 t k i
    for ((i = 0; i < runs; i++)); do
      read -r t k <<<"$(once "${@//@F@/$short}")"
      if [ -z "$a" ] || awk -v x="$t" -v y="$a" 'BEGIN { exit !(x < y) }'; then a=$t; fi
      read -r t k <<<"$(once "${@//@F@/$frames}")"
      if [ -z "$b" ] || awk -v x="$t" -v y="$b" 'BEGIN { exit !(x < y) }'; then b=$t; fi
      [ "$k" -gt "$m" ] && m=$k
    done
    awk -v a="$a" -v b="$b" -v n="$((frames - short))" -v m="$m" 'BEGIN { printf "%.2f %.0f", 1000 * (b - a) / n, m / 1024 }'
  }
  ours() { # stream [threads]: the tool's default rule (at that budget)
    local opts=()
    [ -n "${2:-}" ] && opts=(--threads "$2")
    slope "$avcidec" "${opts[@]}" --output 10bit --frames @F@ "$1" -o /dev/null
  }
  ffm() { # stream [threads thread_type]
    local opts=()
    [ -n "${2:-}" ] && opts=(-threads "$2" -thread_type "$3")
    slope ffmpeg -nostdin -loglevel error "${opts[@]}" -i "$1" -frames:v @F@ -f null -
  }
  ratio() { awk -v r="$1" -v o="$2" 'BEGIN { if (r == "-" || o <= 0) print "-"; else printf "%.2f", r / o }'; }
  engine_ms() { # kind, family index, threads: the engine bench's ours_ms (10-bit output), from the
    # engine section of this run, else measured now
    local json="$results/engine-$1.json" name="BM_EngineDecode/$2/1/$3/"
    if ! grep -q "\"$name" "$json" 2>/dev/null; then
      json="$results/engine-$1-$2-$3.json"
      AVCI_BENCH_STREAMS="$streams/$1" "$bench" --benchmark_filter="$name" \
        --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1 || true
    fi
    python3 -c 'import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"].startswith(sys.argv[2]) and "ours_ms" in b:
        print("%.2f" % b["ours_ms"]); break' "$json" "$name" 2>/dev/null || true
  }
  thread_counts="1 2 4 8 10 $all_threads"
  [ $quick = 1 ] && thread_counts="1 10 $all_threads"
  fmt='%-11s %5s %7s %7s %7s %8s %8s %7s %7s %7s %7s\n'
  for kind in $kinds; do
    echo "== tools, $kind: ms per frame (slope $short..$frames frames, best of $runs); vs_* = ffmpeg / ours;" \
      "MB = peak resident set of the $frames-frame runs; load: $(uptime | sed 's/.*load average: //')"
    echo "   thr N: avcidec --threads N (the default rule's split) against ffmpeg -threads N -thread_type slice" \
      "and frame; dflt: both tools at their defaults (avcidec: the processors of its affinity mask, $all_threads;" \
      "ffmpeg's default in the frame columns)"
    printf "$fmt" family thr ours slice frame vs_slice vs_frame ours_MB sl_MB fr_MB engine
    i=0
    for fam in $families; do
      IFS=: read -r id name _ <<<"$fam"
      s="$streams/$kind/$id.264"
      for t in $thread_counts; do
        read -r o om <<<"$(ours "$s" "$t")"
        read -r sl sm <<<"$(ffm "$s" "$t" slice)"
        fr=- fm=- eng=-
        # One thread: ffmpeg's slice and frame threading are the same decode.
        [ "$t" != 1 ] && read -r fr fm <<<"$(ffm "$s" "$t" frame)"
        [ "$t" = 10 ] && eng=$(engine_ms "$kind" "$i" 10)
        printf "$fmt" "$name" "$t" "$o" "$sl" "$fr" "$(ratio "$sl" "$o")" "$(ratio "$fr" "$o")" "$om" "$sm" "$fm" \
          "${eng:--}"
      done
      read -r o om <<<"$(ours "$s")"
      read -r df dm <<<"$(ffm "$s")"
      printf "$fmt" "$name" dflt "$o" - "$df" - "$(ratio "$df" "$o")" "$om" - "$dm" -
      i=$((i + 1))
    done
  done
fi
