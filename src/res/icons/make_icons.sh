#!/usr/bin/env bash
# Redraws the icon PNGs (ImageMagick 6).
set -euo pipefail
cd "$(dirname "$0")"
convert -size 16x16 xc:none -fill '#f2c200' -stroke '#a07f00' -draw 'rectangle 1,1 14,14' \
  -stroke none -fill '#d00000' -draw 'rectangle 7,3 8,9' -draw 'rectangle 7,11 8,12' icon_186.png
convert -size 16x16 xc:none -fill '#d00000' -stroke '#800000' -draw 'rectangle 1,1 14,14' \
  -stroke white -strokewidth 2 -draw 'line 4,4 11,11' -draw 'line 11,4 4,11' icon_188.png
convert -size 16x18 xc:none -fill '#1f5fbf' -stroke none -draw 'rectangle 6,1 9,9' \
  -draw 'polygon 2,9 13,9 7.5,16' icon_129.png
convert -size 16x18 xc:none -fill '#2e8b3e' -stroke none -draw 'rectangle 6,8 9,16' \
  -draw 'polygon 2,8 13,8 7.5,1' icon_130.png
convert -size 32x32 xc:none -fill '#1f5fbf' -stroke '#133c7a' -draw 'roundrectangle 1,6 30,25 4,4' \
  -stroke none -fill white -draw 'rectangle 5,11 8,14' -draw 'rectangle 11,11 14,14' \
  -draw 'rectangle 17,11 20,14' -draw 'rectangle 23,11 26,14' -fill '#7fff7f' \
  -draw 'rectangle 5,18 7,20' -draw 'rectangle 11,18 13,20' -fill '#ffd24f' \
  -draw 'rectangle 17,18 19,20' icon_183.png
# The 48 px desktop icon: quorix.svg drawn at one and a half times its size.
convert -size 48x48 xc:none -fill '#1f5fbf' -stroke '#133c7a' -strokewidth 1.5 \
  -draw 'roundrectangle 1.5,9 46.5,37.5 6,6' -stroke none -fill white \
  -draw 'rectangle 7.5,16.5 13.5,22.5' -draw 'rectangle 16.5,16.5 22.5,22.5' \
  -draw 'rectangle 25.5,16.5 31.5,22.5' -draw 'rectangle 34.5,16.5 40.5,22.5' -fill '#7fff7f' \
  -draw 'rectangle 7.5,27 12,31.5' -draw 'rectangle 16.5,27 21,31.5' -fill '#ffd24f' \
  -draw 'rectangle 25.5,27 30,31.5' -depth 8 -strip quorix-48.png
