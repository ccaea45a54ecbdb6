# The libFuzzer build (KELVRA_FUZZ, see fuzz.sh): every target of the build is compiled with
# coverage for the fuzzer and with AddressSanitizer and UndefinedBehaviorSanitizer, the
# libraries included, so the fuzz targets link the same libraries as the programs. Included
# from the top-level CMakeLists.txt before any target is made.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KELVRA_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
endif()
set(KELVRA_FUZZ_SANITIZERS address,undefined)
add_compile_options(
  -fsanitize=fuzzer-no-link,${KELVRA_FUZZ_SANITIZERS} -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer -g
  # The targets' own checks are left out of the coverage (checks.ignorelist says why).
  -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/checks.ignorelist)
add_link_options(-fsanitize=${KELVRA_FUZZ_SANITIZERS})
