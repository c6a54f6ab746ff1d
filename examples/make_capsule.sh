#!/usr/bin/env bash
# Writes examples/capsule.obj: a closed capsule standing along +Y (the usual convention of OBJ
# files), a body-sized stand-in for trying the brush on a solid. Radius 0.5, total height 2,
# 32 segments around, 8 rings on each cap, 12 along the side.
# usage: examples/make_capsule.sh [OUT.obj]
set -eu
out=${1:-"$(dirname "$0")/capsule.obj"}
awk -v seg=32 -v cap=8 -v side=12 -v r=0.5 -v half=0.5 'BEGIN {
    pi = atan2(0, -1)
    print "# capsule: radius " r ", height " 2 * (r + half) ", Y up (written by examples/make_capsule.sh)"
    printf "v 0 %.6f 0\n", -(half + r)
    rings = 0
    # Rings from the bottom pole up: the lower cap, the side, the upper cap.
    for (i = 1; i <= cap; i++) { a = -pi / 2 + (pi / 2) * i / cap; ring(r * cos(a), -half + r * sin(a)) }
    for (i = 1; i < side; i++) { ring(r, -half + 2 * half * i / side) }
    for (i = 0; i < cap; i++) { a = (pi / 2) * i / cap; ring(r * cos(a), half + r * sin(a)) }
    top = 1 + rings * seg + 1
    printf "v 0 %.6f 0\n", half + r
    for (k = 0; k < seg; k++) printf "f 1 %d %d\n", 2 + (k + 1) % seg, 2 + k
    for (j = 0; j + 1 < rings; j++) {
        for (k = 0; k < seg; k++) {
            a = 2 + j * seg + k; b = 2 + j * seg + (k + 1) % seg
            printf "f %d %d %d\nf %d %d %d\n", a, b, b + seg, a, b + seg, a + seg
        }
    }
    last = 2 + (rings - 1) * seg
    for (k = 0; k < seg; k++) printf "f %d %d %d\n", last + k, last + (k + 1) % seg, top
}
function ring(radius, y,    k, t) {
    for (k = 0; k < seg; k++) {
        t = 2 * pi * k / seg
        printf "v %.6f %.6f %.6f\n", radius * cos(t), y, 0 - radius * sin(t) + 0
    }
    rings++
}' >"$out"
echo "wrote $out"
