# The libFuzzer target over the stream reader, dispatcher and services. Needs
# clang: the fuzzer runtime comes with it. Every layer library is instrumented
# for coverage and built with AddressSanitizer and UBSan, like the target.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MIKORDA_FUZZ needs clang (configure with CXX=clang++)")
endif()

set(MIKORDA_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)

foreach(layer ${MIKORDA_LAYER_TARGETS})
    get_target_property(layer_type ${layer} TYPE)
    if(layer_type STREQUAL "STATIC_LIBRARY")
        target_compile_options(${layer} PRIVATE ${MIKORDA_FUZZ_SANITIZERS}
            -fsanitize=fuzzer-no-link)
    endif()
    # Whatever links an instrumented library needs the sanitizer runtimes.
    target_link_options(${layer} INTERFACE -fsanitize=address,undefined)
endforeach()

add_executable(stream_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stream_fuzz.cpp)
target_compile_options(stream_fuzz PRIVATE ${MIKORDA_FUZZ_SANITIZERS} -fsanitize=fuzzer)
target_link_options(stream_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
# The reader, the dispatcher and every service it reaches, the keyboard buffer
# and the configuration record codec.
target_link_libraries(stream_fuzz PRIVATE mikorda_core mikorda_services mikorda_display
    mikorda_keyboard mikorda_config)

# The libFuzzer target over the RBF disk images of mikorda-disk: the rbf
# sources built into it, instrumented, over the instrumented platform layer.
file(GLOB MIKORDA_RBF_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/rbf/*.cpp)
add_executable(rbf_fuzz ${CMAKE_SOURCE_DIR}/fuzz/rbf_fuzz.cpp ${MIKORDA_RBF_FUZZ_SOURCES})
target_compile_options(rbf_fuzz PRIVATE ${MIKORDA_FUZZ_SANITIZERS} -fsanitize=fuzzer)
target_link_options(rbf_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_include_directories(rbf_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(rbf_fuzz PRIVATE mikorda_platform)
