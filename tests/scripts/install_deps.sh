#!/bin/bash
# scripts/install-deps, run by sh against stand-ins for dpkg-query, apt-get,
# apt-cache, clang, id and sudo: who installs (root, sudo, nobody), what it
# installs (the clang runtime of the clang there is or will be) and what it
# says when it cannot.
# Usage (ctest passes both): install_deps.sh BEXO_BINARY SOURCE_DIR
set -u
src="$(realpath "$2")"
script="$src/scripts/install-deps"
stub="$(mktemp -d)"
trap 'rm -rf "$stub"' EXIT
mkdir "$stub/bin"
for tool in grep sed head cat env; do ln -s "$(command -v "$tool")" "$stub/bin/$tool"; done

stand_in() {  # NAME BODY: a stand-in command in the stubs' PATH
  printf '#!/bin/sh\n%s\n' "$2" >"$stub/bin/$1"
  chmod +x "$stub/bin/$1"
}
stand_in id 'case "$1" in -u) echo "$FAKE_UID" ;; -un) echo player ;; esac'
stand_in dpkg-query 'for p in $FAKE_MISSING; do [ "$p" = "$3" ] && exit 1; done; echo "install ok installed"'
# A candidate written +VERSION is known only once the package lists are read.
stand_in apt-cache 'c="$FAKE_CANDIDATE"
case "$c" in +*) c="${c#+}"; grep -q "apt-get update" "$APT_LOG" || c="" ;; esac
echo "clang:"; echo "  Installed: (none)"; echo "  Candidate: ${c:-(none)}"'
stand_in apt-get 'echo "DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} apt-get $*" >>"$APT_LOG"'
# Like the real one, sudo hands on a fresh environment.
sudo_body='echo "sudo $*" >>"$APT_LOG"; exec env -i PATH="$PATH" APT_LOG="$APT_LOG" "$@"'

failures=0
# Usage: check NAME UID SUDO(yes|no) CLANG(major or -) CANDIDATE MISSING MODE
#              WANT_STATUS WANT_APT_LOG WANT_IN_ERRORS [WANT_IN_OUTPUT [NEVER_SAID]]
# The script is run as scripts/play runs it: from the repository's root, by a
# relative path.
check() {
  local name="$1" uid="$2" sudo="$3" clang="$4" candidate="$5" missing="$6" mode="$7"
  local want_status="$8" want_log="$9" want_err="${10}" want_out="${11:-}" never="${12:-}"
  rm -f "$stub/bin/sudo" "$stub/bin/clang"
  [ "$sudo" = yes ] && stand_in sudo "$sudo_body"
  [ "$clang" = - ] || stand_in clang "echo 'Debian clang version $clang.0.6'"
  : >"$stub/apt.log"
  (cd "$src" && env -i PATH="$stub/bin" APT_LOG="$stub/apt.log" FAKE_UID="$uid" FAKE_CANDIDATE="$candidate" \
    FAKE_MISSING="$missing" /bin/sh scripts/install-deps "$mode" >"$stub/out" 2>"$stub/err")
  local status=$?
  local log
  log="$(cat "$stub/apt.log")"
  if [ "$status" -ne "$want_status" ] || [ "$log" != "$want_log" ] ||
      { [ -n "$want_err" ] && ! grep -q -F -- "$want_err" "$stub/err"; } ||
      { [ -n "$want_out" ] && ! grep -q -F -- "$want_out" "$stub/out"; } ||
      { [ -n "$never" ] && cat "$stub/out" "$stub/err" | grep -q -F -- "$never"; }; then
    echo "FAIL: $name: status $status (wanted $want_status)"
    echo "apt calls:"; echo "$log"
    echo "wanted:"; echo "$want_log"
    echo "errors (wanted to hold '$want_err'):"; cat "$stub/err"
    echo "output (wanted to hold '$want_out'):"; cat "$stub/out"
    [ -n "$never" ] && echo "(neither may hold '$never')"
    failures=$((failures + 1))
  fi
}

update="DEBIAN_FRONTEND=noninteractive apt-get update -qq"
install="DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends"

check "root, clang 14 there, its runtime missing" 0 no 14 "" "libclang-rt-14-dev" test 0 \
  "$update
$install libclang-rt-14-dev" ""
check "root, no clang yet: the runtime of apt's clang 19" 0 no - "1:19.0-63" "clang libclang-rt-19-dev" test 0 \
  "$update
$install clang libclang-rt-19-dev" ""
check "root on a fresh system: the runtime named once the lists are read" 0 no - "+1:19.0-63" \
  "clang libclang-rt-19-dev" test 0 "$update
$install clang libclang-rt-19-dev" "" "Installing: clang libclang-rt-19-dev" "-N-"
check "root, clang 19 there, nothing missing" 0 no 19 "" "" test 0 "" ""
check "a user with sudo: the setting goes through sudo" 1000 yes 14 "" "cmake xvfb" test 0 \
  "sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$update
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake xvfb
$install cmake xvfb" ""
check "a user without sudo: what is missing and what to do" 1000 no 14 "" "cmake fonts-vlgothic" play 1 "" \
  " cmake fonts-vlgothic"
check "a user without sudo: the command for root works from any folder" 1000 no 14 "" "cmake" play 1 "" \
  "su -c \"sh '$src/scripts/install-deps' play\""
check "a user without sudo is told of root and of sudo" 1000 no 14 "" "cmake" play 1 "" \
  "install sudo as root (apt-get update && apt-get install sudo)"
check "a user without sudo, nothing missing" 1000 no 14 "" "" play 0 "" ""
check "a user without sudo or clang: the runtime not named before apt knows it" 1000 no - "" "clang" test 1 "" \
  " clang (and the clang runtime that goes with apt's clang)" "" "-N-"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all install-deps checks passed"
