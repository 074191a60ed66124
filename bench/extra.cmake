# Optional extras for the benchmarks: the console benchmark compares with
# libvterm when its development package is installed.
pkg_check_modules(VTERM IMPORTED_TARGET vterm)
if(VTERM_FOUND AND TARGET console_bench)
    target_link_libraries(console_bench PRIVATE PkgConfig::VTERM)
    target_compile_definitions(console_bench PRIVATE MIKORDA_HAVE_VTERM=1)
endif()
