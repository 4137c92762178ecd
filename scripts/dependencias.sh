#!/usr/bin/env bash
# Installs with apt-get the Debian packages that the build, the tests and the
# program need, and only those that are missing. Sourced by run.sh and test.sh.
paquetes=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libsleef-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcli11-dev nlohmann-json3-dev python3
    libceres-dev libginac-dev
    xvfb xauth fonts-dejavu-core qt6-translations-l10n
    desktop-file-utils shared-mime-info dpkg-dev file
    lintian python3-debian help2man
    clang-14 libclang-rt-14-dev
)

source "$(dirname "${BASH_SOURCE[0]}")/paquetes.sh"
instala_paquetes "${paquetes[@]}"
