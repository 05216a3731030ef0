# The warnings this project's own code is held to. Private to each target, so
# that nothing linking a target inherits them. They become errors only with
# CMAKE_COMPILE_WARNING_AS_ERROR=ON.
function(tallymere_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
    # GCC 12 at -O3 reports impossible overlaps and sizes inside libstdc++'s
    # own string and algorithm code (GCC bugs 105329 and 105651) wherever a
    # literal is joined to a std::string; GCC 13 no longer does.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict -Wno-stringop-overread)
    endif()
endfunction()
