# The machinery of build-deps.sh, without its recipes: steps with stamps keyed by what they are
# built from, and Debian's source packages fetched, unpacked and recorded by version. Sourced by
# build-deps.sh (and its test) after these are set:
#   HERE            scripts/windows (deps/<step>, sources.txt, notices.py)
#   CACHE PREFIX    the cache of one toolchain and its installed prefix
#   SRC LOGS STAMPS the sources (shared by all toolchains), logs and stamps
#   SHARED_HELPERS  names of the recipe helpers whose text goes into the digests of their users
#   ALL_SOURCES     the source packages, for write_versions

say() { echo "[windows-deps] $*"; }
declare -A STEP_DIGEST=() STEP_BUILT=() SOURCE_REFETCHED=()

# step_inputs <step> <sources> <after> <function>: the text a step's stamp is the digest of.
step_inputs() {
  local step="$1" sources="$2" after="$3" fn="$4" h p s f used="$4" grown=1
  echo "recipe 2"
  # The function and every shared helper it reaches, directly or through another helper.
  while [ -n "$grown" ]; do
    grown=""
    for h in "${SHARED_HELPERS[@]}"; do
      case " $used " in *" $h "*) continue ;; esac
      for f in $used; do
        if declare -f "$f" | grep -qw "$h"; then used="$used $h"; grown=1; break; fi
      done
    done
  done
  for f in $used; do declare -f "$f"; done
  if [ -d "$HERE/deps/$step" ]; then
    for f in $(cd "$HERE/deps/$step" && LC_ALL=C ls); do echo "file $f"; cat "$HERE/deps/$step/$f"; done
  fi
  for p in $sources; do echo "source $p $(source_version "$p")"; done
  for s in $after; do
    [ -n "${STEP_DIGEST[$s]:-}" ] || { echo "step $step runs after $s, which has not run" >&2; return 1; }
    echo "after $s ${STEP_DIGEST[$s]}"
  done
}

# run_step <step> <sources> <after> <function>: runs the function once per digest of its inputs
# (step_inputs), logs to a file and names the package and the log when it fails. Its build tree
# is deleted once the step has installed its files.
run_step() {
  local step="$1" sources="$2" after="$3" fn="$4"
  local inputs recipe
  inputs="$(step_inputs "$@")"
  recipe="$(printf '%s\n' "$inputs" | sha256sum | cut -c1-12)"
  STEP_DIGEST[$step]="$recipe"
  local stamp="$STAMPS/$step.$recipe"
  if [ ! -f "$stamp" ] && adopt_former_stamp "$@"; then
    say "$step: built by the former recipe from the same function and sources; kept"
    printf '%s\n' "$inputs" >"$stamp"
  fi
  if [ -f "$stamp" ]; then
    say "$step: already built"
    rm -rf "${CACHE:?}/build/$step"
    return 0
  fi
  local log="$LOGS/$step.log" t0
  t0=$(date +%s)
  say "$step ($sources) ..."
  # errexit inside a subshell of its own: any failing command of the recipe fails the step.
  local status=0
  set +e
  (set -e; "$fn") >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    say "FAILED: $step of package $sources; log: $log"
    tail -n 30 "$log" >&2
    exit 1
  fi
  # Warnings of the step reach the console, not only its log.
  grep '^\[windows-deps\] WARNING' "$log" || true
  rm -f "$STAMPS/$step".*
  printf '%s\n' "$inputs" >"$stamp"
  STEP_BUILT[$step]=1
  rm -rf "${CACHE:?}/build/$step"
  say "$step done in $(($(date +%s) - t0)) s"
}

