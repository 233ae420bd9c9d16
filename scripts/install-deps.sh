#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tolmir needs,
# asking apt-get only for those that are not installed yet.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev lld
  libwxgtk3.2-dev libgtk-3-dev wx3.2-i18n xvfb xauth gettext fonts-dejavu-core
  openbox
  libepoxy-dev libegl-dev libgl1-mesa-dri
  libx11-dev adwaita-icon-theme librsvg2-common
  libcairo2-dev libpango1.0-dev fonts-wqy-microhei libpoppler-glib-dev
  libjpeg62-turbo-dev libgif-dev
  locales
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  # A test-only reference reader (tests/peer) measures the faces of the shared CAD files with
  # an independent kernel; the program and its layers never link it.
  libocct-data-exchange-dev libocct-modeling-algorithms-dev libocct-modeling-data-dev libocct-foundation-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The locale tests (a decimal comma) want de_DE.UTF-8; generating that one locale takes a few
# seconds. It needs the locales package, so it runs again after an install.
german_locale() {
  if [ -d /usr/share/i18n/locales ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    if [ "$(id -u)" -eq 0 ]; then
      localedef -i de_DE -f UTF-8 de_DE.UTF-8
    else
      sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  german_locale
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
german_locale
