# Warnings for our own targets: call tallyscope_warnings(target).
# With TALLYSCOPE_WERROR (the test command turns it on) every warning fails
# the build.
option(TALLYSCOPE_WERROR "Treat every compiler warning as an error" OFF)
function(tallyscope_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
    -Werror=return-type -Werror=format-security)
  if(TALLYSCOPE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