# A cache built before stamps named source versions holds empty stamps named by the digest of
# the step's function and deps/<step> files alone. Such a step is kept when that function is
# unchanged, its sources were not fetched anew and none of the steps it builds on was rebuilt.
adopt_former_stamp() {
  local step="$1" sources="$2" after="$3" fn="$4" p s former
  former="$( (declare -f "$fn"
    if [ -d "$HERE/deps/$step" ]; then cat "$HERE/deps/$step"/*; fi) | sha256sum | cut -c1-12)"
  [ -f "$STAMPS/$step.$former" ] && [ ! -s "$STAMPS/$step.$former" ] || return 1
  for p in $sources; do [ -z "${SOURCE_REFETCHED[$p]:-}" ] || return 1; done
  for s in $after; do [ -z "${STEP_BUILT[$s]:-}" ] || return 1; done
  rm -f "$STAMPS/$step.$former"
}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Debian's sources need a deb-src entry for the same suites as the binary packages.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/kelvora-deb-src.sources
  [ -f "$list" ] && return 0
  say "adding the deb-src entry $list"
  local tmp
  tmp="$(mktemp)"
  # Same URIs, suites and components as the deb entries of the .sources files.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$list" ] && continue
    awk 'BEGIN { RS=""; ORS="\n\n" } /Types:[^\n]*deb/ && /debian/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
  done >"$tmp"
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp.list" || true
    [ -s "$tmp.list" ] && as_root cp "$tmp.list" /etc/apt/sources.list.d/kelvora-deb-src.list
    rm -f "$tmp.list"
  fi
  as_root cp "$tmp" "$list"
  rm -f "$tmp"
  apt_update
}
APT_UPDATED=""
apt_update() {
  as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
  APT_UPDATED=1
}

# The folder dpkg-source unpacks a version into: the upstream version, without epoch or
# Debian revision.
unpacked_dir() {
  local package="$1" version="$2" upstream
  upstream="${version#*:}"
  upstream="${upstream%-*}"
  echo "$SRC/$package-$upstream"
}
dsc_name() {
  local version="${2#*:}"
  echo "$SRC/${1}_$version.dsc"
}
# The files a .dsc names (itself included), from its SHA-256 list.
dsc_files() {
  echo "$1"
  awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print $3 }' "$1" |
    sed "s|^|$(dirname "$1")/|"
}

# fetch_source <package>: Debian's newest source of the package (patches applied) unpacked once
# into $SRC, its version recorded in $SRC/<package>.version. A newer version (a security
# update, after apt-get update) replaces the older one, and the steps built from it run again.
fetch_source() {
  local package="$1" have="" wanted dir
  [ -f "$SRC/$package.version" ] && have="$(cat "$SRC/$package.version")"
  # A source unpacked before versions were recorded: its version is that of its .dsc.
  if [ -z "$have" ] && [ -f "$SRC/$package.dir" ]; then
    local d v
    for d in "$SRC/${package}"_*.dsc; do
      [ -f "$d" ] || continue
      v="$(awk '/^Version:/ { print $2 }' "$d")"
      [ "$(unpacked_dir "$package" "$v")" = "$(cat "$SRC/$package.dir")" ] && have="$v"
    done
    [ -n "$have" ] && echo "$have" >"$SRC/$package.version"
  fi
  if [ -n "${KELVORA_WINDOWS_SOURCES:-}" ]; then
    unpack_given_source "$package" "$have"
    return
  fi
  ensure_deb_src
  wanted="$(newest_source "$package")"
  if [ -z "$wanted" ] && [ -z "$APT_UPDATED" ]; then
    apt_update
    wanted="$(newest_source "$package")"
  fi
  [ -n "$wanted" ] || { say "no source package $package is known to apt"; return 1; }
  if [ -n "$have" ] && [ -d "$(unpacked_dir "$package" "$have")" ] &&
    dpkg --compare-versions "$have" ge "$wanted"; then
    return 0
  fi
  say "$package: fetching source $wanted${have:+ (had $have)}"
  local fetched=""
  if (cd "$SRC" && apt-get source -qq "$package=$wanted" >/dev/null); then
    fetched="$wanted"
  else
    # The index may name a version the mirror no longer has (a point release moved on): once
    # refreshed, the newest version the mirror serves is taken.
    [ -n "$APT_UPDATED" ] || apt_update
    local version
    for version in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -rVu); do
      if (cd "$SRC" && apt-get source -qq "$package=$version" >/dev/null); then fetched="$version"; break; fi
    done
    [ -n "$fetched" ] || { say "no version of the source package $package can be fetched"; return 1; }
    [ "$fetched" = "$wanted" ] || say "WARNING: the source $wanted of $package could not be fetched; using $fetched"
  fi
  record_source "$package" "$have" "$fetched"
}

# With KELVORA_WINDOWS_SOURCES naming a folder of Debian source packages (the debian-sources of a
# source bundle), each source is that folder's one version of it, not the mirror's newest.
unpack_given_source() {
  local package="$1" have="$2" dsc version
  dsc="$(find "$KELVORA_WINDOWS_SOURCES" -maxdepth 1 -name "${package}_*.dsc")"
  [ -n "$dsc" ] && [ "$(printf '%s\n' "$dsc" | wc -l)" -eq 1 ] ||
    { say "$KELVORA_WINDOWS_SOURCES must hold one .dsc of $package"; return 1; }
  version="$(awk '/^Version:/ { print $2 }' "$dsc")"
  if [ "$have" = "$version" ] && [ -d "$(unpacked_dir "$package" "$version")" ]; then return 0; fi
  say "$package: unpacking $version from $KELVORA_WINDOWS_SOURCES"
  dsc_files "$dsc" | xargs -r cp -t "$SRC"
  rm -rf "$(unpacked_dir "$package" "$version")"
  # dpkg-source checks the files against the .dsc's checksums; its chatter (no keys for the
  # signatures) goes to a log.
  (cd "$SRC" && dpkg-source -x "$(basename "$dsc")" >"$LOGS/$package-unpack.log" 2>&1) ||
    { cat "$LOGS/$package-unpack.log"; return 1; }
  record_source "$package" "$have" "$version"
}

# record_source <package> <version had> <version unpacked>
record_source() {
  local package="$1" have="$2" fetched="$3" dir
  dir="$(unpacked_dir "$package" "$fetched")"
  [ -d "$dir" ] || { say "$package was not unpacked into $dir"; return 1; }
  # The older version's files go; the steps built from it see the new version.
  if [ -n "$have" ] && [ "$have" != "$fetched" ]; then
    local old_dir
    old_dir="$(unpacked_dir "$package" "$have")"
    [ "$old_dir" != "$dir" ] && rm -rf "$old_dir"
    if [ -f "$(dsc_name "$package" "$have")" ]; then
      dsc_files "$(dsc_name "$package" "$have")" | grep -vxFf <(dsc_files "$(dsc_name "$package" "$fetched")") |
        xargs -r rm -f
    fi
  fi
  echo "$fetched" >"$SRC/$package.version"
  echo "$dir" >"$SRC/$package.dir"
  SOURCE_REFETCHED[$package]=1
}
newest_source() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -rVu | head -1
}
source_version() { cat "$SRC/$1.version"; }
source_dir() { unpacked_dir "$1" "$(source_version "$1")"; }

# Into prefix/share/kelvora: versions.txt (package, Debian version, SHA-256 of its .dsc; every
# source of the list must be there, or nothing is packaged), source-files.txt (each .dsc and the
# files it names, for the source bundle) and THIRD-PARTY-NOTICES.txt.
write_versions() {
  local dir="$PREFIX/share/kelvora" p v dsc f
  mkdir -p "$dir"
  {
    echo "# Debian source packages of the Windows build: package, version, SHA-256 of the .dsc"
    for p in "${ALL_SOURCES[@]}"; do
      v="$(source_version "$p")"
      dsc="$(dsc_name "$p" "$v")"
      [ -n "$v" ] && [ -f "$dsc" ] || { say "the version of the source $p is not recorded"; return 1; }
      printf '%s %s %s\n' "$p" "$v" "$(sha256sum "$dsc" | cut -d' ' -f1)"
    done
  } >"$dir/versions.txt.tmp"
  for p in "${ALL_SOURCES[@]}"; do
    dsc_files "$(dsc_name "$p" "$(source_version "$p")")"
  done >"$dir/source-files.txt.tmp"
  while read -r f; do
    [ -f "$f" ] || { say "$f, named by its .dsc, is missing"; return 1; }
  done <"$dir/source-files.txt.tmp"
  python3 "$HERE/notices.py" "$HERE/sources.txt" "$dir/versions.txt.tmp" "$SRC" \
    "$dir/THIRD-PARTY-NOTICES.txt"
  mv "$dir/source-files.txt.tmp" "$dir/source-files.txt"
  mv "$dir/versions.txt.tmp" "$dir/versions.txt"
}
