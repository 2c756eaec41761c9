#!/usr/bin/env bash
# Writes translations/kelva_en.ts: every text of the code that carries a count
# ("%n minute(s)") with its English singular and plural ("%n minute",
# "%n minutes"). Run it after adding or changing such a text. A new text gets
# its forms from its "(s)"; a form written by hand in the file is kept (where a
# verb agrees with the count, say).
#   scripts/update-plurals.sh          rewrite the file
#   scripts/update-plurals.sh --check  fail when the file is not up to date
# LUPDATE names the lupdate program when it is not on the PATH or in Qt's bin folder.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
target="$root/translations/kelva_en.ts"
lupdate="${LUPDATE:-}"
if [ -z "$lupdate" ]; then
  lupdate="$(command -v lupdate || true)"
  [ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

[ -f "$target" ] && cp "$target" "$work/kelva_en.ts"
# lupdate keeps the forms already in the file and adds new texts unfinished.
if ! (cd "$root" && "$lupdate" -silent -pluralonly -locations none -no-obsolete -source-language en \
  -target-language en KelvaCore KelvaWidgets Kelva KelvaHelper -ts "$work/kelva_en.ts") >"$work/log" 2>&1; then
  cat "$work/log" >&2
  exit 1
fi

python3 - "$work/kelva_en.ts" <<'PY'
import sys
import xml.etree.ElementTree as ET

path = sys.argv[1]
tree = ET.parse(path)
missing = []
for context in tree.getroot().iter("context"):
    for message in context.iter("message"):
        translation = message.find("translation")
        if message.get("numerus") != "yes" or translation.get("type") is None:
            continue
        source = message.findtext("source")
        if "(s)" not in source:
            missing.append(f"{context.findtext('name')}: {source}")
            continue
        translation.attrib.clear()
        for child in list(translation):
            translation.remove(child)
        translation.text = None
        for form in (source.replace("(s)", ""), source.replace("(s)", "s")):
            ET.SubElement(translation, "numerusform").text = form
if missing:
    sys.exit("texts with a count need an \"(s)\" plural:\n  " + "\n  ".join(missing))
ET.indent(tree, space="    ")
with open(path, "w", encoding="utf-8") as out:
    out.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
    out.write(ET.tostring(tree.getroot(), encoding="unicode"))
    out.write("\n")
PY

if [ "${1:-}" = "--check" ]; then
  if ! diff -u "$target" "$work/kelva_en.ts"; then
    echo "translations/kelva_en.ts is out of date: run scripts/update-plurals.sh" >&2
    exit 1
  fi
else
  cp "$work/kelva_en.ts" "$target"
fi
