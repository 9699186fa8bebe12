# Shared by scripts/run, scripts/test and .ci/run. Installs what the project
# needs from Debian's packages, only what is missing.
set -euo pipefail

TIDVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Compile-cache keys that do not depend on where the clone lies, so a fresh
# clone (CI's, a second work tree) reuses what another clone on this machine
# compiled: paths below the root are hashed relative to it, and the build
# folder is left out of the debug-info key.
export CCACHE_BASEDIR="$TIDVANE_ROOT" CCACHE_NOHASHDIR=1
# The release, sanitizer and fuzzing builds of a few clones must all fit, or
# CI's run finds the developer's objects evicted.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

TIDVANE_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  nlohmann-json3-dev libssl-dev libutf8proc-dev libplist-dev libarchive-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-declarative-dev qt6-declarative-private-dev qt6-declarative-dev-tools libgl-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qcoro-qt6-dev libqt6svg6
  fonts-material-design-icons-iconfont fonts-inter
  xvfb xauth lsof procps curl dbus-daemon at-spi2-core python3-pyatspi xdotool
  docker.io desktop-file-utils appstream lintian libxcb1-dev xdg-utils
  jupyter-notebook python3-jupyter-server python3-ipykernel podman flatpak rsync
)
# The fuzzers' compiler and its runtime (fuzz/run).
TIDVANE_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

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

# TIDVANE_JOBS caps the parallel jobs on a shared machine.
tidvane_jobs() {
  if [[ -n "${TIDVANE_JOBS:-}" ]]; then echo "$TIDVANE_JOBS"; return; fi
  nproc 2>/dev/null || echo 2
}

# ---- CI helpers (scripts/test and .ci/run) ----

# Processor seconds (user and system) of the children this shell has waited
# for, and so of all their descendants (from the shell's own /proc entry, as
# `times` in a command substitution would report the subshell's).
tidvane_children_cpu_seconds() {
  local stat
  read -r stat </proc/$$/stat
  stat="${stat##*) }"
  awk -v ticks="$(getconf CLK_TCK)" '{ printf "%d\n", ($14 + $15) / ticks }' <<<"$stat"
}

# Runs "$@" and prints how long it took under `name`, also when it fails,
# with the processor time it used: on a machine with fewer processors a
# phase that keeps them all busy (a build) takes about that divided by their
# number.
tidvane_phase() {
  local name="$1"; shift
  local start=$SECONDS status=0 cpu_start
  cpu_start="$(tidvane_children_cpu_seconds)"
  echo "== $name =="
  "$@" || status=$?
  local took=$((SECONDS - start)) cpu=$(($(tidvane_children_cpu_seconds) - cpu_start))
  printf '== %s: %dm%02ds, processor %dm%02ds%s ==\n' "$name" $((took / 60)) $((took % 60)) \
    $((cpu / 60)) $((cpu % 60)) "$( ((status == 0)) || echo ", failed ($status)")"
  TIDVANE_PHASE_TIMES+=("$(printf '%-62s %3dm%02ds  processor %4dm%02ds' "$name" $((took / 60)) $((took % 60)) \
    $((cpu / 60)) $((cpu % 60)))")
  return $status
}
TIDVANE_PHASE_TIMES=()

tidvane_print_phase_times() {
  echo "== Phase times =="
  printf '  %s\n' "${TIDVANE_PHASE_TIMES[@]}"
}

# The ordinary user that runs the tests root would skip ("needs an ordinary
# user"): made once, without a home, a password or a login shell.
TIDVANE_TEST_USER=tidvane-test

tidvane_ensure_test_user() {
  if ! id -u "$TIDVANE_TEST_USER" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$TIDVANE_TEST_USER"
  fi
}

