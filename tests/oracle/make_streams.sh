#!/usr/bin/env bash
# Makes the test streams once per build tree set: for every AVC-Intra format
# and both sources (testsrc2, and flat grey with strong noise) an elementary
# stream written by x264, ffmpeg's decode of it as raw planes, and
# ffmpeg's trace of every parameter set and slice header.
#   make_streams.sh OUTDIR
# Names: OUTDIR/<id>_<source>[_bff].264 / .yuv / .trace
set -euo pipefail
out=${1:?usage: make_streams.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
for tool in ffmpeg x264; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "make_streams: '$tool' is not installed; install it with: apt-get install -y ffmpeg x264" >&2
    exit 1
  fi
done
mkdir -p "$out"
stamp="$out/.stamp"
key=$(cat "$here/make_streams.sh" "$here/formats.txt" | sha1sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then exit 0; fi
lock="$out/.lock"
exec 9>"$lock"
flock 9
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then exit 0; fi

FRAMES=${AVCI_TEST_FRAMES:-2}

make_one() { # id class w h fps scan source order
  local id=$1 cls=$2 w=$3 h=$4 fps=$5 scan=$6 src=$7 order=$8
  local name="$out/${id}_${src}"
  local pixfmt csp vf="" x264il="" srate=$fps
  if [ "$cls" = 50 ]; then pixfmt=yuv420p10le; csp=i420; else pixfmt=yuv422p10le; csp=i422; fi
  if [ "$scan" = i ]; then
    # two fields per frame: a source at twice the rate, woven into frames
    srate="$fps*2"
    if [ "$order" = bff ]; then vf="tinterlace=mode=interleave_bottom"; x264il="--bff"; name="${name}_bff"
    else vf="tinterlace=mode=interleave_top"; x264il="--tff"; fi
  fi
  local input
  if [ "$src" = testsrc ]; then input="testsrc2=size=${w}x${h}:rate=${srate}"
  else input="color=c=gray:size=${w}x${h}:rate=${srate}"; vf="noise=alls=80:allf=t${vf:+,$vf}"; fi
  local frames=$FRAMES
  ffmpeg -nostdin -loglevel error -f lavfi -i "$input" ${vf:+-vf "$vf"} -frames:v "$frames" \
      -pix_fmt $pixfmt -strict -1 -f yuv4mpegpipe - |
    x264 --quiet --avcintra-class "$cls" --output-depth 10 --output-csp $csp --fps "$fps" $x264il \
      --demuxer y4m -o "$name.264" - 2>/dev/null
  ffmpeg -nostdin -loglevel error -y -i "$name.264" -f rawvideo -pix_fmt $pixfmt "$name.yuv"
  ffmpeg -nostdin -hide_banner -i "$name.264" -c copy -bsf:v trace_headers -f null - 2>"$name.trace" || true
}

pids=()
while read -r id cls raster w h fps scan; do
  case "$id" in ''|'#'*) continue;; esac
  for src in testsrc noise; do
    make_one "$id" "$cls" "$w" "$h" "$fps" "$scan" "$src" tff &
    pids+=($!)
    if [ "$scan" = i ]; then make_one "$id" "$cls" "$w" "$h" "$fps" "$scan" "$src" bff & pids+=($!); fi
  done
done < "$here/formats.txt"
fail=0
for p in "${pids[@]}"; do wait "$p" || fail=1; done
if [ $fail != 0 ]; then echo "make_streams: a stream could not be made" >&2; exit 1; fi
echo "$key" > "$stamp"
