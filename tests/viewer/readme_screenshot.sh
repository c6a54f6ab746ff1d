#!/usr/bin/env bash
# Takes the README's picture of the viewer in use (examples/viewer.png): a cloth sculpted by a
# start-up script (pulled folds, a painted mask), the brush circle under the mouse, the panel.
# Needs Xvfb and xdotool.
# usage: readme_screenshot.sh BUILD_DIR OUT.png
set -eu
build=$(cd "$1" && pwd) out=$2
work=$(mktemp -d)
xvfb_pid="" viewer_pid=""
cleanup() {
    # The viewer has usually quit already: a failed kill is not a failure of the script.
    [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 5 -screen 0 1400x900x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

cat >"$work/demo.vms" <<'SCRIPT'
-- The viewer's starting values are in force (the README's); the strokes drape a sheet lying in
-- the ground plane (Z up), then paint a band that holds the near edge.
create plane name:"Cloth" width:10 length:10 segments:60
viewport width:900 height:660 eye:[0,-10.5,8] target:[0,0.3,0] up:[0,0,1] fov:45
Velmora.DoOperation()
stroke ctrl from:[450,330] to:[450,250] steps:40
stroke ctrl from:[450,290] to:[450,210] steps:40
stroke shift ctrl from:[280,470] to:[620,470] steps:40
stroke alt from:[250,560] to:[650,560] steps:30
stroke from:[600,330] to:[680,300] steps:20
SCRIPT

"$build/bin/velmora-view" --plugins "$build/plugins" --screenshot "$out" "$work/demo.vms" >"$work/out" 2>&1 &
viewer_pid=$!
for _ in $(seq 600); do grep -q "Viewer ready" "$work/out" && break; sleep 0.1; done
wid=$(timeout 20 xdotool search --sync --name "^Velmora" | head -n1)
xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 760 300
sleep 0.5
xdotool mousemove --window "$wid" 762 302
sleep 0.8
xdotool key F12
for _ in $(seq 100); do grep -q "^Screenshot" "$work/out" && break; sleep 0.1; done
xdotool key ctrl+q
sleep 0.5
cat "$work/out"
