#!/usr/bin/env bash
# Installs the Release build (build/) into a temporary prefix and checks what a
# desktop gets from it, then builds the .deb and lists its contents.
set -euo pipefail
cd "$(dirname "$0")/.."

temporal=$(mktemp -d)
trap 'rm -rf "$temporal"' EXIT
prefijo=$temporal/usr

falla() {
    echo "$*" >&2
    exit 1
}

cmake --install build --prefix "$prefijo" >/dev/null
for archivo in bin/tarvelio bin/tarvelio-cli share/applications/tarvelio.desktop \
    share/icons/hicolor/scalable/apps/tarvelio.svg share/mime/packages/tarvelio-trio.xml \
    share/doc/tarvelio/examples/seno.trio share/doc/tarvelio/examples/seno-coma.trio; do
    [ -e "$prefijo/$archivo" ] || falla "not installed: $archivo"
done
[ -x "$prefijo/bin/tarvelio" ] || falla "bin/tarvelio is not executable"

# desktop-file-validate fails only on errors; a warning fails here too. Its hint
# about two main categories stays: Science and Education are both wanted.
validacion=$(desktop-file-validate "$prefijo/share/applications/tarvelio.desktop" 2>&1) ||
    falla "$validacion"
if grep -E ': (error|warning):' <<<"$validacion"; then
    falla "desktop-file-validate: the entry has warnings"
fi
echo "desktop-file-validate: ok${validacion:+ ($validacion)}"

# The file type, registered as the desktop would register it.
# It warns, rightly, that the temporary prefix is not where desktops look.
mime=$(update-mime-database "$prefijo/share/mime" 2>&1) || falla "$mime"
grep -qx '[0-9]*:text/x-tarvelio-trio:\*\.trio' "$prefijo/share/mime/globs2" ||
    falla "update-mime-database did not register *.trio"
echo "mime type: *.trio is text/x-tarvelio-trio"

empaquetado=$(cpack --config build/CPackConfig.cmake -B "$temporal/paquete" 2>&1) ||
    falla "$empaquetado"
deb=$(find "$temporal/paquete" -maxdepth 1 -name '*.deb')
[ -n "$deb" ] || falla "cpack made no .deb"
echo "$(basename "$deb"):"
contenido=$(dpkg-deb -c "$deb")
echo "$contenido"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Description
for ruta in ./usr/bin/tarvelio ./usr/bin/tarvelio-cli ./usr/share/applications/tarvelio.desktop \
    ./usr/share/icons/hicolor/scalable/apps/tarvelio.svg ./usr/share/mime/packages/tarvelio-trio.xml \
    ./usr/share/doc/tarvelio/examples/seno.trio ./usr/share/doc/tarvelio/examples/seno-coma.trio; do
    grep -q " $ruta\$" <<<"$contenido" || falla "not in the .deb: $ruta"
done
depende=$(dpkg-deb -f "$deb" Depends)
for paquete in libqt6widgets6 libc6 qt6-translations-l10n; do
    grep -q "\b$paquete\b" <<<"$depende" || falla "the .deb does not depend on $paquete"
done
