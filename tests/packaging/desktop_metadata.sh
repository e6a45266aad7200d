#!/bin/sh
# The desktop file, the AppStream metadata and the window agree on one name,
# org.korvalix.Korvalix, so that a desktop ties the window to its launcher
# and a software centre to its page: the desktop file's name and
# StartupWMClass, the metadata's id and launchable (the window's class is
# read from the real window by window_desktop.title). The keywords are the
# same in both, the developer has an id, and the controls are declared.
#   desktop_metadata.sh PACKAGING_DIR
set -eu
dir=$1
id=org.korvalix.Korvalix
desktop=$dir/$id.desktop
metainfo=$dir/$id.metainfo.xml
fail() { echo "desktop metadata: $*" >&2; exit 1; }
[ -f "$desktop" ] || fail "no $desktop"
[ -f "$metainfo" ] || fail "no $metainfo"

[ "$(sed -n 's/^StartupWMClass=//p' "$desktop")" = "$id" ] || fail "StartupWMClass is not $id"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metadata launches no $id.desktop"
grep -Eq '<developer id="[^"]+">' "$metainfo" || fail "the developer has no id"
for control in keyboard gamepad; do
  grep -q "<control>$control</control>" "$metainfo" || fail "no $control control"
done

desktop_keywords=$(sed -n 's/^Keywords=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)
metainfo_keywords=$(sed -n 's/.*<keyword>\(.*\)<\/keyword>.*/\1/p' "$metainfo" | sort)
[ -n "$desktop_keywords" ] || fail "the desktop file has no keywords"
[ "$desktop_keywords" = "$metainfo_keywords" ] ||
  fail "keywords differ: desktop file [$(echo $desktop_keywords)], metadata [$(echo $metainfo_keywords)]"
echo "desktop metadata: one name, $id; the same keywords"
