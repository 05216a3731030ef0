# The warnings this project's own code is held to. Private to each target, so
# that nothing linking a target inherits them. They become errors only with
# CMAKE_COMPILE_WARNING_AS_ERROR=ON.
function(tallymere_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
endfunction()
