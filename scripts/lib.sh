# Shared by scripts/run, scripts/test and .ci/run. Installs what the project
# needs from Debian's packages, only what is missing.
set -euo pipefail

TIDVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

TIDVANE_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  nlohmann-json3-dev libssl-dev libutf8proc-dev libplist-dev libarchive-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools libgl-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qcoro-qt6-dev
  fonts-material-design-icons-iconfont fonts-inter
  xvfb xauth lsof procps curl dbus-daemon
  desktop-file-utils appstream
)

tidvane_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Instalando pacotes: ${missing[*]}"
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  # A fresh machine has no package lists yet; an old list may miss versions.
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

tidvane_jobs() {
  nproc 2>/dev/null || echo 2
}
