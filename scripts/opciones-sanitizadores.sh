# Sourced by the scripts that run a sanitizer build: the options that make any
# report fail the run, and the suppressions for the uninstrumented system
# libraries under the window (see each .supp file), in the tests and on a real
# display alike.
_supresiones="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# halt_on_error and exitcode make a report fail the test that met it.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:suppressions=$_supresiones/asan.supp"
# print_suppressions=0: the list of suppressions used would go into what
# the cli tests read from a terminal.
export LSAN_OPTIONS="suppressions=$_supresiones/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$_supresiones/tsan.supp"
unset _supresiones
