#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop gets:
# the four programs (stripped of debug information), a valid desktop entry
# and an icon for each, the program data, and that the installed main
# program starts from there.
set -euo pipefail
BUILD=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/mantaro-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$BUILD" --prefix "$prefix" >/dev/null

fail=0
for program in mantaro drovane kelvo pellum; do
  [ -x "$prefix/bin/$program" ] || { echo "missing program: bin/$program"; fail=1; }
  # The section list first: grep -q ending early would break readelf's pipe.
  sections=$(readelf -S -W "$prefix/bin/$program" 2>/dev/null || true)
  if grep -q '\.debug_' <<<"$sections"; then
    echo "bin/$program keeps its debug information ($(stat -c %s "$prefix/bin/$program") bytes)"; fail=1
  fi
  entry="$prefix/share/applications/$program.desktop"
  if [ ! -f "$entry" ]; then
    echo "missing desktop entry: $entry"; fail=1; continue
  fi
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || { echo "invalid desktop entry: $entry"; fail=1; }
  fi
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || { echo "missing icon: $icon.svg"; fail=1; }
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ "$exec" = "$program" ] || { echo "$entry runs '$exec'"; fail=1; }
done
for folder in Data Templates Help; do
  [ -d "$prefix/share/mantaro/$folder" ] || { echo "missing share/mantaro/$folder"; fail=1; }
done

# Started from the prefix, Mantaro must find its data there and keep running
# until it is told to close.
home=$(mktemp -d "${TMPDIR:-/tmp}/mantaro-home-XXXXXX")
trap 'rm -rf "$prefix" "$home"' EXIT
status=0
env -u MANTARO_HOME HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" \
  QT_QPA_PLATFORM=offscreen timeout -s TERM 4 "$prefix/bin/mantaro" "$home" >"$home/log" 2>&1 || status=$?
if [ "$status" -ne 124 ] && [ "$status" -ne 0 ]; then
  echo "the installed mantaro ended with $status before it was closed:"; cat "$home/log"; fail=1
fi
exit $fail
