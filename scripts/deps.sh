# Build packages a fresh Debian machine needs; sourced by ./run, ./test and .ci/run.
ZEL_PACKAGES="cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev"
ZEL_OPTIONAL_PACKAGES="libsdl2-dev"

zel_missing_packages() {
  local missing=""
  for p in $ZEL_PACKAGES "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo $missing
}

# Installs what is missing when running as root; otherwise says what to install.
zel_ensure_packages() {
  local missing
  missing=$(zel_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $missing >/dev/null || return 1
  else
    echo "Please install these packages first: sudo apt-get install$missing" >&2
    return 1
  fi
}
