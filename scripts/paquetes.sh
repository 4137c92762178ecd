# Sourced by the scripts that need Debian packages: one way to install them.
#   instala_paquetes PAQUETE...: installs with apt-get those that are missing,
#   as root or through sudo; returns apt-get's failure.
instala_paquetes() {
    local faltan=() paquete
    for paquete in "$@"; do
        dpkg-query -W -f='${Status}' "$paquete" 2>/dev/null | grep -q "install ok installed" || faltan+=("$paquete")
    done
    [ ${#faltan[@]} -gt 0 ] || return 0
    echo "Installing: ${faltan[*]}"
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
            "${faltan[@]}" >/dev/null
}
