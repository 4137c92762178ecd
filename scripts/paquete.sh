#!/usr/bin/env bash
# Installs the Release build (build/) into a temporary prefix and checks what a
# desktop gets from it, then builds the .deb, lists its contents and checks it
# as Debian checks packages.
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

# Debian's own checks on the .deb: an error fails, warnings and notes are
# listed. Lintian looks neither at the copyright file's format nor at the
# changelog's version in a binary package: checked here.
etiquetas=$(lintian --fail-on error --display-info --pedantic "$deb" 2>"$temporal/lintian.log") ||
    falla "$etiquetas"$'\n'"$(cat "$temporal/lintian.log")"
! grep -q '^E:' <<<"$etiquetas" || falla "$etiquetas"
echo "lintian: no errors${etiquetas:+; what it notes:}"
[ -z "$etiquetas" ] || echo "$etiquetas"
extraido=$temporal/extraido
dpkg-deb -x "$deb" "$extraido"
doc=$extraido/usr/share/doc/tarvelio
[ -e "$extraido/usr/share/man/man1/tarvelio.1.gz" ] || falla "not in the .deb: the manual page of tarvelio"
# tarvelio-cli's page, made from its --help: the sections that a reader looks for.
pagina=$extraido/usr/share/man/man1/tarvelio-cli.1.gz
for seccion in NAME SYNOPSIS OPTIONS '"EXIT STATUS"' EXAMPLES; do
    zgrep -qx "\.SH $seccion" "$pagina" || falla "tarvelio-cli.1.gz: no section $seccion"
done
zgrep -qF -- '\-\-version' "$pagina" || falla "tarvelio-cli.1.gz: --version is not in it"
/usr/bin/python3 - "$doc/copyright" <<'PY' || falla "copyright: not in the machine-readable format"
import sys
from debian.copyright import Copyright
with open(sys.argv[1], encoding="utf-8") as archivo:
    copyright = Copyright(archivo, strict=True)
formato = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
assert copyright.header.format == formato, "Format is not " + formato
textos = {p.license.synopsis for p in copyright.all_license_paragraphs()}
archivos = list(copyright.all_files_paragraphs())
assert archivos, "no Files paragraph"
for p in archivos:
    assert p.copyright, "a Files paragraph without Copyright"
    assert p.license.text or p.license.synopsis in textos, "no text for the license " + p.license.synopsis
PY
zcat "$doc/changelog.gz" >"$temporal/changelog"
version=$(dpkg-parsechangelog -l "$temporal/changelog" -S Version)
[ "$version" = "$(dpkg-deb -f "$deb" Version)" ] ||
    falla "changelog.gz: its latest entry is $version, the .deb is $(dpkg-deb -f "$deb" Version)"
echo "copyright: machine-readable; changelog: $version"