# Runs "$@" as the test user with a throwaway home (removed afterwards) and a
# clean environment; `TIDVANE_AS_USER_ENV` may name more VAR=value pairs. The
# command sees the clone at its own path: when a folder above the clone is
# closed to the user (a clone under /root), the command runs in a mount
# namespace of its own where that folder is replaced by an empty one holding
# only the clone, so nothing on disk changes its permissions.
tidvane_as_test_user() {
  local uid gid home status=0
  uid="$(id -u "$TIDVANE_TEST_USER")"
  gid="$(id -g "$TIDVANE_TEST_USER")"
  home="$(mktemp -d /tmp/tidvane-test-home.XXXXXX)"
  mkdir -m 0700 "$home/runtime"
  chown -R "$uid:$gid" "$home"
  local as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups
    env -i HOME="$home" USER="$TIDVANE_TEST_USER" LOGNAME="$TIDVANE_TEST_USER"
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/runtime"
    ${TIDVANE_AS_USER_ENV:-})
  # A desktop session names its folders: the run sees them at their
  # standard values, as a login would set them.
  if [[ -n "${TIDVANE_AS_USER_XDG:-}" ]]; then
    as_user+=(XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
      XDG_STATE_HOME="$home/.local/state" XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_CONFIG_DIRS=/etc/xdg)
  fi
  local blocked="" path="" part
  local -a parts
  IFS=/ read -ra parts <<< "${TIDVANE_ROOT#/}"
  for part in "${parts[@]}"; do
    [[ -n "$part" ]] || continue
    path+="/$part"
    if ! "${as_user[@]}" test -x "$path"; then blocked="$path"; break; fi
  done
  if [[ -z "$blocked" ]]; then
    "${as_user[@]}" "$@" || status=$?
  elif [[ "$blocked" == "$TIDVANE_ROOT" ]]; then
    echo "The test user cannot enter $TIDVANE_ROOT itself." >&2
    status=1
  else
    local stash
    stash="$(mktemp -d /tmp/tidvane-clone.XXXXXX)"
    # shellcheck disable=SC2016
    unshare --mount --propagation private -- bash -c '
      set -e
      stash="$1" blocked="$2" root="$3"; shift 3
      mount --bind "$root" "$stash"
      mount -t tmpfs -o mode=0755,size=1m tidvane-view "$blocked"
      mkdir -p "$root"
      mount --move "$stash" "$root"
      exec "$@"' _ "$stash" "$blocked" "$TIDVANE_ROOT" "${as_user[@]}" "$@" || status=$?
    rmdir "$stash"
  fi
  rm -rf "$home"
  return $status
}

# Runs the whole suite of `build_dir` again as the test user, so the tests
# that skip as root run and every other test is shown not to depend on root.
# The user reads the build folder; what ctest and the tests write there
# (Testing/, screenshots/) is lent to the user for the run and given back.
# This run has the XDG_* folders set to their standard values, so the suite
# is seen to pass with them set as well as however the first run has them.
tidvane_test_unprivileged() {
  local build_dir="$1"; shift
  tidvane_ensure_test_user
  local owner writable=("$build_dir/Testing" "$build_dir/screenshots")
  owner="$(stat -c %u:%g "$build_dir")"
  mkdir -p "${writable[@]}"
  chown -R "$TIDVANE_TEST_USER:" "${writable[@]}"
  local status=0
  TIDVANE_AS_USER_ENV="QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software CI=${CI:-} ${TIDVANE_AS_USER_ENV:-}" \
    TIDVANE_AS_USER_XDG=1 tidvane_as_test_user ctest --test-dir "$build_dir" --output-on-failure "$@" || status=$?
  chown -R "$owner" "${writable[@]}"
  return $status
}

# The sanitizers' suppressions, copied where every user can read them: a
# sanitizer runtime reads them in every process it starts in, also in a
# test's child that has given up root's privileges, and a clone below a
# folder closed to others (root's home, a folder made by mktemp -d) hides
# them there, so that child's worker dies at its start. Prints the folder;
# the caller removes it.
tidvane_readable_suppressions() {
  local folder
  folder="$(mktemp -d /tmp/tidvane-sanitizers.XXXXXX)"
  cp "$TIDVANE_ROOT/.ci/sanitizers/"*.supp "$folder/"
  chmod 0755 "$folder"
  chmod 0644 "$folder/"*.supp
  echo "$folder"
}
