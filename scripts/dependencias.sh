#!/usr/bin/env bash
# Installs with apt-get the Debian packages that the build, the tests and the
# program need, and only those that are missing. Sourced by run.sh and test.sh.
paquetes=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libsleef-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcli11-dev nlohmann-json3-dev python3
    xvfb xauth fonts-dejavu-core qt6-translations-l10n
    desktop-file-utils shared-mime-info dpkg-dev file
    lintian python3-debian
    clang-14 libclang-rt-14-dev
)

faltan=()
for p in "${paquetes[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltan+=("$p")
done

if [ ${#faltan[@]} -gt 0 ]; then
    echo "Installing: ${faltan[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${faltan[@]}" >/dev/null
fi
