# Sourced by the scripts: compiler cache shared between clones of the tree on one machine.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
JOBS="${JOBS:-$(nproc)}"

# Prints "<label>: <seconds> s" after running the command.
timed() {
  local label="$1"; shift
  local start=$SECONDS
  "$@"
  local rc=$?
  echo "time: ${label}: $((SECONDS - start)) s"
  return $rc
}
