# Build speed: unity batches and ccache. Neither changes what is built.
set(TALLYMERE_UNITY_BATCH 16 CACHE STRING "Sources per unity batch (0: a whole target at once)")
if(TALLYMERE_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TALLYMERE_UNITY_BATCH})
endif()

# ccache, when the machine has it; never required.
find_program(TALLYMERE_CCACHE ccache)
if(TALLYMERE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TALLYMERE_CCACHE})
endif()
