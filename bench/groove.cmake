add_executable(bench_groove groove_bench.cpp)
target_link_libraries(bench_groove PRIVATE orvane_composer orvane_sound orvane_platform_qt
                                           orvane_settings PkgConfig::SNDFILE Qt6::Core)
target_compile_definitions(bench_groove PRIVATE ORVANE_SOURCE_DATA="${PROJECT_SOURCE_DIR}/data")
