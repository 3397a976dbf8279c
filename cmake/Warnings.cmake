# Warnings for the project's own targets.
function(mantaro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
  if(MANTARO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The libFuzzer targets are built by a separate clang configuration (Tests/Fuzz).
