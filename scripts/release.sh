#!/usr/bin/env bash
# Builds the release package build/release/Tidewire-<version>.zip and proves it:
#
#  1. runs the whole test suite (scripts/test.sh), which builds build/windows/bin/Tidewire.mfx
#     and tests that very file;
#  2. packs that library, stripped of its symbol table, with the French and Japanese
#     description documents beside both copies (refused unless they have the English
#     document's structure), and for each edition (English, French, Japanese) a help
#     file in the language and code page of that edition's help viewer and a README;
#  3. builds everything a second time from a copy of the tree in another folder, later,
#     and compares the two libraries and the two zips byte for byte;
#  4. checks that the zip holds exactly the files its SHA-256 list names, with those
#     hashes, and that its libraries are the tested one stripped (same bytes), with no
#     symbol table or debug sections, at most 256 KB, holding the vector scans;
#  5. loads the packaged library in the host stand-in, as a host of each edition's
#     language, and checks that each help says what the library shows that editor;
#  6. runs the packaged document checker (Tools/Tidewire/tidewire-check.exe) from the
#     unpacked zip on the test documents: it must give what the stand-in gives.
#
# Options: --skip-tests leaves out step 1 (the package is then marked untested in the
# output); --skip-second-build leaves out step 3.
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
source scripts/help.sh
source scripts/wine-env.sh
source scripts/editions.sh

run_tests=1
second_build=1
for arg in "$@"; do
  case "$arg" in
    --skip-tests) run_tests=0 ;;
    --skip-second-build) second_build=0 ;;
    -h|--help) print_script_help "$0"; exit 0 ;;
    *) echo "release: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done

log() { echo "release: $*" >&2; }
fail() { log "$*"; exit 1; }

bash scripts/setup.sh --release || fail "setup failed"
source scripts/configure.sh

