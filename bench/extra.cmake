# Optional extras for the benchmarks: the console and end-to-end benchmarks
# compare with libvterm when its development package is installed.
pkg_check_modules(VTERM IMPORTED_TARGET vterm)
foreach(bench console_bench e2e_ratio_bench)
    if(VTERM_FOUND AND TARGET ${bench})
        target_link_libraries(${bench} PRIVATE PkgConfig::VTERM)
        target_compile_definitions(${bench} PRIVATE MIKORDA_HAVE_VTERM=1)
    endif()
endforeach()
# The terminal front-end's benchmark compares kitty's bytes with zlib's.
target_link_libraries(frontend_bench PRIVATE PkgConfig::ZLIB)
