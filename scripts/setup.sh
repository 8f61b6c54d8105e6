#!/usr/bin/env bash
# Installs what building, running and testing the game needs on Debian 12 (run as root).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

pkgs=(build-essential cmake ninja-build pkg-config git
      libgtest-dev libgmock-dev libbenchmark-dev
      libsdl2-dev xvfb xdotool xauth x11-utils
      libcairo2-dev libfreetype-dev fonts-dejavu-core
      libtinygltf-dev libstb-dev nlohmann-json3-dev libsndfile1-dev libpng-dev
      clang libclang-rt-14-dev
      libturbojpeg0-dev libembree-dev
      ca-certificates)
# Node.js and npm may come from elsewhere (e.g. a nodesource build that bundles npm).
command -v npm >/dev/null 2>&1 || pkgs+=(nodejs npm)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

# Dawn needs a lavapipe newer than Debian 12's own; bookworm-backports carries Mesa 25.
backports=/etc/apt/sources.list.d/bookworm-backports.list

# The backports source, written from the machine's own Debian 12 source (a one-line sources.list entry or a
# deb822 stanza), so that a machine behind its own mirror keeps using it: the same options and address,
# suite bookworm-backports, component main. Prints nothing when no source names the bookworm suite.
# APT_ETC stands for /etc/apt when the function is tried on other files.
backports_line() {
  local lists=() stanzas=()
  local etc=${APT_ETC:-/etc/apt}
  [ -f "$etc/sources.list" ] && lists+=("$etc/sources.list")
  for f in "$etc"/sources.list.d/*.list; do [ -f "$f" ] && lists+=("$f"); done
  for f in "$etc"/sources.list.d/*.sources; do [ -f "$f" ] && stanzas+=("$f"); done
  local line=""
  if [ ${#lists[@]} -gt 0 ]; then
    # "deb [options] URI bookworm components": keep everything before the suite.
    line=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i == "bookworm") {
             out = $1; for (j = 2; j < i; j++) out = out " " $j; print out " bookworm-backports main"; exit } }' \
           "${lists[@]}")
  fi
  if [ -z "$line" ] && [ ${#stanzas[@]} -gt 0 ]; then
    # deb822: the first enabled "deb" stanza whose Suites include bookworm; its first URI and its Signed-By.
    line=$(awk 'BEGIN { RS = ""; FS = "\n" }
           { types = uris = suites = signed = ""; enabled = 1
             for (i = 1; i <= NF; i++) {
               if ($i ~ /^#/) continue
               split($i, kv, ":"); key = tolower(kv[1]); value = substr($i, length(kv[1]) + 2); gsub(/^[ \t]+|[ \t]+$/, "", value)
               if (key == "types") types = value; else if (key == "uris") uris = value
               else if (key == "suites") suites = value; else if (key == "signed-by") signed = value
               else if (key == "enabled" && tolower(value) == "no") enabled = 0
             }
             if (!enabled || (" " types " ") !~ / deb / || (" " suites " ") !~ / bookworm /) next
             split(uris, u, " ")
             print "deb " (signed != "" ? "[signed-by=" signed "] " : "") u[1] " bookworm-backports main"; exit }' \
           "${stanzas[@]}")
  fi
  printf '%s' "$line"
}
need_mesa=1
if dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null | grep -Eq '^(2[4-9]|[3-9][0-9])\.'; then
  need_mesa=0
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_mesa -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if [ $need_mesa -eq 1 ] && ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    line=$(backports_line)
    if [ -z "$line" ]; then
      echo "setup: no Debian 12 (bookworm) source configured; add bookworm-backports by hand" >&2
      exit 1
    fi
    echo "$line" > "$backports"
  fi
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  if [ $need_mesa -eq 1 ]; then
    apt-get install -y -qq --no-install-recommends -t bookworm-backports mesa-vulkan-drivers libvulkan1 >/dev/null
  fi
fi

# The WebGPU library comes from npm, pinned by package-lock.json.
if [ ! -f "$here/node_modules/bun-webgpu-linux-x64/package.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
