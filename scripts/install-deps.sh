#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tolmir needs,
# asking apt-get only for those that are not installed yet.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libwxgtk3.2-dev xvfb xauth gettext fonts-dejavu-core
  libepoxy-dev libegl-dev libgl1-mesa-dri
  libx11-dev adwaita-icon-theme librsvg2-common
  libcairo2-dev libpango1.0-dev fonts-wqy-microhei libpoppler-glib-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
