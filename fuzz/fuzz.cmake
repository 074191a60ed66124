# The libFuzzer target over the stream reader, dispatcher and services. Needs
# clang: the fuzzer runtime comes with it. The core library is instrumented
# for coverage and built with AddressSanitizer and UBSan, like the target.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MIKORDA_FUZZ needs clang (configure with CXX=clang++)")
endif()

set(MIKORDA_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)

target_compile_options(mikorda_core PRIVATE ${MIKORDA_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link)
# Whatever links the instrumented library needs the sanitizer runtimes.
target_link_options(mikorda_core INTERFACE -fsanitize=address,undefined)

add_executable(stream_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stream_fuzz.cpp)
target_compile_options(stream_fuzz PRIVATE ${MIKORDA_FUZZ_SANITIZERS} -fsanitize=fuzzer)
target_link_options(stream_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(stream_fuzz PRIVATE mikorda_core)
