# Warnings for the project's own targets.
function(mantaro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough -Wold-style-cast)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Narrowing of numbers (a size into an int, a double into a float, an int
    # into a byte) is where silent truncation hides. Signedness changes are
    # left out: unsigned sizes meet signed Qt indexes everywhere and that
    # warning only adds casts.
    target_compile_options(${target} PRIVATE -Wconversion -Wno-sign-conversion)
    # A cast to the type a value already has hides nothing but reads as if a
    # conversion happened; clang has no such warning.
    target_compile_options(${target} PRIVATE -Wuseless-cast)
  endif()
  if(MANTARO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(MANTARO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The sanitizers' instrumentation misleads GCC's flow analysis: it then
    # reports values as maybe uninitialised and reads past arrays that the
    # same code, built without them, is not warned of.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow
      -Wno-stringop-overread)
  endif()
endfunction()

# The libFuzzer targets are built by a separate clang configuration (Tests/Fuzz).
