# The sanitizer settings of the sanitized tree, for scripts/test-asan.sh and
# scripts/fuzz.sh (source it): globals' start-up order checked strictly,
# leaks reported, any report fatal.
export ASAN_OPTIONS="check_initialization_order=1:strict_init_order=1:detect_leaks=1:detect_stack_use_after_return=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/sanitizer/lsan.supp:print_suppressions=0"
# The crash test runs in the normal tree only: SIGKILL needs no sanitizer, and
# fifty sanitized runs of a large file would take minutes.
VQ_ASAN_CTEST_ARGS=(-E '^e2e_vqrun_crash$')
