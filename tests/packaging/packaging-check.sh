#!/usr/bin/env bash
# Checks what users get: the tree `cmake --install` writes (mode install) or the .deb CPack builds and
# its control fields (mode deb). Usage: packaging-check.sh install|deb <build dir> <version>
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
version=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The value of one key in the [Desktop Entry] group.
entry() {
    sed -n '/^\[Desktop Entry\]/,/^\[/p' "$1" | sed -n "s/^$2=//p"
}

check_tree() {
    local root=$1
    local files expected metainfo desktop
    metainfo=$(cd "$root" && ls usr/share/metainfo/*.metainfo.xml 2>/dev/null || true)
    expected=$(printf '%s\n' usr/bin/kleintext usr/share/applications/kleintext.desktop \
        usr/share/doc/kleintext/copyright usr/share/doc/kleintext/changelog.gz \
        usr/share/doc/kleintext/qscintilla/LICENSE usr/share/doc/kleintext/scintilla/License.txt \
        usr/share/man/man1/kleintext.1.gz usr/share/icons/hicolor/48x48/apps/kleintext.png \
        usr/share/icons/hicolor/scalable/apps/kleintext.svg "$metainfo" | sort)
    files=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
    [ "$files" = "$expected" ] || fail "files in $root:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected"
    [ "$(echo "$metainfo" | wc -w)" -eq 1 ] || { fail "one metainfo file expected: '$metainfo'"; return; }
    desktop=$root/usr/share/applications/kleintext.desktop
    metainfo=$root/$metainfo

    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the launcher entry"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
    appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed tree"

    # The program reads no command line and opens no file by type.
    local exec
    exec=$(entry "$desktop" Exec)
    [[ $exec != *%* ]] || fail "Exec passes arguments: $exec"
    [ -x "$root/usr/bin/$exec" ] || fail "Exec '$exec' is not the installed program"
    [ -z "$(entry "$desktop" MimeType)" ] || fail "launcher entry claims file types"
    [[ ";$(entry "$desktop" Categories)" == *";TextEditor;"* ]] || fail "not in the text-editor category"
    [ -n "$(entry "$desktop" Comment)" ] || fail "launcher entry without Comment"
    local name icon
    name=$(entry "$desktop" Name)
    grep -q "<name>$name</name>" "$metainfo" || fail "launcher Name '$name' differs from the metainfo's"
    grep -q "<launchable type=\"desktop-id\">kleintext.desktop</launchable>" "$metainfo" \
        || fail "metainfo does not launch kleintext.desktop"
    grep -Eq '<image>https://[^<]+\.png</image>' "$metainfo" || fail "metainfo has no screenshot"
    icon=$(entry "$desktop" Icon)
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon '$icon'"
    file -b "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" | grep -q '^PNG image data, 48 x 48,' \
        || fail "48x48 icon is $(file -b "$root/usr/share/icons/hicolor/48x48/apps/$icon.png")"

    # The copyright file is machine-readable: every paragraph names its holders, every licence has
    # its text, and every file pattern still matches a file of the source tree.
    /usr/bin/python3 - "$root/usr/share/doc/kleintext/copyright" "$source_dir" <<'PYTHON' \
        || fail "the copyright file is not a complete machine-readable one"
import fnmatch, os, sys, warnings
from debian.copyright import Copyright
warnings.simplefilter("error")
with open(sys.argv[1], encoding="utf-8") as f:
    copyright = Copyright(f, strict=True)
texts = {p.license.synopsis for p in copyright.all_license_paragraphs() if p.license.text}
tree = []
for folder, subfolders, names in os.walk(sys.argv[2]):
    subfolders[:] = [name for name in subfolders if name != ".git"]
    tree += [os.path.relpath(os.path.join(folder, name), sys.argv[2]) for name in names]
problems = []
for paragraph in copyright.all_files_paragraphs():
    if not (paragraph.copyright or "").strip():
        problems.append(f"{paragraph.files}: no Copyright")
    if not paragraph.license.text and paragraph.license.synopsis not in texts:
        problems.append(f"{paragraph.files}: no text for licence {paragraph.license.synopsis}")
    problems += [f"{p} matches no file" for p in paragraph.files if not fnmatch.filter(tree, p)]
print("\n".join(problems))
sys.exit(1 if problems else 0)
PYTHON

    # The change log's newest entry is this version, so a release cannot leave it behind.
    local newest
    newest=$(gzip -dc "$root/usr/share/doc/kleintext/changelog.gz" | head -n1)
    [[ $newest == "kleintext ($version) "* ]] || fail "newest change log entry is not $version: $newest"

    # Debian's hardening, seen in the program itself. Debian 12's C library starts every program with
    # code built without control-flow marks, so no program linked there can carry them: that check
    # is left to the program's own objects (check_cf_protection).
    hardening-check --nocfprotection "$root/usr/bin/kleintext" >"$work/hardening.log" 2>&1 \
        || { cat "$work/hardening.log"; fail "hardening-check finds Debian's hardening missing in $root"; }

    # Only system libraries, found by the system's own search path.
    if readelf -d "$root/usr/bin/kleintext" | grep -Eq '\((RPATH|RUNPATH)\)'; then
        fail "program carries a run path: $(readelf -d "$root/usr/bin/kleintext" | grep -E 'R(UN)?PATH')"
    fi
}

# Every object of the program and of the editing component was compiled with -fcf-protection, whose
# marks the linked program cannot show on Debian 12 (see check_tree).
check_cf_protection() {
    case "$(dpkg --print-architecture)" in amd64 | i386) ;; *) return 0 ;; esac
    local object objects=0 unmarked=()
    while IFS= read -r object; do
        objects=$((objects + 1))
        readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' || unmarked+=("$object")
    done < <(find "$build/CMakeFiles/kleintext_lib.dir" "$build/CMakeFiles/kleintext.dir" \
        "$build/third_party" -name '*.o')
    [ "$objects" -gt 0 ] || fail "no objects of the program found in $build"
    [ ${#unmarked[@]} -eq 0 ] || fail "compiled without -fcf-protection: ${unmarked[*]}"
}

run_packages() {
    sed -e 's/#.*//' -e 's/[[:space:]]//g' "$source_dir/scripts/deps/run.txt" | grep -v '^$'
}

check_deb() {
    cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
        || { cat "$work/cpack.log"; fail "cpack failed"; return; }
    local debs deb arch
    debs=("$work"/out/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "one .deb expected: ${debs[*]}"; return; }
    deb=${debs[0]}
    arch=$(dpkg --print-architecture)
    [ "$(basename "$deb")" = "kleintext_${version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"
    [ "$(dpkg-deb -f "$deb" Package)" = kleintext ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"

    local depends recommends
    depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
    recommends=$(dpkg-deb -f "$deb" Recommends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
    for pkg in $(run_packages); do
        grep -qx "$pkg" <<<"$depends" || fail "Depends lacks the run-time package $pkg"
    done
    # Every library the program links must come from a package it depends on.
    dpkg-deb -x "$deb" "$work/root"
    local library owner multiarch
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    for library in $(readelf -d "$work/root/usr/bin/kleintext" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        owner=$(dpkg -S "*/$multiarch/$library" 2>/dev/null | head -n1 | sed 's/[:,].*//')
        [ -n "$owner" ] || { fail "no package owns $library"; continue; }
        grep -qx "$owner" <<<"$depends" || fail "Depends lacks $owner, which holds $library"
    done
    # The platform plugins the program loads come from packages it depends on: X11 here, as the
    # package is judged on the machine that built it; Wayland is only recommended.
    local plugin
    for plugin in libqxcb.so; do
        owner=$(dpkg -S "*/qt6/plugins/platforms/$plugin" 2>/dev/null | head -n1 | sed 's/[:,].*//')
        [ -n "$owner" ] || { fail "no package holds the platform plugin $plugin"; continue; }
        grep -qx "$owner" <<<"$depends" || fail "Depends lacks $owner, which holds the platform plugin $plugin"
    done
    # The editing component is built in, not taken from the system.
    ! grep -q qscintilla <<<"$depends" || fail "Depends names a QScintilla package: $depends"
    grep -qx qt6-wayland <<<"$recommends" || fail "Recommends lacks qt6-wayland: $recommends"
    file -b "$work/root/usr/bin/kleintext" | grep -q ', stripped' || fail "program in the package is not stripped"
    apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
        || { cat "$work/apt.log"; fail "the package's dependencies cannot be satisfied"; }

    check_tree "$work/root"

    # Debian's own checker: no error and no warning; of its notes, the pedantic ones included, none
    # about hardening (the others are listed for whoever reads the log).
    lintian -I --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
        || { cat "$work/lintian.log"; fail "lintian rejects the package"; }
    cat "$work/lintian.log"
    if grep -q ': hardening-' "$work/lintian.log"; then
        fail "lintian finds hardening missing: $(grep ': hardening-' "$work/lintian.log" | tr '\n' ' ')"
    fi
}

case "$mode" in
install)
    DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
    check_tree "$work/root"
    check_cf_protection
    ;;
deb)
    check_deb
    ;;
*)
    echo "usage: $0 install|deb <build dir> <version>" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "ok: $mode"
