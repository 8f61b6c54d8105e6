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
need_mesa=1
if dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null | grep -Eq '^(2[4-9]|[3-9][0-9])\.'; then
  need_mesa=0
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_mesa -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if [ $need_mesa -eq 1 ] && ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "deb http://deb.debian.org/debian bookworm-backports main" > "$backports"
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
