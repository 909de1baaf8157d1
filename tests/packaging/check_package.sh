#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it as a user and a
# distribution would: lintian, with Debian's hardening and stripping demanded,
# a second build that must give the same package, the desktop entry and
# AppStream validators, the run-time dependencies, then the unpacked program
# started from its desktop entry's command and folder under a real X server,
# with "Help" opening the compiled help. As root it also installs and removes
# the package for real.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
installed=""
cleanup() {
    [[ -n $installed ]] && dpkg -r vintrel >/dev/null 2>&1 || true
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
package_build="$build/package"
cd "$build"
"$source/scripts/package.sh" "$package_build" >/dev/null
mkdir "$work/pkg"
cp "$package_build"/vintrel_*.deb "$work/pkg/"
deb=$(ls "$work"/pkg/vintrel_*.deb)
echo "package: $(basename "$deb")"

# No lintian errors (other warnings are reported, not fatal), and the package
# is built hardened and stripped as Debian's own are.
report=$(lintian "$deb" 2>&1 | grep -v 'running with root' || true)
[[ -z $report ]] || echo "$report"
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro hardening-no-pie \
           binary-has-unneeded-section unstripped-binary-or-object; do
    [[ $report != *" $tag"* ]] || fail "lintian: $tag"
done

# The same commit gives the same package: build it again with every input
# newer, and compare. chmcmd stamps the help with the time of day it ran and
# reads no SOURCE_DATE_EPOCH, so vintrel.chm alone may differ.
touch "$package_build/ui/vintrel"
rm -f "$package_build/ui/vintrel.chm"
"$source/scripts/package.sh" "$package_build" >/dev/null
again=$(ls "$package_build"/vintrel_*.deb)
if ! cmp -s "$deb" "$again"; then
    listing() {
        dpkg-deb -c "$1" | grep -v ' ./usr/share/vintrel/vintrel.chm$'
        dpkg-deb -I "$1" | grep -v '^ new Debian package, version\|size [0-9]* bytes'
        mkdir -p "$work/x/$2"
        dpkg-deb -x "$1" "$work/x/$2"
        (cd "$work/x/$2" && find . -type f ! -name vintrel.chm -print0 | sort -z | xargs -0 sha256sum)
    }
    diff <(listing "$deb" one) <(listing "$again" two) || fail "a second build gave a different package"
    echo "second build: the same package but for the compiled help's time stamp"
else
    echo "second build: the same package, byte for byte"
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for lib in libqt6widgets6 libqt6gui6 libjpeg62-turbo libchm1 qt6-qpa-plugins fonts-liberation; do
    [[ $depends == *"$lib"* ]] || fail "the package does not depend on $lib"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/org.vintrel.Vintrel.desktop"
desktop-file-validate "$desktop" || fail "desktop entry invalid"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.vintrel.Vintrel.metainfo.xml" >/dev/null ||
    fail "metainfo invalid"
for f in usr/bin/vintrel usr/libexec/vintrel/vintrel-help usr/share/vintrel/vintrel.chm usr/share/icons/hicolor/scalable/apps/org.vintrel.Vintrel.svg \
         usr/share/icons/hicolor/48x48/apps/org.vintrel.Vintrel.png usr/share/doc/vintrel/copyright; do
    [[ -e $root/$f ]] || fail "missing $f"
done

# The desktop entry's folder must be the one holding the help file.
path=$(sed -n 's/^Path=//p' "$desktop")
exec_cmd=$(sed -n 's/^Exec=//p' "$desktop")
[[ -f $root$path/vintrel.chm ]] || fail "Path=$path does not hold vintrel.chm"

display=""
for n in $(seq 140 199); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    display=":$n"
    break
done
[[ -n $display ]] || fail "no free X display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

wait_window() {  # name, tries of 0.1 s
    for _ in $(seq "$2"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Where the running program shows its "Help" link, as a screen reader finds it.
help_link() {
    /usr/bin/python3 - "$source/tests/e2e" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from xsession import ScreenReader, wait_for
reader = ScreenReader()
mug = reader.wait_window("Vintrel", "Vintrel")
print(*reader.centre(wait_for(lambda: reader.nodes(mug).get(("link", "Help")), "the Help link")))
EOF
}

run_from_entry() {  # prefix in front of the entry's command; checks mug and help
    local prefix=$1
    export XDG_CONFIG_HOME="$work/config"
    # The accessibility bus is up before the program looks for it.
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
    (cd "$prefix$path" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$prefix/usr/bin/$exec_cmd") &
    app_pid=$!
    wait_window Vintrel 100 >/dev/null || fail "the mug did not appear"
    read -r help_x help_y < <(help_link) || fail "no Help link on the accessibility bus"
    xdotool mousemove "$help_x" "$help_y" click 1
    wait_window "Vintrel Help" 100 >/dev/null || fail "Help did not open the compiled help"
    import -window root "$build/package-run.png" 2>/dev/null || true
    kill -TERM "$app_pid"
    wait "$app_pid" || true
    app_pid=""
}

run_from_entry "$root"
echo "unpacked package: mug and compiled help shown"

if ((EUID == 0)) && command -v dpkg >/dev/null; then
    if dpkg-query -W vintrel >/dev/null 2>&1; then
        echo "vintrel is already installed here; not installing over it"
    else
        installed=yes
        dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
        run_from_entry ""
        settings=$(find "$work/config/Vintrel" -type f | head -1)
        [[ -n $settings ]] || fail "no settings were saved"
        dpkg -r vintrel >/dev/null || fail "dpkg -r failed"
        installed=""
        [[ ! -e /usr/bin/vintrel && ! -e /usr/share/vintrel ]] || fail "removal left the program behind"
        [[ -f $settings ]] || fail "removal took the user's settings"
        echo "installed, started and removed; settings kept"
    fi
fi
echo "package checks passed"
