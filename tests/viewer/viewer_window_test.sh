#!/usr/bin/env bash
# Drives the real viewer window under Xvfb with xdotool: starts the brush, strokes with Ctrl, with
# no key and with Alt, saves with Ctrl+S, takes screenshots (circle on the mesh, none off it),
# sizes the brush with F, clears the mask from the panel, undoes with Ctrl+Z and saves again,
# orbits with a left drag that misses the mesh (the mesh stays as it was), turns the up axis with
# U, and answers the
# question Ctrl+Q asks with unsaved strokes. A second run checks that an idle viewer draws
# nothing; two more that a start-up script's collider is listed and drawn as one, that a press on it
# in front of the cloth turns the camera, and that ClearColliders in the script leaves none. Exit 77 (skipped) when Xvfb or xdotool is missing.
# usage: viewer_window_test.sh VIEWER PROBE PLUGIN_DIR WORK_DIR
set -u
viewer=$1 probe=$2 plugins=$3 work=$4

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (apt-get install xvfb xdotool)"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work"
# Sanitizer builds: leaks inside the window system's and GL driver's libraries are theirs, not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-window.supp"
xvfb_pid="" viewer_pid=""
cleanup() {
    [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- viewer output"; cat "$work/viewer.out" 2>/dev/null
    echo "--- viewer errors"; cat "$work/viewer.err" 2>/dev/null
    exit 1
}

# A display number nobody uses: Xvfb picks it and writes it to the given descriptor.
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

# 32 x 32 quads over [-4, 4]^2, seen from above: world (x, y) is viewport pixel (400 + 60x, 300 - 60y),
# and the viewport starts 340 pixels right of the window's left edge (the panel).
"$probe" grid "$work/cloth.obj" 32 8 || fail "cannot write the test mesh"
cat >"$work/start.vms" <<'SCRIPT'
load "cloth.obj"
viewport width:800 height:600 eye:[0,0,10] target:[0,0,0] up:[0,1,0] ortho:10
-- A strong move, so that a short scripted stroke moves the cloth clearly; MaskPaint paints mask 0,
-- so that the Alt stroke shows in the saved colours.
Velmora.SetSettings 20 40.0 0.95 0.1 0.1
Velmora.SetSettingsV2 true false false 1.0 1.0 false 0.0 1.0 1.0 false
SCRIPT
wx() { awk -v x="$1" 'BEGIN { printf "%d", 340 + 400 + 60 * x }'; }
wy() { awk -v y="$1" 'BEGIN { printf "%d", 300 - 60 * y }'; }

wait_for() {  # PATTERN COUNT: until the viewer has printed COUNT lines matching PATTERN
    for _ in $(seq 200); do
        [ "$(grep -c "$1" "$work/viewer.out" 2>/dev/null)" -ge "$2" ] && return 0
        kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer exited while waiting for '$1'"
        sleep 0.1
    done
    fail "timed out waiting for '$1'"
}
# start_viewer SCRIPT SHOT TAG: starts the viewer on $work/SCRIPT (F12 writes $work/SHOT), waits until
# it is ready, focuses its window ($wid) and starts the brush (B).
start_viewer() {
    "$viewer" --plugins "$plugins" --screenshot "$work/$2" "$work/$1" >"$work/viewer.out" 2>"$work/viewer.err" &
    viewer_pid=$!
    wait_for "Viewer ready" 1
    wid=$(timeout 20 xdotool search --sync --name "^Velmora" | head -n1)
    [ -n "$wid" ] || fail "no viewer window ($3)"
    # No window manager here: focus the window directly (windowactivate needs one).
    xdotool windowfocus --sync "$wid" || fail "cannot focus the window ($3)"
    sleep 0.3
    xdotool key b
    sleep 0.3
}
start_viewer start.vms shot.png start

# stroke MODIFIER-KEY|none X0 Y0 X1 Y1 (world coordinates): press, eight moves, release.
stroke() {
    local key=$1 x0=$2 y0=$3 x1=$4 y1=$5
    xdotool mousemove --window "$wid" "$(wx "$x0")" "$(wy "$y0")"
    sleep 0.2
    [ "$key" != none ] && xdotool keydown "$key"
    sleep 0.1
    xdotool mousedown 1
    sleep 0.1
    for i in 1 2 3 4 5 6 7 8; do
        local x y
        x=$(awk -v a="$x0" -v b="$x1" -v i="$i" 'BEGIN { print a + (b - a) * i / 8 }')
        y=$(awk -v a="$y0" -v b="$y1" -v i="$i" 'BEGIN { print a + (b - a) * i / 8 }')
        xdotool mousemove --window "$wid" "$(wx "$x")" "$(wy "$y")"
        sleep 0.05
    done
    sleep 0.1
    xdotool mouseup 1
    sleep 0.1
    [ "$key" != none ] && xdotool keyup "$key"
    sleep 0.2
}
stroke ctrl -2 1.5 -2 2.5
stroke none 2 1.5 2.5 2
stroke alt 0 -2.5 0.6 -2.5

xdotool key ctrl+s
wait_for "^Saved " 1
saved=$(grep "^Saved " "$work/viewer.out" | head -n1 | cut -c7-)
[ "$saved" = "$work/cloth-sculpted.obj" ] || fail "saved to '$saved', expected $work/cloth-sculpted.obj"
cp "$saved" "$work/after.obj"

# The brush circle follows a free move over the mesh; the picture is taken from the back buffer.
xdotool mousemove --window "$wid" "$(wx 0)" "$(wy 0)"
sleep 0.3
xdotool mousemove --window "$wid" "$(( $(wx 0) + 2 ))" "$(wy 0)"
sleep 0.3
xdotool key F12
wait_for "^Screenshot " 1
cp "$work/shot.png" "$work/shot-on.png"

# Off the mesh (the grid ends at x = 4) the circle is hidden.
xdotool mousemove --window "$wid" "$(wx 5.5)" "$(wy 0)"
sleep 0.3
xdotool mousemove --window "$wid" "$(wx 5.6)" "$(wy 0)"
sleep 0.3
xdotool key F12
wait_for "^Screenshot " 2
cp "$work/shot.png" "$work/shot-off.png"

# F held and the mouse 200 pixels up: the radius doubles.
xdotool mousemove --window "$wid" "$(wx 0)" "$(wy 0)"
sleep 0.3
xdotool keydown f
sleep 0.2
for dy in 50 100 150 200; do
    xdotool mousemove --window "$wid" "$(wx 0)" "$(( $(wy 0) - dy ))"
    sleep 0.1
done
xdotool keyup f
wait_for "^Brush radius " 1
radii=$(grep "^Brush radius " "$work/viewer.out" | head -n1 | cut -c14-)

# The panel's Clear mask button (its place at the default font and width).
xdotool mousemove --window "$wid" 40 137
sleep 0.3
xdotool click 1
sleep 0.3
xdotool key ctrl+s
wait_for "^Saved " 2
cp "$saved" "$work/cleared.obj"

xdotool key ctrl+z
xdotool key ctrl+z
xdotool key ctrl+z
xdotool key ctrl+z
sleep 0.2
xdotool key ctrl+s
wait_for "^Saved " 3
cp "$saved" "$work/undone.obj"

# A left drag that starts off the mesh turns the camera and leaves the mesh alone.
xdotool key F12
wait_for "^Screenshot " 3
cp "$work/shot.png" "$work/shot-before-orbit.png"
xdotool mousemove --window "$wid" "$(wx 5.5)" "$(wy 3)"
sleep 0.2
xdotool mousedown 1
sleep 0.1
for dx in 15 30 45 60; do
    xdotool mousemove --window "$wid" "$(( $(wx 5.5) - dx ))" "$(wy 3)"
    sleep 0.05
done
xdotool mouseup 1
sleep 0.2
xdotool key F12
wait_for "^Screenshot " 4
cp "$work/shot.png" "$work/shot-after-orbit.png"
xdotool key ctrl+s
wait_for "^Saved " 4
cp "$saved" "$work/orbited.obj"
# U turns the view to the other up axis; a second U turns it back to Y up, whose starting angle
# still shows the middle of the sheet at the middle of the view for the stroke below.
xdotool key u
sleep 0.3
xdotool key F12
wait_for "^Screenshot " 5
cp "$work/shot.png" "$work/shot-up-toggled.png"
xdotool key u
sleep 0.3

# A stroke at the middle of the (turned) view, then Ctrl+Q: the viewer asks; S saves and quits.
xdotool mousemove --window "$wid" "$(wx 0)" "$(wy 0)"
sleep 0.2
xdotool mousedown 1
sleep 0.1
for d in 10 20 30 40; do
    xdotool mousemove --window "$wid" "$(( $(wx 0) + d ))" "$(( $(wy 0) - d ))"
    sleep 0.05
done
xdotool mouseup 1
sleep 0.2
xdotool key ctrl+q
wait_for "^Asking before quitting" 1
sleep 0.3
kill -0 "$viewer_pid" 2>/dev/null || fail "Ctrl+Q with unsaved strokes quit without asking"
xdotool key s
for _ in $(seq 100); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$viewer_pid" 2>/dev/null && fail "the viewer did not quit after S"
wait "$viewer_pid"
code=$?
viewer_pid=""
[ "$code" -eq 0 ] || fail "the viewer exited with $code"
[ "$(grep -c "^Saved " "$work/viewer.out")" -eq 5 ] || fail "S did not save before quitting"
cp "$saved" "$work/final.obj"

status=0
"$probe" expect-moved "$work/cloth.obj" "$work/after.obj" -2 1.5 0.6 0.03 || { echo "FAIL: the Ctrl stroke moved nothing"; status=1; }
"$probe" expect-moved "$work/cloth.obj" "$work/after.obj" 2 1.5 0.6 0.03 || { echo "FAIL: the plain stroke moved nothing"; status=1; }
"$probe" expect-masked "$work/after.obj" 0.3 -2.5 0.6 2.5 || { echo "FAIL: the Alt stroke painted no mask where it was"; status=1; }
"$probe" expect-same "$work/cloth.obj" "$work/undone.obj" || { echo "FAIL: three Ctrl+Z did not restore the mesh"; status=1; }
# Viewport rectangle of the window around the cursor: the circle (radius about 64 pixels) and the mesh.
"$probe" expect-picture "$work/shot-on.png" $(( $(wx 0) - 120 )) $(( $(wy 0) - 120 )) $(( $(wx 0) + 120 )) $(( $(wy 0) + 120 )) 40 \
    || { echo "FAIL: the screenshot shows no mesh or no yellow circle"; status=1; }
"$probe" expect-no-circle "$work/shot-off.png" 340 0 1140 600 || { echo "FAIL: the circle shows off the mesh"; status=1; }
echo "radius: $radii"
awk -v r="$radii" 'BEGIN { split(r, p, " -> "); q = p[2] / p[1]; exit !(q > 1.96 && q < 2.04) }' \
    || { echo "FAIL: 200 pixels up with F held did not double the radius ($radii)"; status=1; }
"$probe" expect-no-mask "$work/cleared.obj" || { echo "FAIL: Clear mask left a mask"; status=1; }
"$probe" expect-same "$work/undone.obj" "$work/orbited.obj" || { echo "FAIL: the drag off the mesh changed it"; status=1; }
"$probe" expect-differs "$work/shot-before-orbit.png" "$work/shot-after-orbit.png" 340 0 1140 600 5000 \
    || { echo "FAIL: the drag off the mesh did not turn the camera"; status=1; }
"$probe" expect-differs "$work/shot-after-orbit.png" "$work/shot-up-toggled.png" 340 0 1140 600 5000 \
    || { echo "FAIL: U did not turn the view"; status=1; }
"$probe" expect-moved "$work/orbited.obj" "$work/final.obj" 0 0 1.5 0.01 || { echo "FAIL: the last stroke was not saved"; status=1; }

# An idle viewer sleeps: a few frames at the start, none while nothing happens.
"$viewer" --plugins "$plugins" --stats "$work/cloth.obj" >"$work/idle.out" 2>"$work/viewer.err" &
viewer_pid=$!
for _ in $(seq 200); do grep -q "Viewer ready" "$work/idle.out" 2>/dev/null && break; sleep 0.1; done
wid=$(timeout 20 xdotool search --sync --name "^Velmora" | head -n1)
sleep 2
xdotool windowfocus --sync "$wid"
xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.1; done
wait "$viewer_pid"
viewer_pid=""
frames=$(sed -n 's/^frames: \([0-9]*\),.*/\1/p' "$work/idle.out")
echo "frames in 2 s idle: $frames"
[ -n "$frames" ] && [ "$frames" -le 20 ] || { echo "FAIL: the idle viewer drew $frames frames"; status=1; }
# Colliders named by a start-up script: a ball above the right of the sheet, between it and the eye.
# The viewer lists it, draws it in the collider colour, and a press on it turns the camera instead
# of moving the cloth hidden behind it.
cat >"$work/colliders.vms" <<'SCRIPT'
load "cloth.obj"
create sphere name:"Ball" radius:1 segments:24 offset:[1.5,0,1.5]
create sphere name:"Spare" radius:0.5 segments:8 offset:[-3,-3,1]
VelmoraOptions.AddCollider "Ball"
select "cloth"
viewport width:800 height:600 eye:[0,0,10] target:[0,0,0] up:[0,1,0] ortho:10
Velmora.SetSettings 20 40.0 0.95 0.1 0.1
Velmora.SetSettingsV2 true false false 1.0 1.0 false 0.0 1.0 1.0 false
SCRIPT
# The same ball, given to the brush and taken back again by the script: no collider remains.
sed 's/^VelmoraOptions.AddCollider "Ball"$/&\nVelmoraOptions.ClearColliders()/' "$work/colliders.vms" >"$work/cleared.vms"
grep -q '^VelmoraOptions.ClearColliders()$' "$work/cleared.vms" || fail "cannot write the clearing script"
# run_colliders SCRIPT TAG: starts the brush, takes a screenshot, presses on the ball and drags,
# saves and quits; the outputs are $work/TAG.*
run_colliders() {
    local script=$1 tag=$2
    start_viewer "$script" "$tag.png" "$tag"
    xdotool mousemove --window "$wid" "$(wx -3)" "$(wy 3)"
    sleep 0.3
    xdotool key F12
    wait_for "^Screenshot " 1
    stroke none 1.5 0 2.3 0.6
    xdotool key ctrl+s
    wait_for "^Saved " 1
    grep "^Saved " "$work/viewer.out" | head -n1 | cut -c7- >"$work/$tag.saved"
    xdotool key ctrl+q
    for _ in $(seq 100); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$viewer_pid" 2>/dev/null && fail "the viewer did not quit ($tag)"
    wait "$viewer_pid"
    viewer_pid=""
    cp "$work/viewer.out" "$work/$tag.out"
}
run_colliders colliders.vms collider
run_colliders cleared.vms cleared
# The ball covers about pi * 60^2 pixels around (wx 1.5, wy 0); the spare sphere, no collider, stays grey.
ball_box="$(( $(wx 1.5) - 70 )) $(( $(wy 0) - 70 )) $(( $(wx 1.5) + 70 )) $(( $(wy 0) + 70 ))"
spare_box="$(( $(wx -3) - 40 )) $(( $(wy -3) - 40 )) $(( $(wx -3) + 40 )) $(( $(wy -3) + 40 ))"
grep -qx "Colliders: Ball" "$work/collider.out" || { echo "FAIL: the script's collider is not listed"; status=1; }
"$probe" expect-collider-pixels "$work/collider.png" $ball_box 5000 100000 \
    || { echo "FAIL: the script's collider is not drawn in the collider colour"; status=1; }
"$probe" expect-collider-pixels "$work/collider.png" $spare_box 0 0 \
    || { echo "FAIL: a node the script did not give the brush is drawn as a collider"; status=1; }
"$probe" expect-same "$work/cloth.obj" "$(cat "$work/collider.saved")" \
    || { echo "FAIL: a press on the collider in front of the cloth moved the cloth"; status=1; }
grep -q "^Colliders" "$work/cleared.out" && { echo "FAIL: colliders listed after ClearColliders in the script"; status=1; }
"$probe" expect-collider-pixels "$work/cleared.png" $ball_box 0 0 \
    || { echo "FAIL: the ball cleared by the script is drawn as a collider"; status=1; }
# With the ball no collider, the same press reaches the cloth under it (the check above is not vacuous).
"$probe" expect-moved "$work/cloth.obj" "$(cat "$work/cleared.saved")" 1.5 0 0.6 0.03 \
    || { echo "FAIL: the press on the ball that is no collider did not move the cloth"; status=1; }

# Options the viewer refuses before opening anything.
"$viewer" --up x "$work/cloth.obj" >/dev/null 2>"$work/up.err" && { echo "FAIL: --up x accepted"; status=1; }
grep -q "up takes y or z" "$work/up.err" || { echo "FAIL: --up x not explained"; status=1; }
[ "$status" -eq 0 ] || fail "checks failed"
echo "PASS"