# Every date in the package is the last commit's, so that a build tomorrow of the same
# commit gives the same zip. SOURCE_DATE_EPOCH overrides it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null) \
    || fail "not a git checkout: set SOURCE_DATE_EPOCH to the date the package should carry"
  if [ -n "$(git -C "$here" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    log "note: the tree has uncommitted changes; the package holds them but is dated by the last commit"
  fi
fi
export SOURCE_DATE_EPOCH

out="$here/build/release"
mkdir -p "$out"
library="$here/build/windows/bin/Tidewire.mfx"

# Builds the library in SOURCE's own build/windows folder and makes the package in
# PACKAGE_DIR; sets packaged_zip to the zip's path. (Not printed and captured with
# $(...): a failure inside a command substitution would not stop the script.)
build_and_package() {
  local source="$1" package_dir="$2"; shift 2
  { configure_preset windows "$source" && (cd "$source" && nice cmake --build --preset windows -j2 --target Tidewire tidewire-check "$@"); } \
    >"$package_dir/build.log" 2>&1 || { tail -30 "$package_dir/build.log" >&2; fail "the library did not build in $source"; }
  package_library "$source" "$source/build/windows/bin/Tidewire.mfx" "$package_dir"
}

# The document checker ships beside nothing the host reads, in a folder of its own.
checker_entry="Tools/Tidewire/tidewire-check.exe"

# The editions (resources/release/editions.txt): each has its description document
# beside the libraries (English has the one inside them), its guide and entries, its
# help file and its README.
read_editions "$here" || fail "the editions cannot be read from resources/release/editions.txt"
standin="$here/build/windows/bin/tidewire-host.exe"

# Runs the host stand-in; its standard output goes to OUT and its errors to OUT.err.
# Arguments after OUT are the stand-in's.
standin_to() {
  local out="$1"; shift
  wine_run --limit 600 --out "$out" --err "$out.err" "$standin" "$@" </dev/null
}

# Makes the package from SOURCE's description documents and guides and the given
# library; sets packaged_zip to the zip's path. The help of each edition is generated
# from what the host stand-in shows of the packaged library for a host of that
# edition's language, so it says what the editor will show.
package_library() {
  local source="$1" lib="$2" package_dir="$3"
  local version gen root help_path name edition document lcid
  version=$(python3 "$source/scripts/package.py" version "$lib") || fail "no version in $lib"
  name="Tidewire-$version"
  gen="$package_dir/generated"
  root="$package_dir/$name"
  rm -rf "$gen" "$root" && mkdir -p "$gen" "$root"

  # A translation must have the English document's structure and load without a message.
  for edition in "${editions[@]}"; do
    document=${edition_document[$edition]}
    [ -n "$document" ] || continue
    [ -f "$source/resources/$document" ] || fail "resources/$document is missing"
    standin_to "$gen/$document.check" check "$(wine_path "$source/resources/$document")" \
      --against "$(wine_path "$source/resources/Tidewire.json")" \
      || { cat "$gen/$document.check" "$gen/$document.check.err" >&2; fail "resources/$document is refused: it must load without a message and have the structure of resources/Tidewire.json"; }
  done

  # What ships is the tested library without its symbol table (the tests read function
  # names from it; users need none of them).
  python3 "$source/scripts/package.py" strip "$lib" "$gen/Tidewire.mfx" || fail "cannot strip $lib"
  install -D -m 644 "$gen/Tidewire.mfx" "$root/Extensions/Unicode/Tidewire.mfx"
  install -D -m 644 "$gen/Tidewire.mfx" "$root/Data/Runtime/Unicode/Tidewire.mfx"
  python3 "$source/scripts/package.py" strip "$source/build/windows/bin/tidewire-check.exe" "$gen/tidewire-check.exe" \
    || fail "cannot strip the document checker"
  install -D -m 644 "$gen/tidewire-check.exe" "$root/$checker_entry"
  for edition in "${editions[@]}"; do
    document=${edition_document[$edition]}
    [ -n "$document" ] || continue
    # Beside both libraries, so that the editor and the runtime read the same document.
    install -D -m 644 "$source/resources/$document" "$root/Extensions/Unicode/$document"
    install -D -m 644 "$source/resources/$document" "$root/Data/Runtime/Unicode/$document"
  done
  local listed_before
  listed_before=$(cd "$root" && find . | LC_ALL=C sort)
  # Each edition's Windows language identifier, from the library's own table.
  standin_to "$gen/languages.json" languages \
    || { cat "$gen/languages.json.err" >&2; fail "the host stand-in could not list the host languages"; }
  # The codes of the ACE records' types and flags, named, from the library's own definitions.
  standin_to "$gen/type-codes.json" type-codes \
    || { cat "$gen/type-codes.json.err" >&2; fail "the host stand-in could not list the type codes"; }

  for edition in "${editions[@]}"; do
    local egen="$gen/$edition"
    mkdir -p "$egen"
    standin_to "$egen/view.json" --library "$(wine_path "$root/Extensions/Unicode/Tidewire.mfx")" \
      --host-language "$edition" show --json \
      || { cat "$egen/view.json.err" >&2; fail "the host stand-in could not show the $edition edition"; }
    python3 "$source/scripts/help_pages.py" "$egen/view.json" \
      "$source/resources/release/${edition_guide[$edition]}" "$egen" "$version" --edition "$edition" \
      --entries "$source/resources/release/${edition_entries[$edition]}" \
      --languages "$gen/languages.json" --type-codes "$gen/type-codes.json" \
      || fail "the $edition help pages could not be generated"
    help_path=$(cat "$egen/help-path.txt")
    (cd "$egen/help" && chmcmd --no-html-scan Tidewire.hhp >"$egen/chmcmd.log" 2>&1) \
      || { cat "$egen/chmcmd.log" >&2; fail "the help compiler failed ($edition)"; }
    local chm="$egen/help/${help_path##*/}"
    [ -s "$chm" ] || { cat "$egen/chmcmd.log" >&2; fail "the help compiler wrote no $chm"; }
    python3 "$source/scripts/package.py" normalize-chm "$chm" || fail "cannot normalise $chm"

    # The help file as an independent reader sees it: every page, a table of contents
    # that its #SYSTEM file names and that links every page, and the edition's language.
    enum_chmLib "$chm" >"$egen/chm-listing.txt" || fail "the help file reader cannot list $chm"
    extract_chmLib "$chm" "$egen/chm-extracted" >/dev/null || fail "the help file reader cannot extract $chm"
    lcid=$(python3 "$source/scripts/package.py" language-id "$gen/languages.json" "$edition") \
      || fail "no language identifier for the $edition edition"
    python3 "$source/scripts/package.py" check-chm "$egen/help" "$egen/pages.txt" \
      "$egen/chm-extracted" "$egen/chm-listing.txt" "$lcid" \
      || fail "the help file $chm is not sound"
    [ ! -e "$root/$help_path" ] || fail "two editions name the same help file $help_path"
    install -D -m 644 "$chm" "$root/$help_path"
    install -D -m 644 "$egen/README.txt" "$root/${edition_readme[$edition]}"
  done
  # Showing the library must have left nothing in the package's folders.
  [ "$(cd "$root" && find Extensions Data | LC_ALL=C sort | sed 's|^|./|')" = \
    "$(grep -E '^\./(Extensions|Data)' <<<"$listed_before")" ] \
    || fail "the host stand-in left files beside the packaged library"

  # The translators' copy lies where the library never looks for its document.
  install -D -m 644 "$source/resources/Tidewire.json" "$root/Help/Tidewire/Tidewire.json"
  (cd "$root" && find . -type f ! -name Tidewire-SHA256SUMS.txt | sed 's|^\./||' | LC_ALL=C sort \
    | xargs -d '\n' sha256sum >Tidewire-SHA256SUMS.txt)
  python3 "$source/scripts/package.py" zip "$root" "$package_dir/$name.zip" "$SOURCE_DATE_EPOCH" \
    || fail "cannot write $package_dir/$name.zip"
  packaged_zip="$package_dir/$name.zip"
}

python3 -m unittest discover -q -s tests/release -p '*_test.py' >"$out/release-tools-test.log" 2>&1 \
  || { cat "$out/release-tools-test.log" >&2; fail "the release tools failed their tests"; }

if [ "$run_tests" -eq 1 ]; then
  log "running the test suite on the library to be packaged"
  bash scripts/test.sh >"$out/test.log" 2>&1 || { tail -40 "$out/test.log" >&2; fail "tests failed (whole log: $out/test.log); no package"; }
  test_summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$out/test.log" | tail -1)
  log "tests: $test_summary"
  tested_sha=$(sha256sum <"$library")
else
  log "tests skipped: this package has NOT been tested"
  tested_sha=""
fi

# The host stand-in shows the packaged library to generate and check the help.
trap wine_stop EXIT
wine_start || fail "Wine could not be started"

log "building the library"
build_and_package "$here" "$out" tidewire-host tw_description_wtests
zip_a=$packaged_zip
lib_sha=$(sha256sum <"$library")
if [ -n "$tested_sha" ] && [ "$tested_sha" != "$lib_sha" ]; then
  fail "the library changed after the tests ran; run the release again"
fi

if [ "$second_build" -eq 1 ]; then
  # A copy of the same files in another folder, built from scratch: a build that
  # depended on its folder, the time of day or earlier build results would differ.
  second="$out/second-build"
  log "building again in $second/tree to compare"
  rm -rf "$second" && mkdir -p "$second/tree/build"
  if git rev-parse --git-dir >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$second/tree"
  else
    tar --exclude=./build -cf - . | tar -xf - -C "$second/tree"
  fi
  cp -r build/third_party "$second/tree/build/"
  build_and_package "$second/tree" "$second"
  zip_b=$packaged_zip
  cmp "$library" "$second/tree/build/windows/bin/Tidewire.mfx" \
    || fail "two builds gave different libraries: $library and $second/tree/build/windows/bin/Tidewire.mfx"
  cmp "$zip_a" "$zip_b" || fail "two builds gave different zips: $zip_a and $zip_b"
  log "two builds in different folders gave identical libraries and zips"
  rm -rf "$second"
fi

python3 scripts/package.py check-zip "$zip_a" Tidewire-SHA256SUMS.txt || fail "$zip_a does not match its own hash list"
# Each guide's list of what to delete on uninstalling names every file of the zip.
removal_guides=()
for edition in "${editions[@]}"; do
  removal_guides+=("$edition" "resources/release/${edition_guide[$edition]}")
done
python3 scripts/package.py check-removal "$zip_a" "${removal_guides[@]}" \
  || fail "a guide's list of files to delete does not match the package"
check="$out/unpacked"
rm -rf "$check" && mkdir -p "$check" && (cd "$check" && unzip -q "$zip_a")
for copy in Extensions/Unicode/Tidewire.mfx Data/Runtime/Unicode/Tidewire.mfx; do
  python3 scripts/package.py check-library "$check/$copy" "$library" >"$out/library-check.txt" \
    || fail "$copy in the zip is not the library that was built and tested, stripped, or is not fit to ship"
done
(cd "$check" && sha256sum --quiet -c Tidewire-SHA256SUMS.txt) || fail "the unpacked files do not match Tidewire-SHA256SUMS.txt"

# The help pages of each edition, as they ship inside its help file, against what the
# packaged library shows the editor of that language, loaded from the unpacked folder
# by the host stand-in.
for edition in "${editions[@]}"; do
  egen="$out/generated/$edition"
  help_path=$(cat "$egen/help-path.txt")
  standin_to "$egen/library-view.json" \
    --library "$(wine_path "$check/Extensions/Unicode/Tidewire.mfx")" --host-language "$edition" show --json \
    || { tail -5 "$egen/library-view.json.err" >&2; fail "the host stand-in could not show the packaged library ($edition)"; }
  rm -rf "$egen/shipped-pages"
  extract_chmLib "$check/$help_path" "$egen/shipped-pages" >/dev/null \
    || fail "the help file reader cannot extract $help_path from the package"
  python3 scripts/package.py check-view "$egen/shipped-pages" "$egen/library-view.json" "$edition" "$help_path" \
    "$out/generated/type-codes.json" \
    || fail "the $edition help disagrees with what the library shows ($egen/library-view.json)"
done

# The packaged checker, run where the zip put it, on the documents of the checker's
# tests (and check-android on the test projects): the same output and exit status as the
# stand-in's commands (scripts/run.sh check, scripts/run.sh check-android).
[ -f "$check/$checker_entry" ] || fail "the zip holds no $checker_entry"
TW_PACKAGE="$(wine_path "$check")" wine_run --out "$out/packaged-checker.log" --err "$out/packaged-checker.err" \
  build/windows/bin/tw_description_wtests.exe --gtest_brief=1 --gtest_filter='PackagedChecker.*:PackagedCheckerAndroid.*' </dev/null \
  || { tail -40 "$out/packaged-checker.log" "$out/packaged-checker.err" >&2; fail "the packaged document checker does not give what the stand-in gives"; }
log "the packaged document checker gives what the stand-in gives on the test documents"
rm -rf "$check"

# Every page of the three help files, as the help file reader extracted them: read in its
# code page, links that stay inside the file, header cells with a text, and a page for
# every entry of the editor's view each help was made from; and the debugger output of
# those views, as the guides describe it.
TIDEWIRE_RELEASE_GENERATED="$out/generated" python3 -m unittest discover -s tests/release \
  -p release_tools_test.py -k TheShippedHelpFiles -k TheShippedDebuggerOutput >"$out/help-files-test.log" 2>&1 \
  && grep -q '^Ran 2 tests' "$out/help-files-test.log" \
  || { cat "$out/help-files-test.log" >&2; fail "the help files have faulty pages"; }

(cd "$out" && sha256sum "$(basename "$zip_a")" >"$(basename "$zip_a").sha256")
echo
echo "Package: ${zip_a#$here/}"
unzip -l "$zip_a"
echo "SHA-256: $(cut -d' ' -f1 "$zip_a.sha256")"
if [ "$run_tests" -eq 1 ]; then
  echo "Its library passed the test suite ($test_summary)."
else
  echo "Its library was NOT tested (--skip-tests)."
fi
