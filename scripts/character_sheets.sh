#!/usr/bin/env bash
# Contact sheets of the four characters: every clip in several poses, front and side, drawn by the game's own
# renderer under Xvfb and laid out one sheet per character.
# Usage: scripts/character_sheets.sh BUILD_DIR OUTPUT_DIR [POSES]
# Writes OUTPUT_DIR/<Name>.png (a row per clip: the poses in order, each front then side) and keeps the single
# pictures under OUTPUT_DIR/frames/.
set -euo pipefail
BIN=$(cd "${1:?usage: character_sheets.sh BUILD_DIR OUTPUT_DIR [POSES]}" && pwd)
OUT=$(mkdir -p "${2:?usage: character_sheets.sh BUILD_DIR OUTPUT_DIR [POSES]}" && cd "$2" && pwd)
POSES=${3:-4}
source "$(dirname "$0")/xenv.sh"
command -v montage >/dev/null || { echo "montage missing: apt-get install imagemagick" >&2; exit 1; }
rm -rf "$OUT/frames"
"$BIN/character_sheet" "$OUT/frames" "$POSES"
for name in Uvel Wyrle Zoha Moir; do
  tiles=()
  for state in 0 1 2 3 4 5 6 7 8; do
    for ((k = 0; k < POSES; k++)); do
      for side in front side; do
        tiles+=("$(ls "$OUT/frames/${name}_${state}"*"_${k}${side}.png")")
      done
    done
  done
  montage "${tiles[@]}" -tile "$((POSES * 2))x" -geometry 192x192+2+2 -background '#202020' \
    -title "$name: Idle Walk Run Attack1 Attack2 Attack3 Dodge Hurt Fall (rows), poses front+side" "$OUT/$name.png"
  echo "$OUT/$name.png"
done
