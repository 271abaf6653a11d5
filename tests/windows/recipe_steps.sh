#!/usr/bin/env bash
# The step machinery of the Windows library build (scripts/windows/steps.sh) on two small steps,
# a and b (b builds on a): a step runs again exactly when what it is built from changes (a
# shared helper it calls, its deps/ files, its source's Debian version, the step it builds on),
# a stamp of the former recipe is kept, a failing step leaves no stamp, and the source folder is
# named by the version.
#   recipe_steps.sh <steps.sh>
set -uo pipefail
steps="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

export HERE="$work/here" CACHE="$work/cache" PREFIX="$work/cache/prefix" SRC="$work/sources"
export LOGS="$work/cache/logs" STAMPS="$work/cache/stamps"
mkdir -p "$HERE/deps/a" "$PREFIX" "$SRC" "$LOGS" "$STAMPS" "$CACHE/build"
echo "option 1" >"$HERE/deps/a/CMakeLists.txt"
echo "1.0-1" >"$SRC/pkga.version"
mkdir -p "$SRC/pkga-1.0" "$SRC/pkga-1.1"
helper_used="echo one" helper_unused="echo one"
export helper_used helper_unused

# run: both steps in a fresh shell, as build-deps.sh runs them; prints the steps that ran.
run() {
  rm -f "$work/ran"
  (
    . "$steps"
    SHARED_HELPERS=(used_helper unused_helper source_dir source_version unpacked_dir)
    eval "used_helper() { $helper_used; }"
    eval "unused_helper() { $helper_unused; }"
    build_a() { echo a >>"$work/ran"; mkdir -p "$CACHE/build/a"; echo "$(source_dir pkga)" >"$work/a-dir"; }
    build_b() { used_helper >/dev/null; echo b >>"$work/ran"; }
    run_step a pkga "" build_a
    run_step b "" a build_b
  ) >"$work/log" 2>&1 || { fail "the steps failed: $(cat "$work/log")"; return; }
  [ -f "$work/ran" ] && tr '\n' ' ' <"$work/ran" | sed 's/ $//'
}

# case | change before the run | steps that must run
cases=(
  "a first build|:|a b"
  "nothing changed|:|"
  "a helper no step calls|helper_unused='echo two'|"
  "a helper b calls|helper_used='echo two'|b"
  "a's deps/ file|echo 'option 2' >\"\$HERE/deps/a/CMakeLists.txt\"|a b"
  "a's source version (a security update)|echo 1.1-1 >\"\$SRC/pkga.version\"|a b"
  "nothing changed again|:|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name change expected <<<"$entry"
  eval "$change"
  ran="$(run)"
  [ "$ran" = "$expected" ] || fail "$name: ran '$ran', expected '$expected'"
done
[ ! -e "$CACHE/build/a" ] || fail "the build tree of a was kept after its install"
[ "$(cat "$work/a-dir")" = "$SRC/pkga-1.1" ] || fail "a was built in $(cat "$work/a-dir")"

# A cache of the former recipe: empty stamps named by the digest of the function and its deps/
# files. a is kept; b, without one, runs.
rm -f "$STAMPS"/*
former="$( (. "$steps"
  build_a() { echo a >>"$work/ran"; mkdir -p "$CACHE/build/a"; echo "$(source_dir pkga)" >"$work/a-dir"; }
  declare -f build_a; cat "$HERE/deps/a"/*) | sha256sum | cut -c1-12)"
touch "$STAMPS/a.$former"
ran="$(run)"
[ "$ran" = "b" ] || fail "the former stamp of a: ran '$ran', expected 'b'"
[ ! -e "$STAMPS/a.$former" ] || fail "the former stamp of a was left beside the new one"

# A failing step stops the build and leaves no stamp.
rm -f "$STAMPS"/*
if (. "$steps"; SHARED_HELPERS=(); broken() { false; }; run_step c "" "" broken) >"$work/log" 2>&1; then
  fail "a failing step passed"
fi
grep -q 'FAILED: c' "$work/log" || fail "the failure does not name the step: $(cat "$work/log")"
[ -z "$(ls "$STAMPS")" ] || fail "a failing step left a stamp: $(ls "$STAMPS")"

# The folder dpkg-source unpacks into: no epoch, no Debian revision.
(
  . "$steps"
  for entry in "zlib 1:1.2.13.dfsg-1+deb12u1 zlib-1.2.13.dfsg" "qt6-base 6.4.2+dfsg-10 qt6-base-6.4.2+dfsg" \
    "pugixml 1.13-0.2 pugixml-1.13" "tool 2.0-rc1-3 tool-2.0-rc1"; do
    read -r package version dir <<<"$entry"
    [ "$(unpacked_dir "$package" "$version")" = "$SRC/$dir" ] ||
      { echo "FAILED: $package $version unpacks into $(unpacked_dir "$package" "$version")"; exit 1; }
  done
) || status=1

[ "$status" -eq 0 ] && echo "steps run when their inputs change, and only then"
exit "$status"
