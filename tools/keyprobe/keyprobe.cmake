# keyprobe: runs the terminal front-end, logs the PC key codes it reads and
# draws a known screen; the end-to-end front-end tests drive it under tmux.
add_executable(keyprobe ${CMAKE_SOURCE_DIR}/tools/keyprobe/keyprobe.cpp)
target_link_libraries(keyprobe PRIVATE mikorda_platform)
if(TARGET mikorda_tests)
    target_compile_definitions(mikorda_tests PRIVATE KEYPROBE_BIN="$<TARGET_FILE:keyprobe>")
    add_dependencies(mikorda_tests keyprobe)
endif()
