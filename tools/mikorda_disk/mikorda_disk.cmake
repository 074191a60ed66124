# mikorda-disk: makes, lists, copies into and out of, and checks the OS-9 RBF
# file systems in the Dragon's disk images. The RBF library (src/rbf) sits on
# the platform layer only; the tests link it too.
file(GLOB MIKORDA_RBF_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/rbf/*.cpp)
add_library(mikorda_rbf STATIC ${MIKORDA_RBF_SOURCES})
target_include_directories(mikorda_rbf PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mikorda_rbf PUBLIC mikorda_platform)

file(GLOB MIKORDA_DISK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/mikorda_disk/*.cpp)
list(FILTER MIKORDA_DISK_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_library(mikorda_disk_lib STATIC ${MIKORDA_DISK_SOURCES})
target_include_directories(mikorda_disk_lib PUBLIC ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(mikorda_disk_lib PUBLIC mikorda_rbf)
add_executable(mikorda-disk ${CMAKE_SOURCE_DIR}/tools/mikorda_disk/main.cpp)
target_link_libraries(mikorda-disk PRIVATE mikorda_disk_lib CLI11::CLI11)
target_compile_definitions(mikorda-disk PRIVATE MIKORDA_VERSION="${PROJECT_VERSION}")

if(TARGET mikorda_tests)
    target_link_libraries(mikorda_tests PRIVATE mikorda_disk_lib mikorda_rbf)
    target_compile_definitions(mikorda_tests PRIVATE MIKORDA_DISK_BIN="$<TARGET_FILE:mikorda-disk>")
    add_dependencies(mikorda_tests mikorda-disk)
endif()
