add_executable(bench_composer_loop composer_loop_bench.cpp)
target_link_libraries(bench_composer_loop PRIVATE orvane_test_doubles orvane_composer orvane_composer_screen orvane_platform_qt orvane_settings
                                                  Qt6::Widgets)
target_compile_definitions(bench_composer_loop PRIVATE
    ORVANE_SOURCE_DATA="${PROJECT_SOURCE_DIR}/data")
