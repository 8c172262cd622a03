#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a scratch root
# and runs the installed programs from there: the version, the deployed files
# found under share/, and the desktop entry and metainfo as the validators see
# them. Slow (it packs and compresses the programs), so it runs in CI or when
# SHELFWATCH_PACKAGE_TEST is set, and is skipped otherwise.
set -euo pipefail
build_dir=$1
if [[ -z "${CI:-}" && -z "${SHELFWATCH_PACKAGE_TEST:-}" ]]; then
  echo "skipped: set SHELFWATCH_PACKAGE_TEST=1 (CI sets CI) to build and install the package"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) || {
  cat "$scratch/cpack.log"
  exit 1
}
deb=$(ls "$scratch"/pkg/*.deb)
echo "package: $(basename "$deb")"

# The runtime packages, not the -dev ones, are what it depends on.
depends=$(dpkg-deb --field "$deb" Depends)
echo "depends: $depends"
grep -q 'libcurl' <<<"$depends"
grep -q 'libsqlite3' <<<"$depends"
if grep -q -- '-dev' <<<"$depends"; then echo "a development package among the dependencies"; exit 1; fi
# The desktop program's page views are native: nothing of Qt WebEngine is needed.
if grep -qi 'webengine' <<<"$depends"; then echo "the package depends on Qt WebEngine"; exit 1; fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/shelfwatch-cli usr/share/shelfwatch/res/b.html usr/share/shelfwatch/res/notice.html \
         usr/share/applications/org.shelfwatch.Shelfwatch.desktop \
         usr/share/metainfo/org.shelfwatch.Shelfwatch.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/org.shelfwatch.Shelfwatch.svg \
         usr/share/icons/hicolor/48x48/apps/org.shelfwatch.Shelfwatch.png; do
  test -e "$root/$f" || { echo "missing from the package: $f"; exit 1; }
done
# Nothing of the test suite, the benches or the simulator is installed.
if find "$root" -name '*test*' -o -name 'market-sim' -o -name '*bench*' | grep -q .; then
  echo "development files in the package:"; find "$root" -name '*test*' -o -name 'market-sim' -o -name '*bench*'
  exit 1
fi

version=$("$root/usr/bin/shelfwatch-cli" --version)
echo "installed: $version"
grep -q '^shelfwatch-cli 1\.6' <<<"$version"
if [[ -x "$root/usr/bin/shelfwatch" ]]; then
  # Answers without a display.
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$root/usr/bin/shelfwatch" --version | grep -q '1\.6'
fi

# The installed program finds the report page under share/shelfwatch/res and
# keeps its data in the folder it is given, not in bin/.
data="$scratch/data"
mkdir -p "$data"
printf '[{"seq":1,"title":"t","url":"http://h/item.htm?id=1","endTime":"2014年8月1日8时"}]\n' >"$scratch/t.json"
"$root/usr/bin/shelfwatch-cli" --quiet --data-dir "$data" --now "2014-07-31 08:00:00" \
  stats "$scratch/t.json" --html "$scratch/report.html" >/dev/null
grep -q 'nr1' "$scratch/report.html"
if find "$root/usr/bin" -newer "$deb" -type f | grep -v -e '/shelfwatch$' -e '/shelfwatch-cli$' | grep -q .; then
  echo "the installed program wrote into bin/"; exit 1
fi

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/org.shelfwatch.Shelfwatch.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.shelfwatch.Shelfwatch.metainfo.xml"
fi
echo "package installs and runs"
