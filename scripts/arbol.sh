# Sourced by the scripts that build: one policy for every build tree. A tree
# is configured on every run with all the project's options, each script's
# own after the defaults, so that no tree keeps an option it was once given
# by hand or by an older script. A tree made by another generator, or by
# another compiler than the one the script names, is made anew.
#   configura_arbol CARPETA [-DCMAKE_CXX_COMPILER=COMPILADOR] [-DOPCION=VALOR ...]
configura_arbol() {
    local carpeta=$1
    shift
    local compilador=
    local opciones=()
    local opcion
    for opcion in "$@"; do
        case $opcion in
        # CMake takes a compiler once, when it makes the tree.
        -DCMAKE_CXX_COMPILER=*) compilador=$(command -v "${opcion#*=}") ;;
        *) opciones+=("$opcion") ;;
        esac
    done
    if [ -f "$carpeta/CMakeCache.txt" ]; then
        if ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$carpeta/CMakeCache.txt" ||
            { [ -n "$compilador" ] &&
                ! grep -qsF "set(CMAKE_CXX_COMPILER \"$compilador\")" "$carpeta"/CMakeFiles/*/CMakeCXXCompiler.cmake; }; then
            rm -rf "$carpeta"
        fi
    fi
    env ${compilador:+CXX="$compilador"} cmake -S . -B "$carpeta" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DTARVELIO_UI=ON -DTARVELIO_TESTS=ON -DTARVELIO_BENCH=ON \
        -DTARVELIO_FUZZ=OFF -DTARVELIO_SANITIZE= "${opciones[@]}" >/dev/null
}
